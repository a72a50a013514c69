/*
 * Computes a SHA-256 digest over text that arrives in pieces, using OpenSSL's EVP interface.
 * append() gathers short pieces in a fixed buffer and passes long ones straight to the digest.
 * finish() pushes out what is left and closes the digest, so it must come once, after the last
 * append().
 */
#include "json/sha256_sink.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace json {

// Small writes are gathered so that the digest runs on whole blocks.
struct Sha256Sink::State {
    EVP_MD_CTX* context = nullptr;
    std::size_t used = 0;
    unsigned char buffer[4096];
};

Sha256Sink::Sha256Sink() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is released here.
        // Freeing a null context does nothing.
        EVP_MD_CTX_free(state_->context);
        throw std::bad_alloc();
    }
}

Sha256Sink::~Sha256Sink() { EVP_MD_CTX_free(state_->context); }

void Sha256Sink::flush() {
    EVP_DigestUpdate(state_->context, state_->buffer, state_->used);
    state_->used = 0;
}

void Sha256Sink::append(std::string_view bytes) {
    // An empty view may have no data pointer at all, which memcpy must not see.
    if (bytes.empty()) return;
    State& s = *state_;
    if (bytes.size() >= sizeof s.buffer) {
        // Buffered bytes came earlier and must enter the digest first, or the hash would be of
        // reordered data.
        flush();
        EVP_DigestUpdate(s.context, bytes.data(), bytes.size());
        return;
    }
    // A piece that fills the buffer exactly is still stored; the flush then waits for the next
    // write or finish().
    if (s.used + bytes.size() > sizeof s.buffer) flush();
    std::memcpy(s.buffer + s.used, bytes.data(), bytes.size());
    s.used += bytes.size();
}

Sha256Digest Sha256Sink::finish() {
    flush();
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);
    return digest;
}

std::string hex_digest(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (std::uint8_t byte : digest) {
        // The high four bits come first, so byte 0x4f becomes "4f".
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

}  // namespace json
