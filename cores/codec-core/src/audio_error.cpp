#include "codec/audio_error.hpp"

namespace codec {

namespace {

std::string decimal(unsigned __int128 value) {
    char digits[40];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(p, end);
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string AudioError::message() const {
    return std::visit(
        Overloaded{
            [](const IoError& e) { return "io error: " + e.error.message(); },
            [](const DecodeError& e) { return "decode failed: " + e.text; },
            [](const EncodeError& e) { return "encode failed: " + e.text; },
            [](const UnsupportedChannelLayout& e) { return "unsupported channel layout: " + e.text; },
            [](const InvalidInput& e) { return "invalid input: " + e.text; },
            [](const LimitExceeded& e) {
                return "audio " + std::string(e.label) + " exceeds its limit (" + decimal(e.actual) + " > " +
                       decimal(e.maximum) + ")";
            },
            [](const AllocationFailed& e) {
                return "audio allocation failed for " + std::string(e.context) + " (" + decimal(e.requested_bytes) +
                       " bytes requested)";
            },
            [](const BackendUnavailable& e) { return "backend unavailable: " + e.text; },
        },
        value);
}

}  // namespace codec
