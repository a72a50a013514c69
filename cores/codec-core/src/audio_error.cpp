/*
 * Turns an AudioError into one line of text by visiting the variant it holds.
 */
#include "codec/audio_error.hpp"

#include <fmt/format.h>

namespace codec {

namespace {

// Merges the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by the alternative's type. There is no catch-all, so a new alternative needs its own
// lambda before message() compiles.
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
                // A label of "encoded byte count" with 2000 against 1000 reads "audio encoded byte
                // count exceeds its limit (2000 > 1000)".
                return "audio " + std::string(e.label) + " exceeds its limit (" + fmt::to_string(e.actual) + " > " +
                       fmt::to_string(e.maximum) + ")";
            },
            [](const AllocationFailed& e) {
                return "audio allocation failed for " + std::string(e.context) + " (" + fmt::to_string(e.requested_bytes) +
                       " bytes requested)";
            },
            [](const BackendUnavailable& e) { return "backend unavailable: " + e.text; },
        },
        value);
}

}  // namespace codec
