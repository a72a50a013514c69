#pragma once
// What a project render is asked for, and the per-clip context through which
// it hands one target clip (decoded audio, analysis, correction context) to
// the clip-level render stages. [any-thread on values nobody changes]

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "codec/export_settings.hpp"
#include "engine/clip/clip_context.hpp"
#include "engine/model/project.hpp"
#include "fx/formant_shift_settings.hpp"
#include "harmony/scale_targets.hpp"
#include "json/sha256_sink.hpp"
#include "pcm/audio_buffer.hpp"
#include "pitch/synthesis/synthesis_method.hpp"

namespace engine {

class RenderPool;

// One request for every caller: the render, the MIDI export and delivery.
struct RenderRequest {
    // Render-clock frames [start, end); none: from 0 to the project end.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    std::uint64_t voice = 0;  // one harmony voice's id to render alone; 0: none
    std::optional<TrackId> track;
    std::optional<ClipId> clip;
    bool lead_only = false;  // leave the voices out of a corrected render
    bool corrected = true;   // false: the uncorrected take, no voices, no inserts
    std::optional<codec::RenderQuality> quality;  // none: the project's own

    friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

struct ClipRenderContext {
    double concert_pitch = 440.0;  // Hz
    std::optional<harmony::TargetRules> tuning_rules;
    bool tuning_automatic = true;
    std::uint32_t render_rate = 0;
    codec::RenderQuality quality = codec::RenderQuality::Final;
    codec::RenderEngine engine = codec::RenderEngine::Natural;
    std::shared_ptr<const pcm::AudioBuffer> decoded;  // the clip asset's take
    std::shared_ptr<const pitch::SynthesisMethod> method;
    const RenderPool* render_pool = nullptr;
    Clip clip;
    ClipContext clip_context;
    std::shared_ptr<const AnalysisResult> analysis;  // may be absent
    fx::FormantSettings formant_settings;
    // SHA-256 of the compact JSON of the clip's own notes, when it has them.
    std::optional<json::Sha256Digest> notes_digest;
    bool range_preview = false;  // an explicit range at preview quality
    bool corrected = true;
};

}  // namespace engine
