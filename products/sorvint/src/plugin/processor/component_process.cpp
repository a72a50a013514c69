// The audio thread's block: validation, the engine lock tried once, the
// exchange and the block's parameter queues brought into the engine, the
// input copied into the stereo output and the rack run in place on it.
// Allocates nothing, waits for nothing.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "rack/domain/parameter/host_parameters.hpp"
#include "sorvint/plugin/processor/component.hpp"

namespace sorvint {

namespace {

bool usable_buffer(const float* buffer, std::int32_t frames) noexcept {
    if (buffer == nullptr) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    if (start % alignof(float) != 0) return false;
    const auto bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    return start <= std::numeric_limits<std::uintptr_t>::max() - bytes;
}

bool overlap(const float* a, const float* b, std::int32_t frames) noexcept {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

void copy_channel(const float* from, float* to, std::int32_t frames) noexcept {
    if (from != to) std::memmove(to, from, static_cast<std::size_t>(frames) * sizeof(float));
}

bool silent(const float* channel, std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) {
        if (!(channel[i] == 0.0f)) return false;
    }
    return true;
}

// The input bus into the two output buffers. An output that no usable input
// channel feeds takes the first input channel when that one is usable, else
// zeros, so the rack never runs on what the buffer held before. A stereo
// block with one side in digital silence carries a mono source on the other
// (a host feeding one pin of a mono track): that side feeds both outputs, so
// the chain's mono sum keeps its level.
void copy_input_to_output(const Vst3ProcessData& data, float* left, float* right, std::int32_t frames) noexcept {
    const float* first = nullptr;
    const float* second = nullptr;
    // A channel the host flags as silent is silence, whatever its buffer still holds.
    bool first_flagged = false;
    bool second_flagged = false;
    if (data.num_inputs >= 1 && data.inputs != nullptr && data.inputs[0].num_channels >= 1 &&
        data.inputs[0].buffers.buffers32 != nullptr) {
        const Vst3AudioBusBuffers& bus = data.inputs[0];
        if (usable_buffer(bus.buffers.buffers32[0], frames)) first = bus.buffers.buffers32[0];
        if (first != nullptr && bus.num_channels >= 2 && usable_buffer(bus.buffers.buffers32[1], frames)) {
            second = bus.buffers.buffers32[1];
        }
        first_flagged = (bus.silence_flags & 1u) != 0;
        second_flagged = (bus.silence_flags & 2u) != 0;
    }
    if (first == nullptr || (first_flagged && (second == nullptr || second_flagged))) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }
    if (second != nullptr) {
        const auto n = static_cast<std::size_t>(frames);
        const bool first_silent = first_flagged || silent(first, n);
        const bool second_silent = second_flagged || silent(second, n);
        if (second_silent && !first_silent) {
            second = nullptr;
        } else if (!second_silent && first_silent) {
            first = second;
        } else if (first_flagged) {
            first = second;  // both quiet: keep the one whose samples are real zeros
        } else if (second_flagged) {
            second = nullptr;
        }
    }
    // The right output first: the left copy may overwrite a shared input.
    copy_channel(second != nullptr ? second : first, right, frames);
    copy_channel(first, left, frames);
}

// Calls `apply(id, value)` with the last point of every queue that has one.
template <class Apply>
void for_each_last_point(Vst3IParameterChanges* changes, Apply&& apply) {
    if (changes == nullptr) return;
    const std::int32_t count = changes->vtbl->get_parameter_count(changes);
    for (std::int32_t i = 0; i < count; ++i) {
        Vst3IParamValueQueue* queue = changes->vtbl->get_parameter_data(changes, i);
        if (queue == nullptr) continue;
        const vst3_param_id id = queue->vtbl->get_parameter_id(queue);
        if (id >= rack::kParamCount) continue;
        const std::int32_t points = queue->vtbl->get_point_count(queue);
        if (points < 1) continue;
        std::int32_t offset = 0;
        vst3_param_value value = 0.0;
        if (queue->vtbl->get_point(queue, points - 1, &offset, &value) != VST3_RESULT_OK) continue;
        apply(id, static_cast<float>(value));
    }
}

// A change that switches a latency source while active raises a latency
// restart for the next drain on a host thread.
void apply_host_parameter_changes(const ComponentObject& o, RackEngine& engine, HostControls& controls,
                                  Vst3IParameterChanges* changes) {
    const rack::ChainLatencySources before = rack::rack_latency_sources(engine.rack);
    bool any = false;
    for_each_last_point(changes, [&](vst3_param_id id, float value) {
        rack::param_set_normalized(id, engine.rack, value);
        controls_store_applied(controls, id, value);
        any = true;
    });
    if (!any) return;
    engine_reconfigure(engine);
    if (o.active.load(std::memory_order_acquire) && rack::rack_latency_sources(engine.rack) != before) {
        raise_latency_restart(*o.link);
    }
}

void record_host_parameter_changes(HostControls& controls, Vst3IParameterChanges* changes) {
    for_each_last_point(changes, [&](vst3_param_id id, float value) { controls_set_normalized(controls, id, value); });
}

void sync(RackEngine& engine, HostControls& controls) {
    if (controls_sync_into_engine(controls, engine.rack)) engine_reconfigure(engine);
}

}  // namespace

vst3_tresult component_process(ComponentObject& o, Vst3ProcessData* data) {
    if (data == nullptr) return VST3_INVALID_ARGUMENT;
    const std::int32_t frames = data->num_samples;
    if (frames < 0 || data->symbolic_sample_size != VST3_SAMPLE_32 ||
        static_cast<std::uint64_t>(frames) > kMaxBlockFrames ||
        static_cast<std::uint64_t>(frames) > o.max_block_frames.load(std::memory_order_relaxed)) {
        return VST3_INVALID_ARGUMENT;
    }
    HostControls& controls = *o.controls;
    if (frames == 0) {
        if (auto engine = o.engine.try_hold()) {
            sync(**engine, controls);
            apply_host_parameter_changes(o, **engine, controls, data->input_parameter_changes);
            controls_capture_meters(controls, engine_meters(**engine));
        } else {
            record_host_parameter_changes(controls, data->input_parameter_changes);
        }
        return VST3_RESULT_OK;
    }

    if (data->num_outputs != 1 || data->outputs == nullptr) return VST3_INVALID_ARGUMENT;
    Vst3AudioBusBuffers& out = data->outputs[0];
    const BusLayout layout = o.block_layout.load(std::memory_order_acquire);
    if (out.num_channels != layout.outputs || out.buffers.buffers32 == nullptr) return VST3_INVALID_ARGUMENT;
    const bool mono_output = layout.outputs == 1;
    float* left = out.buffers.buffers32[0];
    float* right = mono_output ? nullptr : out.buffers.buffers32[1];
    if (!usable_buffer(left, frames) || (!mono_output && (!usable_buffer(right, frames) || overlap(left, right, frames)))) {
        return VST3_INVALID_ARGUMENT;
    }

    const std::uint64_t all_silent = mono_output ? 1 : 3;
    const auto silence = [&] {
        std::fill_n(left, frames, 0.0f);
        if (right != nullptr) std::fill_n(right, frames, 0.0f);
        out.silence_flags = all_silent;
    };
    const bool quiet = !o.processing.load(std::memory_order_acquire) || !o.active.load(std::memory_order_acquire);
    auto engine = o.engine.try_hold();
    if (!engine) {
        record_host_parameter_changes(controls, data->input_parameter_changes);
        silence();
        return VST3_RESULT_OK;
    }
    RackEngine& e = **engine;
    sync(e, controls);
    apply_host_parameter_changes(o, e, controls, data->input_parameter_changes);
    if (quiet) {
        silence();
        controls_capture_meters(controls, MeterReadings{});
        return VST3_RESULT_OK;
    }
    const auto n = static_cast<std::size_t>(frames);
    if (mono_output) {
        // The chain runs in stereo; the bus takes the two sides' mean.
        if (e.mono_output_right.size() < n) {
            silence();
            return VST3_RESULT_OK;
        }
        right = e.mono_output_right.data();
    }
    copy_input_to_output(*data, left, right, frames);
    rack::prepared_chain_process(e.chain, std::span<float>(left, n), std::span<float>(right, n));
    controls_capture_meters(controls, engine_meters(e));
    if (mono_output) {
        for (std::size_t i = 0; i < n; ++i) left[i] = 0.5f * (left[i] + right[i]);
        out.silence_flags = silent(left, n) ? 1 : 0;
        return VST3_RESULT_OK;
    }
    out.silence_flags = output_silence_flags(left, right, n);
    return VST3_RESULT_OK;
}

std::uint64_t output_silence_flags(const float* left, const float* right, std::size_t frames) noexcept {
    return (silent(left, frames) ? 1u : 0u) | (silent(right, frames) ? 2u : 0u);
}

}  // namespace sorvint
