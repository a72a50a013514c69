#pragma once
// Finished renders and finished bytes to published files: one audio file per
// call (optionally at another sample rate), ready-made bytes, and the
// acceptance run's report. Every file goes through an OutputPartFile, so a
// failed or cancelled call leaves the destination as it was.
//
// All calls run on the calling job's thread and take no locks; `token` may be
// set from any thread and is tested before starting, at every 4096th frame of
// a writer, and after writing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "codec/export_error.hpp"
#include "codec/export_progress.hpp"
#include "codec/export_settings.hpp"
#include "codec/pcm_stream.hpp"
#include "pcm/audio_buffer.hpp"
#include "resample/parallel_conversion.hpp"
#include "sync/cancel_token.hpp"

namespace codec {

// One audio file to write.
struct AudioExportTarget {
    std::filesystem::path path;
    AudioEncoding encoding = AudioEncoding::WavFloat;
    std::uint32_t sample_rate = 0;  // Hz; 0 keeps the buffer's rate
    Dither dither = NoDither{};
};

// The engine's limits an export obeys.
struct ExportLimits {
    std::uint64_t pcm_import_limit_bytes = 1073741824;  // most bytes of converted PCM
};

// Checks converting `frames` frames of `buffer` (rate R, C channels) to
// `output_rate` O: R not 0 ("zero sample rate"), O in 8000..=192000 ("output
// sample rate must be between 8000 and 192000 Hz"), the converted length
// (F*O + R/2) / R within 64 bits ("resampled length exceeds the timeline"), all
// InvalidInput; its L*C*4 bytes within the limit, else ImportLimit.
[[nodiscard]] std::expected<void, ExportError> plan_output_resample(const ExportLimits& limits,
                                                                    const pcm::AudioBuffer& buffer,
                                                                    std::uint64_t frames, std::uint32_t output_rate);

// Checks `buffer` (Audio), converts it to the target's rate when that is set
// and differs (plan_output_resample, then Resample on a conversion failure;
// in ordered blocks on `blocks`' pool when it has one), then
// write_audio_file. Errors: Cancelled and those of the steps.
[[nodiscard]] std::expected<void, ExportError> export_resampled_audio(const ExportLimits& limits,
                                                                      const pcm::AudioBuffer& buffer,
                                                                      const AudioExportTarget& target, bool replace,
                                                                      const concurrency::CancelToken& token,
                                                                      const ExportProgress& progress,
                                                                      const resample::ConversionBlocks& blocks = {});

// Writes `buffer` at its own rate (the target's rate is ignored) in the
// target's encoding and dither through an 8 KiB buffered part file, then
// publishes it. Errors: Cancelled (also when the token was set while the writer
// ran, whatever it answered), Io (part file, flush, publication: "entity
// already exists" for an existing destination without replace), Codec (the
// writer's AudioError).
[[nodiscard]] std::expected<void, ExportError> write_audio_file(const AudioExportTarget& target,
                                                                const pcm::AudioBuffer& buffer, bool replace,
                                                                const concurrency::CancelToken& token,
                                                                const ExportProgress& progress);

// The same file from `stream` (`shape` gives its channels, rate and length;
// the target's rate is ignored), read in order while it is written. A stream
// that stops gives Codec with the interrupted I/O error, and nothing is
// published.
[[nodiscard]] std::expected<void, ExportError> write_audio_stream(const AudioExportTarget& target,
                                                                  const PcmStreamShape& shape, PcmStream& stream,
                                                                  bool replace,
                                                                  const concurrency::CancelToken& token,
                                                                  const ExportProgress& progress);

// Publishes `bytes` at `path` unbuffered. Errors: Cancelled, Io.
[[nodiscard]] std::expected<void, ExportError> write_output_bytes(const std::filesystem::path& path,
                                                                  std::span<const std::byte> bytes, bool replace,
                                                                  const concurrency::CancelToken& token);

// Publishes the report's compact JSON text followed by one line feed at
// `path`; an existing file is replaced only with `replace`. Errors: Cancelled,
// Io ("entity already exists" for an existing destination without replace).
[[nodiscard]] std::expected<void, ExportError> write_report_file(const std::filesystem::path& path,
                                                                 std::string_view report_json, bool replace,
                                                                 const concurrency::CancelToken& token);

}  // namespace codec
