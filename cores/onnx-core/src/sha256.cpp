/*
 * Computes SHA-256 digests as lowercase hexadecimal text, for bytes in memory or for a file read
 * piece by piece. Both functions feed a fresh Sha256 through update() and finish with hex(). Since
 * hex() finalises the context, it is called once, after the last update.
 */
#include "onnx/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <memory>
#include <cstdlib>

namespace onnx {

namespace {

// Streaming digest through OpenSSL's EVP interface.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        // Only a broken crypto library fails here; nothing could be digested.
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) std::abort();
    }
    void update(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * size);
        for (unsigned int i = 0; i < size; ++i) {
            // The high four bits come first: the byte 0xba becomes "ba", and the 32 bytes of a
            // digest become 64 characters.
            text.push_back(kDigits[digest[i] >> 4]);
            text.push_back(kDigits[digest[i] & 15]);
        }
        return text;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::expected<std::string, std::string> sha256_hex(const platform::RegularFile& file) {
    Sha256 digest;
    std::array<std::byte, 65536> chunk{};
    for (std::uint64_t offset = 0;;) {
        auto n = file.read_at(offset, chunk);
        if (!n) return std::unexpected(n.error().message());
        if (*n == 0) break;
        digest.update(chunk.data(), *n);
        // Advances by the bytes actually read, so a short read is harmless. A file of 70000 bytes
        // can arrive as 65536 and 4464, and a read of zero bytes then ends the loop.
        offset += *n;
    }
    return digest.hex();
}

}  // namespace onnx
