/*
 * Builds a map from sparse tempo and meter changes and converts between MIDI ticks and audio
 * frames with it. build_tempo_map checks the points and stores segments with running totals, so a
 * conversion needs one binary search and one rounded division per position. Elapsed time is kept
 * as ticks times microseconds per quarter, undivided, so no rounding error builds up across
 * segments. The conversions rely on a segment at tick 0 and on a nonzero division and tempos,
 * which build_tempo_map ensures.
 */
#include "midi/tempo_map.hpp"

#include <algorithm>
#include <limits>

namespace midi {

namespace {

using U128 = unsigned __int128;

constexpr std::uint32_t kDefaultTempo = 500000;
constexpr std::uint32_t kMaxTempo = 0xFFFFFF;
constexpr U128 kMicrosPerSecond = 1000000;

bool is_power_of_two(std::uint8_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Length of one beat in 1/32 ticks, which keeps the division exact for power-of-two denominators
// up to 128. At 480 ticks per quarter a quarter is 15360 and an eighth 7680.
std::uint32_t beat_length(std::uint16_t ticks_per_quarter, std::uint8_t denominator) {
    return static_cast<std::uint32_t>(ticks_per_quarter) * 128 / denominator;
}

// Equal neighbours pass; the builder lets the later one win.
template <class Point>
bool ticks_ordered(std::span<const Point> points) {
    return std::is_sorted(points.begin(), points.end(),
                          [](const Point& a, const Point& b) { return a.tick < b.tick; });
}

// Nearest tick to frame `frame` at `rate`, half up; 128-bit because a frame near 2^64 at a slow rate
// lies beyond tick 2^64.
U128 tick_of_frame(const TempoMap& map, std::uint64_t frame, std::uint32_t rate) {
    // Multiplying across instead of dividing puts frame and segment times in one unit, so the
    // choice of segment is exact.
    const U128 n = U128{frame} * map.ticks_per_quarter * kMicrosPerSecond;
    // Last segment whose start time, scaled by the rate, is not after n; segment 0 always qualifies.
    const auto after = std::upper_bound(map.segments.begin() + 1, map.segments.end(), n,
                                        [rate](U128 value, const TempoSegment& s) { return value < s.elapsed * rate; });
    const TempoSegment& k = *(after - 1);
    const U128 q = U128{rate} * k.tempo;
    // With 480 ticks per quarter and tempo 500000, frame 24000 at rate 48000 gives n =
    // 11520000000000 and q = 24000000000, hence tick 480.
    return (n - U128{rate} * k.elapsed + q * k.tick + q / 2) / q;
}

}  // namespace

std::string message(TempoMapError error) {
    switch (error) {
        case TempoMapError::InvalidDivision: return "MIDI ticks per quarter must be in 1..=32767";
        case TempoMapError::InvalidTempoPoints: return "MIDI tempo points need ordered ticks and a representable tempo";
        case TempoMapError::InvalidMeterPoints: return "MIDI meters need ordered ticks and a representable signature";
        case TempoMapError::ZeroSampleRate: return "sample rate must be nonzero";
        case TempoMapError::UnorderedFrames: return "MIDI frame intervals must be ordered";
        case TempoMapError::OutOfRange: return "position is outside the supported range";
    }
    return {};
}

std::expected<TempoMap, TempoMapError> build_tempo_map(std::uint16_t ticks_per_quarter,
                                                       std::span<const TempoPoint> tempo_points,
                                                       std::span<const MeterPoint> meter_points) {
    if (static_cast<std::int16_t>(ticks_per_quarter) <= 0) return std::unexpected(TempoMapError::InvalidDivision);

    // Tempo 0 wraps to the largest value and so fails the same comparison as a tempo above
    // 0xFFFFFF.
    if (!ticks_ordered(tempo_points) ||
        std::any_of(tempo_points.begin(), tempo_points.end(),
                    [](const TempoPoint& p) { return p.us_per_quarter - 1 >= kMaxTempo; })) {
        return std::unexpected(TempoMapError::InvalidTempoPoints);
    }
    TempoMap map;
    map.ticks_per_quarter = ticks_per_quarter;
    map.segments.push_back({0, kDefaultTempo, 0});
    for (const TempoPoint& p : tempo_points) {
        TempoSegment& last = map.segments.back();
        // Points sharing a tick overwrite one another, and a point at tick 0 replaces the default
        // tempo, so segment ticks strictly rise.
        if (p.tick == last.tick) {
            last.tempo = p.us_per_quarter;
        } else {
            const U128 elapsed = last.elapsed + U128{p.tick - last.tick} * last.tempo;
            map.segments.push_back({p.tick, p.us_per_quarter, elapsed});
        }
    }

    if (!ticks_ordered(meter_points) ||
        std::any_of(meter_points.begin(), meter_points.end(),
                    [](const MeterPoint& p) { return p.numerator == 0 || !is_power_of_two(p.denominator); })) {
        return std::unexpected(TempoMapError::InvalidMeterPoints);
    }
    map.meters.push_back({0, 4, 4, 1, beat_length(ticks_per_quarter, 4)});
    for (std::size_t i = 0; i < meter_points.size(); ++i) {
        // Runs of equal tick: the last point of a run counts.
        if (i + 1 < meter_points.size() && meter_points[i + 1].tick == meter_points[i].tick) continue;
        const MeterPoint& p = meter_points[i];
        MeterSegment& last = map.meters.back();
        // Ticks are ordered and runs collapsed, so `last` is still the default 4/4 segment here.
        if (p.tick == 0) {
            last.numerator = p.numerator;
            last.denominator = p.denominator;
            last.beat_length = beat_length(ticks_per_quarter, p.denominator);
            continue;
        }
        // Repeating the signature in force adds no segment, so it does not start a new bar.
        if (p.numerator == last.numerator && p.denominator == last.denominator) continue;
        // A change inside a bar starts the next bar.
        const U128 span = U128{p.tick - last.tick} * 32;
        const U128 bar_length = U128{last.numerator} * last.beat_length;
        // Rounded up: in 4/4 at 480 ticks per quarter, a change at tick 2400 has a span of 76800
        // over bars of 61440, which counts as 2 and gives bar 3. At tick 1920 the quotient is
        // exactly 1, giving bar 2.
        const U128 bar = last.bar + (span + bar_length - 1) / bar_length;
        map.meters.push_back({p.tick, p.numerator, p.denominator, bar, beat_length(ticks_per_quarter, p.denominator)});
    }
    return map;
}

std::expected<std::uint64_t, TempoMapError> ticks_to_frames(const TempoMap& map, std::uint64_t tick,
                                                            std::uint32_t sample_rate) {
    if (sample_rate == 0) return std::unexpected(TempoMapError::ZeroSampleRate);
    // Segment 0 starts at tick 0, so the result is past the first element. A tick on a boundary
    // belongs to the segment starting there.
    const auto after = std::upper_bound(map.segments.begin(), map.segments.end(), tick,
                                        [](std::uint64_t t, const TempoSegment& s) { return t < s.tick; });
    const TempoSegment& k = *(after - 1);
    const U128 d = U128{map.ticks_per_quarter} * kMicrosPerSecond;
    // A rate below 2^32, a tick below 2^64 and a tempo below 2^24 keep the product under 2^120.
    const U128 frames = (U128{sample_rate} * (k.elapsed + U128{tick - k.tick} * k.tempo) + d / 2) / d;
    if (frames > std::numeric_limits<std::uint64_t>::max()) return std::unexpected(TempoMapError::OutOfRange);
    return static_cast<std::uint64_t>(frames);
}

std::expected<std::uint64_t, TempoMapError> ticks_between_frames(const TempoMap& map, std::uint64_t start,
                                                                 std::uint64_t end, std::uint32_t sample_rate) {
    if (sample_rate == 0) return std::unexpected(TempoMapError::ZeroSampleRate);
    if (end < start) return std::unexpected(TempoMapError::UnorderedFrames);
    // Each end is rounded on its own, so adjoining intervals add up to exactly the ticks of the
    // whole.
    const U128 ticks = tick_of_frame(map, end, sample_rate) - tick_of_frame(map, start, sample_rate);
    if (ticks > std::numeric_limits<std::uint64_t>::max()) return std::unexpected(TempoMapError::OutOfRange);
    return static_cast<std::uint64_t>(ticks);
}

}  // namespace midi
