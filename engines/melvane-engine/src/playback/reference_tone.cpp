/*
 * Makes a short reference tone, plays it on an output of its own, and computes meter levels for
 * preview tracks. The tone is rendered completely into a mono buffer first, then handed to a new
 * output worker that lives in the caller's slot. The meter function is independent of this: it
 * reads the samples at the current play position and keeps no state between calls.
 */
#include "engine/playback/reference_tone.hpp"

#include "playback/tracks/shared_pcm_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Counted in frames of the track, not of the device.
constexpr std::size_t kMeterWindowFrames = 512;

// frames x track rate / device rate, saturating; negative and NaN give 0.
std::uint64_t track_position(std::uint64_t frames_played, std::uint32_t track_rate, std::uint32_t device_rate) {
    // Device frame 48000 at 48000 is frame 44100 of a 44100 track.
    const double o = static_cast<double>(frames_played) * static_cast<double>(track_rate) /
                     static_cast<double>(device_rate);
    if (!(o > 0.0)) return 0;
    if (o >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(o);
}

// NaN and infinite samples are passed over, so one bad sample cannot spoil the peak.
float finite_peak(float peak, float sample) { return std::isfinite(sample) ? std::max(peak, std::abs(sample)) : peak; }

}  // namespace

std::expected<pcm::AudioBuffer, EngineFault> render_reference_tone(float pitch, float concert_pitch,
                                                                  std::uint32_t rate) {
    if (!std::isfinite(pitch) || !std::isfinite(concert_pitch) || !(concert_pitch > 0.0f) || rate < 8000) {
        return std::unexpected(EngineFault::invalid_input("invalid reference tone frequency"));
    }
    // The tone lasts 170 ms: 7497 frames at 44100.
    const std::uint64_t n = std::uint64_t{rate} * 170 / 1000;
    const float p = std::clamp(pitch, 24.0f, 108.0f);
    // Pitch 69 gives the concert pitch itself and each 12 steps double it, so 81 at 440 gives 880.
    const float f = concert_pitch * std::pow(2.0f, (p - 69.0f) / 12.0f);
    const float w = 6.2831855f * f;
    const float r_rate = static_cast<float>(rate);
    const float attack = std::max(0.012f * r_rate, 1.0f);
    const float release = std::max(0.065f * r_rate, 1.0f);

    pcm::AudioBuffer tone{pcm::ChannelLayout::mono(), std::vector<float>(n), rate, false};
    for (std::uint64_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / r_rate;
        const float left = static_cast<float>(n - i);
        // Rises from 0 over 12 ms and falls over the last 65 ms, which avoids clicks at both ends.
        const float env = std::min(static_cast<float>(i) / attack, 1.0f) * std::min(left / release, 1.0f);
        // The three weights add up to 1, so the factor 0.22 below bounds the amplitude.
        const float wave = 0.72f * std::sin(w * t) + 0.2f * std::sin(2.0f * w * t) + 0.08f * std::sin(3.0f * w * t);
        tone.samples[i] = 0.22f * env * wave;
    }
    return tone;
}

std::expected<void, EngineFault> play_reference_tone(ReferenceToneSlot& slot, const PlaybackEnvironment& env,
                                                     float pitch, float concert_pitch) {
    // Emptied first, so a new tone replaces one still sounding; after any failure below the slot
    // stays empty.
    slot.reset();
    auto tone = render_reference_tone(pitch, concert_pitch, kReferenceToneRate);
    if (!tone) return std::unexpected(std::move(tone.error()));

    StudioOutputInput input;
    input.tracks.push_back(PlaybackTrack{
        "Reference Tone", 1.0f,
        playback::make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(std::move(*tone))), std::nullopt});
    input.transport.playing = true;
    input.transport.end_behaviour = playback::EndBehaviour{playback::EndKind::Hold, 0};
    input.transport.fade_time = 0.0f;
    OutputRequest request{std::nullopt, kReferenceToneRate, 512, true};
    auto output = spawn_studio_output_worker(env, std::move(request), std::move(input));
    if (!output) return std::unexpected(to_engine_fault(std::move(output.error())));
    slot.emplace(std::move(*output));
    return {};
}

// Levels are peaks times gain, summed over the tracks and capped at 1. Surplus tracks or gains are
// ignored.
std::pair<float, float> audition_meter_levels(std::span<const playback::PreviewChannels> tracks,
                                              std::span<const float> gains, float master, std::uint32_t device_rate,
                                              std::uint64_t frames_played) {
    float left = 0.0f;
    float right = 0.0f;
    const std::size_t count = std::min(tracks.size(), gains.size());
    for (std::size_t i = 0; i < count; ++i) {
        float g = gains[i];
        const playback::PreviewChannels& track = tracks[i];
        // Written as a negated comparison so that a NaN gain is skipped too.
        if (!(g > 0.0f) || !playback::check_preview_channels(track)) continue;
        const std::uint32_t rate = track.sample_rate();
        if (rate == 0) continue;
        g *= master;
        if (!(g > 0.0f)) continue;
        const std::uint64_t frames = track.frame_count();
        const std::uint64_t o = track_position(frames_played, rate, device_rate);
        // A track that has already ended adds nothing.
        if (o >= frames) continue;
        // Cut at the track's end: with 100 frames left, only those are read.
        const std::uint64_t window = std::min<std::uint64_t>(kMeterWindowFrames, frames - o);
        const auto window_peak = [&](const pcm::PagedChannel& channel) {
            float peak = 0.0f;
            for (std::uint64_t k = o; k < o + window; ++k) peak = finite_peak(peak, channel.at(k));
            return peak;
        };
        const float peak_left = window_peak(*track.left);
        // A track without a separate right channel shows its left peak on both sides.
        const float peak_right = track.split() ? window_peak(*track.right) : peak_left;
        // A peak of 0.8 at gain 0.5 adds 0.4.
        left = std::min(left + peak_left * g, 1.0f);
        right = std::min(right + peak_right * g, 1.0f);
    }
    return {left, right};
}

}  // namespace engine
