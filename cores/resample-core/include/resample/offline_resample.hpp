#pragma once
// Offline sample-rate conversion of PCM held wholly in memory: the whole
// conversion, the conversion of a window of its output frames, and the range
// of output frames a change of the source touches.
//
// Output frame k of a conversion from rate S to rate T sits at the source
// position p(k) = -128 + step, plus step k more times (one f64 addition at a
// time, step = 1 / (T / S)); it is computed by a 256-tap, 256-phase windowed
// sinc from source frames floor(p(k)) ... floor(p(k)) + 256. Frames outside the
// source count as zero. The window conversion therefore reproduces the same
// frames of the whole conversion bit for bit.
//
// All functions are pure and [any-thread].

#include "resample/conversion_error.hpp"

#include <pcm/audio_buffer.hpp>
#include <pcm/frame_range.hpp>
#include <sync/cancel_token.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace resample {

// Output frames of converting `source_frames` frames from `source_rate` to
// `output_rate`: (F * T + floor(S / 2)) / S, rounded half up, in 128 bits.
// Errors: UnsupportedSampleRate(0) for a zero rate; ResampleFailed
// "output frame count overflow" when the count does not fit 64 bits.
[[nodiscard]] std::expected<std::uint64_t, ConversionError> converted_frame_count(std::uint32_t source_rate,
                                                                                  std::uint64_t source_frames,
                                                                                  std::uint32_t output_rate);

// The whole of `buffer` at `target_rate` Hz, interleaved, in the input's layout.
// Equal rates give an exact copy (layout, samples and `planar` kept). A trailing
// partial frame is ignored. Errors: UnsupportedSampleRate(0) for a zero rate;
// UnsupportedChannelLayout for anything but one or two channels; the errors of
// converted_frame_count.
[[nodiscard]] std::expected<pcm::AudioBuffer, ConversionError> convert_sample_rate(const pcm::AudioBuffer& buffer,
                                                                                   std::uint32_t target_rate);

// The plan of converting output frames [start, end) only: which source frames
// they read and where the positions start.
struct ResamplingWindow {
    __int128 origin = 0;                // floor(p(start)): source frame of workspace index 0
    __int128 support_end = 0;           // floor(p(end - 1)) + 257: one past the last source frame read
    std::uint64_t input_start = 0;      // origin clamped into [0, source_frames]
    std::uint64_t input_end = 0;        // support_end clamped into [0, source_frames]
    std::uint64_t source_frames = 0;
    std::uint64_t output_frames = 0;    // end - start
    double start_position = 0.0;        // p(start - 1); -128 for start 0; 0 at equal rates
    double ratio = 0.0;                 // output rate / source rate
    std::uint32_t source_rate = 0;      // Hz
    std::uint32_t output_rate = 0;      // Hz

    friend bool operator==(const ResamplingWindow&, const ResamplingWindow&) = default;
};

// Plans output frames [start, end) of converting `source_frames` frames from
// `source_rate` to `output_rate`. The positions come in closed form, so the
// cost does not grow with `start`. Errors: UnsupportedSampleRate(0) for a
// zero rate; ResampleFailed "resampling selection starts after its end",
// "resampling selection exceeds output duration", "invalid resampling support
// range"; the errors of converted_frame_count.
[[nodiscard]] std::expected<ResamplingWindow, ConversionError> resampling_input_span(std::uint32_t source_rate,
                                                                                    std::uint64_t source_frames,
                                                                                    std::uint32_t output_rate,
                                                                                    std::uint64_t start,
                                                                                    std::uint64_t end);

// The window's output frames at the output rate, interleaved in `pcm`'s layout.
// `window` must come from resampling_input_span.
// `pcm` holds source frames from absolute frame `pcm_first_frame` on and must
// cover [input_start, input_end) of the window. Tests `token` at entry and every
// 1024 output frames. Errors: Cancelled; UnsupportedSampleRate(0) for a window
// without rates; UnsupportedChannelLayout "resampling
// window needs mono or stereo PCM"; ResampleFailed "input window overflow",
// "PCM does not cover the converter's required input window", a PCM edit text
// (equal rates), "filter input capacity overflow", "filter input origin
// overflow", "output capacity overflow"; AllocationFailed "resampling window".
[[nodiscard]] std::expected<pcm::AudioBuffer, ConversionError> resample_window(const ResamplingWindow& window,
                                                                               const pcm::AudioBuffer& pcm,
                                                                               std::uint64_t pcm_first_frame,
                                                                               const concurrency::CancelToken& token);

// Output frame range [first, end) whose values depend on source frames
// [change_start, change_end); every output outside it is unaffected by the
// change; an empty change gives an empty range. The positions come in closed
// form: a few dozen evaluations per bound, wherever it lies. Errors:
// UnsupportedSampleRate(0) for a zero rate; ResampleFailed "changed PCM exceeds
// source duration"; the errors of converted_frame_count.
struct OutputRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    friend bool operator==(const OutputRange&, const OutputRange&) = default;
};

[[nodiscard]] std::expected<OutputRange, ConversionError> check_resampling_selection(std::uint32_t source_rate,
                                                                                    std::uint64_t source_frames,
                                                                                    std::uint32_t output_rate,
                                                                                    std::uint64_t change_start,
                                                                                    std::uint64_t change_end);

// check_resampling_selection of several changes of the same source, in any
// order: result i is what the single form gives for changes[i]. Errors: those
// of the single form, the first failing change in list order deciding.
[[nodiscard]] std::expected<std::vector<OutputRange>, ConversionError> check_resampling_selections(
    std::uint32_t source_rate, std::uint64_t source_frames, std::uint32_t output_rate,
    std::span<const pcm::FrameRange> changes);

}  // namespace resample
