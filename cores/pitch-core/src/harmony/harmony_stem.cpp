// Harmony voice stems.
//
// Sections: render region and stem; guide gate; changed regions; weight.

#include "pitch/harmony/harmony_stem.hpp"

#include <algorithm>
#include <limits>

#include "fx/formant_shift.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "resample/time_map.hpp"

namespace pitch {

namespace {

std::unexpected<HarmonyVoiceError> invalid(const char* text) {
    return std::unexpected(HarmonyVoiceError::invalid(text));
}
std::unexpected<HarmonyVoiceError> formant_error(fx::FormantError error) {
    return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Formant{std::move(error)}});
}
std::unexpected<HarmonyVoiceError> synthesis_error(SynthesisError error) {
    return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Synthesis{std::move(error)}});
}

// Whole frames of a buffer: its samples over its layout's channel count.
std::uint64_t frames_of(const pcm::AudioBuffer& buffer) {
    // A layout with no channels counts as zero frames, which avoids a division by zero. A trailing
    // partial frame is dropped by the integer division, so seven stereo samples count as three
    // frames.
    const std::uint64_t channels = buffer.layout.channel_count();
    return channels == 0 ? 0 : buffer.samples.size() / channels;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // The test is rearranged as a > max - b because a + b could wrap around before it was
    // compared.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The a != 0 test must come first, since the next operand divides by a.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

}  // namespace

// ---- render region and stem ------------------------------------------------------------

std::expected<FrameRange, HarmonyVoiceError> voice_render_region(const VoicePlan& plan, FrameRange selection) {
    const std::uint64_t total = resample::time_map_source_end(plan.time_map);
    // An empty selection passes, including one that sits exactly at the end of the recording.
    if (selection.end > total || selection.start > selection.end) {
        return invalid("voice selection is outside the recording");
    }
    // With no formant shift each output frame comes straight from synthesis, so nothing outside
    // the selection has to be rendered.
    if (plan.formant_semitones == 0.0f) return selection;
    const auto geometry = fx::formant_frame_geometry(plan.curve.rate);
    if (!geometry) return formant_error(geometry.error());
    // The formant step works on blocks, so synthesis has to cover the blocks behind the selection
    // and not just the selection itself. render_voice_stem cuts the result back to the selection
    // afterwards.
    const auto range = fx::formant_block_range(*geometry, total, selection.start, selection.end);
    if (!range) return formant_error(range.error());
    return FrameRange{range->first, range->second};
}

std::expected<VoiceStem, HarmonyVoiceError> render_voice_stem(const VoicePlan& plan, const PreparedSource& prepared,
                                                              const SynthesisMethod& method, FrameRange selection,
                                                              const concurrency::CancelToken& token) {
    // The stem is built in a fixed order: synthesis over the render region, then the formant
    // shift, which narrows the buffer to the selection, then the guide gate. The region is
    // computed first because it also validates the selection.
    const auto region = voice_render_region(plan, selection);
    if (!region) return std::unexpected(region.error());
    auto rendered = method.render_with_method(prepared, plan.curve, *region, 0, token);
    if (!rendered) return synthesis_error(std::move(rendered.error()));
    const std::uint64_t length = region->end - region->start;
    // The formant call and the gate below index the buffer by absolute frame, so the output must
    // start and end exactly where it was asked to. A wrong length or rate would shift all later
    // positions.
    if (rendered->output_start != region->start || rendered->output_end != region->end ||
        rendered->pcm.sample_rate != plan.curve.rate || frames_of(rendered->pcm) != length ||
        !pcm::validate_pcm(rendered->pcm)) {
        return invalid("synthesis output is incompatible with the voice plan");
    }
    pcm::AudioBuffer buffer = std::move(rendered->pcm);

    if (plan.formant_semitones != 0.0f) {
        const auto formant_plan = fx::new_formant_plan(plan.curve.rate);
        if (!formant_plan) return formant_error(formant_plan.error());
        const fx::FormantSettings settings{plan.formant_semitones, 1.0f, 0.0f};
        // The call gets two positions: region->start says where the buffer begins in the
        // recording, and the selection says which part to return.
        auto shifted = fx::process_voice_formant_region(*formant_plan, buffer, region->start,
                                                        resample::time_map_source_end(plan.time_map), selection.start,
                                                        selection.end, settings, token);
        if (!shifted) return formant_error(std::move(shifted.error()));
        // The expected length is now that of the selection, not of the region, because the
        // surrounding frames have served their purpose.
        if (shifted->sample_rate != plan.curve.rate || shifted->layout != buffer.layout ||
            frames_of(*shifted) != selection.end - selection.start || !pcm::validate_pcm(*shifted)) {
            return invalid("formant output is incompatible with the voice plan");
        }
        buffer = std::move(*shifted);
    }

    if (plan.guide_spans) {
        // Frame 0 of the buffer is selection.start on both paths: the formant step trims to the
        // selection, and without it the region equals the selection. Gating last also means the
        // fades are applied to the final sound and are not altered by the formant shift.
        if (auto gated = apply_guide_gate(buffer, selection.start, *plan.guide_spans, token); !gated) {
            return std::unexpected(std::move(gated.error()));
        }
    }
    return VoiceStem{std::move(buffer), selection};
}

// ---- guide gate ------------------------------------------------------------------------------

std::expected<void, HarmonyVoiceError> apply_guide_gate(pcm::AudioBuffer& buffer, std::uint64_t first_frame,
                                                        std::span<const FrameRange> spans,
                                                        const concurrency::CancelToken& token) {
    const std::uint64_t channels = buffer.layout.channel_count();
    const std::uint64_t frames = frames_of(buffer);
    // Integer division gives 120 frames at 48000 Hz. A rate below 400 gives 0, which turns fading
    // off.
    const std::uint64_t fade_limit = buffer.sample_rate / 400;  // 2.5 ms
    // This index only moves forward, so the spans must be in time order and must not overlap. The
    // whole buffer is then gated in one pass.
    std::size_t span = 0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        // Samples are scaled in place, so a cancellation after the first check leaves the buffer
        // partly gated. The caller must discard it.
        if (i % 2048 == 0 && token.is_cancelled()) return std::unexpected(HarmonyVoiceError::cancelled());
        const std::uint64_t p = first_frame + i;
        while (span < spans.size() && spans[span].end <= p) ++span;
        // Frames outside the spans keep this zero gain and are silenced. An empty span list
        // therefore silences the whole buffer.
        float gain = 0.0f;
        if (span < spans.size() && p >= spans[span].start) {
            const std::uint64_t s = spans[span].start;
            // Offset of the last frame in the span. It cannot underflow, because p lies inside the
            // span and so end is greater than start.
            const std::uint64_t last = spans[span].end - s - 1;
            // Halving keeps the two fades from overlapping in a short span. For 10 frames at 48000
            // Hz, last is 9 and fade is 4, giving gains 0, 0.25, 0.5, 0.75, 1, 1, 0.75, 0.5, 0.25,
            // 0.
            const std::uint64_t fade = std::min(last / 2, fade_limit);
            // Spans of one or two frames land here and play at full level, since a fade would
            // leave them silent.
            if (fade == 0) {
                gain = 1.0f;
            } else {
                // Distance to the nearer end of the span. It uses the absolute position p, so a
                // frame gets the same gain whichever selection it is rendered in.
                const std::uint64_t edge = std::min(p - s, last - (p - s));
                gain = static_cast<float>(std::min(static_cast<double>(edge) / static_cast<double>(fade), 1.0));
            }
        }
        if (gain == 1.0f) continue;
        for (std::uint64_t c = 0; c < channels; ++c) {
            // For frame 5 of channel 1 in a 100-frame stereo buffer, the planar index is 105 and
            // the interleaved index is 11.
            buffer.samples[buffer.planar ? c * frames + i : i * channels + c] *= gain;
        }
    }
    return {};
}

// ---- changed regions ---------------------------------------------------------------------

std::expected<std::vector<FrameRange>, HarmonyVoiceError> changed_voice_regions(const VoicePlan& new_plan,
                                                                                const VoicePlan& old_plan,
                                                                                const VoiceRenderWindow& window) {
    const PitchCurve& clock = window.clock;
    // The window's regions are used only when the window is not marked whole and its extent covers
    // all frames of the clock. Otherwise the two curves are merged without them.
    const bool windowed = !window.whole && clock.frames <= window.extent;
    auto merged = windowed ? merge_pitch_changes_with_regions(clock, old_plan.curve, new_plan.curve, window.windows)
                           : merge_pitch_changes(clock, old_plan.curve, new_plan.curve);
    if (!merged) return synthesis_error(std::move(merged.error()));
    std::vector<FrameRange> ranges = std::move(*merged);
    // Fallback answer for changes that cannot be pinned to particular frames.
    const std::vector<FrameRange> whole{{0, clock.frames}};

    // NaN on either side compares unequal.
    if (!(new_plan.formant_semitones == old_plan.formant_semitones)) return whole;
    // A pitch change also alters nearby frames once it passes through the formant step, so each
    // range is replaced by the range it affects there. Both plans have the same shift at this
    // point.
    if (new_plan.formant_semitones != 0.0f) {
        const auto geometry = fx::formant_frame_geometry(clock.rate);
        if (!geometry) return formant_error(geometry.error());
        for (FrameRange& range : ranges) {
            const auto affected = fx::formant_affected_range(*geometry, clock.frames, range.start, range.end);
            if (!affected) return formant_error(affected.error());
            range = {affected->first, affected->second};
        }
    }

    const auto& old_spans = old_plan.guide_spans;
    const auto& new_spans = new_plan.guide_spans;
    if (!old_spans && !new_spans) return ranges;
    // Gaining or losing the guide switches the gate on or off, which changes the frames outside
    // the spans too.
    if (!old_spans || !new_spans) return whole;
    if (*old_spans == *new_spans) return ranges;
    // A span is found in a list when one with the same start has the same end.
    auto lacks = [](const std::vector<FrameRange>& list, const FrameRange& span) {
        return std::none_of(list.begin(), list.end(),
                            [&](const FrameRange& other) { return other.start == span.start && other.end == span.end; });
    };
    // Both directions are needed: a removed span falls silent and a new one starts to sound. If
    // 100 to 200 becomes 100 to 250, both versions are added. They are not widened, because the
    // gate runs after the formant shift.
    for (const FrameRange& span : *old_spans) {
        if (lacks(*new_spans, span)) ranges.push_back(span);
    }
    for (const FrameRange& span : *new_spans) {
        if (lacks(*old_spans, span)) ranges.push_back(span);
    }
    // Guide spans were appended after the pitch ranges, so the list may be unsorted and may
    // overlap.
    return ranges;
}

// ---- weight --------------------------------------------------------------------------------

std::uint64_t voice_plan_weight(const VoicePlan& plan) {
    // An estimate in bytes, built from element counts with a fixed cost per element. Ten notes,
    // 100 curve points and 4 markers without a guide add 320 + 1600 + 64 = 1984 to the struct
    // size. Saturation keeps a huge plan from wrapping around to a small weight.
    std::uint64_t weight = sizeof(VoicePlan);
    weight = saturating_add(weight, saturating_mul(32, plan.notes.size()));
    weight = saturating_add(weight, saturating_mul(16, plan.curve.points.size()));
    weight = saturating_add(weight, saturating_mul(16, plan.time_map.markers().size()));
    weight = saturating_add(weight, saturating_mul(16, plan.guide_spans ? plan.guide_spans->size() : 0));
    return weight;
}

}  // namespace pitch
