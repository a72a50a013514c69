#pragma once
// The SHA-256 of test bytes as 64 lower-case hexadecimal digits.

#include <string>
#include <string_view>

#include "json/sha256_sink.hpp"

namespace update::testing {

inline std::string sha256_text(std::string_view bytes) {
    json::Sha256Sink sink;
    sink.append(bytes);
    return json::hex_digest(sink.finish());
}

}  // namespace update::testing
