/*
 * Makes random identifiers out of two 64-bit system draws and recognises the all-zero identifier,
 * which validation refuses.
 */
#include "engine/model/project_ids.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/system_random.hpp"

namespace engine {

json::Uuid new_uuid_v4() {
    json::Uuid id;
    for (std::size_t half = 0; half < 2; ++half) {
        const std::uint64_t bits = platform::system_random_u64();
        for (std::size_t i = 0; i < 8; ++i) id.bytes[half * 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    // The high nibble becomes version 4: 0x3a turns into 0x4a.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    // The top two bits become 10: 0xff turns into 0xbf.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

bool is_nil_id(const json::Uuid& id) {
    return std::all_of(id.bytes.begin(), id.bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace engine
