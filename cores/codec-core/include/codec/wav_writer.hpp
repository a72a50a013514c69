#pragma once
// RIFF WAVE files of 16-bit or 24-bit integer PCM or 32-bit float, byte for
// byte: a 44-byte header for 16 bits, the 68-byte extensible header for 24-bit
// and float data, the "data" chunk, nothing else.

#include <cstdint>
#include <expected>

#include "codec/audio_error.hpp"
#include "codec/byte_sink.hpp"
#include "codec/export_settings.hpp"
#include "codec/pcm_stream.hpp"
#include "codec/write_progress.hpp"
#include "pcm/audio_buffer.hpp"

namespace codec {

enum class WavSampleFormat : std::uint8_t { Pcm16 = 0, Pcm24 = 1, Float32 = 2 };

// [job thread] Writes `buffer` (mono or stereo, planar or interleaved) as one
// WAV file from the sink's position 0, interleaved; integer samples through
// quantize_sample with the file's dither, float samples unchanged. Calls
// `progress` at every 4096th frame and once at the end; then patches both size
// fields and flushes the sink. Nothing is written before the checks pass.
// Errors: InvalidInput with the PCM error's text, "dither is only defined for
// integer PCM" (Float32 with TPDF) or "PCM payload or rate exceeds RIFF
// limits" (byte rate beyond 32 bits or more than 4,294,967,167 data bytes);
// IoError from the sink, or "operation interrupted" when cancelled.
[[nodiscard]] std::expected<void, AudioError> write_wav(ByteSink& sink, const pcm::AudioBuffer& buffer,
                                                        WavSampleFormat format, const Dither& dither,
                                                        WriteProgress& progress);

// [job thread] The same file from `stream`'s `shape.frames` frames, read in
// order; a stream that stops gives the interrupted I/O error. Errors as
// above, with "PCM stream must be mono or stereo at a nonzero rate" for a
// shape of other channels or rate 0.
[[nodiscard]] std::expected<void, AudioError> write_wav_stream(ByteSink& sink, const PcmStreamShape& shape,
                                                               PcmStream& stream, WavSampleFormat format,
                                                               const Dither& dither, WriteProgress& progress);

}  // namespace codec
