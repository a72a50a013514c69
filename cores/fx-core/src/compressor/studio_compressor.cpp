/*
 * Derives a stereo compressor's per-frame gains, filtered key and listen amount; the caller
 * receives them in a CompressorFrame, and the audio is not multiplied here. Each frame passes
 * through the detector, which yields two levels, then the gain stages, which turn levels in dB
 * into gain states, then the output step, which adds makeup. Setters write smoother targets, and
 * until the first frame sets started they also move the current values there. Blocks whose
 * smoothers are all at rest take a faster route that keeps the same state and order.
 */
#include "fx/compressor/studio_compressor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fx/fast_math.hpp"

namespace fx {

namespace {

// The floor of 1 Hz keeps a zero or negative rate out of the coefficient formula.
double smoothing_at(double seconds, double rate) noexcept {
    return smoothing_coefficient(seconds, std::max(rate, 1.0));
}

// A target that is not finite leaves the current value where it was.
void jump(OnePoleSmoother& s) noexcept {
    if (std::isfinite(s.target)) s.current = s.target;
}

// Rounds to whole frames: 48000 Hz and 0.01 s give 480. The negated comparison also sends NaN to
// 0. As a double, kMax rounds up to 2^64, which the integer type cannot hold, so the test is >=
// and runs before the cast.
std::uint64_t hold_frames(float rate_hz, double seconds) noexcept {
    const double frames = std::round(static_cast<double>(rate_hz) * seconds);
    constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    if (!(frames > 0.0)) return 0;
    return frames >= kMax ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(frames);
}

float finite_or(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// Fields that are not finite fall back to a default or keep the earlier target. Before the first
// frame the current values follow their targets at once; afterwards they glide, so a change during
// playback makes no step.
void apply_sidechain(StudioCompressor& c, const CompressorSidechainSettings& s) noexcept {
    CompressorDetector& d = c.detector;
    set_filter_pair_corners(d.key_filter, s.key_low_cut_hz, s.key_high_cut_hz, c.started);

    const double rms_ms = std::clamp(static_cast<double>(finite_or(s.rms_ms, 12.0f)), 1.0, 80.0);
    // One-pole coefficient for a time in milliseconds: 12 ms at 48000 Hz spans 576 frames and
    // gives about 0.00174.
    const double rms_coefficient = 1.0 - std::exp(-1000.0 / (rms_ms * d.sample_rate));
    if (std::isfinite(rms_coefficient)) d.rms_coefficient.target = rms_coefficient;
    // Only NaN is refused here, so an infinite blend clamps to 0 or 1 while NaN keeps the previous
    // target.
    if (!std::isnan(s.rms_blend)) d.rms_blend.target = std::clamp(static_cast<double>(s.rms_blend), 0.0, 1.0);
    if (!c.started) {
        d.rms_coefficient.current = d.rms_coefficient.target;
        d.rms_blend.current = d.rms_blend.target;
    }

    if (!std::isnan(s.stereo_link)) c.link.target = std::clamp(static_cast<double>(s.stereo_link), 0.0, 1.0);
    c.listen.target = s.listen ? 1.0 : 0.0;
    if (!c.started) {
        c.link.current = c.link.target;
        c.listen.current = c.listen.target;
    }

    const double hold_seconds = std::clamp(finite_or(s.hold_ms, 0.0f), 0.0f, 500.0f) / 1000.0;
    const float limit_db = std::clamp(finite_or(s.reduction_limit_db, 0.0f), 0.0f, 72.0f);
    const float program = std::clamp(finite_or(s.program_release, 0.0f), 0.0f, 1.0f);
    // All three stages get the same values, because gain_frame blends between the linked stage and
    // the channel stages and must not change character on the way.
    for (Compressor* stage : {&c.linked, &c.left, &c.right}) {
        stage->hold_frames = hold_frames(stage->rate_hz, hold_seconds);
        // A hold already running is cut to the new length, so shortening the setting takes effect
        // at once.
        stage->hold_counter = std::min(stage->hold_counter, stage->hold_frames);
        stage->range_db = limit_db;
        stage->auto_release_amount = program;
    }
}

float gain_of(float state_db, float makeup) noexcept { return static_cast<float>(fast_db_to_gain(state_db)) * makeup; }

}  // namespace

// A rate that is not finite becomes 48000 Hz, and others are limited to 8000 to 384000 Hz before
// any coefficient is derived from them.
StudioCompressor new_studio_compressor(float rate_hz, const CompressorSettings& settings) {
    const float rate = std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0f;
    StudioCompressor c;
    CompressorDetector& d = c.detector;
    d.sample_rate = rate;
    d.key_filter = new_filter_pair(rate);
    // The same formula as in apply_sidechain at its 12 ms fallback, so the detector has a usable
    // coefficient before any sidechain settings arrive.
    const double rms = 1.0 - std::exp(-1.0 / (0.012 * rate));
    d.rms_coefficient = {rms, rms, smoothing_at(0.012, rate)};
    d.rms_blend = {0.0, 0.0, smoothing_at(0.012, rate)};
    c.linked = c.left = c.right = compressor_coefficients(rate, settings);
    // Link 1 means that the linked stage alone sets both gains, and channels 1 leaves the stereo
    // input unblended.
    c.link = {1.0, 1.0, smoothing_at(0.016, rate)};
    c.listen = {0.0, 0.0, smoothing_at(0.008, rate)};
    c.channels = {1.0, 1.0, smoothing_at(0.012, rate)};
    return c;
}

// Comparing with the linked stage is enough, since this function and new_studio_compressor give
// all three stages the same settings.
void set_compressor_detector(StudioCompressor& c, const CompressorSettings& settings) noexcept {
    if (settings == c.linked.settings) return;
    for (Compressor* stage : {&c.linked, &c.left, &c.right}) set_compressor_settings(*stage, settings);
}

// The first call applies its settings because nothing is stored yet; later equal ones return
// early. The stored copy survives a reset, which is sound because the reset itself moves the
// smoothers to their targets.
void set_compressor_sidechain(StudioCompressor& c, const CompressorSidechainSettings& settings) noexcept {
    if (c.applied_sidechain && *c.applied_sidechain == settings) return;
    c.applied_sidechain = settings;
    apply_sidechain(c, settings);
}

// At 1 the channels stay separate and at 0 both become the mid signal. A value that is not finite
// is ignored.
void set_compressor_channels(StudioCompressor& c, float channels) noexcept {
    if (!std::isfinite(channels)) return;
    c.channels.target = std::clamp(static_cast<double>(channels), 0.0, 1.0);
    if (!c.started) c.channels.current = c.channels.target;
}

// Clears the signal history but keeps settings and targets. With started false again, the next
// setter calls take effect without a glide.
void reset_studio_compressor(StudioCompressor& c) noexcept {
    c.started = false;
    for (Compressor* stage : {&c.linked, &c.left, &c.right}) {
        stage->envelope_db = 0.0f;
        stage->auto_release_level = 0.0f;
        stage->hold_counter = 0;
    }
    CompressorDetector& d = c.detector;
    for (OnePoleSmoother* s : {&d.rms_coefficient, &d.rms_blend, &c.link, &c.listen, &c.channels}) jump(*s);
    settle_filter_pair(d.key_filter);
    d.mean_square_left = d.mean_square_right = 0.0;
    c.gain_reduction_db = 0.0f;
}

namespace {

// The steps of one frame, each touching its own part of the state. With
// kSettled the caller has found every smoother settled (compressor_settled):
// nothing is stepped, and the results are those of the stepping path. With
// kMono too both inputs and the detector's two channels are alike
// (mirrored_detector) and the link is 1: the left channel is computed for
// both, and the caller copies its states right.

// The channels blend and the detector: fills the frame's input and key pair
// and returns the two levels.
template <bool kSettled, bool kMono = false>
[[gnu::always_inline]] inline std::array<float, 2> detector_frame(StudioCompressor& c, float left, float right,
                                                                  CompressorFrame& out) noexcept {
    // Channels blend towards the mid signal.
    const double k = kSettled ? c.channels.current : c.channels.step();
    // With left 0.8, right 0.2 and k 0.5 the mid is 0.5 and the pair becomes 0.65 and 0.35. At k 1
    // the samples pass untouched, and at k 0 both get the very same value.
    if (k != 1.0) {
        const double m = (static_cast<double>(left) + right) * 0.5;
        left = static_cast<float>(k == 0.0 ? m : m + (left - m) * k);
        right = static_cast<float>(k == 0.0 ? m : m + (right - m) * k);
    }
    out.input = {left, right};

    // Key filter, then peak/RMS levels.
    CompressorDetector& d = c.detector;
    // One NaN or infinity would stay in the recursive filter and mean-square states, so the
    // detector sees 0 instead. The frame's input keeps the sample as it came.
    const StereoFrame64 detector_input{std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
    // The nested call runs first, so the high-pass output feeds the low pass.
    const StereoFrame64 key =
        kSettled ? detail::filter_stage_frame<false, kMono>(
                       d.key_filter.low_pass,
                       detail::filter_stage_frame<false, kMono>(d.key_filter.high_pass, detector_input, true), false)
                 : run_filter_pair(d.key_filter, detector_input);
    const double rms = kSettled ? d.rms_coefficient.current : d.rms_coefficient.step();
    const double blend = kSettled ? d.rms_blend.current : d.rms_blend.step();
    std::array<float, 2> levels;
    double* mean_squares[2] = {&d.mean_square_left, &d.mean_square_right};
    for (int ch = 0; ch < (kMono ? 1 : 2); ++ch) {
        const double x = key[ch];
        double& ms = *mean_squares[ch];
        ms += rms * (x * x - ms);
        // Ends a decaying tail at exact zero before it can shrink into subnormal numbers.
        if (ms < 1e-24) ms = 0.0;
        const double peak = std::fabs(x);
        // With peak 1.0, RMS 0.5 and blend 0.5 the level is 0.75. A blend of 0 skips the square
        // root.
        levels[ch] = static_cast<float>(blend == 0.0 ? peak : peak + blend * (std::sqrt(ms) - peak));
    }
    if (kMono) levels[1] = levels[0];
    out.key = {static_cast<float>(key[0]), static_cast<float>(key[1])};
    return levels;
}

// The level in dB that each gain stage takes: the louder channel (a NaN left
// level yields the right one), then left and right.
[[gnu::always_inline]] inline std::array<float, 3> stage_levels_db(const std::array<float, 2>& levels,
                                                                   bool linked_only) noexcept {
    const float louder = levels[0] >= levels[1] ? levels[0] : levels[1];
    // The two zeros are placeholders. They are allowed only when gain_frame will find the link at
    // 1, where it returns before reading them.
    if (linked_only) return {compressor_level_db(louder), 0.0f, 0.0f};
    return {compressor_level_db(louder), compressor_level_db(std::fabs(levels[0])),
            compressor_level_db(std::fabs(levels[1]))};
}

// The link and the gain stages: the gain state in dB of each channel; sets
// the meter.
template <bool kSettled>
[[gnu::always_inline]] inline std::array<float, 2> gain_frame(StudioCompressor& c,
                                                              const std::array<float, 3>& levels_db) noexcept {
    // Leaving full link starts the channel envelopes from the linked one.
    const double link_before = c.link.current;
    const double link = kSettled ? link_before : c.link.step();
    // At full link the channel stages are not stepped and their envelopes go stale. Taking over
    // the linked envelope, release level and hold lets the gain carry on from its present value
    // instead of jumping.
    if (!kSettled && link_before == 1.0 && link < 0.9999999701976776) {
        for (Compressor* stage : {&c.left, &c.right}) {
            stage->envelope_db = c.linked.envelope_db;
            stage->auto_release_level = c.linked.auto_release_level;
            stage->hold_counter = c.linked.hold_counter;
        }
    }
    // The linked stage is stepped on every frame, even at link 0, so its envelope is current
    // whenever the link rises again.
    const float linked = compressor_gain_step(c.linked, levels_db[0]);
    if (link == 1.0) {
        c.gain_reduction_db = linked;
        return {linked, linked};
    }
    const float own_left = compressor_gain_step(c.left, levels_db[1]);
    const float own_right = compressor_gain_step(c.right, levels_db[2]);
    // With own -6, linked -10 and link 0.25 the result is -7.
    const auto blend_link = [&](float own) { return static_cast<float>(own + link * (linked - own)); };
    const float blended_left = blend_link(own_left);
    const float blended_right = blend_link(own_right);
    // The meter shows the lower state, that is the stronger reduction: -7 and -3 give -7. If one
    // side is NaN the other is shown.
    c.gain_reduction_db = std::isnan(blended_left) || blended_right < blended_left ? blended_right : blended_left;
    return {blended_left, blended_right};
}

// The gains (makeup included) and the listen amount.
template <bool kSettled>
[[gnu::always_inline]] inline void output_frame(StudioCompressor& c, const std::array<float, 2>& states_db,
                                                CompressorFrame& out) noexcept {
    const float makeup = c.linked.makeup_factor;
    const float left = gain_of(states_db[0], makeup);
    // Equal bit patterns need only one dB conversion, which is the case at full link, where
    // gain_frame returns the same state twice. Comparing bits also lets two identical NaNs match.
    const bool alike = std::bit_cast<std::uint32_t>(states_db[0]) == std::bit_cast<std::uint32_t>(states_db[1]);
    out.gain = {left, alike ? left : gain_of(states_db[1], makeup)};
    if (!kSettled) {
        const double listen = c.listen.step();
        // A one-pole fade only creeps towards 0, so the tail is cut here and current and target
        // agree exactly.
        if (c.listen.target == 0.0 && listen < 1e-8) c.listen.current = c.listen.target = 0.0;
    }
    out.listen = static_cast<float>(c.listen.current);
}

// A settled block, the steps run as passes over it.
template <bool kMono>
void settled_block(StudioCompressor& c, std::span<const float> left, std::span<const float> right,
                   std::span<CompressorFrame> frames) noexcept {
    constexpr std::size_t kMost = 64;
    // Nothing in the settled steps moves the link, so one test holds for the whole block.
    const bool linked_only = c.link.current == 1.0;
    std::array<std::array<float, 2>, kMost> levels;
    std::array<std::array<float, 3>, kMost> levels_db;
    std::array<std::array<float, 2>, kMost> states_db;
    // Works through at most 64 frames at a time, the size of the arrays: 150 frames run as 64, 64
    // and 22.
    for (std::size_t at = 0; at < frames.size(); at += kMost) {
        const std::size_t n = std::min(kMost, frames.size() - at);
        // The detector and the gain stages share no changing state, so finishing one pass before
        // the next gives the same result as going frame by frame. Within a pass the frames must
        // stay in order, as each builds on the last.
        for (std::size_t i = 0; i < n; ++i) {
            levels[i] = detector_frame<true, kMono>(c, left[at + i], right[at + i], frames[at + i]);
        }
        for (std::size_t i = 0; i < n; ++i) levels_db[i] = stage_levels_db(levels[i], linked_only);
        for (std::size_t i = 0; i < n; ++i) states_db[i] = gain_frame<true>(c, levels_db[i]);
        for (std::size_t i = 0; i < n; ++i) output_frame<true>(c, states_db[i], frames[at + i]);
    }
}

// Whether the detector's right channel holds what its left one does, so that
// alike inputs keep them alike.
bool mirrored_detector(const StudioCompressor& c) noexcept {
    // Bits are compared rather than values, so 0.0 and -0.0 count as different.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    const CompressorDetector& d = c.detector;
    return same(d.mean_square_left, d.mean_square_right) &&
           same(d.key_filter.high_pass.state_left, d.key_filter.high_pass.state_right) &&
           same(d.key_filter.low_pass.state_left, d.key_filter.low_pass.state_right);
}

// A mono block advances only the left states. Without this copy the right channel would resume
// from states as old as the start of that block.
void mirror_detector(StudioCompressor& c) noexcept {
    CompressorDetector& d = c.detector;
    d.mean_square_right = d.mean_square_left;
    d.key_filter.high_pass.state_right = d.key_filter.high_pass.state_left;
    d.key_filter.low_pass.state_right = d.key_filter.low_pass.state_left;
}

// Whether a block may run settled_block.
bool compressor_settled(const StudioCompressor& c) noexcept {
    // One moving smoother or filter sends the whole block down the per-frame path, since
    // settled_block steps none of them.
    const CompressorDetector& d = c.detector;
    return c.channels.settled() && d.rms_coefficient.settled() && d.rms_blend.settled() && c.link.settled() &&
           c.listen.settled() && filter_stage_settled(d.key_filter.high_pass) &&
           filter_stage_settled(d.key_filter.low_pass);
}

}  // namespace

CompressorFrame process_compressor_frame(StudioCompressor& c, float left, float right) noexcept {
    // From here on the setters glide instead of jumping.
    c.started = true;
    CompressorFrame out;
    const std::array<float, 2> levels = detector_frame<false>(c, left, right, out);
    // Whether the link, once stepped by gain_frame, is 1 and the channel stages rest.
    OnePoleSmoother link = c.link;
    // The step is made on a copy, so c.link itself still advances just once per frame, inside
    // gain_frame, and arrives at the same value.
    const bool linked_only = link.step() == 1.0;
    output_frame<false>(c, gain_frame<false>(c, stage_levels_db(levels, linked_only)), out);
    return out;
}

void process_compressor_block(StudioCompressor& c, std::span<const float> left, std::span<const float> right,
                              std::span<CompressorFrame> frames) noexcept {
    const std::size_t n = std::min({left.size(), right.size(), frames.size()});
    // An empty block returns before started is set, so setters still act at once after it.
    if (n == 0) return;
    if (compressor_settled(c)) {
        c.started = true;
        // Mono is recognised by both spans starting at the same address; equal samples in separate
        // buffers take the stereo path. The link must be 1 because the mono route fills in only
        // what the linked stage needs.
        if (left.data() == right.data() && c.link.current == 1.0 && mirrored_detector(c)) {
            settled_block<true>(c, left.first(n), right.first(n), frames.first(n));
            mirror_detector(c);
        } else {
            settled_block<false>(c, left.first(n), right.first(n), frames.first(n));
        }
    } else {
        // Smoothers that come to rest midway are noticed at the next block.
        for (std::size_t i = 0; i < n; ++i) frames[i] = process_compressor_frame(c, left[i], right[i]);
    }
}

}  // namespace fx
