// A host stream handing back a saved state: the first byte is how many bytes
// the stream gives per read (0: all that is asked), the rest is what it
// holds. The reader must give the same answer however the stream splits its
// bytes: nothing, or exactly the blob its length prefix announces (at most
// 65536 bytes, none read past it). A blob read is written back as the same
// framed bytes, and the decoder takes it or refuses it with a text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "../plugin/state/memory_stream.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"

using sorvint::testing::MemoryStream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<std::uint8_t> content(data + 1, data + size);

    MemoryStream pieces(content);
    if (data[0] != 0) pieces.piece = data[0];
    const auto read = sorvint::read_state_stream(pieces.ptr());
    MemoryStream whole(content);
    if (sorvint::read_state_stream(whole.ptr()) != read) std::abort();
    if (!read) return 0;

    const std::size_t framed = 4 + read->size();
    if (read->size() > sorvint::kMaxStateBytes || content.size() < framed || pieces.position != framed) std::abort();
    const std::uint32_t length = content[0] | (content[1] << 8) | (content[2] << 16) | (std::uint32_t{content[3]} << 24);
    if (length != read->size() || !std::equal(read->begin(), read->end(), content.begin() + 4)) std::abort();

    MemoryStream out;
    out.piece = pieces.piece;
    if (sorvint::write_state_stream(out.ptr(), *read) != VST3_RESULT_OK) std::abort();
    if (!std::equal(out.bytes.begin(), out.bytes.end(), content.begin(), content.begin() + framed) ||
        out.bytes.size() != framed) {
        std::abort();
    }

    const auto decoded = sorvint::plugin_state_decode(*read, rack::rack_default());
    if (!decoded && decoded.error().message().empty()) std::abort();
    return 0;
}
