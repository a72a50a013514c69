#pragma once
// A writer sink that feeds the written bytes to SHA-256 instead of keeping them.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/writer.hpp"

namespace json {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256Sink final : public Sink {
public:
    Sha256Sink();
    ~Sha256Sink();
    Sha256Sink(const Sha256Sink&) = delete;
    Sha256Sink& operator=(const Sha256Sink&) = delete;

    void append(std::string_view bytes) override;
    // The digest of everything appended; the sink is spent afterwards.
    Sha256Digest finish();

private:
    void flush();

    struct State;
    std::unique_ptr<State> state_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string hex_digest(const Sha256Digest& digest);

// SHA-256 of the compact text `write(Writer&)` produces, without keeping the
// text; the writer's failure instead of a digest. [any-thread]
template <class F>
[[nodiscard]] std::expected<Sha256Digest, Error> digest_compact(F&& write) {
    Sha256Sink sink;
    Writer writer(sink, Style::Compact);
    write(writer);
    if (auto s = writer.status(); !s) return std::unexpected(s.error());
    return sink.finish();
}

}  // namespace json
