/*
 * Encodes float PCM as 16- or 24-bit FLAC with libFLAC and writes it to a byte sink. An in-memory
 * buffer is wrapped as a stream, so both entry points share one loop that reports progress, reads
 * a block, quantizes it with dither and feeds the encoder. The encoder's output comes back through
 * callbacks into EncoderOutput, which also records cancellation and the first sink failure.
 * Finishing makes the encoder seek back and complete its header, after which the sink is moved to
 * the end and flushed.
 */
#include "codec/flac_writer.hpp"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/tpdf_dither.hpp"
#include "sample_quantizer.hpp"
#include "writer_common.hpp"

namespace codec {

namespace {

// STREAMINFO stores the total sample count in 36 bits.
constexpr std::uint64_t kMaxTotalFrames = (std::uint64_t{1} << 36) - 1;
constexpr unsigned kCompressionLevel = 5;
// The top bit of a metadata block's first byte marks the last block; the low seven bits hold the
// block type.
constexpr FLAC__byte kLastBlockBit = 0x80;

// Routes the encoder's output to the sink. The encoder always follows
// STREAMINFO with a VORBIS_COMMENT block: that block is dropped and STREAMINFO
// is marked as the last metadata block instead. The finishing rewrite touches
// only the MD5, total and frame-size fields behind STREAMINFO's first byte, so
// it still lands on the right bytes. Frames are gathered into large sequential
// writes; a seek hands the gathered bytes over first.
struct EncoderOutput {
    explicit EncoderOutput(ByteSink& s) : sink(s) {}

    static constexpr std::size_t kGatherBytes = std::size_t{1} << 20;

    ByteSink& sink;
    std::vector<std::byte> gathered;
    bool cancelled = false;
    bool frames_started = false;
    std::uint32_t header_writes = 0;  // the "fLaC" marker, then one per metadata block
    std::uint64_t end = 0;  // one past the last byte written
    std::optional<platform::IoError> error;

    FLAC__StreamEncoderWriteStatus write(const FLAC__byte* buffer, std::size_t bytes, std::uint32_t samples) {
        // After a cancellation or a sink failure nothing more is accepted, which also makes the
        // encoder stop with an error.
        if (cancelled || error) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        std::array<FLAC__byte, 1> first{};
        std::span<const FLAC__byte> head;
        std::span<const FLAC__byte> rest(buffer, bytes);
        // Metadata writes carry a sample count of 0. Once audio has begun the header filter below
        // must stay off, because the finishing rewrite also arrives with a count of 0 and its raw
        // field bytes could look like a block type.
        if (samples > 0) frames_started = true;
        // The post-increment lets the first write, the marker, pass without being read as a block
        // header.
        if (!frames_started && header_writes++ > 0 && bytes > 0) {
            const auto type = static_cast<FLAC__MetadataType>(buffer[0] & 0x7F);
            // Answering OK without gathering anything keeps the encoder going, while position()
            // still gives the true offset without the dropped block.
            if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
            if (type == FLAC__METADATA_TYPE_STREAMINFO) {
                // The encoder's buffer is const, so the changed byte, 0x00 turned into 0x80, goes
                // into its own array and is gathered ahead of the rest.
                first[0] = static_cast<FLAC__byte>(buffer[0] | kLastBlockBit);
                head = first;
                rest = rest.subspan(1);
            }
        }
        for (const auto part : {head, rest}) {
            const auto b = std::as_bytes(part);
            gathered.insert(gathered.end(), b.begin(), b.end());
        }
        // The finishing rewrite ends near the start of the output, so the largest position reached
        // is kept, not the latest.
        end = std::max(end, position());
        if (gathered.size() >= kGatherBytes && !hand_over()) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    // Gathered bytes count as written, so the encoder is told where its next byte will land and
    // not how far the sink has got.
    std::uint64_t position() const { return sink.position() + gathered.size(); }

    // Writes the gathered bytes to the sink; false (with `error` set) when it fails.
    bool hand_over() {
        if (gathered.empty()) return true;
        if (auto written = sink.write(gathered); !written) {
            error = std::move(written.error());
            return false;
        }
        // Clearing keeps the capacity for the next gathering.
        gathered.clear();
        return true;
    }
};

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], std::size_t bytes,
                                        std::uint32_t samples, std::uint32_t, void* client) {
    return static_cast<EncoderOutput*>(client)->write(buffer, bytes, samples);
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    auto* output = static_cast<EncoderOutput*>(client);
    // The gathered bytes belong at the old position, so they must reach the sink before it moves.
    if (output->cancelled || output->error || !output->hand_over()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    if (auto moved = output->sink.seek(offset); !moved) {
        // The callback can return only a status, so the cause is kept here for encoder_failure to
        // report.
        output->error = std::move(moved.error());
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<EncoderOutput*>(client)->position();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

AudioError encode_error(std::string text) { return {AudioError::EncodeError{std::move(text)}}; }

// The sink's failure when there was one, else the encoder's state.
AudioError encoder_failure(const FLAC__StreamEncoder* encoder, EncoderOutput& output) {
    // The stored error is moved out, so it can be reported only once.
    if (output.error) return AudioError::io(std::move(*output.error));
    return encode_error(FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)]);
}

}  // namespace

std::expected<void, AudioError> encode_flac(ByteSink& sink, const pcm::AudioBuffer& buffer, unsigned bits_per_sample,
                                            const Dither& dither, WriteProgress& progress) {
    return detail::write_buffer(buffer, [&](const PcmStreamShape& shape, PcmStream& stream) {
        return encode_flac_stream(sink, shape, stream, bits_per_sample, dither, progress);
    });
}

std::expected<void, AudioError> encode_flac_stream(ByteSink& sink, const PcmStreamShape& shape, PcmStream& stream,
                                                   unsigned bits_per_sample, const Dither& dither,
                                                   WriteProgress& progress) {
    if (auto checked = detail::check_stream_shape(shape); !checked) return checked;
    const unsigned channels = shape.channels;
    const std::uint64_t frames = shape.frames;
    // A total of zero means "unknown" in STREAMINFO, and an empty buffer is refused here.
    if ((bits_per_sample != 16 && bits_per_sample != 24) || frames == 0 || frames > kMaxTotalFrames)
        return std::unexpected(
            AudioError::invalid_input("FLAC expects nonempty 16- or 24-bit PCM within the sample-count limit"));

    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) return std::unexpected(encode_error("cannot create the FLAC encoder"));
    FLAC__StreamEncoder* e = encoder.get();
    // The level sets the block size too, so it goes first.
    const bool configured = FLAC__stream_encoder_set_compression_level(e, kCompressionLevel) &&
                            FLAC__stream_encoder_set_blocksize(e, detail::kWriterBlockFrames) &&
                            FLAC__stream_encoder_set_channels(e, channels) &&
                            FLAC__stream_encoder_set_bits_per_sample(e, bits_per_sample) &&
                            FLAC__stream_encoder_set_sample_rate(e, shape.sample_rate) &&
                            // Rates a frame header cannot name are legal outside the subset.
                            FLAC__stream_encoder_set_streamable_subset(
                                e, FLAC__format_sample_rate_is_subset(shape.sample_rate)) &&
                            FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    if (!configured)
        return std::unexpected(encode_error(FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]));

    EncoderOutput output(sink);  // the encoder always computes the MD5
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_stream(e, on_write, on_seek, on_tell, nullptr, &output);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // This status only points to the encoder's state or to a failed callback, so the cause is
        // looked up there; the other statuses have a text of their own.
        if (init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return std::unexpected(encoder_failure(e, output));
        return std::unexpected(encode_error(FLAC__StreamEncoderInitStatusString[init]));
    }

    // One state serves the whole stream, so the dither runs on across block borders instead of
    // restarting with each block.
    TpdfDitherState state = TpdfDitherState::from(dither);
    std::vector<FLAC__int32> block(detail::kWriterBlockFrames * channels);
    for (std::uint64_t first = 0; first < frames; first += detail::kWriterBlockFrames) {
        // Reported before each block with the frames finished so far, so a cancellation takes
        // effect before the next block is read.
        if (progress.on_frames(first, frames) == ProgressAnswer::Cancelled) {
            output.cancelled = true;
            return std::unexpected(detail::interrupted());
        }
        // The last block may be shorter than the others.
        const std::uint64_t end = std::min(frames, first + detail::kWriterBlockFrames);
        const float* x = stream.read(first, end);
        // A stream that returns no data ends the export the same way as a cancellation.
        if (x == nullptr) {
            output.cancelled = true;
            return std::unexpected(detail::interrupted());
        }
        detail::quantize_samples(x, static_cast<std::size_t>(end - first) * channels, bits_per_sample, state,
                                 block.data());
        if (!FLAC__stream_encoder_process_interleaved(e, block.data(), static_cast<std::uint32_t>(end - first)))
            return std::unexpected(encoder_failure(e, output));
    }
    // Reports the full count and gives a last chance to cancel before the header is completed.
    if (progress.on_frames(frames, frames) == ProgressAnswer::Cancelled) {
        output.cancelled = true;
        return std::unexpected(detail::interrupted());
    }
    // The order matters: finishing encodes what the encoder still holds and rewrites header fields
    // through the callbacks, and the bytes gathered by that rewrite then still have to be handed
    // over.
    if (!FLAC__stream_encoder_finish(e) || !output.hand_over()) return std::unexpected(encoder_failure(e, output));
    if (output.error) return std::unexpected(AudioError::io(std::move(*output.error)));
    // The header rewrite left the sink near the start, so it is moved behind the last byte of the
    // stream.
    if (auto moved = sink.seek(output.end); !moved) return std::unexpected(AudioError::io(std::move(moved.error())));
    if (auto flushed = sink.flush(); !flushed) return std::unexpected(AudioError::io(std::move(flushed.error())));
    return {};
}

}  // namespace codec
