#include "playback/rendering/live_track.hpp"

#include <utility>
#include <variant>

namespace playback {

bool replace_live_track_in_callback(LiveTrackSlot& slot, std::span<PlayerTrack> tracks, bool playing) noexcept {
    if (playing && slot.crossfade) return false;
    if (!playing) slot.crossfade.reset();
    auto lease = slot.mailbox.take_newest_lease();
    if (!lease) return false;
    PlayerTrack& live = tracks[slot.live_track_index];
    std::swap(live, **lease);
    slot.paged = std::holds_alternative<PagedSource>(live);
    slot.crossfade_count = 0;
    if (playing && !slot.paged) slot.crossfade = std::move(lease);
    return true;  // a lease not kept returns the old track as it goes
}

}  // namespace playback
