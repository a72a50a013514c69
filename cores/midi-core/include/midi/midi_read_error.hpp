#pragma once
// Failures of reading a Standard MIDI File.

#include "platform/io_error.hpp"

#include <string>
#include <variant>

namespace midi {

struct MidiReadError {
    // The bytes are not a file the reader accepts; `text` says why.
    struct Parse {
        std::string text;
    };
    // The file could not be read.
    struct Io {
        platform::IoError error;
    };

    std::variant<Parse, Io> value;

    // "midi parse failed: <text>" or "io error: <I/O error text>".
    std::string message() const;
};

}  // namespace midi
