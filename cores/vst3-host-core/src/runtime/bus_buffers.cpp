/*
 * Owns the sample memory of all plug-in buses and the bus records passed to the process call. For
 * each chunk, write_stereo_input comes first, write_sidechain may follow, and set_up_chunk then
 * fills the records; after the call, read_stereo_output fetches the main output. The records point
 * to per-bus pointer arrays, which in turn point into the channel vectors, so whatever reallocates
 * a channel must renew its pointer.
 */
#include "vst3host/runtime/bus_buffers.hpp"

#include <algorithm>
#include <cmath>

namespace vst3host {

namespace {

// Host signal into a bus: a mono bus gets the average, a wider one left and
// right in its first two channels and zeros in the others.
template <class Channels>
void write_pair(Channels& channels, std::span<const float> left, std::span<const float> right) {
    // The caller limits both spans to the frame count of the buffers; the channel lengths are not
    // tested here.
    const std::size_t n = std::min(left.size(), right.size());
    if (channels.empty()) return;
    if (channels.size() == 1) {
        for (std::size_t i = 0; i < n; ++i) channels[0][i] = (left[i] + right[i]) * 0.5f;
        return;
    }
    std::copy_n(left.begin(), n, channels[0].begin());
    std::copy_n(right.begin(), n, channels[1].begin());
    for (std::size_t c = 2; c < channels.size(); ++c) std::fill_n(channels[c].begin(), n, 0.0f);
}

template <class Channels>
void zero_channels(Channels& channels, std::size_t n) {
    for (auto& channel : channels) std::fill_n(channel.begin(), std::min(n, channel.size()), 0.0f);
}

std::uint64_t all_channels(std::size_t count) {
    // One bit per channel: 2 channels give 3, 6 give 63. Shifting a 64-bit value by 64 is
    // undefined, so 64 is handled apart, and larger counts, which the mask cannot hold, give 0.
    if (count >= 64) return count == 64 ? ~std::uint64_t{0} : 0;
    return (std::uint64_t{1} << count) - 1;
}

float finite_or_zero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

}  // namespace

BusBuffers::BusBuffers(const BusLayout& layout, std::size_t frames)
    : layout_(layout),
      frames_(frames),
      input_buses_(make_buses(layout.inputs, frames)),
      output_buses_(make_buses(layout.outputs, frames)),
      inputs_(layout.inputs.size()),
      outputs_(layout.outputs.size()) {
    // The sidechain is the first active input bus after the main bus at index 0. If there is none,
    // sidechain_ stays empty and write_sidechain does nothing.
    for (std::size_t i = 1; i < input_buses_.size(); ++i) {
        if (input_buses_[i].active) {
            sidechain_ = static_cast<std::uint32_t>(i);
            break;
        }
    }
}

std::vector<BusBuffers::Bus> BusBuffers::make_buses(std::span<const BusChannels> layout, std::size_t frames) {
    std::vector<Bus> buses(layout.size());
    for (std::size_t b = 0; b < layout.size(); ++b) {
        // A negative channel count is treated as 0 and yields a bus without channels.
        const auto channels = static_cast<std::size_t>(std::max(layout[b].channels, 0));
        buses[b].channels.assign(channels, std::vector<float>(frames, 0.0f));
        for (auto& channel : buses[b].channels) buses[b].pointers.push_back(channel.data());
        buses[b].active = layout[b].active;
    }
    return buses;
}

void BusBuffers::resize(std::size_t frames) {
    for (std::vector<Bus>* buses : {&input_buses_, &output_buses_}) {
        for (Bus& bus : *buses) {
            for (std::size_t c = 0; c < bus.channels.size(); ++c) {
                bus.channels[c].resize(frames, 0.0f);
                // Growing a vector may move its samples, so the pointer is fetched again after
                // each resize. Existing samples are kept and added ones are zero.
                bus.pointers[c] = bus.channels[c].data();
            }
        }
    }
    frames_ = frames;
}

void BusBuffers::zero() {
    for (std::vector<Bus>* buses : {&input_buses_, &output_buses_}) {
        for (Bus& bus : *buses) zero_channels(bus.channels, frames_);
    }
}

void BusBuffers::write_stereo_input(std::span<const float> left, std::span<const float> right) {
    const std::size_t n = std::min({left.size(), right.size(), frames_});
    left = left.first(n);
    right = right.first(n);
    // Output buses are filled as well: the main output begins with the host signal and the others
    // with zeros. A plug-in that leaves its main output untouched therefore passes the input
    // through, not the remains of an earlier chunk.
    for (std::vector<Bus>* buses : {&input_buses_, &output_buses_}) {
        for (std::size_t b = 0; b < buses->size(); ++b) {
            if (b == 0) {
                write_pair((*buses)[b].channels, left, right);
            } else {
                zero_channels((*buses)[b].channels, n);
            }
        }
    }
}

void BusBuffers::write_sidechain(const ChannelView& sidechain) {
    if (!sidechain_) return;
    auto& channels = input_buses_[*sidechain_].channels;
    const std::size_t n = std::min(sidechain.frames(), frames_);
    // A pair is spread like the main input. A single channel goes to the first bus channel alone,
    // and the others keep the zeros from write_stereo_input.
    if (sidechain.channel_count() == 2) {
        write_pair(channels, sidechain.channel(0).first(n), sidechain.channel(1).first(n));
    } else if (!channels.empty()) {
        std::copy_n(sidechain.channel(0).begin(), n, channels[0].begin());
    }
}

void BusBuffers::set_up_direction(std::vector<Bus>& buses, std::vector<Vst3AudioBusBuffers>& records,
                                  std::optional<std::uint32_t> silent_bus) {
    for (std::size_t b = 0; b < buses.size(); ++b) {
        Bus& bus = buses[b];
        // Inactive buses and a sidechain bus without a signal are flagged silent on all channels,
        // so a stereo one gets 3. The flags are written anew for each chunk because a plug-in may
        // change them on its outputs.
        const bool silent = !bus.active || (silent_bus && *silent_bus == b);
        records[b].num_channels = static_cast<std::int32_t>(bus.channels.size());
        records[b].silence_flags = silent ? all_channels(bus.channels.size()) : 0;
        records[b].buffers.buffers32 = bus.pointers.empty() ? nullptr : bus.pointers.data();
    }
}

void BusBuffers::set_up_chunk(bool sidechain_supplied) {
    set_up_direction(input_buses_, inputs_, sidechain_supplied ? std::nullopt : sidechain_);
    set_up_direction(output_buses_, outputs_, std::nullopt);
}

void BusBuffers::read_stereo_output(std::span<float> left, std::span<float> right) const {
    // Without a main output channel the caller's samples stay as they were.
    if (output_buses_.empty() || output_buses_[0].channels.empty()) return;
    const auto& channels = output_buses_[0].channels;
    const std::size_t n = std::min({left.size(), right.size(), frames_});
    const std::vector<float>& first = channels[0];
    // A mono output feeds both sides; of a wider one, the first two channels are used.
    const std::vector<float>& second = channels.size() == 1 ? channels[0] : channels[1];
    for (std::size_t i = 0; i < n; ++i) {
        // NaN and infinities become 0 so that they do not reach the host's signal path.
        left[i] = finite_or_zero(first[i]);
        right[i] = finite_or_zero(second[i]);
    }
}

}  // namespace vst3host
