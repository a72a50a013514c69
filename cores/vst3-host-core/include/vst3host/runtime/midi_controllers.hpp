#pragma once
// The records of MIDI controller delivery: controller keys and events, a
// mapping request, the prepared mapping and the parameter changes of a block.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3host {

// Byte 0 the kind (0 MIDI 1.0 controller, 1 MIDI 2.0 registered, 2 MIDI 2.0
// assignable); kind 0 has the controller number 0..129 in bits 16..31
// (128 channel pressure, 129 pitch bend), kinds 1 and 2 the bank (0..127) in
// byte 1 and the index (0..127) in byte 2.
using MidiControllerKey = std::uint32_t;

inline constexpr MidiControllerKey midi1_controller_key(std::uint32_t controller) { return controller << 16; }
// Whether `key` names a controller within the ranges above.
bool valid_controller_key(MidiControllerKey key);

// One controller value in a host block.
struct MidiControllerEvent {
    std::uint64_t sample_offset = 0;  // from the block start
    double value = 0.0;               // normalized 0..1
    MidiControllerKey key = 0;
    std::int32_t bus_index = 0;  // event input bus
    std::uint8_t channel = 0;    // 0..15
};

struct MidiMappingRequest {
    std::vector<std::uint32_t> buses;  // event input bus indices
    std::size_t limit = 0;             // most assignments taken
};

struct MidiAssignment {
    MidiControllerKey key = 0;
    std::int32_t bus_index = 0;
    std::uint8_t channel = 0;
    std::uint32_t parameter_id = 0;

    friend auto operator<=>(const MidiAssignment&, const MidiAssignment&) = default;
};

// A prepared mapping; usable while the component handler's mapping
// generation still equals `generation`.
struct MidiControllerMapping {
    MidiMappingRequest request;
    std::vector<MidiAssignment> assignments;  // sorted, without duplicates
    std::size_t parameter_count = 0;          // distinct parameter ids
    std::uint32_t generation = 0;
};

// One mapped parameter's value from one controller event of the block.
struct MappedChange {
    std::uint64_t sample_offset = 0;
    double value = 0.0;
    std::uint64_t event_index = 0;  // in the block's controller events
    std::uint32_t parameter_id = 0;
};

// The caller's storage for a block's mapped changes: it may grow up to
// `limit` entries (reserve that much to keep processing allocation-free).
struct MappedChangeStorage {
    std::vector<MappedChange> changes;
    std::size_t limit = 0;
};

}  // namespace vst3host
