#pragma once
// The checks an event passes when a plug-in adds it to a host event list,
// and the payload stores its data bytes and texts are copied into.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vst3/events.h"

namespace vst3host {

// Room for the payloads of one capture, reserved at creation.
struct EventPayloadStore {
    std::vector<std::uint8_t> bytes;
    std::vector<char16_t> text;
    std::size_t bytes_used = 0;
    std::size_t text_used = 0;

    EventPayloadStore(std::size_t byte_capacity, std::size_t text_capacity)
        : bytes(byte_capacity), text(text_capacity) {}
    void clear() { bytes_used = text_used = 0; }
};

// Validates `event` for a bus of `bus_channels` channels and copies its
// payload into `store`, pointing the event at the copy. kInvalidArgument,
// kNotImplemented (an unknown type) or kOutOfMemory (no room); the store is
// untouched on failure.
vst3_tresult check_added_event(Vst3Event& event, std::int32_t bus_channels, EventPayloadStore& store);

}  // namespace vst3host
