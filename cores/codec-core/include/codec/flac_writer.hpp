#pragma once
// FLAC streams of 16-bit or 24-bit samples in fixed 4096-frame blocks, with
// one STREAMINFO block (the last metadata block) carrying the frame-size range,
// the total and the MD5 of the quantised samples.

#include <expected>

#include "codec/audio_error.hpp"
#include "codec/byte_sink.hpp"
#include "codec/export_settings.hpp"
#include "codec/pcm_stream.hpp"
#include "codec/write_progress.hpp"
#include "pcm/audio_buffer.hpp"

namespace codec {

// [job thread] Encodes `buffer` (mono or stereo, planar or interleaved) from
// the sink's current position, quantising with quantize_sample and the
// stream's dither exactly as write_wav does; calls `progress` before every
// block and once at the end; completes the header and flushes the sink.
// Errors: InvalidInput with the PCM error's text, or "FLAC expects nonempty
// 16- or 24-bit PCM within the sample-count limit" (other widths, no frame,
// more than 2^36 - 1 frames); EncodeError with the encoder's text; IoError
// from the sink, or "operation interrupted" when cancelled.
[[nodiscard]] std::expected<void, AudioError> encode_flac(ByteSink& sink, const pcm::AudioBuffer& buffer,
                                                          unsigned bits_per_sample, const Dither& dither,
                                                          WriteProgress& progress);

// [job thread] The same stream from `stream`'s `shape.frames` frames, read in
// order; a stream that stops gives the interrupted I/O error. Errors as
// above, with "PCM stream must be mono or stereo at a nonzero rate" for a
// shape of other channels or rate 0.
[[nodiscard]] std::expected<void, AudioError> encode_flac_stream(ByteSink& sink, const PcmStreamShape& shape,
                                                                 PcmStream& stream, unsigned bits_per_sample,
                                                                 const Dither& dither, WriteProgress& progress);

}  // namespace codec
