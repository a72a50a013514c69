#pragma once
// What changes one clip's source audio before its lead is rendered: the gain
// envelope (leveling, note gain edits, silence over deleted notes), the
// formant part and the target pitch curve; and applying the gain envelope to
// rendered audio. Built once per clip and render on the calling thread.
// [any-thread on values nobody changes]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/clip/clip_context.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/service/engine_fault.hpp"
#include "fx/formant_shift.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// Source frames [start, end) scaled by a linear gain (0 mutes).
struct GainSegment {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    float gain = 1.0f;
    friend bool operator==(const GainSegment&, const GainSegment&) = default;
};

// The formant settings of one note over its source frames [start, end).
struct FormantSegment {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    float shift_semitones = 0.0f;  // project plus note shift, -12..=12
    float preserve = 1.0f;
    float pitch_envelope_shift_semitones = 0.0f;
    friend bool operator==(const FormantSegment&, const FormantSegment&) = default;
};

struct ClipFormantPart {
    fx::FormantPlan plan;                  // at the source rate
    fx::FormantSettings settings;          // the project's
    std::vector<FormantSegment> segments;  // in note order
};

struct ClipPitchPart {
    pitch::PitchCurve curve;                          // the target curve
    std::shared_ptr<const pitch::PitchCurve> points;  // the analysis's source-time pitch points
};

struct ClipRenderPlan {
    ClipRenderContext context;
    std::vector<GainSegment> gain_segments;  // by start, equal starts in insertion order
    std::optional<ClipFormantPart> formant;
    std::optional<ClipPitchPart> pitch;
    std::uint32_t source_rate = 0;  // of the decoded source
};

// The correction parameters that leave a take's pitch untouched.
pitch::CorrectionParams identity_correction_params();

// Whether `context` equals the neutral one: identity parameters, an empty
// track patch, no note edits and no selections. A NaN anywhere differs.
bool is_neutral_clip_context(const ClipContext& context);

// The plan of `context`'s clip. With `corrected` off it holds only the
// context and the source rate. Errors: InvalidInput "zero source rate" (no
// decoded source counts as rate 0); Formant for invalid project formant
// settings or a failed formant plan; InvalidInput "analyze the clip asset
// before applying pitch edits" when the clip context is not neutral and there
// is no analysis; then those of build_clip_pitch_curve and Cancelled or
// Analysis for the pitch points.
[[nodiscard]] std::expected<ClipRenderPlan, EngineFault> apply_gain_edits(ClipRenderContext context,
                                                                          const concurrency::CancelToken& token);

// The target curve of the clip's lead (its own notes, else the analysis's):
// with automatic tuning the targets of the key inferred from the notes and the
// tuning rules and regions, otherwise none. Errors: Tonality or Theory from
// key inference, the faults of assign_note_targets, Correction for the curve.
[[nodiscard]] std::expected<std::optional<pitch::PitchCurve>, EngineFault> build_clip_pitch_curve(
    const Clip& clip, const AnalysisResult& analysis, const pitch::PitchCurve& points, const ClipContext& context,
    const TuningSettings& tuning, const concurrency::CancelToken& token);

// Scales `buffer` (interleaved or planar, any channel count) in place by the
// envelope of `segments` sorted as a plan holds them, the buffer's first frame
// being source frame `start_frame`; each segment's edges ramp over
// min(round(0.006 x rate), half its length) frames on a raised cosine.
// Changed samples are clamped to -1..=1. Applying it to consecutive pieces
// gives the same samples as applying it to their whole.
void apply_gain_envelope(std::span<const GainSegment> segments, pcm::AudioBuffer& buffer, std::uint64_t start_frame,
                         std::uint32_t sample_rate);

// The gain of the segment holding `frame`, else 1.
float gain_at(std::span<const GainSegment> segments, std::uint64_t frame);

// The settings of the segment holding `frame`, else `defaults`.
// [any-thread] Whether `a` and `b` agree in every field; a NaN never does.
bool same_formant_settings(const fx::FormantSettings& a, const fx::FormantSettings& b);

fx::FormantSettings formant_at(std::span<const FormantSegment> segments, std::uint64_t frame,
                               const fx::FormantSettings& defaults);

// RMS of the first channel over frames `span`, clamped to the buffer,
// accumulated in double; 0 for an empty buffer or span.
float source_rms(const pcm::AudioBuffer& buffer, pcm::FrameRange span);

}  // namespace engine
