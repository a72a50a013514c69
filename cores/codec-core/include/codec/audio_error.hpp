#pragma once
// The one error value of the audio file layer: decoding and the writers.

#include <string>
#include <string_view>
#include <variant>

#include "platform/io_error.hpp"

namespace codec {

struct AudioError {
    struct IoError {
        platform::IoError error;
    };
    struct DecodeError {
        std::string text;
    };
    struct EncodeError {
        std::string text;
    };
    struct UnsupportedChannelLayout {
        std::string text;
    };
    struct InvalidInput {
        std::string text;
    };
    // `label` must name static text (one of the fixed limit labels).
    struct LimitExceeded {
        std::string_view label;
        unsigned __int128 actual = 0;
        unsigned __int128 maximum = 0;
    };
    // `context` must name static text.
    struct AllocationFailed {
        std::string_view context;
        unsigned __int128 requested_bytes = 0;
    };
    struct BackendUnavailable {
        std::string text;
    };

    std::variant<IoError, DecodeError, EncodeError, UnsupportedChannelLayout, InvalidInput, LimitExceeded,
                 AllocationFailed, BackendUnavailable>
        value;

    // The fixed English sentence of the case with its payload filled in.
    std::string message() const;

    static AudioError io(platform::IoError error) { return {IoError{std::move(error)}}; }
    static AudioError decode(std::string text) { return {DecodeError{std::move(text)}}; }
    static AudioError invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
    static AudioError limit(std::string_view label, unsigned __int128 actual, unsigned __int128 maximum) {
        return {LimitExceeded{label, actual, maximum}};
    }
    static AudioError allocation(std::string_view context, unsigned __int128 requested_bytes) {
        return {AllocationFailed{context, requested_bytes}};
    }
};

}  // namespace codec
