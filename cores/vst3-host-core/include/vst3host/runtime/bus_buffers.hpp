#pragma once
// BusBuffers: the channel buffers of every audio bus of a hosted processor,
// made at activation for the prepared block, and the per-chunk passage of a
// stereo host signal into the plug-in's buses and back. The chunk
// operations neither allocate nor lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3/processor.h"
#include "vst3host/channel_view.hpp"
#include "vst3host/model/bus_arrangement.hpp"

namespace vst3host {

class BusBuffers {
public:
    BusBuffers() = default;
    // Buffers for every bus of `layout`, each channel `frames` long.
    BusBuffers(const BusLayout& layout, std::size_t frames);
    BusBuffers(BusBuffers&&) noexcept = default;
    BusBuffers& operator=(BusBuffers&&) noexcept = default;

    // The layout the buffers were made for.
    const BusLayout& layout() const { return layout_; }
    // Every channel made exactly `frames` long (allocates; activation only).
    void resize(std::size_t frames);
    std::size_t frames() const { return frames_; }
    // Every sample of every bus set to 0.
    void zero();
    // The first input bus after bus 0 whose active flag is set.
    std::optional<std::uint32_t> sidechain_bus() const { return sidechain_; }

    // [audio-thread] The chunk's host signal (equal lengths, at most
    // frames()): into input bus 0 (mono buses get the average), and as the
    // pre-fill of output bus 0; every other bus is zeroed.
    void write_stereo_input(std::span<const float> left, std::span<const float> right);
    // [audio-thread] The sidechain into its bus, a stereo view like the main
    // input, a mono one into channel 0; nothing without a sidechain bus.
    void write_sidechain(const ChannelView& sidechain);
    // [audio-thread] The VST3 bus records of a chunk: channel counts, silence
    // flags (all channels of an inactive bus, and of the sidechain bus when
    // no sidechain is supplied) and channel pointers.
    void set_up_chunk(bool sidechain_supplied);
    // [audio-thread] Output bus 0 back into the host slices: a mono bus into
    // both; every sample that is not finite as 0.
    void read_stereo_output(std::span<float> left, std::span<float> right) const;

    std::span<Vst3AudioBusBuffers> inputs() { return inputs_; }
    std::span<Vst3AudioBusBuffers> outputs() { return outputs_; }

private:
    struct Bus {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
        bool active = false;
    };
    static std::vector<Bus> make_buses(std::span<const BusChannels> layout, std::size_t frames);
    static void set_up_direction(std::vector<Bus>& buses, std::vector<Vst3AudioBusBuffers>& records,
                                 std::optional<std::uint32_t> silent_bus);

    BusLayout layout_;
    std::size_t frames_ = 0;
    std::vector<Bus> input_buses_;
    std::vector<Bus> output_buses_;
    std::vector<Vst3AudioBusBuffers> inputs_;
    std::vector<Vst3AudioBusBuffers> outputs_;
    std::optional<std::uint32_t> sidechain_;
};

}  // namespace vst3host
