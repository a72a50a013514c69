#pragma once
// The failures of the export writers. Each case prints the text of the engine
// error case of the same name, which the engine converts it to unchanged.

#include <cstdint>
#include <string>
#include <variant>

#include "codec/audio_error.hpp"
#include "pcm/audio_buffer.hpp"
#include "platform/io_error.hpp"
#include "resample/conversion_error.hpp"

namespace codec {

struct ExportError {
    // "invalid input: " and the text.
    struct InvalidInput {
        std::string text;
    };
    // The WAV or FLAC writer's error.
    struct Codec {
        AudioError error;
    };
    // The buffer failed its PCM check.
    struct Audio {
        pcm::PcmError error;
    };
    // Part-file creation, writing, flushing or publication.
    struct Io {
        platform::IoError error;
    };
    // Sample-rate conversion of the whole buffer.
    struct Resample {
        resample::ConversionError error;
    };
    // "operation cancelled".
    struct Cancelled {};
    // "decoded audio needs <required> PCM bytes, configured import limit is <limit>".
    struct ImportLimit {
        unsigned __int128 required_bytes = 0;
        std::uint64_t limit_bytes = 0;
    };

    std::variant<InvalidInput, Codec, Audio, Io, Resample, Cancelled, ImportLimit> value;

    std::string message() const;
};

}  // namespace codec
