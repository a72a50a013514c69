/*
 * Sums gain-scaled mono and stereo stems into one interleaved stereo float buffer covering a
 * window of frames, and measures peak and clipping in 64-bit before any ceiling gain. The entry
 * point validates the request, drops silent stems, turns the rest into window overlaps, then takes
 * one of three paths: a serial pass, a pooled pass over runs of blocks, or, under a peak ceiling,
 * a measuring pass and a scaling pass. All three sum through the same block mixer in stem order,
 * so a frame's value does not depend on where blocks or runs are cut. The pooled path postpones
 * the check for non-finite samples and has to make up for it before it reports success.
 */
#include "mix/stem_mix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "pcm/mapped_samples.hpp"

namespace mix {

namespace {

// Frames summed per step: it bounds each scratch buffer to 4096 doubles and sets how often the
// cancel token is polled.
constexpr std::uint64_t kBlockFrames = 2048;
// Below this many frames a serial mix costs less than handing it out.
constexpr std::uint64_t kParallelMixMinFrames = 65536;
// Caps the number of pooled runs: 3 threads give at most 12.
constexpr std::uint64_t kParallelBlocksPerThread = 4;
constexpr double kMonoPanScale = 0.7071067811865476;  // 1 / sqrt(2)
// The greatest finite float. A double just above it could still round down to it in a cast, but
// counts as beyond range.
constexpr double kLargestFloat = 3.4028234663852886e38;

// A sounding stem's overlap with the window.
struct PreparedStem {
    // Borrowed from the request's stem, so that buffer must outlive the mix.
    const pcm::AudioBuffer* audio = nullptr;
    // Length of the whole stem, not of the overlap: it is also the distance from the left to the
    // right channel in planar audio.
    std::uint64_t frames = 0;
    std::uint64_t source_start = 0;  // stem frame at the overlap's start
    std::uint64_t begin = 0;         // overlap in window frames
    std::uint64_t end = 0;
    // Both gains already hold fader, pan and the mono scale, so the mixing loops do one
    // multiplication per output sample.
    double left_gain = 0.0;
    double right_gain = 0.0;
    bool stereo = false;
};

bool finite(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); });
}

// Rate and layout; the samples too unless `samples_checked`.
bool pcm_mixable(const pcm::AudioBuffer& audio, std::uint32_t sample_rate, bool samples_checked) {
    using Kind = pcm::ChannelLayout::Kind;
    // Zero is refused on its own, since a request rate of zero would otherwise match it.
    if (audio.sample_rate == 0 || audio.sample_rate != sample_rate) return false;
    // A bare channel count is refused even when it is 2, as it does not say which channel is left.
    if (audio.layout.kind == Kind::Channels) return false;
    // An odd count would lose its last sample in the division by two that yields the frame count.
    if (audio.layout.kind == Kind::Stereo && audio.samples.size() % 2 != 0) return false;
    return samples_checked || finite(audio.samples);
}

// Whether every sample of `parts` is finite, checked in runs on `pool`.
bool finite_in_parallel(std::span<const std::span<const float>> parts, concurrency::WorkerPool& pool) {
    constexpr std::size_t kRunSamples = std::size_t{1} << 20;
    std::vector<std::span<const float>> runs;
    for (const std::span<const float> all : parts) {
        // A span of 2,500,000 samples gives runs of 1,048,576, 1,048,576 and 402,848; an empty
        // span gives none.
        for (std::size_t at = 0; at < all.size(); at += kRunSamples) {
            runs.push_back(all.subspan(at, std::min(kRunSamples, all.size() - at)));
        }
    }
    // Chars and not vector<bool>, whose packed bits would make threads writing neighbouring flags
    // race.
    std::vector<char> ok(runs.size(), 0);
    pool.run_batch(runs.size(), [&](std::size_t i) { ok[i] = finite(runs[i]) ? 1 : 0; });
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

// The samples of `stem` outside the window [start, end): all of them when it
// does not reach into it. A stem without audio has none.
void add_unmixed_samples(const MixStem& stem, const StemMix& request, std::vector<std::span<const float>>& parts) {
    if (stem.audio == nullptr) return;
    const pcm::AudioBuffer& audio = *stem.audio;
    const std::span<const float> all(audio.samples);
    const bool stereo = audio.layout.kind == pcm::ChannelLayout::Kind::Stereo;
    const std::uint64_t channels = stereo ? 2 : 1;
    const std::uint64_t frames = all.size() / channels;
    // Must match the overlap in prepare: if the two differed, some samples would be neither mixed
    // nor checked.
    const __int128 first = std::max<__int128>(stem.offset_frames, request.start_frame);
    const __int128 last = std::min<__int128>(static_cast<__int128>(stem.offset_frames) + frames, request.end_frame);
    if (first >= last) {
        parts.push_back(all);
        return;
    }
    // The overlap in stem frames, [a, b). Ten frames at offset -3 under the window [0, 5) give a =
    // 3 and b = 8, so frames 0 to 2 and 8 to 9 are left to check.
    const auto a = static_cast<std::uint64_t>(first - stem.offset_frames);
    const auto b = static_cast<std::uint64_t>(last - stem.offset_frames);
    if (stereo && audio.planar) {
        // Planar channels lie one after the other, so each has a head and a tail of its own.
        for (std::uint64_t c = 0; c < 2; ++c) {
            parts.push_back(all.subspan(c * frames, a));
            parts.push_back(all.subspan(c * frames + b, frames - b));
        }
    } else {
        parts.push_back(all.first(a * channels));
        parts.push_back(all.subspan(b * channels));
    }
}

// Yields an error for audio that cannot be mixed, an empty optional for a stem that misses the
// window, or the overlap with its gains. The audio is judged first, so a bad stem fails even when
// it lies outside the window. Pan must already be within -1 to 1, or a square root below would be
// NaN.
std::expected<std::optional<PreparedStem>, MixdownError> prepare(const MixStem& stem, const StemMix& request,
                                                                 bool samples_checked) {
    if (!stem.audio || !pcm_mixable(*stem.audio, request.sample_rate, samples_checked)) {
        return std::unexpected(MixdownError::Audio);
    }
    const pcm::AudioBuffer& audio = *stem.audio;
    const bool stereo = audio.layout.kind == pcm::ChannelLayout::Kind::Stereo;
    const std::uint64_t frames = audio.samples.size() / (stereo ? 2 : 1);

    // In 128 bits a negative offset compares correctly with the unsigned window bounds, and offset
    // plus length cannot overflow.
    const __int128 first = std::max<__int128>(stem.offset_frames, request.start_frame);
    const __int128 last = std::min<__int128>(static_cast<__int128>(stem.offset_frames) + frames, request.end_frame);
    // Also taken for a stem without frames and for an empty window.
    if (first >= last) return std::optional<PreparedStem>{};

    const double m = stereo ? 1.0 : kMonoPanScale;
    const double pan = stem.pan;
    PreparedStem prepared;
    prepared.audio = &audio;
    prepared.frames = frames;
    // A stem at offset -1000 in a window starting at 100 has its overlap begin at window frame 0
    // with stem frame 1100.
    prepared.source_start = static_cast<std::uint64_t>(first - stem.offset_frames);
    prepared.begin = static_cast<std::uint64_t>(first - request.start_frame);
    prepared.end = static_cast<std::uint64_t>(last - request.start_frame);
    // Constant-power pan: the squares of the two gains add up to the same value at any pan. Mono
    // at pan 0.5 and fader 1 gets sqrt(0.5) / sqrt(2) = 0.5 left and sqrt(1.5) / sqrt(2) = 0.866
    // right. Centred stereo passes at the fader's gain alone.
    prepared.left_gain = std::sqrt(1.0 - pan) * m * stem.fader;
    prepared.right_gain = std::sqrt(1.0 + pan) * m * stem.fader;
    prepared.stereo = stereo;
    return prepared;
}

// Mixes window frames [first, first + count) into `scratch` (left, right per frame).
void mix_block(std::span<const PreparedStem> stems, std::uint64_t first, std::uint64_t count,
               std::vector<double>& scratch) {
    // Clearing drops the previous block and leaves silence where no stem reaches. The buffer must
    // already hold 2 * count values, as nothing here grows it.
    std::fill_n(scratch.begin(), 2 * count, 0.0);
    const std::uint64_t block_end = first + count;
    for (const PreparedStem& s : stems) {
        const std::uint64_t from = std::max(first, s.begin);
        const std::uint64_t to = std::min(block_end, s.end);
        if (from >= to) continue;
        const std::uint64_t frames = to - from;
        // The stem frame that falls on `from`: with source_start 1100, begin 0 and from 2048 it is
        // 3148.
        const std::uint64_t t = s.source_start + (from - s.begin);
        const float* x = s.audio->samples.data();
        // Scratch is relative to the block, so a stem entering midway starts writing midway.
        double* out = scratch.data() + 2 * (from - first);
        const double lg = s.left_gain;
        const double rg = s.right_gain;
        // One loop per layout, each frame's two sums in stem order.
        if (!s.stereo) {
            const float* in = x + t;
            for (std::uint64_t k = 0; k < frames; ++k) {
                const double v = in[k];
                out[2 * k] += v * lg;
                out[2 * k + 1] += v * rg;
            }
        } else if (s.audio->planar) {
            const float* left = x + t;
            const float* right = x + s.frames + t;
            for (std::uint64_t k = 0; k < frames; ++k) {
                out[2 * k] += static_cast<double>(left[k]) * lg;
                out[2 * k + 1] += static_cast<double>(right[k]) * rg;
            }
        } else {
            const float* in = x + 2 * t;
            for (std::uint64_t k = 0; k < frames; ++k) {
                out[2 * k] += static_cast<double>(in[2 * k]) * lg;
                out[2 * k + 1] += static_cast<double>(in[2 * k + 1]) * rg;
            }
        }
    }
}

struct Measure {
    double peak = 0.0;
    std::uint64_t clipped = 0;

    void add(double x) {
        const double magnitude = std::abs(x);
        if (std::isnan(peak) || magnitude > peak) peak = magnitude;
        if (magnitude > 1.0) ++clipped;
    }
    // The measure of two runs of samples, this one first.
    void join(const Measure& later) {
        // Taking the larger peak and adding the counts gives what one pass over both runs would
        // have measured.
        if (later.peak > peak) peak = later.peak;
        clipped += later.clipped;
    }
};

// One run of whole blocks of the window into `out`, which holds two samples
// per window frame.
std::expected<void, MixdownError> mix_into(std::span<const PreparedStem> stems, std::uint64_t first, std::uint64_t last,
                                           float* out, Measure& measure, const concurrency::CancelToken& token) {
    // Owned by the call, so concurrent runs never share scratch space. An empty run allocates
    // nothing and succeeds.
    std::vector<double> scratch(2 * std::min(last - first, kBlockFrames));
    for (std::uint64_t at = first; at < last; at += kBlockFrames) {
        if (token.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
        const std::uint64_t count = std::min(kBlockFrames, last - at);
        mix_block(stems, at, count, scratch);
        // Measure::add without branches: the peak is never NaN here, and a
        // sample that is not finite (only from a stem sample that was not
        // finite, found apart) or beyond float range ends the block.
        double peak = measure.peak;
        std::uint64_t clipped = 0;
        bool beyond = false;
        float* const to = out + 2 * at;
        for (std::uint64_t i = 0; i < 2 * count; ++i) {
            const double x = scratch[i];
            const double magnitude = std::abs(x);
            peak = magnitude > peak ? magnitude : peak;
            clipped += magnitude > 1.0 ? 1 : 0;
            // Written as a negation so that NaN, which fails every comparison, is caught along
            // with infinities and oversized sums.
            beyond |= !(magnitude <= kLargestFloat);
            to[i] = static_cast<float>(x);
        }
        // The failed block has already been written to `out`, so the buffer is of no use after an
        // error; the measure still covers only the blocks before it.
        if (beyond) return std::unexpected(MixdownError::Numeric);
        measure.peak = peak;
        measure.clipped += clipped;
    }
    return {};
}

// The mix without a ceiling in runs of whole blocks on `pool`, each with a
// measure of its own joined in window order.
std::expected<Measure, MixdownError> mix_in_parallel(std::span<const PreparedStem> stems, std::uint64_t n,
                                                     concurrency::WorkerPool& pool, std::vector<float>& out,
                                                     const concurrency::CancelToken& token) {
    // Both divisions round up. For n = 200,000 and 3 threads: 98 blocks, 12 runs, 9 blocks per
    // run.
    const std::uint64_t blocks = (n + kBlockFrames - 1) / kBlockFrames;
    const std::uint64_t runs = std::min<std::uint64_t>(blocks, kParallelBlocksPerThread * pool.thread_count());
    const std::uint64_t per_run = (blocks + runs - 1) / runs;
    std::vector<Measure> measures(runs);
    std::vector<std::expected<void, MixdownError>> results(runs);
    pool.run_batch(runs, [&](std::size_t r) {
        // Rounding up can use up the window early, and the clamp turns the leftover runs into
        // empty ones. In the 98-block example run 10 takes the last 8 blocks and run 11 gets first
        // = last = n.
        const std::uint64_t first = std::min(n, r * per_run * kBlockFrames);
        const std::uint64_t last = std::min(n, (r + 1) * per_run * kBlockFrames);
        results[r] = mix_into(stems, first, last, out.data(), measures[r], token);
    });
    Measure measure;
    // When several runs fail, the error of the earliest in the window is returned, whichever
    // finished first.
    for (std::size_t r = 0; r < runs; ++r) {
        if (!results[r]) return std::unexpected(results[r].error());
        measure.join(measures[r]);
    }
    return measure;
}

// Turns both ways a reservation can fail, lack of memory and a count beyond the vector's limit,
// into false.
bool reserve(std::vector<float>& samples, std::uint64_t count) {
    try {
        samples.reserve(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace

// Refusals come in a fixed order: window and budget, ceiling, the controls of every stem, then
// cancellation and the audio of sounding stems.
std::expected<MixdownOutput, MixdownError> render_mixdown(const StemMix& request,
                                                          const concurrency::CancelToken& token) {
    // Has to precede the subtraction, which would wrap to a huge length for a reversed window.
    if (request.end_frame < request.start_frame) return std::unexpected(MixdownError::Capacity);
    const std::uint64_t n = request.end_frame - request.start_frame;
    // Counts the output alone, at 4 bytes a sample: 803 bytes allow 200 samples, so 100 frames.
    // The 128-bit product cannot wrap, and once this passes 2 * n fits in 64 bits for the rest of
    // the function.
    if (2 * static_cast<unsigned __int128>(n) > request.memory_budget_bytes / 4)
        return std::unexpected(MixdownError::Capacity);
    // The negated range also refuses a NaN ceiling.
    if (request.peak_ceiling && !(*request.peak_ceiling > 0.0f && *request.peak_ceiling <= 1.0f))
        return std::unexpected(MixdownError::Ceiling);
    for (const MixStem& stem : request.stems) {
        // Muted stems are tested too, so bad controls fail the mix even on a stem nobody hears.
        if (!stem_settings_valid(stem.fader, stem.pan)) return std::unexpected(MixdownError::Controls);
    }

    // A muted solo does not count, or it would silence the other stems while staying silent
    // itself.
    const bool any_solo =
        std::any_of(request.stems.begin(), request.stems.end(), [](const MixStem& s) { return s.solo && !s.mute; });
    // A long mix without a ceiling checks and mixes on the lent pool.
    std::shared_ptr<concurrency::WorkerPool> pool;
    if (!request.peak_ceiling && n >= kParallelMixMinFrames && request.lend_pool) pool = request.lend_pool();
    // With a single thread the serial path is taken, and prepare then checks the samples itself.
    if (pool != nullptr && pool->thread_count() < 2) pool.reset();
    std::vector<const MixStem*> sounding;
    for (const MixStem& stem : request.stems) {
        if (token.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
        // Mute wins over solo. A stem left out here is never looked at again, so missing or
        // non-finite audio in it does no harm.
        if (!(stem.mute || (any_solo && !stem.solo) || stem.fader == 0.0f)) sounding.push_back(&stem);
    }
    std::vector<PreparedStem> prepared;
    for (const MixStem* stem : sounding) {
        if (token.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
        // With a pool the samples go unchecked here; the pooled branch below must check them
        // before it returns a result.
        auto ready = prepare(*stem, request, pool != nullptr);
        if (!ready) return std::unexpected(ready.error());
        // A stem outside the window is not mixed but stays in `sounding`, where its samples are
        // still checked.
        if (*ready) prepared.push_back(**ready);
    }

    std::vector<double> scratch(2 * std::min(n, kBlockFrames));
    MixdownOutput result;
    result.audio = pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, request.sample_rate, false};
    Measure measure;

    // One pass over the blocks; `emit` sees every scratch sample in order.
    const auto run_blocks = [&](auto&& emit) -> std::expected<void, MixdownError> {
        for (std::uint64_t first = 0; first < n; first += kBlockFrames) {
            if (token.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
            const std::uint64_t count = std::min(kBlockFrames, n - first);
            mix_block(prepared, first, count, scratch);
            for (std::uint64_t i = 0; i < 2 * count; ++i) {
                if (auto ok = emit(scratch[i]); !ok) return ok;
            }
        }
        return {};
    };

    std::vector<float>& out = result.audio.samples;
    if (!request.peak_ceiling) {
        if (pool != nullptr && !pcm::reserve_mapped_samples(out, 2 * n, *pool)) {
            return std::unexpected(MixdownError::Capacity);
        }
        try {
            // The buffer needs its full size and not just capacity, because mix_into writes by
            // index.
            out.resize(2 * n);
        } catch (const std::bad_alloc&) {
            return std::unexpected(MixdownError::Capacity);
        } catch (const std::length_error&) {
            return std::unexpected(MixdownError::Capacity);
        }
        if (pool != nullptr) {
            // The mix meets every mixed sample: only the rest is checked apart,
            // and a sample that cannot be mixed tells a stem apart from a sum.
            auto mixed = mix_in_parallel(prepared, n, *pool, out, token);
            std::vector<std::span<const float>> parts;
            // A Numeric error has two possible causes. If every sample of the sounding stems is
            // finite, a sum went beyond float range; otherwise a stem is at fault and the answer
            // is Audio, as prepare gives on the serial path.
            if (!mixed && mixed.error() == MixdownError::Numeric) {
                for (const MixStem* stem : sounding) {
                    if (stem->audio != nullptr) parts.emplace_back(stem->audio->samples);
                }
                return std::unexpected(finite_in_parallel(parts, *pool) ? MixdownError::Numeric : MixdownError::Audio);
            }
            if (!mixed) return std::unexpected(mixed.error());
            // Samples inside the window need no second look: a NaN or infinite one would have
            // shown in its sum even at gain 0, since infinity times zero is NaN.
            for (const MixStem* stem : sounding) add_unmixed_samples(*stem, request, parts);
            if (!finite_in_parallel(parts, *pool)) return std::unexpected(MixdownError::Audio);
            measure = *mixed;
        } else if (auto mixed = mix_into(prepared, 0, n, out.data(), measure, token); !mixed) {
            return std::unexpected(mixed.error());
        }
    } else {
        auto measured = run_blocks([&](double x) -> std::expected<void, MixdownError> {
            measure.add(x);
            return {};
        });
        if (!measured) return std::unexpected(measured.error());
        const double ceiling = *request.peak_ceiling;
        // The gain only ever lowers the mix: peak 2.0 under ceiling 0.5 gives 0.25, while a mix
        // already below the ceiling, or silent, keeps gain 1.
        if (measure.peak > ceiling) result.gain = ceiling / measure.peak;
        // With the room reserved, the push_back calls below never reallocate, so running out of
        // memory is met here and not in mid-pass.
        if (!reserve(out, 2 * n)) return std::unexpected(MixdownError::Capacity);
        const double gain = result.gain;
        auto scaled = run_blocks([&](double x) -> std::expected<void, MixdownError> {
            // Scaled before narrowing, so a sum beyond float range still comes out right.
            out.push_back(static_cast<float>(x * gain));
            return {};
        });
        if (!scaled) return std::unexpected(scaled.error());
    }
    // Both figures describe the mix before the gain is applied.
    result.peak = measure.peak;
    result.clipped_samples = measure.clipped;
    return result;
}

}  // namespace mix
