// The room and the acoustic room.
// Sections: constants and small helpers; layout; construction and parameter
// mapping; coefficients and band gains; reads (predelay, cross taps); the
// frame (predelay and size, input and early reflections, diffuser, LFOs,
// lines, Hadamard feedback, wet mix, ducking); reset.

#include "fx/spatial/room_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/ms_coefficient.hpp"
#include "fx/contract_failure.hpp"
#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

// Runs a stereo reverb in two variants, one with gliding delays and one (the acoustic room) with
// crossfaded delays, three decay bands and ducking. room_layout sizes the delay rings for a sample
// rate, and a constructor builds the state from that layout. Parameter calls mostly store targets;
// processing moves positions towards them and refreshes the coefficients on a countdown. While
// nothing moves, frames go through the stages in blocks of up to 64, otherwise one at a time. Both
// routes share run_stages, where the predelayed signal feeds the early taps and, through the
// diffuser, the eight feedback lines.
enum RoomValue : std::size_t {
    kDryWet,
    kPredelay,
    kDecayTime,
    kSize,
    kDiffusion,
    kBalance,
    kHighRatio,
    kCrossover,
    kLowCut,
    kHighCut,
    kWidth,
    kModulationRate,
    kModulationDepth,
};

enum AppliedValue : std::size_t {
    kAppliedRt60,
    kAppliedSize,
    kAppliedRatio,
    kAppliedCrossover,
    kAppliedLowCut,
    kAppliedHighCut,
    kAppliedBassRatio,
    kAppliedBassCrossover,
};

// The longest predelay the two predelay rings are sized for, not a default value.
constexpr double kPredelayMs = 250.0;
// Twice the last tap of the matching row in kEarlyTapsMs (27.3 and 31.7), so the early rings hold
// a size factor of up to 2. The cross taps stay inside too: 20.6 ms doubled is 41.2 ms, read from
// the 54.6 ms ring.
constexpr std::array<double, 2> kEarlyMs = {54.6, 63.4};
// The first three belong to channel 0 and the last three to channel 1, indexed as 3 * c + k. Size
// does not scale them.
constexpr std::array<double, 6> kDiffuserMs = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
constexpr std::array<double, 8> kLineMs = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};
// Twice the line length plus 2 ms, for instance 2 x 21.48 + 2 = 44.96. That covers size 2 and
// leaves 2 ms for the modulation, so a longer line or a wider modulation range needs this table
// changed with it.
constexpr std::array<double, 8> kLineRingMs = {44.96, 53.54, 64.46, 74.2, 85.3, 99.46, 113.8, 127.96};
// 3 ln 10 x each line length in ms.
constexpr std::array<double, 8> kDecayConstants = {148.3785833925363,  178.0128535393697, 215.72919736261213,
                                                   249.36996557125514, 287.708007369606,  336.6149147447995,
                                                   386.14352009510145, 435.05042747029495};
constexpr std::array<std::array<double, 4>, 2> kEarlyTapsMs = {{{3.7, 8.6, 16.1, 27.3}, {4.9, 10.1, 19.8, 31.7}}};
constexpr std::array<double, 4> kEarlyGains = {0.57, -0.29, 0.22, 0.15};
constexpr std::array<double, 3> kDiffuserGains = {0.71, -0.67, 0.64};
constexpr std::array<std::array<double, 2>, 2> kCrossTapsMs = {{{7.9, 15.6}, {9.1, 20.6}}};
// Four plus and four minus signs, so the right sum is orthogonal to the left one, which adds the
// lines unsigned. Equal signs in both would make the late signal mono.
constexpr std::array<float, 8> kRightSigns = {1, -1, 1, -1, -1, 1, -1, 1};
// 1/sqrt(8), which makes the eight-point Hadamard mix in line_stage preserve energy. A larger
// factor would add gain on each trip round the loop.
constexpr float kScale = 0.35355338f;

// The ceiling is at least 1 for a positive span, so the 3 extra samples also guarantee the minimum
// of 4 that build demands. 250 ms at 48000 Hz gives 12000 + 3 = 12003.
std::uint64_t ring_samples(double ms, double rate) noexcept {
    return static_cast<std::uint64_t>(std::ceil(ms * rate / 1000.0)) + 3;
}

// The limit is tested in floating point before ring_samples casts, because converting an
// out-of-range double to an integer is undefined. The negated comparison also turns away NaN, and
// infinity fails it as well.
std::expected<std::uint64_t, StorageLayoutError> checked_ring(double ms, double rate) noexcept {
    const double span = std::ceil(ms * rate / 1000.0);
    if (!(span < static_cast<double>(kMaximumHistorySamples - 3))) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    return ring_samples(ms, rate);
}

// Solves for the one-pole low-pass coefficient whose response is 3 dB down at hz. Here y equals 1
// - cos(2 pi hz / rate), written as a squared sine to avoid cancellation at low frequencies. At a
// quarter of the rate y is 1 and the result is sqrt(3) - 1, about 0.732.
float one_pole_coefficient(double hz, double rate) noexcept {
    const double s = std::sin(std::numbers::pi * hz / rate);
    const double y = 2.0 * s * s;
    return static_cast<float>(std::sqrt((y + 2.0) * y) - y);
}

// Coefficient for the two-step integrator form in line_stage, not interchangeable with
// one_pole_coefficient. A quarter of the rate gives t = 1 and 0.5. The tangent blows up at half
// the rate, so hz must stay below that.
float crossover_coefficient(double hz, double rate) noexcept {
    const double t = std::tan(std::numbers::pi * hz / rate);
    return static_cast<float>(t / (1.0 + t));
}

double smoothstep(const RoomCrossfade& f) noexcept {
    // Also covers a fade of length 0, which would otherwise divide by zero below.
    if (f.position >= f.length) return 1.0;
    const double p = static_cast<double>(f.position) / static_cast<double>(f.length);
    return (3.0 - 2.0 * p) * p * p;
}

// Starts a fade only when none is running; a target that changes mid-fade waits until the current
// one ends and is compared then. The position itself moves in output_stage, once per frame. With
// no new target, previous is set to current so that both read positions agree.
void start_or_advance(RoomCrossfade& f, double target) noexcept {
    if (f.position >= f.length) {
        if (target != f.current) {
            f.previous = f.current;
            f.current = target;
            f.position = 0;
        } else {
            f.previous = f.current;
        }
    }
}

void finish(RoomCrossfade& f, double target) noexcept {
    f.previous = f.current = target;
    f.position = f.length;
}

// The acoustic room reports the size being faded to, so its decay gains can switch to the new size
// while the reads are still fading. The other room reports the gliding value.
double current_size(const RoomReverb& r) noexcept { return r.is_acoustic() ? r.size_fade.current : r.size_now; }

// Mid/side scaling of a pair by `width`.
void scale_width(float& left, float& right, float width) noexcept {
    // Width 1 returns the pair and width 0 puts the mid in both. Left 1, right 0 at width 0.5
    // gives mid 0.5 and side 0.25, so 0.75 and 0.25.
    const float mid = 0.5f * (left + right);
    const float side = 0.5f * (left - right) * width;
    left = mid + side;
    right = mid - side;
}

// Jumps to the stored parameters without a glide or fade. Both mechanisms are set whichever kind
// of room this is, so it must run after the parameters are in place.
void settle_glides(RoomReverb& r) noexcept {
    const double predelay = r.parameters[kPredelay] * r.sample_rate / 1000.0;
    r.predelay_now = predelay;
    r.size_now = r.parameters[kSize];
    finish(r.predelay_fade, predelay);
    finish(r.size_fade, r.parameters[kSize]);
}

RoomReverb build(const RoomLayout& layout, const RoomValues& values, bool acoustic) {
    // Checked before a buffer is allocated. Four samples is the smallest ring accepted, in line
    // with the four points a cubic read needs.
    const bool empty = layout.predelay < 4 || std::ranges::any_of(layout.lines, [](auto n) { return n < 4; }) ||
                       std::ranges::any_of(layout.diffusers, [](auto n) { return n < 4; }) ||
                       std::ranges::any_of(layout.early, [](auto n) { return n < 4; });
    if (empty) throw ContractFailure("reverb histories must have addressable storage layouts");
    RoomReverb r;
    const double rate = layout.sample_rate;
    r.sample_rate = rate;
    for (auto& ring : r.predelay) ring = new_history_buffer(layout.predelay);
    for (std::size_t c = 0; c < 2; ++c) r.early[c] = new_history_buffer(layout.early[c]);
    for (std::size_t i = 0; i < 6; ++i) {
        r.diffusers[i] = new_history_buffer(layout.diffusers[i]);
        r.diffuser_delays[i] = kDiffuserMs[i] * rate / 1000.0;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        r.lines[i] = new_history_buffer(layout.lines[i]);
        r.line_lengths[i] = kLineMs[i] * rate / 1000.0;
    }
    // 24 ms, or 1152 frames at 48000 Hz, shared by the predelay and size fades.
    const auto fade = static_cast<std::uint64_t>(std::llround(0.024 * rate));
    r.predelay_fade.length = r.size_fade.length = fade;
    // Half a millisecond between coefficient checks, 24 frames at 48000 Hz. The cast truncates, so
    // a rate below 2000 Hz gives 0, which step_positions treats as a check on every frame.
    r.update_interval = static_cast<std::uint64_t>(rate / 2000.0);
    r.parameters = values;
    if (acoustic) r.acoustic.emplace();
    settle_glides(r);
    // NaN compares unequal to everything, so the first room_update_coefficients cannot take its
    // early return and leave the coefficients unset.
    r.applied.fill(std::numeric_limits<double>::quiet_NaN());
    return r;
}

// Caches the power and the release coefficient so that repeated parameter calls recompute only
// what changed. The factor is the wanted attenuation as a ratio minus 1: a depth of 20 dB gives 10
// - 1 = 9, and output_stage then divides by 1 + 9 = 10 at full envelope.
void apply_ducking(AcousticRoomPart& a, double depth_db, double recovery_ms, double rate, bool everything) noexcept {
    if (everything || !(depth_db == a.applied_ducking_depth)) {
        a.ducking_factor = static_cast<float>(std::pow(10.0, depth_db / 20.0) - 1.0);
    }
    if (everything || !(recovery_ms == a.applied_ducking_recovery)) {
        a.release = ms_coefficient(recovery_ms, rate);
    }
    a.applied_ducking_depth = depth_db;
    a.applied_ducking_recovery = recovery_ms;
}

// Throws on a room without the acoustic part before changing it. Ducking changes act at once,
// while the bass values reach the filters at the next coefficient update, since they are part of
// coefficient_inputs.
void map_acoustic(RoomReverb& r, std::span<const double, kAcousticRoomValues> v, bool everything) {
    if (!r.acoustic) throw ContractFailure("acoustic room");
    // Reorders the acoustic list into RoomValue order, so the two must be edited together. Decay
    // time is v[1] and predelay v[2], the reverse of their order in the enum; v[4], v[10], v[11],
    // v[16] and v[17] have no slot here and go to the acoustic part.
    r.parameters = {v[0], v[2], v[1], v[3], v[6], v[5], v[12], v[13], v[14], v[15], v[7], v[8], v[9]};
    AcousticRoomPart& a = *r.acoustic;
    a.reflection_width = static_cast<float>(v[4]);
    a.bass_ratio = v[10];
    a.bass_crossover = v[11];
    apply_ducking(a, v[16], v[17], r.sample_rate, everything);
}

// Frames a sub-block of room_process_frames runs stage by stage.
constexpr std::size_t kMost = 64;
using Lane = std::array<float, kMost>;

// A read position: the old and the new value and the weight of the new.
struct Faded {
    double old;
    double now;
    double weight;
};

// The read positions of a run of frames: predelay (samples) and size.
struct Positions {
    Faded predelay{0.0, 0.0, 1.0};
    Faded size{1.0, 1.0, 1.0};
};

// A cubic read at `frames` scaled by the new and by the old size.
struct FadedTap {
    SplitDelay now;
    SplitDelay before;
};

// The delay is split into its read form once per run, which holds because positions stay fixed for
// the length of a run.
FadedTap faded_tap(const SampleHistory& ring, const Positions& at, double frames) noexcept {
    return {cubic_delay(ring, at.size.now * frames), cubic_delay(ring, at.size.old * frames)};
}

// The read at the new size, or the two mixed by the fade weight.
float faded_cubic(const SampleHistory& ring, const FadedTap& tap, double weight) noexcept {
    const float now = read_history_cubic(ring, tap.now);
    // Saves the second read once no fade is running.
    if (weight == 1.0) return now;
    const float before = read_history_cubic(ring, tap.before);
    return static_cast<float>(before + weight * (now - before));
}

// The cross taps of output channel c: 0.24 x read(a) - 0.12 x read(b).
std::array<FadedTap, 2> cross_taps(const RoomReverb& r, const Positions& at, std::size_t c) noexcept {
    // Channel c listens to the opposite channel's early ring, so channel 0 reads ring 1 at 7.9 and
    // 15.6 ms times the size.
    const SampleHistory& other = r.early[1 - c];
    const double frames_per_ms = r.sample_rate / 1000.0;
    return {faded_tap(other, at, kCrossTapsMs[c][0] * frames_per_ms),
            faded_tap(other, at, kCrossTapsMs[c][1] * frames_per_ms)};
}

float cross_sum(const SampleHistory& other, const std::array<FadedTap, 2>& taps, double weight) noexcept {
    return 0.24f * faded_cubic(other, taps[0], weight) - 0.12f * faded_cubic(other, taps[1], weight);
}

// predelay_read with the delay split once.
struct PredelayTap {
    double delay;
    SplitDelay split;
};

PredelayTap predelay_tap(const SampleHistory& ring, double delay) noexcept { return {delay, linear_delay(ring, delay)}; }

float read_predelay(const SampleHistory& ring, float input, const PredelayTap& tap) noexcept {
    if (tap.delay < 1.0) return static_cast<float>(input + (ring.back(1) - input) * tap.delay);
    return read_history_linear(ring, tap.split);
}

// The glide or crossfade step of one frame, and its coefficient countdown.
Positions step_positions(RoomReverb& r) noexcept {
    const RoomValues& v = r.parameters;
    const double predelay_target = v[kPredelay] * (r.sample_rate / 1000.0);
    Positions at;
    if (r.is_acoustic()) {
        start_or_advance(r.predelay_fade, predelay_target);
        start_or_advance(r.size_fade, v[kSize]);
        at = {{r.predelay_fade.previous, r.predelay_fade.current, smoothstep(r.predelay_fade)},
              {r.size_fade.previous, r.size_fade.current, smoothstep(r.size_fade)}};
    } else {
        // Moves at most 0.45 samples per frame, which bounds the pitch shift while the predelay
        // glides. A change of 480 samples takes about 1067 frames.
        r.predelay_now += std::clamp(predelay_target - r.predelay_now, -0.45, 0.45);
        // 0.06298 s is the longest line, so this step moves that line's read point by at most a
        // quarter sample per frame at size changes. At 48000 Hz, going from size 1 to 2 takes
        // about 12092 frames.
        const double step = 0.25 / (0.06298 * r.sample_rate);
        r.size_now += std::clamp(v[kSize] - r.size_now, -step, step);
        at = {{r.predelay_now, r.predelay_now, 1.0}, {r.size_now, r.size_now, 1.0}};
    }
    // Runs after the size has moved, so the gains are derived from this frame's size. With an
    // interval of 24 the reload and the decrement below leave 23, and the next update falls 24
    // frames later.
    if (r.update_countdown == 0) {
        room_update_coefficients(r);
        r.update_countdown = r.update_interval;
    }
    // With an interval of 0 the countdown stays at 0; an unguarded decrement would wrap the
    // unsigned value.
    if (r.update_countdown > 0) --r.update_countdown;
    return at;
}

// The values the coefficients derive from, in the order of `applied`.
std::array<double, 8> coefficient_inputs(const RoomReverb& r) noexcept {
    // Whatever a coefficient depends on must appear here, or a change to it would go unnoticed by
    // both room_update_coefficients and settled_positions. The plain room reports 0 for the bass
    // entries so that they compare equal.
    const RoomValues& v = r.parameters;
    return {v[kDecayTime],
            current_size(r),
            v[kHighRatio],
            v[kCrossover],
            v[kLowCut],
            v[kHighCut],
            r.acoustic ? r.acoustic->bass_ratio : 0.0,
            r.acoustic ? r.acoustic->bass_crossover : 0.0};
}

// When no glide or crossfade runs or would start and the coefficients are
// current, the positions that step_positions would give every frame of a
// run; the countdown then only counts, as its updates would change nothing.
std::optional<Positions> settled_positions(RoomReverb& r) noexcept {
    const RoomValues& v = r.parameters;
    const double predelay_target = v[kPredelay] * (r.sample_rate / 1000.0);
    if (r.is_acoustic()) {
        const auto idle = [](const RoomCrossfade& f, double target) {
            // The exact case in which start_or_advance would neither continue a fade nor begin
            // one.
            return f.position >= f.length && target == f.current;
        };
        if (!idle(r.predelay_fade, predelay_target) || !idle(r.size_fade, v[kSize])) return std::nullopt;
    } else if (!(r.predelay_now == predelay_target && r.size_now == v[kSize])) {
        return std::nullopt;
    }
    // A parameter change still waiting for its countdown ends up here, which sends frames through
    // step_positions until the update has happened. Without this test a block could run on stale
    // coefficients.
    if (coefficient_inputs(r) != r.applied) return std::nullopt;
    if (r.is_acoustic()) {
        // Mirrors what start_or_advance does on an idle frame, so the stored state is the same
        // whichever route processed the frames. room_cross_taps reads these fields as well.
        r.predelay_fade.previous = r.predelay_fade.current;
        r.size_fade.previous = r.size_fade.current;
        return Positions{{r.predelay_fade.current, r.predelay_fade.current, 1.0},
                         {r.size_fade.current, r.size_fade.current, 1.0}};
    }
    return Positions{{r.predelay_now, r.predelay_now, 1.0}, {r.size_now, r.size_now, 1.0}};
}

// The countdown after `frames` frames of step_positions.
void count_down(RoomReverb& r, std::size_t frames) noexcept {
    // Gives the same result as stepping one frame at a time. With interval 24, countdown 10 and 64
    // frames, 54 frames remain after reaching 0, 54 % 24 is 6, and the countdown ends at 18. The
    // outer modulo turns a full interval into 0.
    const std::uint64_t interval = r.update_interval;
    std::uint64_t& c = r.update_countdown;
    if (interval == 0) return;
    if (frames <= c) {
        c -= frames;
        return;
    }
    const std::uint64_t after = frames - c;
    c = (interval - after % interval) % interval;
}

// Channel c's input high-pass and predelay: x[i] in, p[i] out.
void input_stage(RoomReverb& r, const Positions& at, std::size_t c, const float* x, float* p, std::size_t n) noexcept {
    SampleHistory& ring = r.predelay[c];
    const PredelayTap now = predelay_tap(ring, at.predelay.now);
    const PredelayTap before = predelay_tap(ring, at.predelay.old);
    const float k = r.low_cut_coefficient;
    float& state = r.input_states[c];
    for (std::size_t i = 0; i < n; ++i) {
        float v = x[i];
        // A low cut of 0 Hz yields a coefficient of exactly 0, which bypasses the filter and
        // leaves its state alone. Otherwise state tracks the low end and is subtracted from the
        // sample.
        if (k != 0.0f) {
            state = flush_subnormal(state + k * (v - state));
            v -= state;
        }
        const float read = read_predelay(ring, v, now);
        p[i] = read;
        if (at.predelay.weight != 1.0) {
            const float old = read_predelay(ring, v, before);
            p[i] = static_cast<float>(old + at.predelay.weight * (read - old));
        }
        // Pushed after the reads, as read_predelay expects, and already high-passed, so the filter
        // is applied once ahead of both the early and the late path.
        ring.push(v);
    }
}

// early_stage at the new size when every read lies behind the run's
// writes: the run's samples written first, each tap then read along them.
bool early_runs(RoomReverb& r, const std::array<std::array<FadedTap, 4>, 2>& taps,
                const std::array<std::array<FadedTap, 2>, 2>& cross, const std::array<Lane, 2>& p,
                std::array<Lane, 2>& early, std::size_t n) noexcept {
    const bool acoustic = r.is_acoustic();
    // Checks every tap it will use before the first push. Returning false after a write would
    // leave the rings changed, and the frame loop in early_stage would then push the same samples
    // again. Only the new-size taps are checked, because the caller requires a weight of 1.
    for (std::size_t c = 0; c < 2; ++c) {
        for (const FadedTap& tap : taps[c]) {
            if (!cubic_reads_reach(r.early[c], tap.now, n)) return false;
        }
        for (const FadedTap& tap : cross[c]) {
            if (acoustic && !cubic_reads_reach(r.early[1 - c], tap.now, n)) return false;
        }
    }
    // Both rings are filled before reading starts, since the cross taps of one channel read the
    // ring of the other.
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < n; ++i) r.early[c].push(p[c][i]);
    }
    std::array<Lane, 4> reads;
    const auto read = [&](std::size_t lane, const SampleHistory& ring, const FadedTap& tap) {
        cubic_reads_before_pushes(ring, tap.now, std::span(reads[lane]).first(n));
    };
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < 4; ++k) read(k, r.early[c], taps[c][k]);
        for (std::size_t i = 0; i < n; ++i) {
            // Summed in double and rounded once, as in the frame loop of early_stage, so both
            // routes use the same arithmetic.
            double e = 0.0;
            for (std::size_t k = 0; k < 4; ++k) e += kEarlyGains[k] * reads[k][i];
            early[c][i] = static_cast<float>(e);
        }
        if (!acoustic) continue;
        // Lanes 0 and 1 can be reused because the channel's own four taps are already summed into
        // early.
        read(0, r.early[1 - c], cross[c][0]);
        read(1, r.early[1 - c], cross[c][1]);
        for (std::size_t i = 0; i < n; ++i) {
            early[c][i] = 0.89f * early[c][i] + (0.24f * reads[0][i] - 0.12f * reads[1][i]);
        }
    }
    return true;
}

// Early reflections of both channels (and the acoustic room's cross taps,
// added in), each frame's reads before its writes of p.
void early_stage(RoomReverb& r, const Positions& at, const std::array<Lane, 2>& p, std::array<Lane, 2>& early,
                 std::size_t n) noexcept {
    const double frames_per_ms = r.sample_rate / 1000.0;
    std::array<std::array<FadedTap, 4>, 2> taps;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < 4; ++k) taps[c][k] = faded_tap(r.early[c], at, kEarlyTapsMs[c][k] * frames_per_ms);
    }
    const bool acoustic = r.is_acoustic();
    const std::array<std::array<FadedTap, 2>, 2> cross = {cross_taps(r, at, 0), cross_taps(r, at, 1)};
    // A running fade needs two reads per tap, and taps shorter than the run would need samples
    // written during it; both cases fall through to the loop below.
    if (at.size.weight == 1.0 && early_runs(r, taps, cross, p, early, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<float, 2> crossed{};
        if (acoustic) {
            // Taken for both channels ahead of the pushes at the end of the frame, as each channel
            // reads the ring the other one writes.
            for (std::size_t c = 0; c < 2; ++c) crossed[c] = cross_sum(r.early[1 - c], cross[c], at.size.weight);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            double e = 0.0;
            for (std::size_t k = 0; k < 4; ++k) e += kEarlyGains[k] * faded_cubic(r.early[c], taps[c][k], at.size.weight);
            early[c][i] = static_cast<float>(e);
            if (acoustic) early[c][i] = 0.89f * early[c][i] + crossed[c];
        }
        for (std::size_t c = 0; c < 2; ++c) r.early[c].push(p[c][i]);
    }
}

// Channel c's three all-passes in series on p, then D = p + diffusion x
// (out - p).
void diffuser_stage(RoomReverb& r, std::size_t c, const float* p, float* d, std::size_t n) noexcept {
    // Diffusion acts twice, scaling the all-pass gains and blending the result with p. At 0 the
    // output is exactly p, although the rings keep running as plain delays.
    const auto diffusion = static_cast<float>(r.parameters[kDiffusion]);
    std::copy_n(p, n, d);
    for (std::size_t k = 0; k < 3; ++k) {
        SampleHistory& ring = r.diffusers[3 * c + k];
        const auto g = static_cast<float>(kDiffuserGains[k]) * diffusion;
        const SplitDelay delay = linear_delay(ring, r.diffuser_delays[3 * c + k]);
        for (std::size_t i = 0; i < n; ++i) {
            // Reads before the push and works in place on d, so each all-pass feeds the next. An
            // impulse of 1 with g = 0.71 first gives -0.71 and stores 1; when that 1 returns, 0.71
            // is stored and the output is 1 - 0.71 x 0.71, about 0.496.
            const float q = read_history_linear(ring, delay);
            const float stored = flush_subnormal(d[i] + g * q);
            ring.push(stored);
            d[i] = q - g * stored;
        }
    }
    for (std::size_t i = 0; i < n; ++i) d[i] = p[i] + diffusion * (d[i] - p[i]);
}

// The eight lines: LFOs, reads, decay filters, Hadamard feedback with the
// diffused injections; late[c][i] out.
void line_stage(RoomReverb& r, const Positions& at, const std::array<Lane, 2>& diffused, std::array<Lane, 2>& late,
                std::size_t n) noexcept {
    const RoomValues& v = r.parameters;
    const double rate = r.sample_rate;
    // Modulation depth in samples, from milliseconds; the increment below is in cycles per frame.
    const double depth = v[kModulationDepth] * (rate / 1000.0);
    const double increment = v[kModulationRate] / rate;
    const bool acoustic = r.is_acoustic();
    const auto weight = static_cast<float>(at.size.weight);
    // Per line: the whole samples of the acoustic decay read at the old and
    // new size, and the base of the modulated read.
    std::array<std::size_t, 8> whole_old{}, whole_new{};
    std::array<double, 8> base{};
    for (std::size_t i = 0; i < 8; ++i) {
        const SampleHistory& ring = r.lines[i];
        const double length = r.line_lengths[i];
        if (acoustic) {
            const auto whole = [&](double size) {
                return detail::split_delay(round_half_away(size * length), ring.length()).whole;
            };
            whole_old[i] = whole(at.size.old);
            whole_new[i] = whole(at.size.now);
            // The modulated read is not crossfaded: it stays on the old size until the weight
            // reaches 1 and then uses the new one.
            base[i] = round_half_away((weight == 1.0f ? at.size.now : at.size.old) * length);
        } else {
            base[i] = at.size.now * length;
        }
    }
    const bool same_size = at.size.old == at.size.now;
    for (std::size_t f = 0; f < n; ++f) {
        const auto [s1, c1] = fast_sincos(2.0 * std::numbers::pi * r.lfo_phases[0]);
        const auto [s2, c2] = fast_sincos(2.0 * std::numbers::pi * r.lfo_phases[1]);
        // Each LFO drives four lines a quarter cycle apart, so the four offsets cancel in sum and
        // the average delay of the group stays put.
        const std::array<double, 8> modulation = {s1 * depth, -c1 * depth, -s1 * depth, c1 * depth,
                                                  s2 * depth, -c2 * depth, -s2 * depth, c2 * depth};
        for (std::size_t k = 0; k < 2; ++k) {
            // The second LFO runs 1.317 times as fast, so the two groups drift against each other.
            // Phases count cycles, and the floor brings them back below 1 even when the increment
            // exceeds a whole cycle.
            r.lfo_phases[k] += k == 0 ? increment : 1.317 * increment;
            if (r.lfo_phases[k] >= 1.0) r.lfo_phases[k] -= std::floor(r.lfo_phases[k]);
        }

        std::array<float, 8> y{};
        float late_l = 0.0f;
        float late_r = 0.0f;
        for (std::size_t i = 0; i < 8; ++i) {
            const SampleHistory& ring = r.lines[i];
            float read;
            if (acoustic) {
                // As read_scaled_tap_sample: one read when the sizes agree.
                float u = ring.back(whole_new[i]);
                // The shortcut is limited to finite values; with a NaN or infinity, glide still
                // runs so that the result is that of the two-read path.
                if (!(same_size && std::isfinite(u) && std::isfinite(weight))) {
                    u = detail::glide(ring.back(whole_old[i]), u, weight);
                }
                // In the acoustic room the modulated read goes only to the output, while the
                // unmodulated u goes through the decay filters and back into the lines. In the
                // plain room below, the modulated read serves both purposes.
                read = modulation[i] != 0.0 ? read_history_cubic(ring, base[i] + modulation[i]) : u;
                AcousticRoomPart& a = *r.acoustic;
                std::array<float, 2> lows{};
                const float coefficients[2] = {a.bass_coefficient, a.treble_coefficient};
                for (std::size_t b = 0; b < 2; ++b) {
                    float& z = a.decay_states[i][b];
                    // The state advances by twice the step and the output by one. From z = 0 with
                    // u = 1 and a coefficient of 0.5, the output is 0.5 and z becomes 1, so the
                    // next output is 1.
                    const float step = (u - z) * coefficients[b];
                    lows[b] = z + step;
                    z = flush_subnormal(lows[b] + step);
                }
                const auto& g = a.band_gains[i];
                // Equals lows[0] x g[0] + (lows[1] - lows[0]) x g[1] + (u - lows[1]) x g[2], that
                // is bass, middle and treble with their own gains. A steady signal has both lows
                // equal to u and is scaled by g[0].
                y[i] = lows[0] * (g[0] - g[1]) + lows[1] * (g[1] - g[2]) + u * g[2];
            } else {
                read = read_history_linear(ring, base[i] + modulation[i]);
                float& s = r.decay_states[i];
                s = flush_subnormal(s + (read - s) * r.crossover_coefficient);
                // decay_gains holds the low gain minus the high gain, then the high gain. For a
                // steady input s equals read and the sum is the low gain; far above the crossover
                // s fades out and the high gain remains.
                y[i] = s * r.decay_gains[i][0] + read * r.decay_gains[i][1];
            }
            late_l += read;
            late_r += kRightSigns[i] * read;
        }
        late[0][f] = late_l * kScale;
        late[1][f] = late_r * kScale;

        const float a = (diffused[0][f] + diffused[1][f]) * kScale * 0.67f;
        const float b = (diffused[1][f] - diffused[0][f]) * kScale * 0.67f;
        const float s01 = y[0] + y[1], d01 = y[0] - y[1], s23 = y[2] + y[3], d23 = y[2] - y[3];
        const float s45 = y[4] + y[5], d45 = y[4] - y[5], s67 = y[6] + y[7], d67 = y[6] - y[7];
        const std::array<float, 8> feed = {
            (s01 + s23 + s45 + s67) * kScale + a, (d01 + d23 + d45 + d67) * kScale + b,
            (s01 - s23 + s45 - s67) * kScale + a, (d01 - d23 + d45 - d67) * kScale + b,
            (s01 + s23 - s45 - s67) * kScale + b, (d01 + d23 - d45 - d67) * kScale + a,
            (s01 - s23 - s45 + s67) * kScale + b, (d01 - d23 - d45 + d67) * kScale + a,
        };
        // Pushed after all eight reads, since every feed value mixes all the lines.
        for (std::size_t i = 0; i < 8; ++i) r.lines[i].push(feed[i]);
    }
}

// Widths, early/late balance, wet low-pass, ducking and the dry/wet mix of
// each frame, from the raw input x.
void output_stage(RoomReverb& r, const std::array<Lane, 2>& x, std::array<Lane, 2>& early,
                  std::array<Lane, 2>& late, std::array<float, 2>* out, std::size_t n) noexcept {
    const RoomValues& v = r.parameters;
    const bool acoustic = r.is_acoustic();
    const auto balance = static_cast<float>(v[kBalance]);
    const auto width = static_cast<float>(v[kWidth]);
    const double mix = v[kDryWet];
    for (std::size_t i = 0; i < n; ++i) {
        if (acoustic) {
            // The acoustic room widens reflections and tail separately before they are balanced;
            // the plain room applies one width to the filtered sum further down.
            if (r.acoustic->reflection_width != 1.0f) scale_width(early[0][i], early[1][i], r.acoustic->reflection_width);
            if (v[kWidth] != 1.0) scale_width(late[0][i], late[1][i], width);
        }
        std::array<float, 2> wet{};
        for (std::size_t c = 0; c < 2; ++c) {
            // Balance 0 leaves the early reflections alone and 1 the late tail.
            const float mixed = balance * late[c][i] + (1.0f - balance) * early[c][i];
            r.wet_states[c] = flush_subnormal(r.wet_states[c] + (mixed - r.wet_states[c]) * r.high_cut_coefficient);
            wet[c] = r.wet_states[c];
        }
        const float xl = x[0][i], xr = x[1][i];
        if (!acoustic && v[kWidth] != 1.0) scale_width(wet[0], wet[1], width);
        if (acoustic) {
            AcousticRoomPart& ac = *r.acoustic;
            const float al = std::fabs(xl), ar = std::fabs(xr);
            // If one channel is NaN the level comes from the other. std::max alone would give a
            // result that depends on the argument order.
            const float e = std::isnan(al) ? ar : std::isnan(ar) ? al : std::max(al, ar);
            // Squeezes the dry input level into the range from 0 to below 1: silence gives 0, a
            // peak of 0.125 gives 0.5 and 0.875 gives 0.875. The envelope moves towards it with
            // the attack when rising and the release when falling.
            const float t = e / (e + 0.125f);
            ac.envelope =
                flush_subnormal(ac.envelope + (t - ac.envelope) * (t > ac.envelope ? ac.attack : ac.release));
            // With a ducking factor of 9, an envelope of 0.5 gives 1 / 5.5, about 0.18. A factor
            // of 0 leaves the wet signal as it is.
            const float duck = 1.0f / (1.0f + ac.envelope * ac.ducking_factor);
            wet[0] *= duck;
            wet[1] *= duck;
            // The one place where the fades advance. The weight in a run is fixed, so a run with a
            // fade in progress must be a single frame, as room_process makes it.
            if (r.predelay_fade.position < r.predelay_fade.length) ++r.predelay_fade.position;
            if (r.size_fade.position < r.size_fade.length) ++r.size_fade.position;
        }
        // Passes the dry samples through bit for bit. The mix formula would flush subnormals and
        // would let a NaN in the wet signal through even at a factor of 0.
        if (mix == 0.0) {
            out[i] = {xl, xr};
        } else {
            out[i] = {flush_subnormal(static_cast<float>(mix * wet[0] + (1.0 - mix) * xl)),
                      flush_subnormal(static_cast<float>(mix * wet[1] + (1.0 - mix) * xr))};
        }
    }
}

// Up to kMost frames at fixed positions, stage by stage: each stage keeps
// to its own rings and states, and every ring sees its reads and writes in
// the order of frame-by-frame processing.
void run_stages(RoomReverb& r, const Positions& at, std::span<const std::array<float, 2>> in,
                std::array<float, 2>* out) noexcept {
    // Must not exceed kMost, the size of the lanes on the stack. The input is copied into x before
    // out is written, so both may start at the same memory.
    const std::size_t n = in.size();
    std::array<Lane, 2> x, p, early, diffused, late;
    for (std::size_t i = 0; i < n; ++i) {
        x[0][i] = in[i][0];
        x[1][i] = in[i][1];
    }
    // Has to come first, since p feeds both the early reflections and the diffuser; output_stage
    // still needs the raw x for the dry signal and the ducking level.
    for (std::size_t c = 0; c < 2; ++c) input_stage(r, at, c, x[c].data(), p[c].data(), n);
    early_stage(r, at, p, early, n);
    for (std::size_t c = 0; c < 2; ++c) diffuser_stage(r, c, p[c].data(), diffused[c].data(), n);
    line_stage(r, at, diffused, late, n);
    output_stage(r, x, early, late, out, n);
}

}  // namespace

std::expected<RoomLayout, StorageLayoutError> room_layout(double sample_rate) noexcept {
    // An infinite rate passes this test and is reported as CapacityOverflow by the ring check
    // instead.
    if (std::isnan(sample_rate) || !(sample_rate > 0.0)) return std::unexpected(StorageLayoutError::InvalidShape);
    RoomLayout layout;
    layout.sample_rate = sample_rate;
    // One entry per ring: 2 predelay, 2 early, 6 diffusers and 8 lines. A new ring needs a larger
    // array here, since the lambda below writes without a bounds check.
    std::array<std::uint64_t, 18> all{};
    std::size_t n = 0;
    const auto ring = [&](double ms, std::uint64_t& into, std::size_t copies) -> bool {
        const auto samples = checked_ring(ms, sample_rate);
        if (!samples) return false;
        into = *samples;
        for (std::size_t k = 0; k < copies; ++k) all[n++] = *samples;
        return true;
    };
    bool ok = ring(kPredelayMs, layout.predelay, 2);
    // The short circuit stops at the first ring that fails, so nothing more is added to the list.
    for (std::size_t c = 0; c < 2; ++c) ok = ok && ring(kEarlyMs[c], layout.early[c], 1);
    for (std::size_t i = 0; i < 6; ++i) ok = ok && ring(kDiffuserMs[i], layout.diffusers[i], 1);
    for (std::size_t i = 0; i < 8; ++i) ok = ok && ring(kLineRingMs[i], layout.lines[i], 1);
    if (!ok) return std::unexpected(StorageLayoutError::CapacityOverflow);
    const auto storage = history_group_storage(all);
    if (!storage) return std::unexpected(storage.error());
    layout.storage = *storage;
    return layout;
}

// Coefficients are computed here rather than on the first frame, so the room is complete when
// returned.
RoomReverb room_new(const RoomLayout& layout, const RoomValues& values) {
    RoomReverb r = build(layout, values, false);
    room_update_coefficients(r);
    return r;
}

// The order matters: build settles on zeroed values, so the positions are settled again once
// map_acoustic has stored the real ones, and the coefficients come last because they use the
// settled size and the bass values.
RoomReverb acoustic_room_new(const RoomLayout& layout, const AcousticRoomValues& values) {
    RoomReverb r = build(layout, {}, true);
    // A 6 ms time constant for the ducking envelope, about 0.00347 per frame at 48000 Hz.
    r.acoustic->attack = static_cast<float>(1.0 - std::exp(-1.0 / (0.006 * r.sample_rate)));
    map_acoustic(r, values, true);
    settle_glides(r);
    room_update_coefficients(r);
    return r;
}

// Stores targets without touching positions or coefficients. Mix, balance, width, diffusion and
// modulation apply from the next frame, predelay and size glide, and the filters follow at the
// next coefficient check.
void room_apply_parameters(RoomReverb& room, std::span<const double, kRoomValues> values) noexcept {
    std::copy(values.begin(), values.end(), room.parameters.begin());
}

void acoustic_room_apply_parameters(RoomReverb& room, std::span<const double, kAcousticRoomValues> values) {
    map_acoustic(room, values, false);
}

void acoustic_band_gains(RoomReverb& r, std::span<const double, 8> line_lengths_ms, double size, double mid_rt60,
                         double treble_ratio, double treble_crossover) noexcept {
    // Dereferences the acoustic part without a check, so the room must have one.
    AcousticRoomPart& a = *r.acoustic;
    a.bass_coefficient = crossover_coefficient(a.bass_crossover, r.sample_rate);
    a.treble_coefficient = crossover_coefficient(treble_crossover, r.sample_rate);
    for (std::size_t i = 0; i < 8; ++i) {
        // Rounded to whole samples because the acoustic decay read uses whole delays; the gain
        // then fits the time the signal really spends in the line.
        const double n = std::round(line_lengths_ms[i] * size * r.sample_rate / 1000.0);
        const double x = -6.907755278982137 * (n / r.sample_rate) / mid_rt60;
        a.band_gains[i] = {static_cast<float>(std::exp(x / a.bass_ratio)), static_cast<float>(std::exp(x)),
                           static_cast<float>(std::exp(x / treble_ratio))};
    }
}

void room_update_coefficients(RoomReverb& r) noexcept {
    const RoomValues& v = r.parameters;
    const double size = current_size(r);
    const std::array<double, 8> now = coefficient_inputs(r);
    // Exact comparison, so a NaN among the inputs makes this recompute on each call.
    if (now == r.applied) return;
    const double rate = r.sample_rate;
    r.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[kLowCut] / rate));
    r.high_cut_coefficient = one_pole_coefficient(v[kHighCut], rate);
    r.crossover_coefficient = one_pole_coefficient(v[kCrossover], rate);
    if (r.acoustic) {
        acoustic_band_gains(r, kLineMs, size, v[kDecayTime], v[kHighRatio], v[kCrossover]);
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            const double x = -kDecayConstants[i] * size / (1000.0 * v[kDecayTime]);
            const double low = std::exp(x);
            const double high = std::exp(x / v[kHighRatio]);
            r.decay_gains[i] = {static_cast<float>(low - high), static_cast<float>(high)};
        }
    }
    r.applied = now;
}

float predelay_read(const SampleHistory& ring, float input, double delay) noexcept {
    return read_predelay(ring, input, predelay_tap(ring, delay));
}

float room_cross_taps(const RoomReverb& r, std::size_t channel) noexcept {
    // The predelay entry is a placeholder, as the cross taps use the size alone. It reads the fade
    // as it stands and does not advance it.
    const Positions at{{0.0, 0.0, 1.0}, {r.size_fade.previous, r.size_fade.current, smoothstep(r.size_fade)}};
    return cross_sum(r.early[1 - channel], cross_taps(r, at, channel), at.size.weight);
}

std::array<float, 2> room_process(RoomReverb& r, float xl, float xr) noexcept {
    // Moves the positions and, when due, the coefficients before audio is processed, so this frame
    // already uses them.
    const Positions at = step_positions(r);
    const std::array<float, 2> in{xl, xr};
    std::array<float, 2> out;
    run_stages(r, at, std::span(&in, 1), &out);
    return out;
}

void room_process_frames(RoomReverb& r, std::span<const std::array<float, 2>> in,
                         std::span<std::array<float, 2>> out) noexcept {
    // With unequal spans the shorter one decides, and the rest of out is left unwritten.
    const std::size_t frames = std::min(in.size(), out.size());
    for (std::size_t at = 0; at < frames;) {
        if (const std::optional<Positions> settled = settled_positions(r)) {
            const std::size_t n = std::min(kMost, frames - at);
            // Stands in for the countdown part of step_positions, which a settled block skips.
            // Leaving it out would shift the timing of later coefficient updates compared with
            // frame-by-frame processing.
            count_down(r, n);
            run_stages(r, *settled, in.subspan(at, n), &out[at]);
            at += n;
        } else {
            out[at] = room_process(r, in[at][0], in[at][1]);
            ++at;
        }
    }
}

void room_reset(RoomReverb& r) noexcept {
    // Clears the audio history and, below, the filter and LFO states. Parameters and computed
    // coefficients are kept.
    clear_ring_chain({r.predelay, r.early, r.diffusers, r.lines});
    r.lfo_phases = {};
    r.input_states = {};
    r.decay_states = {};
    r.wet_states = {};
    // Drops a glide or fade in progress and starts at the target, so no transition is heard after
    // a reset.
    settle_glides(r);
    if (r.acoustic) {
        r.acoustic->envelope = 0.0f;
        r.acoustic->decay_states = {};
    }
    // Makes the next unsettled frame check the coefficients at once, which matters when the line
    // above has jumped the size away from the one they were derived from.
    r.update_countdown = 0;
}

}  // namespace fx
