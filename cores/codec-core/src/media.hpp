#pragma once
// The media decoding library behind a probed stream: demultiplexer, decoder
// and the I/O bridge over our byte source.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "codec/audio_error.hpp"
#include "codec/byte_source.hpp"
#include "codec/probed_stream.hpp"
#include "flac_md5.hpp"
#include "sample_conversion.hpp"

namespace codec::detail {

struct Media {
    std::unique_ptr<ByteSource> source;
    std::optional<platform::IoError> read_error;  // last failed read of the source
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream_index = -1;
    bool draining = false;  // the demultiplexer has ended; the decoder is being drained
    bool ended = false;
    std::optional<FlacMd5> md5;

    Media() = default;
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;
    ~Media();

    // Opens the demultiplexer over `source` with the extension as hint
    // (DecodeError "Probe failed: …" on failure).
    [[nodiscard]] static std::expected<std::unique_ptr<Media, MediaDeleter>, AudioError> open(
        std::unique_ptr<ByteSource> source, const std::optional<std::string>& extension);

    // The next decoded frame of the chosen stream, or nullptr once the
    // decoder is drained. The frame stays valid until the next call.
    [[nodiscard]] std::expected<const AVFrame*, AudioError> next_frame(bool strict);
};

// The library's text for an error code.
std::string library_error_text(int code);

// The frame's samples, or DecodeError for a format with no conversion.
[[nodiscard]] std::expected<SampleView, AudioError> sample_view(const AVFrame& frame);

}  // namespace codec::detail
