/*
 * Converts silent regions from the schedule's rate to the output rate and installs them as
 * normalized gates by track index. Admission checks the schedule as a whole first, then converts
 * and normalizes each entry into a side list. The caller's gates are assigned only after every
 * entry has passed, so a refusal leaves them as they were, and tracks the schedule doesn't name
 * keep their present gate.
 */
#include "playback/silence/silence_schedule.hpp"

#include <cassert>
#include <limits>
#include <unordered_set>
#include <utility>

namespace playback {

namespace {

using E = TrackSilenceError;

}  // namespace

std::expected<std::vector<pcm::FrameRange>, TrackSilenceError> convert_silence_regions(
    std::span<const pcm::FrameRange> regions, std::uint32_t output_rate, std::uint32_t schedule_rate) {
    if (output_rate == 0 || schedule_rate == 0) {
        return std::unexpected(E{E::RatesNotPositive{schedule_rate, output_rate}});
    }
    constexpr unsigned __int128 kMax = std::numeric_limits<std::uint64_t>::max();
    bool overflow = false;
    // Rounds to the nearest frame by adding half the divisor: frame 100 from 48000 to 44100 Hz is
    // 4434000 / 48000, so 92. The 128-bit product of a 64-bit frame and a 32-bit rate can't
    // overflow; only the quotient needs the check.
    const auto convert = [&](std::uint64_t x) -> std::uint64_t {
        const unsigned __int128 y =
            (static_cast<unsigned __int128>(x) * output_rate + schedule_rate / 2) / schedule_rate;
        if (y > kMax) overflow = true;
        return static_cast<std::uint64_t>(y);
    };
    std::vector<pcm::FrameRange> converted;
    converted.reserve(regions.size());
    for (const pcm::FrameRange& r : regions) {
        converted.push_back({convert(r.start), convert(r.end)});
        if (overflow) return std::unexpected(E{E::ConversionOverflow{}});
    }
    return converted;
}

std::expected<void, TrackSilenceError> admit_silence_gates(std::span<SilenceGate> gates,
                                                           std::span<const std::uint64_t> track_frames,
                                                           std::uint32_t output_rate, bool rendering_started,
                                                           const TrackSilenceSchedule& schedule) {
    assert(gates.size() == track_frames.size());
    if (rendering_started) return std::unexpected(E{E::SetAfterFirstRender{}});
    if (schedule.rate_hz == 0 || output_rate == 0) {
        return std::unexpected(E{E::RatesNotPositive{schedule.rate_hz, output_rate}});
    }
    std::uint64_t total = 0;
    for (const TrackSilenceEntry& entry : schedule.entries) {
        const std::uint64_t count = entry.regions.size();
        // The sum saturates, so a huge total can't wrap to a small one that passes the limit.
        total = count > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + count;
    }
    if (total > kMaxSilenceRegions) return std::unexpected(E{E::TooManyRegions{total, kMaxSilenceRegions}});
    const std::uint64_t n = track_frames.size();
    // More entries than tracks must repeat a track or name one out of range, so they are refused
    // before any conversion.
    if (schedule.entries.size() > n) return std::unexpected(E{E::TrackIndexOutOfRange{n, n}});

    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<std::uint64_t, SilenceGate>> admitted;
    admitted.reserve(schedule.entries.size());
    for (const TrackSilenceEntry& entry : schedule.entries) {
        // The order decides which error a bad entry reports: a repeat, then a failed conversion,
        // then an index out of range, which must be ruled out before track_frames is indexed.
        if (!seen.insert(entry.track).second) return std::unexpected(E{E::RepeatedTrack{entry.track}});
        auto converted = convert_silence_regions(entry.regions, output_rate, schedule.rate_hz);
        if (!converted) return std::unexpected(converted.error());
        if (entry.track >= n) return std::unexpected(E{E::TrackIndexOutOfRange{entry.track, n}});
        auto gate = normalize_silence_gate(std::move(*converted), track_frames[entry.track]);
        if (!gate) return std::unexpected(gate.error());
        admitted.emplace_back(entry.track, std::move(*gate));
    }
    for (auto& [track, gate] : admitted) gates[track] = std::move(gate);
    return {};
}

}  // namespace playback
