/*
 * Acts as a VST3 host stream for tests: ptr() hands out the interface, the table's functions cast
 * that pointer back to the object, and a test then looks at bytes, position and calls. Reads
 * advance position, while writes append at the end wherever position is, so a written stream can
 * be read from its start. Nothing is reference counted, so the object must outlive the pointer it
 * gave out.
 */
#pragma once
// A host byte stream in memory: reads from its bytes and appends what is
// written, in pieces of at most `piece` bytes, or refuses every call.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/stream.h"

namespace sorvint::testing {

struct MemoryStream {
    // Must stay the first member: self() turns the address of iface straight into the address of
    // the whole object.
    Vst3IBStream iface{&kTable};
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::int32_t piece = 1 << 30;
    bool refuse = false;
    int calls = 0;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}
    Vst3IBStream* ptr() { return &iface; }

    // The stream as a state stream holds it: the 4-byte length, then `blob`.
    static MemoryStream framed(const std::vector<std::uint8_t>& blob) {
        // The length goes low byte first: 603 is 0x025B, so the stream starts 5B 02 00 00.
        const auto n = static_cast<std::uint32_t>(blob.size());
        std::vector<std::uint8_t> content{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        content.insert(content.end(), blob.begin(), blob.end());
        return MemoryStream(std::move(content));
    }
    // What follows the 4-byte length of a written state.
    std::vector<std::uint8_t> blob() const {
        return bytes.size() < 4 ? std::vector<std::uint8_t>{}
                                : std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end());
    }

private:
    static MemoryStream& self(void* p) { return *reinterpret_cast<MemoryStream*>(p); }
    static vst3_tresult query(void*, const vst3_tuid, void** out) {
        if (out != nullptr) *out = nullptr;
        return VST3_NO_INTERFACE;
    }
    static std::uint32_t ref(void*) { return 1; }
    static vst3_tresult read(void* p, void* buffer, std::int32_t size, std::int32_t* got) {
        MemoryStream& s = self(p);
        ++s.calls;
        // Cleared before the refusal check, so a refused call reports zero bytes; it still counts
        // in calls.
        if (got != nullptr) *got = 0;
        if (s.refuse) return VST3_RESULT_FALSE;
        const auto n = std::min<std::size_t>(
            {static_cast<std::size_t>(size), static_cast<std::size_t>(s.piece), s.bytes.size() - s.position});
        if (n > 0) std::memcpy(buffer, s.bytes.data() + s.position, n);  // an empty vector may have no data
        s.position += n;
        if (got != nullptr) *got = static_cast<std::int32_t>(n);
        // A short read returns VST3_RESULT_FALSE even when it delivered bytes. With piece 7 and
        // size 20 it hands over 7, so a reader has to go by the count.
        return n == static_cast<std::size_t>(size) ? VST3_RESULT_OK : VST3_RESULT_FALSE;
    }
    static vst3_tresult write(void* p, void* buffer, std::int32_t size, std::int32_t* written) {
        MemoryStream& s = self(p);
        ++s.calls;
        if (written != nullptr) *written = 0;
        if (s.refuse) return VST3_RESULT_FALSE;
        // Unlike read, a short write still returns VST3_RESULT_OK, and only the written count
        // shows that bytes are left over.
        const auto n = std::min(size, s.piece);
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        s.bytes.insert(s.bytes.end(), from, from + n);
        if (written != nullptr) *written = n;
        return VST3_RESULT_OK;
    }
    static vst3_tresult seek(void*, std::int64_t, std::int32_t, std::int64_t*) { return VST3_NOT_IMPLEMENTED; }
    static vst3_tresult tell(void* p, std::int64_t* position) {
        *position = static_cast<std::int64_t>(self(p).position);
        return VST3_RESULT_OK;
    }
    static constexpr Vst3IBStreamVtbl kTable{query, ref, ref, read, write, seek, tell};
};

}  // namespace sorvint::testing
