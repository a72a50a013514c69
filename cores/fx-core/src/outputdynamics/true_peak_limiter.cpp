/*
 * Keeps a stereo signal under a ceiling, between samples as well as on them, with one gain pair
 * per 128-frame block. For each input frame, true_peak_limiter_sample stores the sample in a
 * sliding window, bounds what the interpolated output could reach, and lowers the needed gain of
 * the blocks the window touches. On the last frame of a block, decide_block turns the needs of the
 * block before it into final gains. The frame leaving the delay line then fades from its own
 * block's gain to the next one's. The frame count drives this schedule, so each frame needs
 * exactly one call.
 */
#include "fx/outputdynamics/true_peak_limiter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/subnormal.hpp"
#include "platform/cpu_features.hpp"
#include "outputdynamics/phase_sums.hpp"

namespace fx {

namespace {

// A NaN or an infinity takes the fallback, not the nearest limit.
float clamped(float value, float fallback, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

float decibels_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

float linear_ceiling(float ceiling_db) { return decibels_to_gain(ceiling_db) * kEightPhaseShortfall; }

std::uint32_t saturating_u32(float x) {
    // Written as a negation so that NaN also gives 0. The limit below is the largest float under
    // 2^32; casting anything above it would be undefined.
    if (!(x > 0.0f)) return 0;
    if (x > 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(x);
}

float shaped_weight(std::uint64_t q, float contour) {
    const float t = static_cast<float>(q) / static_cast<float>(kTruePeakBlock);
    const float t3 = t * t * t;
    // Blends a straight line (contour 0) with the curve 6t^5 - 15t^4 + 10t^3 (contour 1). At q =
    // 32, t is 0.25 and the curve 0.104, so contour 0.65 gives about 0.155.
    return t + (6.0f * t3 * t * t - 15.0f * t3 * t + 10.0f * t3 - t) * contour;
}

float input_sample(float x, float gain) {
    if (!std::isfinite(x)) return 0.0f;
    return flush_subnormal(std::clamp(x * gain, -1e6f, 1e6f));
}

LimiterBlock& block_at(TruePeakLimiter& l, std::uint64_t block) { return l.blocks[block % l.blocks.size()]; }

// Which of the blocks before, at and after the newest frame's block the
// window reaches, and the largest output magnitude their gains can give.
struct Bound {
    float left = 0.0f;
    float right = 0.0f;
    bool previous = false;
    bool current = false;
    bool next = false;
};

const bool kHasAvx2 = platform::cpu_features().avx2;

void channel_bound(const PhaseSums& sums, float& bound, bool& previous, bool& current, bool& next) {
    for (int i = 0; i < kPolyphasePhases; ++i) {
        // Both parts get the current block's gain, so they are added before the magnitude is taken
        // and may cancel: 0.3 and -0.1 count as 0.2, not 0.4. The other two parts may get
        // different gains, so their magnitudes add up.
        const float middle = sums.q[i] + sums.r[i];
        bound = std::max(bound, std::fabs(sums.p[i]) + std::fabs(middle) + std::fabs(sums.s[i]));
        previous = previous || sums.p[i] != 0.0f;
        current = current || middle != 0.0f;
        next = next || sums.s[i] != 0.0f;
    }
}

Bound reconstruction_bound(const TruePeakLimiter& l, std::uint64_t q) {
    Bound bound;
    // A silent window reaches no block: the flags stay false and no needed gain is lowered.
    if (l.window_nonsilent == 0) return bound;
    const LimiterEntry* oldest = &l.window[l.window_position];
    // The window ends with the q + 1 frames of the current block, so 129 - (q + 1) belong to the
    // previous one: 128 at q = 0, 1 at q = 127.
    const std::size_t k = kTruePeakBlock - q;  // window frames of the previous block
    PhaseSums left, right;
    if (kHasAvx2) {
        phase_sums_avx2(oldest, l.table->data(), k, left, right);
    } else {
        phase_sums_scalar(oldest, l.table->data(), k, left, right);
    }
    channel_bound(left, bound.left, bound.previous, bound.current, bound.next);
    channel_bound(right, bound.right, bound.previous, bound.current, bound.next);
    return bound;
}

void store_in_window(TruePeakLimiter& l, const LimiterEntry& entry) {
    // The entry is written twice, one window length apart, so the 129 frames from the oldest lie
    // in one run. The replaced entry is read first to keep the count of nonsilent frames right.
    const LimiterEntry replaced = l.window[l.window_position];
    l.window[l.window_position] = entry;
    l.window[l.window_position + kTruePeakWindow] = entry;
    l.window_position = (l.window_position + 1) % kTruePeakWindow;
    if (entry.left != 0.0f || entry.right != 0.0f) ++l.window_nonsilent;
    if (replaced.left != 0.0f || replaced.right != 0.0f) --l.window_nonsilent;
}

void lower_needed(LimiterBlock& block, float left, float right) {
    block.needed_left = std::min(block.needed_left, left);
    block.needed_right = std::min(block.needed_right, right);
}

// The gains of block `p`, whose needed gains can no longer change.
void decide_block(TruePeakLimiter& l, std::uint64_t p) {
    LimiterBlock& block = block_at(l, p);
    const TruePeakLimiterSettings& s = l.settings;
    const float m = std::min(block.needed_left, block.needed_right);
    // Linking pulls each channel towards the lower need, never above its own: needs of 0.5 and 0.8
    // with a link of 0.5 give 0.5 and 0.65.
    const std::array<float, 2> target = {block.needed_left + (m - block.needed_left) * s.transient_link,
                                         block.needed_right + (m - block.needed_right) * s.transient_link};
    const std::array<float, 2> old = l.gains;
    std::array<float, 2> gain = old;
    for (int c = 0; c < 2; ++c) {
        float& e = l.program_envelope[c];
        // A slow average of how deep the reduction is; it lengthens the release below.
        e = flush_subnormal(e + ((1.0f - target[c]) - e) * l.program_coefficient);
        // A lower target is taken at once, since the fade into this block has yet to be played.
        // The hold is rounded up to whole blocks: 5 ms at 48000 Hz is 1.875 blocks, so 2.
        if (old[c] > target[c]) {
            gain[c] = target[c];
            l.hold_blocks[c] = saturating_u32(std::ceil(s.hold_ms / l.block_ms));
        } else if (l.hold_blocks[c] > 0) {
            --l.hold_blocks[c];
        } else {
            // Long reduction slows the recovery: 75 ms with a program release of 0.35 and an
            // envelope of 0.5 becomes 127.5 ms. The last 1e-6 is closed in one step, so the gain
            // does arrive.
            const float release = s.release_ms * (1.0f + 4.0f * s.program_release * e);
            gain[c] = target[c] - old[c] < 1e-6f
                          ? target[c]
                          : old[c] + (target[c] - old[c]) * (1.0f - std::exp(-l.block_ms / release));
        }
    }
    if (old[0] < 1.0f && old[1] < 1.0f) {
        const auto rise = [](float now, float before) {
            const float d = now - before;
            return d > 0.0f ? d : 0.0f;  // NaN counts as no rise
        };
        const std::array<float, 2> d = {rise(gain[0], old[0]), rise(gain[1], old[1])};
        // The channel that rises more gives back its lead: rises of 0.03 and 0.01 with a full link
        // both become 0.01. This only lowers a rising gain, so it stays within its target.
        const float smaller = std::min(d[0], d[1]);
        for (int c = 0; c < 2; ++c) gain[c] -= (d[c] - smaller) * s.release_link;
    }
    block.gain_left = gain[0];
    block.gain_right = gain[1];
    l.gains = gain;
}

float played(float x, float x_w, float gain, float next_gain) {
    // Equal gains skip the split and its rounding. Otherwise x = 0.8 with x_w = 0.2, going from
    // gain 1 to 0.5, plays 0.6 + 0.1 = 0.7.
    return flush_subnormal(gain == next_gain ? x * gain : (x - x_w) * gain + x_w * next_gain);
}

}  // namespace

void sanitize_true_peak_limiter_settings(TruePeakLimiterSettings& s) noexcept {
    s.trim_db = clamped(s.trim_db, 0.0f, -24.0f, 24.0f);
    s.ceiling_db = clamped(s.ceiling_db, -1.0f, -24.0f, 0.0f);
    s.release_ms = clamped(s.release_ms, 75.0f, 5.0f, 1000.0f);
    s.hold_ms = clamped(s.hold_ms, 0.0f, 0.0f, 200.0f);
    s.program_release = clamped(s.program_release, 0.35f, 0.0f, 1.0f);
    s.transient_link = clamped(s.transient_link, 1.0f, 0.0f, 1.0f);
    s.release_link = clamped(s.release_link, 1.0f, 0.0f, 1.0f);
    s.contour = clamped(s.contour, 0.65f, 0.0f, 1.0f);
}

TruePeakLimiter new_true_peak_limiter(float sample_rate, const TruePeakLimiterSettings& settings) noexcept {
    TruePeakLimiter l;
    // The limiter only points at the shared table, so the table must outlive it.
    l.table = &polyphase_sinc_table();
    l.settings = settings;
    sanitize_true_peak_limiter_settings(l.settings);
    l.sample_rate = std::isfinite(sample_rate) ? std::max(sample_rate, 1.0f) : 48000.0f;
    // A block is 128 frames, 2.67 ms at 48000 Hz. The envelope has a time constant of 120 ms and
    // the input gain one of 6 ms.
    l.block_ms = 128000.0f / l.sample_rate;
    l.program_coefficient = 1.0f - std::exp(-l.block_ms / 120.0f);
    l.input_gain = l.input_gain_target = decibels_to_gain(l.settings.trim_db);
    l.input_gain_coefficient = 1.0f - std::exp(-1.0f / (0.006f * l.sample_rate));
    l.ceiling = linear_ceiling(l.settings.ceiling_db);
    return l;
}

void configure_true_peak_limiter(TruePeakLimiter& l, const TruePeakLimiterSettings& settings) noexcept {
    TruePeakLimiterSettings s = settings;
    sanitize_true_peak_limiter_settings(s);
    // A new trim moves only the target and is ramped per frame; a new ceiling counts from the next
    // frame. Frames already stored keep the gain and weight they came in with.
    if (s.trim_db != l.settings.trim_db) l.input_gain_target = decibels_to_gain(s.trim_db);
    if (s.ceiling_db != l.settings.ceiling_db) l.ceiling = linear_ceiling(s.ceiling_db);
    l.settings = s;
}

OutputFrame true_peak_limiter_sample(TruePeakLimiter& l, float left, float right) noexcept {
    const std::uint64_t n = l.frames;
    const std::uint64_t q = n % kTruePeakBlock;
    const std::uint64_t b = n / kTruePeakBlock;
    // Clears the next block's slot before the window can reach it, as the ring still holds an
    // older block there.
    if (q == 0) block_at(l, b + 1) = LimiterBlock{};

    if (std::fabs(l.input_gain_target - l.input_gain) < 1e-7f) {
        l.input_gain = l.input_gain_target;
    } else {
        l.input_gain += (l.input_gain_target - l.input_gain) * l.input_gain_coefficient;
    }

    const float w = shaped_weight(q, l.settings.contour);
    LimiterEntry entry;
    entry.left = input_sample(left, l.input_gain);
    entry.right = input_sample(right, l.input_gain);
    entry.left_w = flush_subnormal(entry.left * w);
    entry.right_w = flush_subnormal(entry.right * w);

    store_in_window(l, entry);
    const Bound bound = reconstruction_bound(l, q);
    // If the gains of all blocks in the window stay at or below this quotient, the output stays
    // within the ceiling: a bound of 1.25 against a ceiling of 1 needs 0.8.
    const float need_left = bound.left > l.ceiling ? l.ceiling / bound.left : 1.0f;
    const float need_right = bound.right > l.ceiling ? l.ceiling / bound.right : 1.0f;
    // b + 7 is the ring slot of block b - 1 and does not wrap below zero at b = 0. This relies on
    // a ring of eight blocks.
    if (bound.previous) lower_needed(block_at(l, b + 7), need_left, need_right);
    if (bound.current) lower_needed(block_at(l, b), need_left, need_right);
    if (bound.next) lower_needed(block_at(l, b + 1), need_left, need_right);

    // After this frame the window no longer reaches block b - 1, so its needs are final. The
    // second test skips the end of block 0, which has no block before it.
    if (q == kTruePeakBlock - 1 && n > kTruePeakBlock - 1) decide_block(l, b - 1);

    LimiterEntry& slot = l.delay[n % kTruePeakLatency];
    const LimiterEntry old = slot;
    slot = entry;
    ++l.frames;
    if (n < kTruePeakLatency) return {};
    // The delay spans three blocks, so both gains are decided by now: at n = 384, b is 3, and
    // block 1 was decided on frame 383.
    const LimiterBlock& own = block_at(l, b - 3);
    const LimiterBlock& next = block_at(l, b - 2);
    return {played(old.left, old.left_w, own.gain_left, next.gain_left),
            played(old.right, old.right_w, own.gain_right, next.gain_right)};
}

// Drops audio, gains and schedule but keeps settings, ceiling and table. The input gain jumps to
// its target instead of ramping.
void reset_true_peak_limiter(TruePeakLimiter& l) noexcept {
    l.window.fill({});
    l.window_position = 0;
    l.window_nonsilent = 0;
    l.delay.fill({});
    l.frames = 0;
    l.hold_blocks = {};
    l.program_envelope = {};
    l.blocks.fill({});
    l.gains = {1.0f, 1.0f};
    l.input_gain = l.input_gain_target;
}

}  // namespace fx
