/*
 * Mixes tracks into stereo blocks while following a transport: position, loop, skip region, seeks,
 * end of material, gains and fades. A block first adopts waiting settings and a waiting live
 * track, then a seek, and only after that derives its Bounds, publishes its starting position and
 * renders frame by frame. The controls handed out at creation reach the renderer through settings
 * channels and through the atomics of TransportShared, where the renderer also publishes its
 * progress.
 */
#include "playback/rendering/studio_renderer.hpp"

#include "tracks/frame_position.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

namespace playback {

namespace {

using Clock = std::chrono::steady_clock;

// A gain that is not finite becomes 1, not silence; 6 becomes 4 and -1 becomes 0.
float clamp_gain(float gain) noexcept { return std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 1.0f; }

// The result lies in 0.25..2, so it is never zero and fade_factor can divide by it.
double clamp_step(double speed) noexcept { return std::isfinite(speed) ? std::clamp(speed, 0.25, 2.0) : 1.0; }

double fade_frames(float fade_time, float rate) noexcept {
    if (!std::isnormal(fade_time) || fade_time < 0.0f) return 0.0;
    return static_cast<double>(std::min(fade_time, 0.1f) * rate);
}

// 15 ms, or a jump when that is not even one step of a float.
float glide_coefficient(float rate) noexcept {
    // At 48000 Hz this is 720 frames and a coefficient of about 0.00139, so after 720 frames
    // roughly 37% of the gap to the target is left.
    const float frames = rate * 0.015f;
    if (frames <= 0x1p-23f) return 1.0f;
    return 1.0f - std::exp(-1.0f / frames);
}

// Current and target start equal, so a new renderer does not glide in from another gain.
Glide resting_glide(float gain, float coefficient) noexcept {
    const float g = clamp_gain(gain);
    return {g, g, coefficient};
}

std::uint64_t longest_track(const std::vector<PlayerTrack>& tracks) noexcept {
    std::uint64_t length = 0;
    for (const PlayerTrack& track : tracks) length = std::max(length, player_track_frames(track));
    return length;
}

// The last frame, or 0 without material.
std::uint64_t last_frame(std::uint64_t length) noexcept { return length == 0 ? 0 : length - 1; }

bool chain_present(const TrackEffects& chain) noexcept { return chain.state != TrackEffectsState::Absent; }

[[noreturn]] void contract_failure(const char* what) noexcept {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The transport bounds of one block, against the current length.
struct Bounds {
    bool loop_active = false;
    double loop_start = 0.0;
    double loop_end = 0.0;  // min(length, loop end)
    bool skip_active = false;
    double region_start = 0.0;
    double region_end = 0.0;  // min(length, region end)
    bool region_reaches_loop_end = false;
    double end = 0.0;  // where the material ends
};

// Clips the transport's ranges to the material once, so that the per-frame code needs only
// comparisons of doubles. Must run again whenever the length or the settings change.
Bounds bounds_of(const StudioRenderer& r) noexcept {
    Bounds b;
    const std::uint64_t length = r.length;
    std::uint64_t loop_end = 0;
    // An empty or reversed loop, or one that starts at or past the end, is ignored. A valid one is
    // clipped: with length 1000, 200..5000 becomes 200..1000.
    if (r.loop_range && r.loop_range->start < r.loop_range->end && r.loop_range->start < length) {
        loop_end = std::min(length, r.loop_range->end);
        b.loop_active = true;
        b.loop_start = static_cast<double>(r.loop_range->start);
        b.loop_end = static_cast<double>(loop_end);
    }
    if (r.skip_region) {
        const std::uint64_t region_end = std::min(length, r.skip_region->end);
        b.skip_active = r.skip_region->start < region_end;
        b.region_start = static_cast<double>(r.skip_region->start);
        b.region_end = static_cast<double>(region_end);
        // Compares the region's unclipped end with the clipped loop end. When it is set, jumping
        // to the region's end would leave the loop, so the jump has to go to the loop start.
        b.region_reaches_loop_end = b.loop_active && r.skip_region->end >= loop_end;
    }
    const std::uint64_t end = r.end_behaviour.kind == EndKind::StopAtFrame ? std::min(length, r.end_behaviour.frame)
                                                                            : length;
    b.end = static_cast<double>(end);
    return b;
}

// Keeps the overshoot when wrapping: with loop 100..200, position 350 becomes 150. A position
// before the loop start is left alone and plays into the loop.
void wrap_loop(const Bounds& b, double& position) noexcept {
    if (!b.loop_active || !(position >= b.loop_end)) return;
    const double span = b.loop_end - b.loop_start;
    double remainder = std::fmod(position - b.loop_end, span);
    if (remainder < 0.0) remainder += span;
    position = b.loop_start + remainder;
}

// Jumps over the skip region; true when the frame is silent (a loop that
// lies inside the region).
bool jump_skip_region(const Bounds& b, double& position) noexcept {
    // The region is half open, so a position on region_end is already outside and is not moved
    // again.
    if (!b.skip_active || !(b.region_start <= position && position < b.region_end)) return false;
    if (b.region_reaches_loop_end) {
        position = b.loop_start;
        // With loop 200..1000, region 900..1000 leads back to 200 and plays on. Region 100..1000
        // also covers the loop start, so no audible frame exists and the caller outputs silence
        // without advancing.
        return b.loop_start >= b.region_start;
    }
    position = b.region_end;
    return false;
}

// The live paged track has the pages `position` reads.
bool live_pages_ready(const StudioRenderer& r, double position) noexcept {
    if (!r.live || !r.live->paged) return true;
    const auto* source = std::get_if<PagedSource>(&r.tracks[r.live->live_track_index]);
    if (!source) return true;
    const std::uint64_t frame = detail::floor_frame(position);
    // Past the source's end no page is needed, so a live track shorter than the others cannot hold
    // up the block.
    if (frame >= source->frame_count) return true;
    if (!read_page_frame(*source, frame)) return false;
    // A fractional position also needs the following frame: 10.25 needs 10 and 11. At the last
    // frame the neighbour is that frame itself.
    if (position != std::floor(position) && !read_page_frame(*source, std::min(frame + 1, source->frame_count - 1)))
        return false;
    return true;
}

// The slope is zero at both ends, so fades begin and end without a corner; 0.25 maps to 0.15625.
double smoothstep(double x) noexcept {
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}

// Distances are divided by the step to count output frames, which keeps a fade equally long in
// time at any speed. Loops fade at both edges, StopAtFrame only towards its end, and the remaining
// kinds not at all.
float fade_factor(const StudioRenderer& r, const Bounds& b, double position) noexcept {
    if (b.loop_active) {
        // Half the loop in output frames, so the two fades cannot overlap. Loop 0..1000 at step 2
        // lasts 500 output frames and allows at most 250 per fade.
        const double span = (b.loop_end - b.loop_start) / r.step * 0.5;
        const double fade = std::isnan(r.fade_length) ? span : std::min(r.fade_length, span);
        if (!(fade > 0.0) || position < b.loop_start || position >= b.loop_end) return 1.0f;
        const double fade_in = smoothstep((position - b.loop_start) / r.step / fade);
        // Subtracting 1 makes the last frame before the end fully silent: at step 2 and loop end
        // 1000, position 998 gives 2 / 2 - 1 = 0.
        const double fade_out = smoothstep(((b.loop_end - position) / r.step - 1.0) / fade);
        return static_cast<float>(std::isnan(fade_in) ? fade_out : std::min(fade_in, fade_out));
    }
    if (r.end_behaviour.kind == EndKind::StopAtFrame) {
        const double fade = std::min(r.fade_length, b.end / r.step * 0.5);
        if (!(fade > 0.0)) return 1.0f;
        return static_cast<float>(smoothstep(((b.end - position) / r.step - 1.0) / fade));
    }
    return 1.0f;
}

float output_sample(float x) noexcept { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

// Takes the block time, as nanoseconds since the time base; invalid before it.
std::pair<std::uint64_t, bool> take_block_nanoseconds(StudioRenderer& r) noexcept {
    // The time is cleared as it is read, so it can describe one block only; a block without a new
    // time is published as invalid.
    const std::optional<Clock::time_point> time = std::exchange(r.block_time, std::nullopt);
    if (!time || *time < r.shared->time_base) return {0, false};
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(*time - r.shared->time_base).count();
    return {static_cast<std::uint64_t>(elapsed), true};
}

void publish_block_start(StudioRenderer& r, bool ready) noexcept {
    TransportShared& shared = *r.shared;
    const auto [nanoseconds, valid] = take_block_nanoseconds(r);
    // The anchor is written once, at the first ready block. The flag is stored after the three
    // values, so a reader that sees it set also sees them.
    if (ready && shared.anchored.load() == 0) {
        shared.anchor_position.store(r.position);
        shared.anchor_time_ns.store(nanoseconds);
        shared.anchor_time_valid.store(valid ? 1 : 0);
        shared.anchored.store(1);
    }
    // The sequence is raised before and after the four values. A reader that finds it changed
    // across its reads knows that it may have mixed two blocks.
    shared.sequence.fetch_add(1);
    shared.block_position.exchange(r.position);
    shared.block_time_ns.exchange(nanoseconds);
    shared.ready.exchange(ready ? 1 : 0);
    shared.block_time_valid.exchange(valid ? 1 : 0);
    shared.sequence.fetch_add(1);
}

void take_settings(StudioRenderer& r) noexcept {
    r.transport_settings.adopt_newest([&](const TransportSettings& s) { apply_transport_settings(r, s); });
    r.output_dynamics.adopt_newest([](const fx::OutputDynamicsSettings&) {});
    const std::size_t slots = std::min(r.track_effect_settings.size(), r.track_effects.size());
    for (std::size_t i = 0; i < slots; ++i) {
        TrackEffects& chain = r.track_effects[i];
        r.track_effect_settings[i].adopt_newest([&](const TrackEffectsSettings& s) {
            if (chain_present(chain)) (void)update_track_effects(chain, s);
        });
    }
}

// One output frame into (left, right); false when a page of the live track
// is missing and the rest of the block stays silent.
bool render_frame(StudioRenderer& r, const Bounds& b, float& left, float& right) noexcept {
    // Silence is written first, so each early return below leaves a silent frame behind.
    left = 0.0f;
    right = 0.0f;
    if (r.ended || !r.playing) return true;
    double& position = r.position;
    // Wrapping comes before the skip test because the wrapped position may land in the skip
    // region.
    wrap_loop(b, position);
    if (jump_skip_region(b, position)) return true;
    if (position >= b.end) {
        if (r.end_behaviour.kind == EndKind::LoopAll && r.length > 0) {
            const double length = static_cast<double>(r.length);
            // Keeps the fraction for a seamless repeat: with length 1000, 1000.5 becomes 0.5.
            position = std::fmod(position, length);
            if (position < 0.0) position += length;
            // The start of the material may itself lie in the skip region, so the jump is tried
            // again. If the region runs to the end, nothing is left to play and the frame stays
            // silent.
            if (jump_skip_region(b, position) || position >= length) return true;
        } else {
            // Parks the position at the end and clears playing, so the renderer stays silent until
            // later settings or a seek change that.
            position = std::min(position, b.end);
            r.ended = true;
            r.playing = false;
            return true;
        }
    }
    // Tested before any gain, gate or position moves, so a frame that could not be played is
    // retried unchanged in the next block.
    if (!live_pages_ready(r, position)) return false;

    // Reading stops at the last whole frame, so interpolation does not reach past the end: with
    // end 1000, position 999.5 reads 999. The next two limits do the same for the loop end and the
    // start of the skip region.
    double read = std::min(position, b.end == 0.0 ? 0.0 : b.end - 1.0);
    if (b.loop_active) read = std::min(read, b.loop_end - 1.0);
    if (r.skip_region && position < b.region_start && b.region_start < b.region_end) {
        read = std::min(read, b.region_start == 0.0 ? 0.0 : b.region_start - 1.0);
    }

    float sum_left = 0.0f;
    float sum_right = 0.0f;
    const std::size_t count = std::min(r.tracks.size(), r.track_gains.size());
    for (std::size_t j = 0; j < count; ++j) {
        Glide& gain = r.track_gains[j];
        // Gains glide even while the gate is silent, so a reopened track continues at its
        // up-to-date gain.
        gain.current += (gain.target - gain.current) * gain.coefficient;
        const SilenceQuery gate = query_silence_gate(r.gates[j], position);
        auto sample = gate.silent ? std::pair{0.0f, 0.0f} : sample_player_track(r.tracks[j], read);
        if (r.live && j == r.live->live_track_index && r.live->crossfade) {
            LiveTrackSlot& live = *r.live;
            // A crossfade lease must hold a track, since it is dereferenced just below; an empty
            // one ends the process.
            if (!live.crossfade->operator->()) contract_failure("active lease value");
            const auto old = gate.silent ? std::pair{0.0f, 0.0f} : sample_player_track(**live.crossfade, read);
            // Counting before dividing makes the weight end at exactly 1: a length of 4 gives
            // 0.25, 0.5, 0.75 and 1. On that last frame the old track no longer counts and its
            // lease is released.
            live.crossfade_count += 1;
            const float t = static_cast<float>(live.crossfade_count) / static_cast<float>(live.crossfade_length);
            if (live.crossfade_count == live.crossfade_length) live.crossfade.reset();
            sample = {sample.first * t + old.first * (1.0f - t), sample.second * t + old.second * (1.0f - t)};
        }
        if (j < r.track_effects.size() && chain_present(r.track_effects[j])) {
            if (gate.entered) reset_track_effect_state(r.track_effects[j]);
            // The chain also runs on the zeros of a silent gate, but its output is not added to
            // the mix then, so effect tails are not heard in the silence.
            sample = process_track_effects(r.track_effects[j], sample.first, sample.second);
        }
        if (!gate.silent) {
            sum_left += gain.current * sample.first;
            sum_right += gain.current * sample.second;
        }
    }
    r.master_gain.current += (r.master_gain.target - r.master_gain.current) * r.master_gain.coefficient;
    const float factor = fade_factor(r, b, position);
    // Limiting happens before the fade, so a clipped mix still fades smoothly from full scale.
    left = factor * output_sample(sum_left * r.master_gain.current);
    right = factor * output_sample(sum_right * r.master_gain.current);
    position += r.step;
    return true;
}

}  // namespace

// Builds a renderer at rest together with the controls that steer it; both hold the same
// TransportShared. Gains missing from the settings default to 1, and the effect senders line up by
// index with the renderer's receivers and chains.
NewStudioRenderer new_studio_renderer(std::uint32_t output_rate, std::vector<PlayerTrack> tracks,
                                      const TransportSettings& settings, std::uint64_t start) {
    const std::uint64_t length = longest_track(tracks);
    // A rate of 0 is raised to 1 for glides and fades; the effect chains and the controls get the
    // rate as passed.
    const float rate = static_cast<float>(std::max<std::uint32_t>(output_rate, 1));
    const float coefficient = glide_coefficient(rate);

    std::vector<Glide> gains;
    gains.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        gains.push_back(resting_glide(i < settings.track_gains.size() ? settings.track_gains[i] : 1.0f, coefficient));
    }

    auto transport = concurrency::new_settings_channel<TransportSettings>(kSettingsReturnRing);
    auto dynamics = concurrency::new_settings_channel<fx::OutputDynamicsSettings>(kSettingsReturnRing);

    // Tracks past kMaxEffectTracks get neither a chain nor a settings channel and play without
    // effects.
    const std::size_t effect_slots = std::min(tracks.size(), kMaxEffectTracks);
    std::vector<TrackEffects> effects;
    std::vector<concurrency::SettingsReceiver<TrackEffectsSettings>> effect_receivers;
    std::vector<concurrency::SettingsSender<TrackEffectsSettings>> effect_senders;
    effects.reserve(effect_slots);
    effect_receivers.reserve(effect_slots);
    effect_senders.reserve(effect_slots);
    for (std::size_t i = 0; i < effect_slots; ++i) {
        auto chain = new_track_effects(static_cast<float>(output_rate), TrackEffectsSettings{});
        // A chain that cannot be created still takes its slot, because leaving it out would shift
        // the later indices against their senders.
        effects.push_back(chain ? std::move(*chain) : TrackEffects{});
        auto channel = concurrency::new_settings_channel<TrackEffectsSettings>(kSettingsReturnRing);
        effect_receivers.push_back(std::move(channel.receiver));
        effect_senders.push_back(std::move(channel.sender));
    }

    auto shared = std::make_shared<TransportShared>();
    shared->time_base = Clock::now();
    // A start past the end lands on the last frame: with length 1000, 5000 becomes 999. Without
    // material it is 0.
    const std::uint64_t position = std::min(start, last_frame(length));
    shared->published_frame.store(position);
    shared->playing.store(settings.playing ? 1 : 0);

    // Counted now because tracks is moved into the renderer before the gates are sized.
    const std::size_t track_count = tracks.size();
    StudioRenderer renderer{
        .loop_range = settings.loop_range,
        .skip_region = settings.skip_region,
        .end_behaviour = settings.end_behaviour,
        .track_gains = std::move(gains),
        .step = clamp_step(settings.speed),
        .fade_length = fade_frames(settings.fade_time, rate),
        .rate = rate,
        .master_gain = resting_glide(settings.master_gain, coefficient),
        .playing = settings.playing,
        .tracks = std::move(tracks),
        .track_effects = std::move(effects),
        .track_effect_settings = std::move(effect_receivers),
        .gates = std::vector<SilenceGate>(track_count),
        .block_time = std::nullopt,
        .live = std::nullopt,
        .transport_settings = std::move(transport.receiver),
        .output_dynamics = std::move(dynamics.receiver),
        .shared = shared,
        .position = static_cast<double>(position),
        .length = length,
        .output_rate = output_rate,
        .rendering_started = false,
        .ended = false,
    };
    StudioControls controls{std::move(effect_senders), std::move(transport.sender), std::move(dynamics.sender),
                            output_rate, std::move(shared)};
    return NewStudioRenderer{std::move(renderer), std::move(controls)};
}

// Gains only get new targets and glide there, while speed, ranges and fade length take effect at
// once. Position and ended stay as they are, so render_studio_block decides whether playing again
// means a rewind.
void apply_transport_settings(StudioRenderer& r, const TransportSettings& settings) noexcept {
    r.playing = settings.playing;
    r.step = clamp_step(settings.speed);
    r.master_gain.target = clamp_gain(settings.master_gain);
    for (std::size_t i = 0; i < r.track_gains.size(); ++i) {
        r.track_gains[i].target = clamp_gain(i < settings.track_gains.size() ? settings.track_gains[i] : 1.0f);
    }
    r.loop_range = settings.loop_range;
    r.skip_region = settings.skip_region;
    r.end_behaviour = settings.end_behaviour;
    r.fade_length = fade_frames(settings.fade_time, r.rate);
}

void render_studio_block(StudioRenderer& r, std::span<float> left, std::span<float> right) noexcept {
    r.rendering_started = true;
    take_settings(r);
    // A stopped or ended renderer counts as not playing, so the new track goes in without a
    // crossfade. The length is measured again before the seek and the bounds depend on it.
    if (r.live && replace_live_track_in_callback(*r.live, r.tracks, r.playing && !r.ended)) {
        r.length = longest_track(r.tracks);
    }

    // The exchange clears the request, so a seek is carried out once; of several seeks between two
    // blocks only the latest is seen.
    const std::uint64_t seek = r.shared->seek_request.exchange(kNoSeekRequest);
    if (seek != kNoSeekRequest) {
        r.position = static_cast<double>(std::min(last_frame(r.length), seek));
        // Clearing ended here keeps the rewind below from overwriting the sought position with 0.
        // With the other kinds an ended renderer moves its position but stays silent.
        if (r.end_behaviour.kind == EndKind::Rewind) r.ended = false;
        // Effect state from the old position would otherwise sound on at the new one.
        for (TrackEffects& chain : r.track_effects) {
            if (chain_present(chain)) reset_track_effect_state(chain);
        }
    }
    // Reaching the end clears playing, so finding it set here means that settings have asked to
    // play again.
    if (r.ended && r.playing && r.end_behaviour.kind == EndKind::Rewind) {
        r.position = 0.0;
        r.ended = false;
    }

    const Bounds bounds = bounds_of(r);
    if (r.playing && !r.ended) {
        // The first frame's wrap and jump are done early, so that the page refresh and the
        // published position refer to where sound really starts.
        wrap_loop(bounds, r.position);
        (void)jump_skip_region(bounds, r.position);
    }
    if (r.live && r.live->paged) {
        if (auto* source = std::get_if<PagedSource>(&r.tracks[r.live->live_track_index])) {
            refresh_source_pages(*source, r.position);
        }
    }
    publish_block_start(r, r.playing && !r.ended && live_pages_ready(r, r.position));

    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < frames; ++i) {
        // A missing page silences the rest of the block and leaves the position in place, so the
        // next block resumes at the same frame after refreshing the pages.
        if (!render_frame(r, bounds, left[i], right[i])) {
            std::fill(left.begin() + static_cast<std::ptrdiff_t>(i), left.begin() + static_cast<std::ptrdiff_t>(frames),
                      0.0f);
            std::fill(right.begin() + static_cast<std::ptrdiff_t>(i),
                      right.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
            break;
        }
    }

    // Moves a position that ended up inside the skip region out of it, so the published frame does
    // not show a place that will not be played.
    if (r.playing && !r.ended) (void)jump_skip_region(bounds, r.position);
    TransportShared& shared = *r.shared;
    shared.published_frame.store(std::min(r.length, detail::floor_frame(r.position)), std::memory_order_relaxed);
    shared.playing.store(r.playing && !r.ended ? 1 : 0, std::memory_order_relaxed);
    shared.ended.store(r.ended ? 1 : 0, std::memory_order_relaxed);
}

void StudioRenderer::render(std::span<float> left, std::span<float> right) noexcept {
    render_studio_block(*this, left, right);
}

// Measures the tracks as they are now and passes on whether rendering has started, so the gates
// are admitted against the renderer's real state.
std::expected<void, TrackSilenceError> admit_silence_schedule(StudioRenderer& renderer,
                                                              const TrackSilenceSchedule& schedule) {
    std::vector<std::uint64_t> frames;
    frames.reserve(renderer.tracks.size());
    for (const PlayerTrack& track : renderer.tracks) frames.push_back(player_track_frames(track));
    return admit_silence_gates(renderer.gates, frames, renderer.output_rate, renderer.rendering_started, schedule);
}

}  // namespace playback
