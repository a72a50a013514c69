/*
 * Draws repeatable random timing offsets for the lead's note onsets and turns them into a time
 * map. The hash functions keep no state, so the same ids, seed and tag give the same offset in any
 * order of evaluation. The map pins both ends, 0 and n, and shifts an onset between them by at
 * most a quarter of the gap to its nearer neighbour.
 */
#include "pitch/harmony/harmony_voice_jitter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace pitch {

double hash_to_unit_interval(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t x = a ^ std::rotl(c, 23) ^ (b * 0x9e3779b97f4a7c15ull);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    // The xor of the two shifts is at most 53 bits wide, so scaling by 2^-53 is exact and stays in
    // [0, 1).
    return static_cast<double>((x >> 11) ^ (x >> 42)) * 0x1p-53;
}

double seeded_jitter(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t tag) {
    const std::uint64_t k = std::rotl(a, 13) ^ tag;
    // Two draws minus 1 lie in [-1, 1), small offsets being likelier than large ones.
    return hash_to_unit_interval(b, c, k) + hash_to_unit_interval(b, c, k ^ 0x44524157ull) - 1.0;
}

std::expected<resample::TimeMap, HarmonyVoiceError> jitter_time_map(const VoiceSpec& spec, const NoteSequence& lead,
                                                                    const concurrency::CancelToken& token) {
    const std::uint64_t n = lead.source_frames;
    const std::uint64_t largest = spec.settings.timing_jitter_frames;
    if (largest == 0 || n == 0) return resample::identity_time_map(n);

    std::vector<resample::WarpMarker> markers{{0, 0}};
    markers.reserve(lead.notes.size() + 2);
    std::uint64_t previous_onset = 0;
    for (std::size_t i = 0; i < lead.notes.size(); ++i) {
        if (token.is_cancelled()) return std::unexpected(HarmonyVoiceError::cancelled());
        const Note& note = lead.notes[i];
        const std::uint64_t c = note.range.start;
        if (c == 0) continue;
        // Onset 1000 between 0 and 1400 has room 400 / 4 = 100 if the cap allows it; a draw of
        // -0.5 then gives the marker {1000, 950}.
        const std::uint64_t next = i + 1 < lead.notes.size() ? lead.notes[i + 1].range.start : n;
        // Wrapping differences stay harmless: min() then the cap bound the room.
        const std::uint64_t room = std::min(std::min(next - c, c - previous_onset) / 4, largest);
        const double x = seeded_jitter(spec.id, spec.settings.seed, note.id.value, kTimingJitterTag);
        const double scaled = std::round(x * static_cast<double>(room));
        // |x| <= 1 and room <= 2^32, so the cast cannot overflow; NaN gives 0.
        const std::int64_t h = std::isnan(scaled) ? 0 : static_cast<std::int64_t>(scaled);
        const std::uint64_t magnitude = h < 0 ? static_cast<std::uint64_t>(-h) : static_cast<std::uint64_t>(h);
        if ((h < 0 && magnitude > c) || (h > 0 && magnitude > std::numeric_limits<std::uint64_t>::max() - c)) {
            return std::unexpected(HarmonyVoiceError::invalid("timing offset outside the sample clock"));
        }
        markers.push_back({c, h < 0 ? c - magnitude : c + magnitude});
        previous_onset = c;
    }
    markers.push_back({n, n});
    auto map = resample::time_map_from_markers(std::move(markers));
    if (!map) return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Stretch{map.error()}});
    return std::move(*map);
}

}  // namespace pitch
