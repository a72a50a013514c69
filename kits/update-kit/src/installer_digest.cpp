/*
 * Hashes an open installer block by block at explicit offsets, so its size does not affect the
 * memory used.
 */
#include "installer_digest.hpp"

#include <array>
#include <cstddef>

#include "json/sha256_sink.hpp"

namespace update::detail {

std::optional<std::string> sha256_of(const platform::RegularFile& file) {
    json::Sha256Sink digest;
    std::array<std::byte, 65'536> block;
    std::uint64_t offset = 0;
    for (;;) {
        auto got = file.read_at(offset, block);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        digest.append(std::string_view(reinterpret_cast<const char*>(block.data()), *got));
        // A short read advances by what arrived, leaving no gap; only zero bytes end the loop.
        offset += *got;
    }
    return json::hex_digest(digest.finish());
}

}  // namespace update::detail
