#pragma once
// A clip's corrected lead over a range of its source: resynthesis along the
// plan's target curve (or the source itself), the formant pass in ordered
// blocks and the gain envelope; the source range a formant pass needs; and the
// source ranges where two plans differ.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/service/engine_fault.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/synthesis/classic_renderer.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// Frames of the plan's decoded take (0 without one).
std::uint64_t decoded_frames(const ClipRenderPlan& plan);

// [job-thread or worker-thread] The lead audio of source frames [c, d):
// without a pitch curve the decoded source itself for the whole take (no
// copy), else a slice of it; with one, the synthesis along the target curve
// from `prepared` when given, else from the decoded source. Errors: Audio
// (the slice); Synthesis (cancellation included).
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_lead_source(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange source,
    const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] The statistics of the synthesis
// render_lead_source runs over source frames [c, d), counted without
// rendering (see pitch::count_synthesis_frames); none without a pitch curve,
// where nothing is resynthesised. Errors: Synthesis (cancellation included).
[[nodiscard]] std::expected<std::optional<pitch::SynthesisStats>, EngineFault> count_lead_synthesis(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange source,
    const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] The lead over output frames [a, b) from
// source range [c, d) (formant_context_range of [a, b)). With a formant part,
// a prepared source, the natural engine and a pitch curve, the output is
// rendered in ordered blocks of whole formant blocks (at least 4 per block),
// each synthesising its own widened span; otherwise the lead source is
// rendered once and the formant pass runs over it in the same blocks. The
// gain envelope comes last. Errors: those of render_lead_source; Formant;
// those of the block driver.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_clip_range(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange output, pcm::FrameRange source,
    const concurrency::CancelToken& cancel);

// [any-thread] The source range to prepare and render for output [a, b):
// itself without a formant part, else its whole formant blocks within the
// take. Error: Formant.
[[nodiscard]] std::expected<pcm::FrameRange, EngineFault> formant_context_range(const ClipRenderPlan& plan,
                                                                                pcm::FrameRange output);

// [any-thread] Whether the lead window must stretch with the corrected
// lead's attacks: never for "recording" transients; otherwise when the clip
// is warped and the plan changes the audio (formants, pitch or gain).
bool needs_corrected_attacks(const ClipRenderPlan& plan);

// [job-thread or worker-thread] Source ranges where the plan's target curve
// differs from `earlier` (null: the plan's own curve), compared on the whole
// take's prepared source when given. Without a curve in the plan but an
// earlier one, against the analysis's pitch points. Errors: Synthesis;
// InvalidInput "pitch revision has no original analysis"; Analysis or
// Cancelled from the points.
[[nodiscard]] std::expected<std::vector<pcm::FrameRange>, EngineFault> pitch_change_ranges(
    const ClipRenderPlan& plan, const pitch::PitchCurve* earlier, const pitch::PreparedSource* whole);

// [any-thread] Ranges between neighbouring segment bounds where the gains of
// the two lists differ by more than 0.0001 (a NaN differs).
std::vector<pcm::FrameRange> gain_change_ranges(std::span<const GainSegment> before,
                                                std::span<const GainSegment> after);

// [any-thread] The same for formant settings (outside every segment the
// given project settings), compared exactly on all three values.
std::vector<pcm::FrameRange> formant_change_ranges(std::span<const FormantSegment> before,
                                                   const fx::FormantSettings& before_settings,
                                                   std::span<const FormantSegment> after,
                                                   const fx::FormantSettings& after_settings);

// [job-thread or worker-thread] The clip's corrected lead over source frames
// [a, b) of `asset`: the formant context range, the PCM guard (its frames x
// channels x 4 bytes against the import limit), the whole take's prepared
// source from the cache when the plan has a pitch curve and an analysis, then
// render_clip_range. Errors: ImportLimit; Formant; those of
// prepare_clip_source_cached and render_clip_range.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> prepare_clip_source(
    const ClipRenderPlan& plan, const EngineService& engine, const AudioAsset& asset, pcm::FrameRange range,
    const concurrency::CancelToken& cancel);

// ImportLimit when `frames` x `channels` x 4 bytes exceed `limit`.
[[nodiscard]] std::expected<void, EngineFault> guard_pcm_bytes(std::uint64_t frames, std::uint64_t channels,
                                                               std::uint64_t limit);

}  // namespace engine
