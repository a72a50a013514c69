/*
 * Writes audio, raw bytes and reports to output files by filling a part file and publishing it as
 * the last step, so an error or cancellation seen earlier returns without publishing. The audio
 * path narrows in stages: export_resampled_audio converts the rate if needed, write_audio_file
 * presents the buffer as a block stream, and write_audio_stream encodes that stream into the part
 * file. The functions that take a cancel token test it on entry, before a part file exists.
 * Failures keep their stage as distinct ExportError alternatives.
 */
#include "codec/audio_export.hpp"

#include <string>

#include "codec/flac_writer.hpp"
#include "codec/part_file.hpp"
#include "codec/part_file_writer.hpp"
#include "codec/wav_writer.hpp"
#include "writer_common.hpp"
#include "resample/parallel_conversion.hpp"

namespace codec {

namespace {

constexpr std::uint32_t kLowestOutputRate = 8000;
constexpr std::uint32_t kHighestOutputRate = 192000;

std::unexpected<ExportError> fail(ExportError::InvalidInput e) { return std::unexpected(ExportError{std::move(e)}); }
std::unexpected<ExportError> io_failure(platform::IoError e) {
    return std::unexpected(ExportError{ExportError::Io{std::move(e)}});
}
std::unexpected<ExportError> cancelled() { return std::unexpected(ExportError{ExportError::Cancelled{}}); }

// Maps the target encoding to a writer and its sample format. The writers report through the
// progress hook, which is also how a cancellation reaches them in mid-stream.
std::expected<void, AudioError> write_encoded(ByteSink& sink, const AudioExportTarget& target,
                                              const PcmStreamShape& shape, PcmStream& stream,
                                              WriteProgress& progress) {
    switch (target.encoding) {
    case AudioEncoding::Wav16:
        return write_wav_stream(sink, shape, stream, WavSampleFormat::Pcm16, target.dither, progress);
    case AudioEncoding::Wav24:
        return write_wav_stream(sink, shape, stream, WavSampleFormat::Pcm24, target.dither, progress);
    case AudioEncoding::WavFloat:
        return write_wav_stream(sink, shape, stream, WavSampleFormat::Float32, target.dither, progress);
    case AudioEncoding::Flac16: return encode_flac_stream(sink, shape, stream, 16, target.dither, progress);
    case AudioEncoding::Flac24: return encode_flac_stream(sink, shape, stream, 24, target.dither, progress);
    }
    // Reached when the value matches none of the enumerators, for example after a cast from an
    // integer.
    return std::unexpected(AudioError::invalid_input("unknown audio encoding"));
}

}  // namespace

// Checks a planned conversion without allocating or converting, so a caller can reject a request
// early. It needs the frame count and the buffer's rate and layout, not the samples.
std::expected<void, ExportError> plan_output_resample(const ExportLimits& limits, const pcm::AudioBuffer& buffer,
                                                      std::uint64_t frames, std::uint32_t output_rate) {
    // Rejected before the rate is used to work out the converted length.
    if (buffer.sample_rate == 0) return fail({"zero sample rate"});
    if (output_rate < kLowestOutputRate || output_rate > kHighestOutputRate)
        return fail({"output sample rate must be between 8000 and 192000 Hz"});
    const auto length = resample::converted_frame_count(buffer.sample_rate, frames, output_rate);
    if (!length) return fail({"resampled length exceeds the timeline"});
    // The product is formed in 128 bits so that a size beyond 64 bits is compared with the limit
    // instead of wrapping to a small number. For 480000 output frames in stereo it is 480000 * 2 *
    // 4 = 3840000 bytes.
    const unsigned __int128 required =
        static_cast<unsigned __int128>(*length) * buffer.layout.channel_count() * sizeof(float);
    // A size equal to the limit is still accepted.
    if (required > limits.pcm_import_limit_bytes)
        return std::unexpected(ExportError{ExportError::ImportLimit{required, limits.pcm_import_limit_bytes}});
    return {};
}

std::expected<void, ExportError> export_resampled_audio(const ExportLimits& limits, const pcm::AudioBuffer& buffer,
                                                        const AudioExportTarget& target, bool replace,
                                                        const concurrency::CancelToken& token,
                                                        const ExportProgress& progress,
                                                        const resample::ConversionBlocks& blocks) {
    if (token.is_cancelled()) return cancelled();
    // Runs before the rate comparison, so both the direct and the converting path work from a
    // validated buffer.
    if (auto valid = pcm::validate_pcm(buffer); !valid)
        return std::unexpected(ExportError{ExportError::Audio{valid.error()}});
    // A target rate of 0 means keep the buffer's own rate. This path skips plan_output_resample,
    // so neither the 8000 to 192000 Hz range nor the import limit is applied here when no
    // conversion takes place.
    if (target.sample_rate == 0 || target.sample_rate == buffer.sample_rate)
        return write_audio_file(target, buffer, replace, token, progress);

    // The plan must pass before the conversion, which is where the memory it limits is needed.
    if (auto planned = plan_output_resample(limits, buffer, buffer.frame_count(), target.sample_rate); !planned)
        return planned;
    auto converted = resample::convert_sample_rate(buffer, target.sample_rate, blocks);
    if (!converted) return std::unexpected(ExportError{ExportError::Resample{std::move(converted.error())}});
    // write_audio_file tests the token again on entry, so a cancellation raised during the
    // conversion is noticed before a file is created.
    return write_audio_file(target, *converted, replace, token, progress);
}

std::expected<void, ExportError> write_audio_file(const AudioExportTarget& target, const pcm::AudioBuffer& buffer,
                                                  bool replace, const concurrency::CancelToken& token,
                                                  const ExportProgress& progress) {
    if (token.is_cancelled()) return cancelled();
    // A buffer the writers cannot represent is refused here as a Codec error, before the output
    // path is touched.
    auto shape = detail::writable_shape(buffer);
    if (!shape) return std::unexpected(ExportError{ExportError::Codec{std::move(shape.error())}});
    detail::InterleavedBlocks blocks(buffer, shape->frames, shape->channels);
    return write_audio_stream(target, *shape, blocks, replace, token, progress);
}

// Encodes a stream of known shape into a part file and publishes it. Callers that already have a
// PcmStream can enter here without building an AudioBuffer.
std::expected<void, ExportError> write_audio_stream(const AudioExportTarget& target, const PcmStreamShape& shape,
                                                    PcmStream& stream, bool replace,
                                                    const concurrency::CancelToken& token,
                                                    const ExportProgress& progress) {
    if (token.is_cancelled()) return cancelled();
    auto part = create_output_part_file(target.path, replace);
    if (!part) return io_failure(std::move(part.error()));
    {
        // The inner scope ends the writer's and the hook's lifetimes before the part file they
        // work on is moved into publish_output_file.
        PartFileWriter writer(*part);
        ExportProgressHook hook(token, progress);
        auto written = write_encoded(writer, target, shape, stream, hook);
        // Must come before the test of the write result: a cancelled writer returns an interrupted
        // I/O error, which would otherwise surface as a Codec failure. It also catches a
        // cancellation raised after the last progress call.
        if (token.is_cancelled()) return cancelled();
        if (!written) return std::unexpected(ExportError{ExportError::Codec{std::move(written.error())}});
        // Bytes still held by the writer have to reach the part file before it is published, and a
        // failure here has to stop the publishing.
        if (auto flushed = writer.flush(); !flushed) return io_failure(std::move(flushed.error()));
    }
    if (auto published = publish_output_file(std::move(*part)); !published)
        return io_failure(std::move(published.error()));
    return {};
}

std::expected<void, ExportError> write_output_bytes(const std::filesystem::path& path,
                                                    std::span<const std::byte> bytes, bool replace,
                                                    const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return cancelled();
    auto part = create_output_part_file(path, replace);
    if (!part) return io_failure(std::move(part.error()));
    // The bytes are already in one piece, so they go to offset 0 directly, without a
    // PartFileWriter. An empty span is passed on in the same way.
    if (auto written = part_file_handle(*part).write_at(0, bytes); !written)
        return io_failure(std::move(written.error()));
    // A second look at the token, since the write may have taken a while; after this point the
    // file is published.
    if (token.is_cancelled()) return cancelled();
    if (auto published = publish_output_file(std::move(*part)); !published)
        return io_failure(std::move(published.error()));
    return {};
}

// Writes the JSON text as given, without parsing it, and ends it with one line feed: a report of
// "{}" becomes three bytes. Cancellation is looked at on entry and again just before publishing,
// not between the writes.
std::expected<void, ExportError> write_report_file(const std::filesystem::path& path, std::string_view report_json,
                                                   bool replace, const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return cancelled();
    auto part = create_output_part_file(path, replace);
    if (!part) return io_failure(std::move(part.error()));
    {
        PartFileWriter writer(*part);
        if (auto written = writer.write(std::as_bytes(std::span(report_json))); !written)
            return io_failure(std::move(written.error()));
        constexpr std::byte kLineFeed{0x0A};
        if (auto written = writer.write(std::span(&kLineFeed, 1)); !written)
            return io_failure(std::move(written.error()));
        if (auto flushed = writer.flush(); !flushed) return io_failure(std::move(flushed.error()));
    }
    if (token.is_cancelled()) return cancelled();
    if (auto published = publish_output_file(std::move(*part)); !published)
        return io_failure(std::move(published.error()));
    return {};
}

}  // namespace codec
