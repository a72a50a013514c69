#pragma once
// HostStream: the IBStream that carries states and program data, a byte
// buffer with a position, both capped at 128 MiB.

#include <cstdint>
#include <span>
#include <vector>

#include "vst3/stream.h"
#include "vst3host/com/host_object.hpp"

namespace vst3host {

class HostStream final : public HostObject {
public:
    static constexpr std::uint64_t kCapacityLimit = 134'217'728;

    explicit HostStream(std::vector<std::uint8_t> bytes);  // through the functions below

    Vst3IBStream* stream() { return reinterpret_cast<Vst3IBStream*>(&face_); }

    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_tresult read(void* buffer, std::int32_t bytes, std::int32_t* read) noexcept;
    vst3_tresult write(void* buffer, std::int32_t bytes, std::int32_t* written) noexcept;
    vst3_tresult seek(std::int64_t position, std::int32_t mode, std::int64_t* result) noexcept;
    vst3_tresult tell(std::int64_t* position) noexcept;

    // A copy of the whole buffer, whatever the position.
    std::vector<std::uint8_t> bytes();

private:
    struct Contents {
        std::vector<std::uint8_t> buffer;
        std::uint64_t position = 0;
    };

    InterfaceFace face_;
    ContentLock<Contents> contents_;
};

// Streams at position 0; empty refs when memory runs out.
HostRef<HostStream> stream_from_bytes(std::vector<std::uint8_t> bytes);
HostRef<HostStream> empty_stream();
std::vector<std::uint8_t> stream_bytes(HostStream& stream);

}  // namespace vst3host
