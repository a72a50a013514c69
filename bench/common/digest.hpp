#pragma once
// FNV-1a digests of sample and byte runs. Each benchmark checks with them,
// before it times anything, that its vector paths give the scalar path's bits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace bench {

inline std::uint64_t digest_bytes(std::span<const std::byte> bytes, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (std::byte b : bytes) h = (h ^ static_cast<std::uint8_t>(b)) * 0x100000001b3ULL;
    return h;
}

template <class T>
std::uint64_t digest_of(std::span<const T> values) {
    return digest_bytes(std::as_bytes(values));
}

// Prints both digests; ends the program when they differ.
inline void require_same_digest(const char* what, std::uint64_t ours, std::uint64_t scalar) {
    std::printf("digest %s: vector paths %016llx, scalar path %016llx: %s\n", what,
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(scalar),
                ours == scalar ? "same" : "DIFFERENT");
    std::fflush(stdout);
    if (ours != scalar) {
        std::fprintf(stderr, "error: %s differs from the scalar path; no timing of a wrong result\n", what);
        std::exit(1);
    }
}

}  // namespace bench
