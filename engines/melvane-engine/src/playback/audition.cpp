/*
 * Plays a set of tracks in two versions, original and corrected, and lets the listener switch
 * between them while playing. Starting checks the PCM, gives the output worker two players per
 * track and keeps the buffers, track lengths and mix in an Audition. Later controls edit that kept
 * mix and publish it whole, while seeks and cues go straight to the output. Positions and lengths
 * inside an Audition count frames at the device rate, so callers' frames pass through
 * to_device_clock first. Polling reports progress and also releases render buffers that were
 * replaced.
 */
#include "engine/playback/audition.hpp"

#include "engine/playback/reference_tone.hpp"
#include "engine/render/pooled_conversion.hpp"
#include "resample/parallel_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr std::uint32_t kAuditionBufferFrames = 512;
constexpr float kAuditionFadeSeconds = 0.004f;
// Upper bound for a seek target, which keeps the largest 64-bit value from being sent as a frame.
constexpr std::uint64_t kLastSeekFrame = std::numeric_limits<std::uint64_t>::max() - 1;

EngineFault invalid(const char* text) { return EngineFault::invalid_input(text); }

std::uint64_t frames_of(const playback::PreviewChannels& preview) { return preview.frame_count(); }

// The PCM check of every channel of the preview, reading only the pages it
// does not share with `checked` (a preview checked before), then its
// channels' shape.
std::expected<void, EngineFault> check_preview_buffers(const playback::PreviewChannels& preview,
                                                       const playback::PreviewChannels* checked = nullptr) {
    // Finds the same side of the earlier preview to compare against, or null when there is none,
    // in which case no page counts as already checked.
    const auto before = [&](bool right) -> const pcm::PagedChannel* {
        if (checked == nullptr) return nullptr;
        return right ? checked->right.get() : checked->left.get();
    };
    for (const bool right : {false, true}) {
        const pcm::PagedChannel* channel = right ? preview.right.get() : preview.left.get();
        // A preview may lack a channel. Callers that need the left one test for it before coming
        // here.
        if (channel == nullptr) continue;
        if (auto valid = channel->validate(before(right)); !valid) return std::unexpected(to_engine_fault(valid.error()));
    }
    // The shape is compared only after both channels passed their own check.
    if (auto shape = playback::check_preview_channels(preview); !shape) {
        return std::unexpected(to_engine_fault(std::move(shape.error())));
    }
    return {};
}

// Two gains per track in player order: (g, 0) with the original audible,
// (0, g) with the corrected.
std::vector<float> player_gains(const std::vector<AuditionTrackEntry>& entries, bool corrected_audible) {
    // With gains 1.0 and 0.5 and the second track soloed, the audible gains are 0 and 0.5. That
    // gives 0, 0, 0, 0.5 with the corrected version audible and 0, 0, 0.5, 0 with the original.
    // Positions must match the player order built in start_audition.
    std::vector<float> gains;
    gains.reserve(entries.size() * 2);
    for (const float g : audition_audible_gains(entries)) {
        gains.push_back(corrected_audible ? 0.0f : g);
        gains.push_back(corrected_audible ? g : 0.0f);
    }
    return gains;
}

// The output sees mix changes only through this call, so a function that edits the kept mix must
// end with it.
void publish(Audition& audition) { publish_mix_settings(audition.output, audition.mix); }

// The buffer checks, then a non-empty preview at the reference rate.
std::expected<void, EngineFault> check_track_pcm(const playback::PreviewChannels& pcm, std::uint32_t reference_rate) {
    // The left channel must be present before its frame count is read below.
    if (!pcm.left) return std::unexpected(invalid("audition tracks require nonempty PCM at a shared rate"));
    if (auto checked = check_preview_buffers(pcm); !checked) return checked;
    if (pcm.sample_rate() != reference_rate || pcm.left->frame_count() == 0) {
        return std::unexpected(invalid("audition tracks require nonempty PCM at a shared rate"));
    }
    return {};
}

}  // namespace

// Mute wins over solo. A track that is both still counts as a solo, so it silences the unsoloed
// tracks as well as itself. Without a solo, the unmuted tracks keep their own gain.
std::vector<float> audition_audible_gains(const std::vector<AuditionTrackEntry>& entries) {
    const bool any_solo = std::ranges::any_of(entries, [](const AuditionTrackEntry& e) { return e.solo; });
    std::vector<float> gains;
    gains.reserve(entries.size());
    for (const AuditionTrackEntry& e : entries) gains.push_back(e.mute || (any_solo && !e.solo) ? 0.0f : e.gain);
    return gains;
}

// Rescales a frame position to the device rate, rounding to the nearest frame by adding half the
// source rate before dividing. From 44100 to 48000 Hz, frame 6 becomes (288000 + 22050) / 44100,
// which is 7 (6.53 before rounding). A zero source rate is refused because it is the divisor.
std::expected<std::uint64_t, EngineFault> to_device_clock(std::uint32_t source_rate, std::uint64_t frames,
                                                          std::uint32_t device_rate) {
    if (source_rate == 0) return std::unexpected(invalid("playback timeline cannot be represented on the device clock"));
    // The product of a 64-bit frame count and a 32-bit rate can pass 64 bits, so the sum is done
    // in 128.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(frames) * device_rate + static_cast<unsigned __int128>(source_rate / 2);
    const unsigned __int128 quotient = scaled / source_rate;
    // Going to a higher rate can push a huge frame count past 64 bits; that fails instead of
    // wrapping.
    if (quotient > std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(invalid("playback timeline cannot be represented on the device clock"));
    }
    return static_cast<std::uint64_t>(quotient);
}

std::expected<Audition, EngineFault> start_audition(const PlaybackEnvironment& env, std::vector<AuditionTrack> tracks,
                                                    AuditionOptions options) {
    // The live index is checked once here, since replace_audition_preview later indexes by it
    // without a test.
    if (tracks.empty() || tracks.size() > kMaxAuditionTracks || options.live_track >= tracks.size()) {
        return std::unexpected(invalid("audition requires 1 to 64 tracks and a valid live track index"));
    }
    // The first track's original sets the rate that all other PCM in the audition must share.
    const std::uint32_t reference_rate = tracks.front().original_pcm.sample_rate();

    std::vector<AuditionTrackEntry> entries;
    std::vector<playback::PreviewChannels> originals;
    std::vector<playback::PreviewChannels> corrected;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> preview_lengths;
    LiveOutputInput input;
    for (AuditionTrack& track : tracks) {
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(track.gain >= 0.0f && track.gain <= 4.0f)) return std::unexpected(invalid("preview gain must be in 0..=4"));
        if (auto checked = check_track_pcm(track.original_pcm, reference_rate); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        if (auto checked = check_track_pcm(track.corrected_pcm, reference_rate); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        // The original goes first and the corrected second, so track i owns players 2i and 2i + 1.
        // Copying a preview shares its channels, not their samples.
        input.players.emplace_back(track.original_pcm);
        input.players.emplace_back(track.corrected_pcm);
        // Lengths are read before the previews are moved away below.
        preview_lengths.emplace_back(frames_of(track.original_pcm), frames_of(track.corrected_pcm));
        entries.push_back({track.gain, track.mute, track.solo});
        originals.push_back(std::move(track.original_pcm));
        corrected.push_back(std::move(track.corrected_pcm));
    }

    playback::TransportSettings mix;
    mix.track_gains = player_gains(entries, options.corrected_audible);
    mix.master_gain = 1.0f;
    mix.speed = 1.0;
    mix.fade_time = kAuditionFadeSeconds;
    mix.end_behaviour = playback::EndBehaviour{playback::EndKind::Rewind, 0};
    // Playback starts paused; resume_audition sets it going.
    mix.playing = false;
    // The worker gets a copy, so the mix kept in the Audition starts out equal to what the player
    // uses.
    input.mix = mix;
    // The live player is the corrected version of the live track: track 3 gives player 7.
    input.live_player = 2 * static_cast<std::uint64_t>(options.live_track) + 1;

    // The shared PCM rate is only a request. The device may run at another one, which is read back
    // from the opened stream.
    OutputRequest request{options.device, reference_rate, kAuditionBufferFrames, true};
    auto output = spawn_output_worker(env, std::move(request), std::move(input));
    if (!output) return std::unexpected(to_engine_fault(std::move(output.error())));
    // A failure from here on drops `output`, which stops it.
    if (reference_rate == 0) return std::unexpected(invalid("zero source rate"));
    const std::uint32_t device_rate = output->stream.sample_rate;
    if (device_rate == 0) return std::unexpected(invalid("zero device rate"));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> lengths;
    lengths.reserve(preview_lengths.size());
    for (const auto& [original, correct] : preview_lengths) {
        // Lengths can be converted only now, because the device rate is not known until the stream
        // is open.
        auto o = to_device_clock(reference_rate, original, device_rate);
        if (!o) return std::unexpected(std::move(o.error()));
        auto c = to_device_clock(reference_rate, correct, device_rate);
        if (!c) return std::unexpected(std::move(c.error()));
        lengths.emplace_back(*o, *c);
    }
    return Audition{std::move(originals), std::move(corrected), {},          std::move(entries),
                    std::move(lengths),   std::move(mix),       options.live_track, options.revision,
                    device_rate,          options.corrected_audible, std::move(*output)};
}

// Takes the audition by value, so it is used up here. Clearing the cue may fail without harm,
// since the worker is stopped next whatever the result.
void stop_audition(Audition audition) noexcept {
    (void)clear_cue_output(audition.output);
    audition.output.stop_and_join();
    // The buffers go with `audition`, after the stream.
}

void resume_audition(Audition& audition) {
    audition.mix.playing = true;
    publish(audition);
}

void pause_audition(Audition& audition) {
    audition.mix.playing = false;
    publish(audition);
}

// Counts both versions of all tracks, muted ones included, so switching versions or soloing does
// not move the end. The result is in device frames.
std::uint64_t audition_playable_frames(const Audition& audition) noexcept {
    std::uint64_t longest = 0;
    for (const auto& [original, corrected] : audition.track_lengths) longest = std::max({longest, original, corrected});
    return longest;
}

// The frame is given at the caller's rate and checked after conversion. Seeking exactly to the end
// is allowed; one device frame further is an error and sends nothing.
std::expected<void, EngineFault> seek_audition(Audition& audition, std::uint64_t frame, std::uint32_t rate) {
    auto device_frame = to_device_clock(rate, frame, audition.device_rate);
    if (!device_frame) return std::unexpected(std::move(device_frame.error()));
    if (*device_frame > audition_playable_frames(audition)) {
        return std::unexpected(invalid("audition seek is outside the playable region"));
    }
    request_output_seek(audition.output, std::min(*device_frame, kLastSeekFrame));
    return {};
}

// An empty region removes the loop. A refused region leaves the current loop in place, as the mix
// is edited only after all checks.
std::expected<void, EngineFault> set_audition_loop(Audition& audition,
                                                   std::optional<std::pair<std::uint64_t, std::uint64_t>> region,
                                                   std::uint32_t rate) {
    if (!region) {
        audition.mix.loop_range.reset();
        publish(audition);
        return {};
    }
    auto start = to_device_clock(rate, region->first, audition.device_rate);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = to_device_clock(rate, region->second, audition.device_rate);
    if (!end) return std::unexpected(std::move(end.error()));
    // Compared after rounding, because two source frames can land on one device frame. From 96000
    // to 48000 Hz, frames 1 and 2 both become 1, so that region is empty and refused.
    if (!(*start < *end) || *end > audition_playable_frames(audition)) {
        return std::unexpected(invalid("invalid audition loop region"));
    }
    audition.mix.loop_range = pcm::FrameRange{*start, *end};
    publish(audition);
    return {};
}

// Swaps a new render into the live track while the output runs. Checks and rate conversion work on
// the local preview, and the kept buffers, lengths and revision change only once the player has
// accepted it. On an error the audition's own record therefore still describes the old preview.
std::expected<void, EngineFault> replace_audition_preview(Audition& audition, playback::PreviewChannels pcm,
                                                          std::uint64_t revision, const RenderPool* pool) {
    // Only an older revision is turned away; the same revision may be sent again.
    if (revision < audition.revision) return std::unexpected(invalid("preview revision has been superseded"));
    if (!pcm.left) return std::unexpected(invalid("invalid replacement preview PCM"));
    // Pages shared with the playing preview were checked when it came.
    if (auto checked = check_preview_buffers(pcm, &audition.corrected_buffers[audition.live_track]); !checked) {
        return checked;
    }
    if (pcm.left->frame_count() == 0 || pcm.sample_rate() < 8000 || pcm.sample_rate() > 192000) {
        return std::unexpected(invalid("invalid replacement preview PCM"));
    }
    // A preview already at the device rate skips this and keeps sharing its pages with earlier
    // renders. Conversion builds new channels.
    if (pcm.sample_rate() != audition.device_rate) {
        // Channel by channel: a split preview is never interleaved again.
        const resample::ConversionBlocks blocks = render_pool_conversion(pool);
        // Loops over pointers to the members so that each converted channel replaces the one in
        // the preview.
        for (std::shared_ptr<const pcm::PagedChannel>* channel : {&pcm.left, &pcm.right}) {
            if (!*channel) continue;
            auto converted = resample::convert_sample_rate((*channel)->to_buffer(), audition.device_rate, blocks);
            if (!converted) return std::unexpected(to_engine_fault(std::move(converted.error())));
            *channel = std::make_shared<const pcm::PagedChannel>(
                pcm::PagedChannel::from_samples(converted->samples, audition.device_rate));
        }
    }
    if (auto replaced = replace_live_track(audition.output, pcm); !replaced) {
        return std::unexpected(to_engine_fault(std::move(replaced.error())));
    }
    // The preview is at the device rate by now, so its frame count needs no further conversion.
    audition.track_lengths[audition.live_track].second = frames_of(pcm);
    playback::PreviewChannels& live = audition.corrected_buffers[audition.live_track];
    // A render that is also an original stays: only the renderer's copy goes.
    const auto an_original = [&](const std::shared_ptr<const pcm::PagedChannel>& channel) {
        return std::ranges::any_of(audition.original_buffers, [&](const playback::PreviewChannels& original) {
            return original.left == channel || original.right == channel;
        });
    };
    // Outgoing channels are noted before the new preview overwrites them, so that
    // reclaim_audition_buffers can tell when their last owner lets go. One still held as an
    // original would not expire and would keep the list from emptying.
    for (const std::shared_ptr<const pcm::PagedChannel>& channel : {live.left, live.right}) {
        if (channel && !an_original(channel)) audition.replaced.push_back(channel);
    }
    live = std::move(pcm);
    audition.revision = revision;
    // A shorter render can leave the loop end past the last playable frame. With an end at 96000
    // and 90000 frames left, the loop is removed rather than shortened. The test relies on the
    // track length updated above.
    if (audition.mix.loop_range && audition_playable_frames(audition) < audition.mix.loop_range->end) {
        audition.mix.loop_range.reset();
        publish(audition);
    }
    return {};
}

// Only the gains swap between the two players of a track. No seek is sent, so the other version is
// heard from the current position.
void set_audition_corrected(Audition& audition, bool corrected_audible) {
    audition.corrected_audible = corrected_audible;
    audition.mix.track_gains = player_gains(audition.entries, corrected_audible);
    publish(audition);
}

// The tone is rendered at the device rate and so needs no conversion. A failed render leaves the
// current cue alone.
std::expected<void, EngineFault> play_audition_cue(Audition& audition, float pitch, float concert_a) {
    auto tone = render_reference_tone(pitch, concert_a, audition.device_rate);
    if (!tone) return std::unexpected(std::move(tone.error()));
    auto played = configure_cue_output(audition.output, std::make_shared<const pcm::AudioBuffer>(std::move(*tone)));
    if (!played) return std::unexpected(to_engine_fault(std::move(played.error())));
    return {};
}

// Returns true once no replaced render is still in use. The output must release its buffers first,
// otherwise they would still have an owner when the list is tested.
bool reclaim_audition_buffers(Audition& audition) noexcept {
    reclaim_live_buffers(audition.output);
    std::erase_if(audition.replaced,
                  [](const std::weak_ptr<const pcm::PagedChannel>& render) { return render.expired(); });
    return audition.replaced.empty();
}

// Needs calling repeatedly during playback, since it also frees replaced renders. Meter levels are
// filled in only while the output renders and has not finished; otherwise they keep their initial
// values.
AuditionStatus poll_audition(Audition& audition) {
    reclaim_audition_buffers(audition);
    const OutputStatus output = read_output_status(audition.output);
    AuditionStatus status;
    status.frames_played = output.frames_played;
    status.rendering = output.rendering;
    status.finished = output.finished;
    if (output.rendering && !output.finished) {
        const auto& buffers = audition.corrected_audible ? audition.corrected_buffers : audition.original_buffers;
        // One gain per track, not per player, because the buffers chosen above already hold just
        // the audible version.
        const std::vector<float> gains = audition_audible_gains(audition.entries);
        std::tie(status.meter_left, status.meter_right) = audition_meter_levels(
            buffers, gains, audition.mix.master_gain, audition.device_rate, output.frames_played);
    }
    status.error = stream_health_text(*audition.output.health);
    status.revision = audition.revision;
    status.device_rate = audition.device_rate;
    status.corrected_audible = audition.corrected_audible;
    return status;
}

}  // namespace engine
