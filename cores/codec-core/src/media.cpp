/*
 * Reads compressed audio from a byte source through FFmpeg and hands out decoded frames. Opening
 * connects the source to a custom I/O context and probes the container, but does not set the codec
 * context or the stream index, and next_frame needs both. That method takes frames from the
 * decoder, feeds it packets when it runs dry, and drains it at the end of input. FFmpeg's
 * callbacks can return only a number, so a read failure is also kept in the Media object.
 */
#include "media.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>

namespace codec::detail {

namespace {

constexpr int kIoBufferSize = 65536;
// The containers decoded: WAV, AIFF, FLAC, MPEG audio, Ogg, MP4/M4A,
// Matroska/WebM, CAF and ADTS AAC.
constexpr const char* kFormatWhitelist = "wav,aiff,flac,mp3,ogg,mov,matroska,caf,aac";

void silence_library_logging() {
    // The log level is global to the process, so it is set a single time even when several threads
    // open media.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int read_source(void* opaque, std::uint8_t* buffer, int size) {
    auto* media = static_cast<Media*>(opaque);
    const auto n = media->source->read({reinterpret_cast<std::byte*>(buffer), static_cast<std::size_t>(size)});
    if (!n) {
        // Keeps the real cause, which next_frame returns in place of the bare EIO code.
        media->read_error = n.error();
        return AVERROR(EIO);
    }
    // FFmpeg expects AVERROR_EOF at the end of input, not a count of 0.
    return *n == 0 ? AVERROR_EOF : static_cast<int>(*n);
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence) {
    auto* media = static_cast<Media*>(opaque);
    // This is a question about the size, not a move, so the source's position stays as it is.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(media->source->byte_length());
    SeekFrom target{SeekFrom::Origin::Start, offset};
    // AVSEEK_FORCE is only a hint that may be combined with the origin, so it is masked off before
    // comparing.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: target.origin = SeekFrom::Origin::Current; break;
    case SEEK_END: target.origin = SeekFrom::Origin::End; break;
    default: return AVERROR(EINVAL);
    }
    const auto moved = media->source->seek(target);
    // A refused seek is an ordinary answer: the demultiplexer decides.
    return moved ? static_cast<std::int64_t>(*moved) : AVERROR(EINVAL);
}

// Demultiplexers never open further files (references, playlists).
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

AudioError decode_failure(int code) { return AudioError::decode("Decode error: " + library_error_text(code)); }

}  // namespace

std::string library_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Media::~Media() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    // The format context reads through io, so it is closed before io is freed.
    avformat_close_input(&format);
    // FFmpeg may replace the buffer it was given, so the current one is freed through the context,
    // which does not free it itself. The check is needed because an open that failed early leaves
    // io null.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
}

std::expected<std::unique_ptr<Media, MediaDeleter>, AudioError> Media::open(std::unique_ptr<ByteSource> source,
                                                                          const std::optional<std::string>& extension) {
    silence_library_logging();
    // Each piece is stored in this object once allocated, so the early returns below leave the
    // cleanup to its owner.
    std::unique_ptr<Media, MediaDeleter> media(new Media);
    media->source = std::move(source);
    const auto out_of_memory = [] { return AudioError::decode("Probe failed: " + library_error_text(AVERROR(ENOMEM))); };

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return std::unexpected(out_of_memory());
    // The callbacks receive this raw address, so the object must stay where it is on the heap. The
    // 0 and the null write callback make the context read-only.
    media->io = avio_alloc_context(buffer, kIoBufferSize, 0, media.get(), read_source, nullptr, seek_source);
    if (!media->io) {
        // No context owns the buffer yet, so it is freed by hand.
        av_free(buffer);
        return std::unexpected(out_of_memory());
    }
    media->format = avformat_alloc_context();
    media->packet = av_packet_alloc();
    media->frame = av_frame_alloc();
    if (!media->format || !media->packet || !media->frame) return std::unexpected(out_of_memory());
    media->format->pb = media->io;
    media->format->flags |= AVFMT_FLAG_CUSTOM_IO;  // the context never closes our I/O
    media->format->io_open = refuse_open;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    // The name only carries the hint; the custom I/O context is what is read.
    const std::string name = extension ? "audio." + *extension : std::string();
    const int opened = avformat_open_input(&media->format, name.c_str(), nullptr, &options);
    // The open call leaves unused options in the dictionary, which still belongs to the caller.
    av_dict_free(&options);
    if (opened < 0) {
        media->format = nullptr;  // freed by the failed open
        return std::unexpected(AudioError::decode("Probe failed: " + library_error_text(opened)));
    }
    return media;
}

// Returns the next frame, or null at the end and on each later call. The frame belongs to this
// object and is overwritten by the next call. Without strict, invalid data is skipped and decoding
// goes on; other errors are returned in both modes.
std::expected<const AVFrame*, AudioError> Media::next_frame(bool strict) {
    for (;;) {
        if (ended) return nullptr;
        av_frame_unref(frame);
        int result = avcodec_receive_frame(codec, frame);
        if (result == 0) {
            // The frame is added to the checksum before the caller sees it, so the hash follows
            // decoding order.
            if (md5) {
                const auto view = sample_view(*frame);
                if (!view) return std::unexpected(view.error());
                md5->add(*view);
            }
            return frame;
        }
        // Once draining has begun no more packets may be sent, so a decoder asking for input then
        // also means the end.
        if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && draining)) {
            ended = true;
            return nullptr;
        }
        if (result != AVERROR(EAGAIN)) {
            if (!strict && result == AVERROR_INVALIDDATA) continue;
            return std::unexpected(decode_failure(result));
        }

        // Clears a failure left by an earlier read, so that it is not blamed on this one.
        read_error.reset();
        result = av_read_frame(format, packet);
        if (result < 0) {
            // Tested before the result code, because a demultiplexer may report a failed read as
            // an ordinary end of file.
            if (read_error) return std::unexpected(AudioError::io(std::move(*read_error)));
            if (result != AVERROR_EOF) {
                return std::unexpected(AudioError::decode("Packet error: " + library_error_text(result)));
            }
            draining = true;
            // A null packet tells the decoder to release the frames it still holds; the loop then
            // collects them.
            result = avcodec_send_packet(codec, nullptr);
            if (result < 0 && result != AVERROR_EOF) return std::unexpected(decode_failure(result));
            continue;
        }
        // Packets of other streams, such as cover art, are dropped.
        if (packet->stream_index != stream_index) {
            av_packet_unref(packet);
            continue;
        }
        result = avcodec_send_packet(codec, packet);
        // The decoder keeps its own reference to the data, so the packet is released whether or
        // not sending succeeded.
        av_packet_unref(packet);
        if (result < 0) {
            if (!strict && result == AVERROR_INVALIDDATA) continue;
            return std::unexpected(decode_failure(result));
        }
    }
}

std::expected<SampleView, AudioError> sample_view(const AVFrame& frame) {
    SampleView view;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    // Planar and packed variants map to one format, so S16P is handled as S16; the layout is
    // recorded separately below.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: view.format = SampleFormat::U8; break;
    case AV_SAMPLE_FMT_S16: view.format = SampleFormat::S16; break;
    case AV_SAMPLE_FMT_S32: view.format = SampleFormat::S32; break;
    case AV_SAMPLE_FMT_S64: view.format = SampleFormat::S64; break;
    case AV_SAMPLE_FMT_FLT: view.format = SampleFormat::F32; break;
    case AV_SAMPLE_FMT_DBL: view.format = SampleFormat::F64; break;
    default: return std::unexpected(AudioError::decode("Decode error: unsupported decoded sample format"));
    }
    view.planar = av_sample_fmt_is_planar(format) != 0;
    // extended_data also reaches channels beyond the eight that data can hold. The sample memory
    // still belongs to the frame, so the view is usable only while the frame keeps it.
    view.planes = frame.extended_data;
    view.frames = static_cast<std::size_t>(frame.nb_samples);
    view.channels = static_cast<std::size_t>(frame.ch_layout.nb_channels);
    return view;
}

}  // namespace codec::detail
