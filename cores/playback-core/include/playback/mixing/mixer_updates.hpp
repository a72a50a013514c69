#pragma once
// The part of the studio renderer's state that its once-per-block update
// reads and writes, and that update. The renderer owns this state and calls
// `take_mixer_updates` on the audio thread before rendering each block.
//
// The value types are the renderer's: TrackValue (a track's player value),
// RendererValue (the renderer-wide value) and LiveValue (the live input
// audio). Swapping two values of each type must not allocate or free.

#include "playback/effects/live_strip.hpp"

#include "fx/track_strip.hpp"
#include "sync/owned_mailbox.hpp"
#include "sync/settings_channel.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace playback {

template <class TrackValue>
struct MixerTrack {
    LiveStrip strip;
    TrackValue value;  // current player value
};

template <class TrackValue, class RendererValue, class LiveValue>
struct StudioMixerState {
    fx::TrackStrip track_effects;
    concurrency::SettingsReceiver<fx::TrackStripSettings> effect_settings;
    std::vector<MixerTrack<TrackValue>> tracks;
    // One per strip; entries beyond the track count are not read.
    std::vector<concurrency::SettingsReceiver<fx::LiveStripControls>> strip_settings;
    // One per track; entries beyond the track count are not read.
    std::vector<concurrency::MailboxConsumer<TrackValue>> track_mailboxes;
    concurrency::MailboxConsumer<RendererValue> renderer_mailbox;
    RendererValue renderer_value;
    concurrency::MailboxConsumer<LiveValue> live_mailbox;
};

namespace detail {

// Exchanges a newly taken value with `current`; the lease, dropped here,
// returns the old value to the mailbox for its producer to free.
template <class T>
void adopt_newest_value(concurrency::MailboxConsumer<T>& mailbox, T& current) noexcept {
    if (auto lease = mailbox.take_newest_lease()) {
        using std::swap;
        swap(current, **lease);
    }
}

}  // namespace detail

// [audio-thread] Once per block, before rendering: adopts the newest effect
// settings into the track effects, the newest strip settings of each track
// that has a channel, and the newest player values of each track that has a
// mailbox and of the renderer; returns the live mailbox's lease (or none),
// which the caller uses for this block and drops afterwards. Settings whose
// previous box could not be returned yet wait for a later block. Allocates,
// frees and waits on nothing.
template <class TrackValue, class RendererValue, class LiveValue>
std::optional<concurrency::MailboxLease<LiveValue>> take_mixer_updates(
    StudioMixerState<TrackValue, RendererValue, LiveValue>& state) noexcept {
    state.effect_settings.adopt_newest(
        [&](const fx::TrackStripSettings& settings) { fx::update_track_effect_params(state.track_effects, settings); });

    const std::size_t strips = std::min(state.tracks.size(), state.strip_settings.size());
    for (std::size_t i = 0; i < strips; ++i) {
        state.strip_settings[i].adopt_newest(
            [&](const fx::LiveStripControls& controls) { update_live_strip(state.tracks[i].strip, controls); });
    }

    const std::size_t mailboxes = std::min(state.tracks.size(), state.track_mailboxes.size());
    for (std::size_t i = 0; i < mailboxes; ++i) detail::adopt_newest_value(state.track_mailboxes[i], state.tracks[i].value);
    detail::adopt_newest_value(state.renderer_mailbox, state.renderer_value);

    return state.live_mailbox.take_newest_lease();
}

}  // namespace playback
