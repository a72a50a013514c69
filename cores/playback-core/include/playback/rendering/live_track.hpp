#pragma once
// The audition's replaceable track inside a renderer: the audio side of its
// mailbox, which track it replaces, and the crossfade from the track it
// replaced last.

#include "playback/tracks/player_track.hpp"

#include <sync/owned_mailbox.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace playback {

inline constexpr std::size_t kLiveTrackLeaseSlots = 2;

struct LiveTrackSlot {
    concurrency::MailboxConsumer<PlayerTrack> mailbox;
    std::uint64_t live_track_index = 0;  // checked against the track count when the slot is made
    // The replaced track while it fades out; released on the last fade frame.
    std::optional<concurrency::MailboxLease<PlayerTrack>> crossfade;
    std::uint64_t crossfade_length = 1;  // frames, at least 1
    std::uint64_t crossfade_count = 0;   // fade frames rendered so far
    bool paged = false;                  // the live track is a paged source
};

// max(1, rate / 125) frames: 8 ms. [any-thread]
constexpr std::uint64_t live_crossfade_length(std::uint32_t output_rate) noexcept {
    return output_rate / 125 == 0 ? 1 : output_rate / 125;
}

// Once per block: swaps the newest published track in at the live index.
// While playing, the replaced track is kept for the crossfade, and nothing
// new is taken until that crossfade ends; while stopped, or when the new
// track is paged, the replaced track goes straight back to the mailbox. True
// when a track was swapped in. [audio-thread] no allocation, no lock, frees
// nothing.
bool replace_live_track_in_callback(LiveTrackSlot& slot, std::span<PlayerTrack> tracks, bool playing) noexcept;

}  // namespace playback
