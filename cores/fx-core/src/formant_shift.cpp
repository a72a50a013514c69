/*
 * Applies a formant shift to a range of a mono or stereo signal, leaving the source untouched. The
 * range is cut into chunks on a block grid anchored at sample 0, and each chunk is read with a
 * frame of context on both sides. For each chunk the settings become a curve with one shift per
 * hop, the channels are copied and changed, and only the part inside the requested range is
 * stored. A plan must be built first for the source's sample rate. Range functions tell callers
 * which input an output needs and which output an edit touches.
 */
#include "fx/formant_shift.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "formant_shift_arith.hpp"

// Sections: settings; geometry and plan; block arithmetic; chunk processing;
// region driver.

namespace fx {

using detail::ceil_div;
using detail::saturating_add;
using detail::saturating_mul;
using detail::saturating_sub;

namespace {

constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;
constexpr std::uint64_t kHopsPerBlock = 32;

template <class T>
std::unexpected<FormantError> fail() {
    return std::unexpected(FormantError{T{}});
}

bool rate_supported(std::uint32_t rate) { return rate >= kMinRate && rate <= kMaxRate; }

// At least about 42 ms, rounded up to a power of two: 48000 Hz gives 2016 and so 2048, 8000 Hz
// gives 336 and so 512.
std::uint64_t frame_size_for(std::uint32_t rate) { return std::bit_ceil(static_cast<std::uint64_t>(rate) * 42 / 1000); }

bool options_valid(std::uint32_t rate, const EnvelopeOptions& o) {
    // Each condition is phrased so that a NaN option makes it false and the options are refused.
    return o.min_hz >= 0.0f && o.min_hz < o.max_hz && o.max_hz <= 0.5f * static_cast<float>(rate) &&
           o.lifter_ms >= 0.25f && o.lifter_ms <= 5.0f && o.gain_limit_db >= 0.5f && o.gain_limit_db <= 24.0f;
}

}  // namespace

// ---- settings ----------------------------------------------------------------------

std::expected<float, FormantError> resolve_formant_shift(const FormantSettings& s) {
    // NaN settings fail these comparisons as well, so the clamp below only sees numbers.
    const bool valid = std::fabs(s.shift_semitones) <= 12.0f && s.preserve >= 0.0f && s.preserve <= 1.0f &&
                       std::fabs(s.pitch_envelope_shift_semitones) <= 24.0f;
    if (!valid) return fail<FormantError::Settings>();
    // Takes back the share of the pitch shift's envelope move given by `preserve`. A shift of 2
    // with preserve 1 and a pitch envelope shift of 5 gives -3; -6 with 1 and 12 gives -18,
    // clamped to -12.
    return std::clamp(s.shift_semitones - s.preserve * s.pitch_envelope_shift_semitones, -12.0f, 12.0f);
}

// ---- geometry and plan -----------------------------------------------------------

std::expected<FormantGeometry, FormantError> formant_frame_geometry(std::uint32_t sample_rate) {
    if (!rate_supported(sample_rate)) return fail<FormantError::SampleRate>();
    const std::uint64_t n = frame_size_for(sample_rate);
    // The hop is a quarter frame and the context a whole frame.
    return FormantGeometry{n, n / 4, n};
}

std::expected<FormantPlan, FormantError> new_formant_plan(std::uint32_t sample_rate) {
    // Stays below half the sample rate for low rates: 8000 Hz gives 3840 Hz, while rates from
    // about 13334 Hz up reach the 6400 Hz cap.
    const float max_hz = std::min(static_cast<float>(sample_rate) * 0.48f, 6400.0f);
    return build_formant_plan(sample_rate, EnvelopeOptions{100.0f, max_hz, 3.5f, 15.0f});
}

std::expected<FormantPlan, FormantError> build_formant_plan(std::uint32_t sample_rate, const EnvelopeOptions& options) {
    // The rate is checked first because both the option limits and the frame size depend on it.
    if (!rate_supported(sample_rate)) return fail<FormantError::SampleRate>();
    if (!options_valid(sample_rate, options)) return fail<FormantError::EnvelopeOptions>();
    const std::uint64_t n = frame_size_for(sample_rate);
    auto stft = fft::new_invertible_stft(n, n / 4);
    if (!stft) return std::unexpected(FormantError::transform(std::move(stft.error())));
    auto envelope = build_envelope_shifter(sample_rate, n, options);
    if (!envelope) return std::unexpected(FormantError::transform(std::move(envelope.error())));
    return FormantPlan{std::move(*stft), std::move(*envelope), n, n / 4, sample_rate};
}

// ---- block arithmetic --------------------------------------------------------------

std::expected<std::uint64_t, FormantError> formant_block_frames(const FormantGeometry& geometry) {
    std::uint64_t frames = 0;
    // A zero hop is refused too, since callers divide by the block size. A hop of 512 gives blocks
    // of 16384 samples.
    if (geometry.hop == 0 || __builtin_mul_overflow(geometry.hop, kHopsPerBlock, &frames)) {
        return fail<FormantError::Capacity>();
    }
    return frames;
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, FormantError> formant_block_range(
    const FormantGeometry& geometry, std::uint64_t total, std::uint64_t start, std::uint64_t end) {
    auto block = formant_block_frames(geometry);
    if (!block) return std::unexpected(block.error());
    if (end > total || start > end) return fail<FormantError::Range>();
    // An empty range needs no input, so no context is added.
    if (start == end) return std::pair{end, end};
    const std::uint64_t b = *block;
    // Input needed to render [start, end): round outwards to whole blocks first, then add context.
    // With blocks of 16384 and context 2048, 20000 to 40000 needs 14336 to 51200, cut at `total`.
    const std::uint64_t from = saturating_sub(start / b * b, geometry.context);
    const std::uint64_t to = std::min(total, saturating_add(saturating_mul(ceil_div(end, b), b), geometry.context));
    if (from > to) return fail<FormantError::Range>();
    return std::pair{from, to};
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, FormantError> formant_affected_range(
    const FormantGeometry& geometry, std::uint64_t total, std::uint64_t start, std::uint64_t end) {
    auto block = formant_block_frames(geometry);
    if (!block) return std::unexpected(block.error());
    if (end > total || start > end) return fail<FormantError::Range>();
    if (start == end) return std::pair{end, end};
    const std::uint64_t b = *block;
    // The opposite question, which output changes when input [start, end) does, so context is
    // added before rounding to blocks. An edit of 17000 to 18000 with blocks of 16384 and context
    // 2048 touches 0 to 32768: block 0 reads up to 18432 and so sees the edit.
    const std::uint64_t from = saturating_sub(start, geometry.context) / b * b;
    const std::uint64_t to = std::min(total, saturating_mul(ceil_div(saturating_add(end, geometry.context), b), b));
    assert(from <= to && "ordered affected formant range");
    return std::pair{from, to};
}

// ---- chunk processing ----------------------------------------------------------------

namespace {

// The chunk's samples of each processed channel.
std::vector<std::vector<float>> copy_channels(const pcm::AudioBuffer& source, std::uint64_t channels,
                                              std::uint64_t chunk_start, std::uint64_t chunk_end) {
    const std::uint64_t stride = source.layout.channel_count();
    const std::uint64_t frames = source.frame_count();
    std::vector<std::vector<float>> copies(static_cast<std::size_t>(channels));
    for (std::uint64_t k = 0; k < channels; ++k) {
        std::vector<float>& copy = copies[k];
        copy.resize(static_cast<std::size_t>(chunk_end - chunk_start));
        for (std::uint64_t p = chunk_start; p < chunk_end; ++p) {
            // Planar data stores one channel after another, interleaved data one frame after
            // another. Frame 10 of channel 1 is at 1010 in planar data of 1000 frames and at 21 in
            // interleaved stereo.
            const std::uint64_t index = source.planar ? k * frames + p : p * stride + k;
            copy[p - chunk_start] = source.samples[index];
        }
    }
    return copies;
}

// Adds the nonzero values of `change` to channel[first ...]; the sums must stay finite.
std::expected<void, FormantError> add_change(std::vector<float>& channel, std::uint64_t first,
                                             std::span<const float> change) {
    for (std::size_t i = 0; i < change.size(); ++i) {
        float& sample = channel[first + i];
        // Samples with zero change are not touched at all, so even a negative zero survives.
        if (change[i] != 0.0f || std::isnan(change[i])) sample += change[i];
        // On failure the channel is already partly changed; the caller returns the error and drops
        // its copies.
        if (!std::isfinite(sample)) return fail<FormantError::SignalAmplitude>();
    }
    return {};
}

FormantError from_stft(fft::StftError error) {
    // A cancelled transform must reach the caller as a cancellation, not as a transform failure.
    if (std::holds_alternative<fft::StftError::Cancelled>(error.value)) return {FormantError::Cancelled{}};
    return FormantError::transform(std::move(error));
}

std::expected<void, FormantError> process_mono(std::vector<float>& channel, std::uint64_t region_start,
                                               std::uint64_t region_end, std::span<const float> curve,
                                               const FormantPlan& plan, const concurrency::CancelToken& cancel) {
    // Workspace and magnitudes live here because the frame modifier refers to them throughout the
    // region call below.
    EnvelopeWorkspace workspace = new_envelope_workspace(plan.envelope);
    std::vector<float> magnitudes(static_cast<std::size_t>(plan.stft.bins()));
    auto change = fft::stft_process_region(
        plan.stft, channel, region_start, region_end, [&cancel] { return cancel.is_cancelled(); },
        formant_frame_gate(curve, plan.hop),
        formant_frame_modifier(plan.envelope, workspace, curve, plan.hop, magnitudes));
    if (!change) return std::unexpected(from_stft(std::move(change.error())));
    // The change covers only the region, so it is added from region_start on.
    return add_change(channel, region_start, *change);
}

std::expected<void, FormantError> process_stereo(std::vector<std::vector<float>>& channels,
                                                 std::span<const float> curve, const FormantPlan& plan) {
    EnvelopeWorkspace workspace = new_envelope_workspace(plan.envelope);
    std::vector<std::vector<float>> gains;
    // Fills the gain vectors with the first channel's magnitudes; the next step adds the second
    // channel and turns them into gains. Both steps must finish before any channel is changed.
    if (auto done = fft::stft_analyze_all(plan.stft, channels[0], gains); !done) {
        return std::unexpected(FormantError::transform(std::move(done.error())));
    }
    if (auto done = accumulate_stereo_gains(plan.stft, channels[1], curve, gains, plan.envelope, workspace); !done) {
        return std::unexpected(FormantError::transform(std::move(done.error())));
    }
    // Both channels get the same gains, which leaves the level ratio between them at each bin of a
    // frame as it was. The whole chunk is resynthesised, context included, and the caller picks
    // out its region. No cancel token is taken, so a stereo chunk runs to its end once begun.
    for (std::vector<float>& channel : channels) {
        auto change = resynthesize_with_gains(plan.stft, channel, gains);
        if (!change) return std::unexpected(FormantError::transform(std::move(change.error())));
        if (auto added = add_change(channel, 0, *change); !added) return added;
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::vector<float>>, FormantError> process_formant_block(
    const pcm::AudioBuffer& source, std::uint64_t chunk_start, std::uint64_t chunk_end, std::uint64_t region_start,
    std::uint64_t region_end, std::span<const float> curve, const FormantPlan& plan,
    const concurrency::CancelToken& cancel) {
    const bool mono = source.layout.kind == pcm::ChannelLayout::Kind::Mono ||
                      (source.layout.kind == pcm::ChannelLayout::Kind::Channels && source.layout.count == 1);
    // Layouts with more than two channels have only their first two processed.
    const std::uint64_t channels = mono ? 1 : 2;
    // Chunk bounds count from the start of `source`, region bounds from the start of the chunk.
    // These checks keep the copy below and the later addition of the change inside their buffers.
    const bool inside = chunk_start <= chunk_end && chunk_end <= source.frame_count() && region_start <= region_end &&
                        region_end <= chunk_end - chunk_start &&
                        (chunk_start == chunk_end || source.layout.channel_count() >= channels);
    if (!inside) return fail<FormantError::Range>();

    std::vector<std::vector<float>> copies = copy_channels(source, channels, chunk_start, chunk_end);
    // Keeps every product of the transforms within single precision.
    const float limit = std::numeric_limits<float>::max() / static_cast<float>(256 * plan.frame_size);
    for (const std::vector<float>& copy : copies) {
        const bool bounded = std::all_of(copy.begin(), copy.end(), [limit](float x) { return std::fabs(x) <= limit; });
        if (!bounded) return fail<FormantError::SignalAmplitude>();
    }
    // With no shift anywhere the copies go back bit for bit, without passing through a transform.
    // An empty curve counts as no shift.
    if (std::all_of(curve.begin(), curve.end(), [](float s) { return s == 0.0f; })) return copies;

    if (mono) {
        if (auto done = process_mono(copies[0], region_start, region_end, curve, plan, cancel); !done) {
            return std::unexpected(std::move(done.error()));
        }
    } else if (auto done = process_stereo(copies, curve, plan); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return copies;
}

void store_processed_channels(pcm::AudioBuffer& output, const std::vector<std::vector<float>>& channels,
                              std::uint64_t start, std::uint64_t end, std::uint64_t region_start,
                              std::uint64_t region_end, std::uint64_t chunk_start) {
    const std::uint64_t count = std::min<std::uint64_t>(channels.size(), output.layout.channel_count());
    // The output holds just [start, end), so this length is also the distance between its planes
    // in planar layout.
    const std::uint64_t length = saturating_sub(end, start);
    // Positions here count from the start of the whole signal. With start 20000 and chunk_start
    // 14336, sample 20000 is read at 5664 of the channel and written to frame 0 of the output.
    for (std::uint64_t p = std::max(region_start, start); p < std::min(region_end, end); ++p) {
        if (p < chunk_start) continue;
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::vector<float>& channel = channels[k];
            if (p - chunk_start >= channel.size()) continue;
            const std::uint64_t index = output.planar ? k * length + (p - start) : (p - start) * count + k;
            if (index < output.samples.size()) output.samples[index] = channel[p - chunk_start];
        }
    }
}

// ---- region driver -------------------------------------------------------------------

namespace {

// One resolved shift per hop of [chunk_start, chunk_end).
std::expected<std::vector<float>, FormantError> shift_curve(const FormantSettingsSource& settings, std::uint64_t total,
                                                            std::uint64_t chunk_start, std::uint64_t chunk_end,
                                                            std::uint64_t hop) {
    // Must agree with the frame count of the transforms, which look up entry i for the frame
    // centred i hops into the chunk. 18432 samples with hop 512 give 36 + 1 = 37 entries.
    const std::uint64_t frames = chunk_start == chunk_end ? 0 : ceil_div(chunk_end - chunk_start - 1, hop) + 1;
    std::vector<float> curve(static_cast<std::size_t>(frames));
    if (const auto* fixed = std::get_if<FormantSettings>(&settings)) {
        auto shift = resolve_formant_shift(*fixed);
        if (!shift) return std::unexpected(shift.error());
        std::fill(curve.begin(), curve.end(), *shift);
        return curve;
    }
    const auto& lookup = std::get<1>(settings);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The last centre can lie past the last sample, so lookups stop at total - 1. In a signal
        // of 18432 samples with hop 512, entry 36 would ask for 18432 and gets 18431. One invalid
        // setting fails the whole curve.
        auto shift = resolve_formant_shift(lookup(std::min(total - 1, chunk_start + i * hop)));
        if (!shift) return std::unexpected(shift.error());
        curve[i] = *shift;
    }
    return curve;
}

}  // namespace

std::expected<pcm::AudioBuffer, FormantError> process_formant_region(const FormantPlan& plan,
                                                                     const pcm::AudioBuffer& source,
                                                                     std::uint64_t source_offset, std::uint64_t total,
                                                                     std::uint64_t start, std::uint64_t end,
                                                                     const FormantSettingsSource& settings,
                                                                     const concurrency::CancelToken& cancel) {
    using Kind = pcm::ChannelLayout::Kind;
    if (cancel.is_cancelled()) return fail<FormantError::Cancelled>();
    const bool layout_ok =
        source.layout.kind == Kind::Mono || (source.layout.kind == Kind::Stereo && source.samples.size() % 2 == 0);
    if (!layout_ok || source.sample_rate != plan.sample_rate) return fail<FormantError::SourceFormat>();
    // Mono work is grouped four blocks at a time, so fewer context samples are transformed twice;
    // stereo takes one block, which gives it a cancellation check after each.
    const std::uint64_t chunk_blocks = source.layout.kind == Kind::Mono ? 4 : 1;

    const FormantGeometry geometry = plan.geometry();
    // Also rejects a range that is reversed or ends beyond `total`, so the code below can rely on
    // start <= end <= total.
    auto needed = formant_block_range(geometry, total, start, end);
    if (!needed) return std::unexpected(needed.error());
    std::uint64_t source_end = 0;
    if (__builtin_add_overflow(source_offset, source.frame_count(), &source_end)) {
        return fail<FormantError::Capacity>();
    }
    // The source may be an excerpt starting at source_offset, but it must hold the range with its
    // context. This keeps the subtractions of source_offset below from wrapping.
    if (source_end > total || source_offset > needed->first || source_end < needed->second) {
        return fail<FormantError::Range>();
    }

    auto output = pcm::silent_buffer_like(source, end - start);
    if (!output) return std::unexpected(FormantError::from(output.error()));
    // Leaves before end - 1 is taken, which would wrap for an end of 0.
    if (start == end) return std::move(*output);

    const std::uint64_t block = plan.hop * kHopsPerBlock;
    const std::uint64_t first_block = start / block;
    // The block of the last sample, so an end exactly on a block boundary does not pull in another
    // block.
    const std::uint64_t last_block = (end - 1) / block;
    for (std::uint64_t d = first_block; d <= last_block; d += chunk_blocks) {
        if (cancel.is_cancelled()) return fail<FormantError::Cancelled>();
        // The last chunk may be shorter, so it never asks for input beyond the range checked
        // above.
        const std::uint64_t chunk_end_block = std::min(last_block + 1, d + chunk_blocks);
        const std::uint64_t j = std::min(total, saturating_mul(chunk_end_block, block));
        // A frame is four hops and a block 32, so k is a multiple of the hop, or 0 near the start.
        // Frame centres therefore fall on the same positions of the signal whichever range is
        // requested.
        const std::uint64_t k = saturating_sub(d * block, plan.frame_size);
        const std::uint64_t l = std::min(total, saturating_add(j, plan.frame_size));

        auto curve = shift_curve(settings, total, k, l, plan.hop);
        if (!curve) return std::unexpected(curve.error());
        if (cancel.is_cancelled()) return fail<FormantError::Cancelled>();

        // The part of the chunk that was asked for. For 20000 to 40000 in mono, with blocks of
        // 16384 and frames of 2048, one chunk reads 14336 to 51200 and the region within it is
        // 5664 to 25664.
        const std::uint64_t r0 = std::max(d * block, start);
        const std::uint64_t r1 = std::min(j, end);
        auto channels =
            process_formant_block(source, k - source_offset, l - source_offset, r0 - k, r1 - k, *curve, plan, cancel);
        if (!channels) return std::unexpected(channels.error());
        // Chunk regions meet without overlapping, so each output frame is written once and context
        // samples are dropped.
        store_processed_channels(*output, *channels, start, end, r0, r1, k);
    }
    return std::move(*output);
}

std::expected<pcm::AudioBuffer, FormantError> process_voice_formant_region(
    const FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_offset, std::uint64_t total,
    std::uint64_t start, std::uint64_t end, const FormantSettings& settings, const concurrency::CancelToken& cancel) {
    // Fixed settings are resolved once per chunk and fill its whole curve, so every frame has the
    // same shift.
    return process_formant_region(plan, source, source_offset, total, start, end, FormantSettingsSource{settings},
                                  cancel);
}

}  // namespace fx
