#pragma once
// Harmony voice stems: the lead's prepared source resynthesised along a
// voice plan, formant-shifted when the voice asks for it and gated to the
// guide spans in MIDI mode; plus what the engine's caches and incremental
// renders need of a plan.
//
// Positions are source frames of the lead take, ranges half-open [start, end).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/harmony/harmony_voice_error.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

struct VoiceStem {
    pcm::AudioBuffer pcm;  // at the source rate, the frames of `range`
    FrameRange range;
};

// The source frames to synthesise for `selection`: the selection itself
// without a formant shift, else its whole formant blocks with context,
// clipped to the plan's mapped source length.
// Errors: Invalid "voice selection is outside the recording" when the
// selection ends past the mapped source length or is reversed; Formant.
// [any-thread]
[[nodiscard]] std::expected<FrameRange, HarmonyVoiceError> voice_render_region(const VoicePlan& plan,
                                                                               FrameRange selection);

// The stem of `selection`. Errors: those of voice_render_region; Synthesis;
// Formant; Invalid "synthesis output is incompatible with the voice plan" or
// "formant output is incompatible with the voice plan"; Cancelled. Several
// stems may render in parallel. [any-thread]
[[nodiscard]] std::expected<VoiceStem, HarmonyVoiceError> render_voice_stem(const VoicePlan& plan,
                                                                            const PreparedSource& prepared,
                                                                            const SynthesisMethod& method,
                                                                            FrameRange selection,
                                                                            const concurrency::CancelToken& token);

// Scales `buffer`, whose first frame lies at source frame `first_frame`, to
// silence outside the ordered `spans`, with a linear fade of up to 2.5 ms at
// each span's first and last frame (none for spans of one or two frames).
// Any layout, interleaved or planar. Tests the token every 2048 frames
// (Cancelled; the buffer is then partly scaled). Allocates nothing.
// [any-thread]
[[nodiscard]] std::expected<void, HarmonyVoiceError> apply_guide_gate(pcm::AudioBuffer& buffer,
                                                                      std::uint64_t first_frame,
                                                                      std::span<const FrameRange> spans,
                                                                      const concurrency::CancelToken& token);

// What the engine renders: the lead's clock curve and, for a partial render,
// the source windows it covers.
struct VoiceRenderWindow {
    const PitchCurve& clock;                // rate and frame count of the lead
    std::span<const FrameRange> windows{};  // in render order; used only when !whole
    bool whole = true;                      // the render covers the whole source
    std::uint64_t extent = 0;               // source frames the windows were cut for
};

// Source ranges to render again when a voice's plan changes from `old_plan`
// to `new_plan`: where the target curves differ (inside the windows of a
// partial render whose extent covers the clock), widened to the formant
// blocks they reach; the whole source when the formant shift changes or
// only one plan has guide spans; the differing guide spans appended.
// Errors: Synthesis from comparing the curves, Formant. [any-thread]
[[nodiscard]] std::expected<std::vector<FrameRange>, HarmonyVoiceError> changed_voice_regions(
    const VoicePlan& new_plan, const VoicePlan& old_plan, const VoiceRenderWindow& window);

// Memory weight in bytes for byte-budgeted caches: the record plus 32 per
// voice note and 16 per curve point, time-map marker and guide span,
// saturating. [any-thread]
std::uint64_t voice_plan_weight(const VoicePlan& plan);

}  // namespace pitch
