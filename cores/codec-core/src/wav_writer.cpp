/*
 * Writes PCM as a RIFF/WAVE stream into a seekable sink. A buffer is first wrapped as a stream, so
 * both entry points share one path: check the request, write a header whose two size fields are
 * zero, convert and write the samples, then seek back and fill in the sizes. Samples are pulled
 * block by block and collected in a byte buffer that goes to the sink in larger pieces. One dither
 * state runs through the whole file, so blocks must be converted in order.
 */
#include "codec/wav_writer.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "codec/tpdf_dither.hpp"
#include "sample_quantizer.hpp"
#include "wav_limits.hpp"
#include "writer_common.hpp"

namespace codec {

namespace {

class HeaderBytes {
public:
    // The array length of 5 admits only four-letter ids; the terminating zero is left out.
    void text(const char (&id)[5]) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::byte>(id[i]));
    }
    void u16(std::uint32_t v) { little_endian(v, 2); }
    void u32(std::uint32_t v) { little_endian(v, 4); }
    void raw(std::span<const std::uint8_t> v) {
        for (std::uint8_t b : v) bytes_.push_back(static_cast<std::byte>(b));
    }
    std::span<const std::byte> bytes() const { return bytes_; }

private:
    // Emits the low `count` bytes, lowest first, and drops the rest: 0xFFFE as two bytes becomes
    // FE FF.
    void little_endian(std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::byte>(v >> (8 * i)));
    }
    std::vector<std::byte> bytes_;
};

constexpr std::size_t kBlocksPerWrite = 64;

// KSDATAFORMAT_SUBTYPE_PCM; the first byte is 3 for IEEE float.
constexpr std::array<std::uint8_t, 16> kSubFormatGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The result is 44 bytes for Pcm16 and 68 for the other formats, which use the extensible layout.
// In both, the RIFF size sits at offset 4 and the data size in the last four bytes, and
// write_wav_stream relies on those places when it patches them.
HeaderBytes header(WavSampleFormat format, unsigned channels, std::uint32_t rate, unsigned bytes_per_sample) {
    const std::uint32_t block_align = channels * bytes_per_sample;
    HeaderBytes h;
    h.text("RIFF");
    h.u32(0);
    h.text("WAVE");
    h.text("fmt ");
    if (format == WavSampleFormat::Pcm16) {
        h.u32(16);
        h.u16(1);
        h.u16(channels);
        h.u32(rate);
        h.u32(rate * block_align);
        h.u16(block_align);
        h.u16(16);
    } else {
        h.u32(40);
        h.u16(0xFFFE);
        h.u16(channels);
        h.u32(rate);
        h.u32(rate * block_align);
        h.u16(block_align);
        h.u16(8 * bytes_per_sample);
        h.u16(22);
        h.u16(8 * bytes_per_sample);
        // Channel mask with one low bit per channel: 1 for mono, 3 for stereo.
        h.u32((1u << channels) - 1);
        auto guid = kSubFormatGuid;
        if (format == WavSampleFormat::Float32) guid[0] = 0x03;
        h.raw(guid);
    }
    h.text("data");
    h.u32(0);
    return h;
}

// Leaves the sink positioned just after the four bytes, so it may only be used once all samples
// are written.
std::expected<void, AudioError> write_u32_at(ByteSink& sink, std::uint64_t offset, std::uint32_t value) {
    const std::array<std::byte, 4> bytes = {static_cast<std::byte>(value), static_cast<std::byte>(value >> 8),
                                            static_cast<std::byte>(value >> 16), static_cast<std::byte>(value >> 24)};
    if (auto moved = sink.seek(offset); !moved) return std::unexpected(AudioError::io(std::move(moved.error())));
    if (auto written = sink.write(bytes); !written) return std::unexpected(AudioError::io(std::move(written.error())));
    return {};
}

}  // namespace

std::expected<void, AudioError> write_wav(ByteSink& sink, const pcm::AudioBuffer& buffer, WavSampleFormat format,
                                          const Dither& dither, WriteProgress& progress) {
    return detail::write_buffer(buffer, [&](const PcmStreamShape& shape, PcmStream& stream) {
        return write_wav_stream(sink, shape, stream, format, dither, progress);
    });
}

std::expected<void, AudioError> write_wav_stream(ByteSink& sink, const PcmStreamShape& shape, PcmStream& stream,
                                                 WavSampleFormat format, const Dither& dither,
                                                 WriteProgress& progress) {
    // Every check on the request comes before the first write, so a refused request leaves the
    // sink untouched.
    if (auto checked = detail::check_stream_shape(shape); !checked) return checked;
    const unsigned channels = shape.channels;
    const unsigned bytes_per_sample = format == WavSampleFormat::Pcm16 ? 2 : format == WavSampleFormat::Pcm24 ? 3 : 4;
    if (format == WavSampleFormat::Float32 && std::holds_alternative<TpdfDither>(dither))
        return std::unexpected(AudioError::invalid_input("dither is only defined for integer PCM"));

    // The product is taken in 128 bits because a 64-bit frame count times two channels could wrap
    // and slip under the limit.
    const unsigned __int128 sample_count = static_cast<unsigned __int128>(shape.frames) * channels;
    if (sample_count > UINT64_MAX ||
        !detail::riff_payload_fits(shape.sample_rate, channels, bytes_per_sample,
                                   static_cast<std::uint64_t>(sample_count)))
        return std::unexpected(AudioError::invalid_input("PCM payload or rate exceeds RIFF limits"));

    const HeaderBytes head = header(format, channels, shape.sample_rate, bytes_per_sample);
    if (auto written = sink.write(head.bytes()); !written)
        return std::unexpected(AudioError::io(std::move(written.error())));

    const std::uint64_t frames = shape.frames;
    const unsigned bits = 8 * bytes_per_sample;
    const std::size_t block_samples = detail::kWriterBlockFrames * channels;
    // Created once, outside the loop, so the dither sequence continues across block borders
    // instead of restarting.
    TpdfDitherState state = TpdfDitherState::from(dither);
    std::vector<std::int32_t> words(block_samples);
    // Blocks are gathered into large sequential writes.
    std::vector<std::byte> bytes;
    // For 16-bit stereo this is 64 * 4096 * 2 * 2 = 1048576 bytes. Full blocks reach it exactly,
    // so the reserved buffer does not have to grow.
    const std::size_t write_bytes = kBlocksPerWrite * block_samples * bytes_per_sample;
    bytes.reserve(write_bytes);
    for (std::uint64_t first = 0; first < frames; first += detail::kWriterBlockFrames) {
        // Reports the frames finished so far, before the block is read. Stopping here leaves both
        // header sizes at zero.
        if (progress.on_frames(first, frames) == ProgressAnswer::Cancelled) return std::unexpected(detail::interrupted());
        const std::uint64_t end = std::min(frames, first + detail::kWriterBlockFrames);
        const std::size_t count = static_cast<std::size_t>(end - first) * channels;
        const float* x = stream.read(first, end);
        if (x == nullptr) return std::unexpected(detail::interrupted());
        const std::size_t at = bytes.size();
        bytes.resize(at + count * bytes_per_sample);
        std::byte* out = bytes.data() + at;
        if (format == WavSampleFormat::Float32) {
            for (std::size_t i = 0; i < count; ++i) {
                const auto word = std::bit_cast<std::uint32_t>(x[i]);
                for (unsigned b = 0; b < 4; ++b) *out++ = static_cast<std::byte>(word >> (8 * b));
            }
        } else {
            detail::quantize_samples(x, count, bits, state, words.data());
            if (format == WavSampleFormat::Pcm16) {
                detail::pack_s16(words.data(), count, out);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    // The unsigned cast keeps the two's complement bits, so the low three bytes
                    // are the 24-bit value: -1 gives FF FF FF.
                    const auto word = static_cast<std::uint32_t>(words[i]);
                    for (unsigned b = 0; b < 3; ++b) *out++ = static_cast<std::byte>(word >> (8 * b));
                }
            }
        }
        // The last block is written even when the buffer is not full.
        if (bytes.size() >= write_bytes || end == frames) {
            if (auto written = sink.write(bytes); !written)
                return std::unexpected(AudioError::io(std::move(written.error())));
            bytes.clear();
        }
    }
    // With zero frames the loop is skipped and this is the only progress call; the file is then a
    // header with a data size of 0.
    if (progress.on_frames(frames, frames) == ProgressAnswer::Cancelled) return std::unexpected(detail::interrupted());

    // The cast cannot cut anything off, since riff_payload_fits has already bounded this product.
    const auto data_size = static_cast<std::uint32_t>(sample_count * bytes_per_sample);
    const std::size_t header_bytes = head.bytes().size();
    // The RIFF size leaves out its own id and size field. 1000 frames of 16-bit stereo give 4000
    // data bytes and 44 - 8 + 4000 = 4036 here.
    if (auto patched = write_u32_at(sink, 4, static_cast<std::uint32_t>(header_bytes - 8) + data_size); !patched)
        return patched;
    if (auto patched = write_u32_at(sink, header_bytes - 4, data_size); !patched) return patched;
    if (auto flushed = sink.flush(); !flushed) return std::unexpected(AudioError::io(std::move(flushed.error())));
    return {};
}

}  // namespace codec
