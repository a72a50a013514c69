/*
 * Renders a whole stereo buffer through a processor that was set up for offline use, and returns
 * it with the plug-in's latency removed and its tail appended. bounce_stereo checks the request,
 * restarts processing, runs the input in place, cuts the leading latency samples and lets
 * render_silence push out what the plug-in still holds. One latency value is read at the start and
 * governs every later step, so a change along the way ends the bounce with an error. The snapshot
 * functions instead gather a live processor's settings and state without processing audio.
 */
#include "vst3host/runtime/offline_bounce.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>

#include "vst3/host.h"
#include "vst3host/model/text_fields.hpp"
#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/block_processing.hpp"

namespace vst3host {

namespace {

// Marks a tail that never ends, so it must not be used as a frame count; bounce_stereo puts the
// request's limit in its place.
constexpr std::uint32_t kInfiniteTail = 0xFFFFFFFFu;

Vst3HostError layout_changed() { return Vst3HostError::plain(Vst3HostErrorKind::BounceLayoutChanged); }
Vst3HostError exceeds_capacity() { return Vst3HostError::plain(Vst3HostErrorKind::BounceExceedsCapacity); }

std::uint32_t latency_of(const HostedProcessor& processor) {
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    return audio->vtbl->get_latency_samples(audio);
}

std::uint32_t tail_of(const HostedProcessor& processor) {
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    return audio->vtbl->get_tail_samples(audio);
}

// The latency is still `latency` and the plug-in asked for no reload, I/O or
// latency restart.
std::expected<void, Vst3HostError> check_unchanged(const HostedProcessor& processor, std::uint32_t latency) {
    if (latency_of(processor) != latency) return std::unexpected(layout_changed());
    // check_ready can fail for other reasons too; only the layout-changed kind is passed on from
    // here.
    if (auto ready = check_ready(processor); !ready && ready.error().kind() == Vst3HostErrorKind::BounceLayoutChanged) {
        return ready;
    }
    return {};
}

// setProcessing(0) then (1); a result other than success or "not
// implemented" deactivates the processor.
std::expected<void, Vst3HostError> restart_processing(HostedProcessor& processor) {
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    // A plug-in need not implement setProcessing, so "not implemented" counts as success.
    const auto accepted = [](vst3_tresult result) {
        return result == VST3_RESULT_OK || result == VST3_NOT_IMPLEMENTED;
    };
    // Switching processing off and on gives the plug-in the chance to clear delay lines and
    // similar leftovers, so earlier audio does not leak into the bounce.
    if (const vst3_tresult stopped = audio->vtbl->set_processing(audio, 0); !accepted(stopped)) {
        deactivate_processor(processor);
        return std::unexpected(Vst3HostError::abi_call_failed("setProcessing(0)", stopped));
    }
    if (const vst3_tresult started = audio->vtbl->set_processing(audio, 1); !accepted(started)) {
        deactivate_processor(processor);
        return std::unexpected(Vst3HostError::abi_call_failed("setProcessing(1)", started));
    }
    return {};
}

// `clock` as seen from `offset` frames later.
ProcessClock clock_after(const ProcessClock& clock, double prepared_rate, std::uint64_t offset) {
    if (const ClockCallback* callback = clock.clock_callback()) {
        // The callback is copied into the lambda, so the new clock does not depend on the lifetime
        // of the old one. With an offset of 1000, a query at 256 reaches the original callback as
        // 1256.
        return ProcessClock::callback([callback = *callback, offset](std::uint64_t at, std::uint64_t frames) {
            return callback(offset + at, frames);
        });
    }
    FixedTransport transport = *clock.transport();
    // The transport's own rate stands in when the prepared rate is not positive, since the
    // division below needs a usable one.
    const double rate = prepared_rate > 0.0 ? prepared_rate : transport.rate_fallback;
    transport.position_samples += static_cast<std::int64_t>(offset);
    // Frames become seconds, then quarter notes: 48000 frames at 48000 Hz and tempo 120 add 48000
    // / 48000 * 120 / 60 = 2.
    transport.position_quarter_notes += static_cast<double>(offset) / rate * transport.tempo / 60.0;
    return ProcessClock::fixed(transport);
}

// Turns a failed allocation into a bounce error instead of an exception. The max_size test comes
// first so that the cast to size_t cannot cut off a larger count.
std::expected<void, Vst3HostError> reserve_frames(std::vector<float>& samples, std::uint64_t frames) {
    if (frames > samples.max_size()) return std::unexpected(exceeds_capacity());
    try {
        samples.reserve(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        return std::unexpected(exceeds_capacity());
    } catch (const std::length_error&) {
        return std::unexpected(exceeds_capacity());
    }
    return {};
}

}  // namespace

std::expected<ProcessorRecipe, Vst3HostError> capture_processor_recipe(const HostedProcessor& live) {
    Vst3IHostApplication* application = live.plugin->instance.host_application->host_application();
    std::array<vst3_char16, 128> name{};
    if (const vst3_tresult result = application->vtbl->get_name(application, name.data()); result != VST3_RESULT_OK) {
        return std::unexpected(Vst3HostError::abi_call_failed("IHostApplication::getName", result));
    }
    ProcessorRecipe recipe;
    recipe.host_name = text_from_string128(name);
    recipe.module = live.plugin->module;
    recipe.class_record = live.class_record;
    recipe.audio_layout = live.audio_layout;
    recipe.event_inputs = live.event_inputs;
    recipe.output_capture = live.output_capture_config;
    // Only the request behind the mapping is kept, not the live mapping object.
    if (live.midi_mapping) recipe.midi_mapping = live.midi_mapping->request;
    return recipe;
}

// The recipe is captured before the state, and a failure in either returns its error, so a
// snapshot is never half filled.
std::expected<InsertSnapshot, Vst3HostError> snapshot_processor(const HostedProcessor& live) {
    auto recipe = capture_processor_recipe(live);
    if (!recipe) return std::unexpected(std::move(recipe.error()));
    auto state = snapshot_processor_state(live.plugin->component(), live.plugin->separate_controller());
    if (!state) return std::unexpected(std::move(state.error()));
    return InsertSnapshot{std::move(*recipe), std::move(*state)};
}

// On success both channels hold input length plus tail_frames samples. With 1000 input frames,
// latency 64 and a 200-frame tail, 64 samples are cut, 264 frames of silence are rendered and 936
// + 264 = 1200 remain.
std::expected<BounceResult, Vst3HostError> bounce_stereo(HostedProcessor& processor, std::vector<float> left,
                                                         std::vector<float> right, const BounceRequest& request) {
    if (!processor.settings.offline) return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::BounceNeedsOffline));
    auto sidechain_channels = check_stereo_usable(processor);
    if (!sidechain_channels) return std::unexpected(std::move(sidechain_channels.error()));
    if (left.size() != right.size()) {
        return std::unexpected(Vst3HostError::stereo_input_frame_mismatch(left.size(), right.size()));
    }
    const std::uint64_t frames = left.size();
    // The sidechain must fit both the processor's channel count and the input length, and this is
    // settled before the plug-in is restarted.
    if (request.sidechain) {
        auto fits = check_sidechain_view(*request.sidechain, static_cast<std::size_t>(*sidechain_channels), left.size());
        if (!fits) return std::unexpected(std::move(fits.error()));
    }
    auto refreshed = refresh_latency(processor);
    if (!refreshed) return std::unexpected(std::move(refreshed.error()));
    const std::uint32_t latency = *refreshed;

    ProcessRequest block;
    block.sidechain = request.sidechain;
    block.lanes = request.lanes;
    block.notes = request.notes;
    block.clock = &request.clock;
    // An empty input still goes through process_block for its checks, but there is no restart and
    // no tail is rendered. The reported tail is returned as the plug-in gave it, with tail_frames
    // at 0.
    if (frames == 0) {
        if (auto checked = process_block(processor, 0, ChannelView::stereo(left, right), block); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        const std::uint32_t reported = tail_of(processor);
        const TailKind kind = reported == 0              ? TailKind::None
                              : reported == kInfiniteTail ? TailKind::Infinite
                                                          : TailKind::Finite;
        return BounceResult{std::move(left), std::move(right), kind, reported, 0, latency};
    }

    // Checked on both sides of the restart, because the plug-in may announce a new latency or
    // layout in response to it.
    if (auto same = check_unchanged(processor, latency); !same) return std::unexpected(std::move(same.error()));
    if (auto restarted = restart_processing(processor); !restarted) return std::unexpected(std::move(restarted.error()));
    if (auto same = check_unchanged(processor, latency); !same) return std::unexpected(std::move(same.error()));

    // Cleared first so that the capture holds output from this bounce only; a failed pass clears
    // it again to drop partial results.
    if (processor.output_capture) reset_output_capture(*processor.output_capture);
    if (auto processed = process_block(processor, left.size(), ChannelView::stereo(left, right), block); !processed) {
        if (processor.output_capture) reset_output_capture(*processor.output_capture);
        return std::unexpected(std::move(processed.error()));
    }
    // Closed at the input length, before any silence is rendered.
    if (processor.output_capture) finish_output_capture(*processor.output_capture, frames);
    if (auto same = check_unchanged(processor, latency); !same) return std::unexpected(std::move(same.error()));

    BounceResult result;
    // The tail is read after the input has run, so it reflects the plug-in's state at that point.
    result.reported_tail = tail_of(processor);
    result.latency = latency;
    // An endless tail is rendered for max_tail_frames, a finite one for the smaller of the two: a
    // report of 96000 with a limit of 48000 gives 48000. reported_tail keeps the original value in
    // both cases.
    if (result.reported_tail == kInfiniteTail) {
        result.tail_kind = TailKind::Infinite;
        result.tail_frames = request.max_tail_frames;
    } else if (result.reported_tail != 0) {
        result.tail_kind = TailKind::Finite;
        result.tail_frames = std::min<std::uint64_t>(result.reported_tail, request.max_tail_frames);
    }
    constexpr std::uint64_t kLargest = std::numeric_limits<std::size_t>::max();
    const std::uint64_t held = latency;
    // Tests by subtraction that frames + latency + tail fits in size_t, since the sum itself could
    // wrap. The first condition must hold before the second can subtract tail_frames without going
    // below zero.
    if (result.tail_frames > kLargest - held || frames > kLargest - held - result.tail_frames) {
        return std::unexpected(exceeds_capacity());
    }
    const std::uint64_t silence = held + result.tail_frames;

    // An input shorter than the latency is dropped whole; render_silence then skips the rest of
    // the latency.
    const auto dropped = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(frames, latency));
    left.erase(left.begin(), left.begin() + dropped);
    right.erase(right.begin(), right.begin() + dropped);
    // Reserving the final length now means the inserts in render_silence do not reallocate, so
    // running out of memory shows up here as an error.
    if (auto reserved = reserve_frames(left, frames + result.tail_frames); !reserved) {
        return std::unexpected(std::move(reserved.error()));
    }
    if (auto reserved = reserve_frames(right, frames + result.tail_frames); !reserved) {
        return std::unexpected(std::move(reserved.error()));
    }
    if (auto rendered = render_silence(processor, left, right, request.clock, frames, silence, latency); !rendered) {
        return std::unexpected(std::move(rendered.error()));
    }
    result.left = std::move(left);
    result.right = std::move(right);
    return result;
}

// Feeds zeros to the plug-in in chunks and appends its output. `input_frames` is how much real
// input came before, which places the chunks on the clock and within the latency.
std::expected<void, Vst3HostError> render_silence(HostedProcessor& processor, std::vector<float>& left,
                                                  std::vector<float>& right, const ProcessClock& clock,
                                                  std::uint64_t input_frames, std::uint64_t frames,
                                                  std::uint32_t latency) {
    if (frames == 0) return {};
    // No chunk may exceed the block size the processor was prepared for. With a step of 512, 1200
    // frames run as 512, 512 and 176.
    const std::uint64_t step = std::min<std::uint64_t>(processor.prepared_max_block, frames);
    std::vector<float> scratch_left(static_cast<std::size_t>(step));
    std::vector<float> scratch_right(static_cast<std::size_t>(step));
    for (std::uint64_t f = 0; f < frames; f += step) {
        const auto m = static_cast<std::size_t>(std::min(step, frames - f));
        // Processing overwrites the scratch buffers with output, so they must be zeroed again or
        // the plug-in would be fed its own sound.
        std::fill(scratch_left.begin(), scratch_left.end(), 0.0f);
        std::fill(scratch_right.begin(), scratch_right.end(), 0.0f);
        // Each chunk is processed as a block of its own, so the clock is shifted to carry on from
        // the end of the input.
        const ProcessClock chunk_clock = clock_after(clock, processor.prepared_rate, input_frames + f);
        const std::span<float> chunk_left(scratch_left.data(), m);
        const std::span<float> chunk_right(scratch_right.data(), m);
        if (auto processed = process_stereo_block(processor, chunk_left, chunk_right, {}, {}, chunk_clock); !processed) {
            return processed;
        }
        if (auto same = check_unchanged(processor, latency); !same) return same;
        const std::uint64_t position = input_frames + f;
        // Skips output that still belongs to the latency. After 40 input frames with latency 64,
        // the first chunk starts at position 40 and loses 24 samples, or all of them if it is
        // shorter.
        const std::size_t from =
            position >= latency ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(latency - position, m));
        left.insert(left.end(), chunk_left.begin() + static_cast<std::ptrdiff_t>(from), chunk_left.end());
        right.insert(right.end(), chunk_right.begin() + static_cast<std::ptrdiff_t>(from), chunk_right.end());
    }
    return {};
}

}  // namespace vst3host
