/*
 * Gives a plug-in a byte stream over a vector in memory and gives the host the bytes back. Buffer
 * and position sit behind one lock, so each operation sees a matching pair. They share one
 * position for reading and writing, which starts at 0, so data just written has to be rewound with
 * seek before it can be read. The position may lie past the end: a read there returns nothing, and
 * a write fills the gap.
 */
#include "vst3host/com/host_stream.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vst3host {

namespace {

constexpr Vst3IBStreamVtbl kTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostStream::read>::call,
    Entry<&HostStream::write>::call,
    Entry<&HostStream::seek>::call,
    Entry<&HostStream::tell>::call,
};

}  // namespace

HostStream::HostStream(std::vector<std::uint8_t> bytes) : face_{&kTable, this}, contents_(Contents{std::move(bytes), 0}) {}

InterfaceFace* HostStream::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIBStream, face_);
}

vst3_tresult HostStream::read(void* buffer, std::int32_t bytes, std::int32_t* read) noexcept {
    if (buffer == nullptr || bytes < 0) return VST3_INVALID_ARGUMENT;
    return contain(VST3_INTERNAL_ERROR, [&] {
        return contents_.with([&](Contents& c) {
            // At or past the end this is 0, where a plain subtraction could wrap. A short read
            // still succeeds: with 10 bytes, position 7 and a request for 8, 3 bytes are copied
            // and reported.
            const std::uint64_t left = c.position < c.buffer.size() ? c.buffer.size() - c.position : 0;
            const auto count = static_cast<std::int32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), left));
            if (count > 0) std::memcpy(buffer, c.buffer.data() + c.position, static_cast<std::size_t>(count));
            c.position += static_cast<std::uint64_t>(count);
            if (read != nullptr) *read = count;
            return VST3_RESULT_OK;
        });
    });
}

vst3_tresult HostStream::write(void* buffer, std::int32_t bytes, std::int32_t* written) noexcept {
    if (buffer == nullptr || bytes < 0) return VST3_INVALID_ARGUMENT;
    return contain(VST3_INTERNAL_ERROR, [&] {
        return contents_.with([&](Contents& c) {
            // A write of zero bytes succeeds without growing the buffer, even when the position is
            // past the end.
            if (bytes > 0) {
                // The position fits a signed 64-bit value, so adding at most 2147483647 in
                // unsigned arithmetic cannot wrap before the limit is tested.
                const std::uint64_t end = c.position + static_cast<std::uint64_t>(bytes);
                if (end > kCapacityLimit) return VST3_OUT_OF_MEMORY;
                // Caught here to report out of memory instead of the general internal error from
                // contain. Buffer and position are then still as they were.
                try {
                    // Growing fills any gap between the old end and the position with zeros.
                    if (c.buffer.size() < end) c.buffer.resize(static_cast<std::size_t>(end));
                } catch (const std::bad_alloc&) {
                    return VST3_OUT_OF_MEMORY;
                }
                // Overwrites in place and does not shorten the buffer: 4 bytes written at position
                // 2 of 10 leave 10 bytes.
                std::memcpy(c.buffer.data() + c.position, buffer, static_cast<std::size_t>(bytes));
                c.position = end;
            }
            if (written != nullptr) *written = bytes;
            return VST3_RESULT_OK;
        });
    });
}

vst3_tresult HostStream::seek(std::int64_t position, std::int32_t mode, std::int64_t* result) noexcept {
    return contain(VST3_INTERNAL_ERROR, [&] {
        return contents_.with([&](Contents& c) {
            std::int64_t base = 0;
            switch (mode) {
                case VST3_SEEK_SET: base = 0; break;
                case VST3_SEEK_CUR: base = static_cast<std::int64_t>(c.position); break;
                case VST3_SEEK_END: base = static_cast<std::int64_t>(c.buffer.size()); break;
                default: return VST3_INVALID_ARGUMENT;
            }
            std::int64_t target = 0;
            // A negative distance is fine as long as the target is not: VST3_SEEK_END with -4 on
            // 10 bytes gives 6. A refused seek leaves the position alone.
            if (__builtin_add_overflow(base, position, &target) || target < 0) return VST3_INVALID_ARGUMENT;
            // The limit itself is allowed. Seeking past the end does not grow the buffer; a later
            // write does.
            if (static_cast<std::uint64_t>(target) > kCapacityLimit) return VST3_OUT_OF_MEMORY;
            c.position = static_cast<std::uint64_t>(target);
            if (result != nullptr) *result = target;
            return VST3_RESULT_OK;
        });
    });
}

vst3_tresult HostStream::tell(std::int64_t* position) noexcept {
    if (position == nullptr) return VST3_INVALID_ARGUMENT;
    return contain(VST3_INTERNAL_ERROR, [&] {
        *position = contents_.with([](const Contents& c) { return static_cast<std::int64_t>(c.position); });
        return VST3_RESULT_OK;
    });
}

// Returns a copy of the entire buffer, whatever the current position.
std::vector<std::uint8_t> HostStream::bytes() {
    return contents_.with([](const Contents& c) { return c.buffer; });
}

HostRef<HostStream> stream_from_bytes(std::vector<std::uint8_t> bytes) {
    return make_host_object<HostStream>(std::move(bytes));
}

HostRef<HostStream> empty_stream() { return make_host_object<HostStream>(std::vector<std::uint8_t>{}); }

std::vector<std::uint8_t> stream_bytes(HostStream& stream) { return stream.bytes(); }

}  // namespace vst3host
