#pragma once
// What the stretcher needs of a source: its transients, length and rate; the
// view of decoded PCM it reads; transient detection and the mapping of
// transients onto the render timeline. Every call is [any-thread] and pure.

#include <cstdint>
#include <expected>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/stretch_error.hpp"
#include "resample/time_map.hpp"

namespace resample {

struct WsolaProfile;

struct StretchSource {
    std::vector<std::uint64_t> transients;  // ascending source frames
    std::uint64_t source_frames = 0;
    std::uint32_t rate = 0;  // Hz

    friend bool operator==(const StretchSource&, const StretchSource&) = default;
};

// A checked window of PCM: source frames [offset, offset + frames). Refers to
// the buffer, which must outlive the view.
struct StretchPcmView {
    const pcm::AudioBuffer* buffer = nullptr;
    std::uint32_t channels = 0;  // 1 or 2
    std::uint64_t frames = 0;
    std::uint64_t offset = 0;  // source frame of the buffer's first frame
};

// SourceFormat when the buffer's rate is not `expected_rate` or it fails
// pcm::validate_pcm (no rate, not mono or stereo, partial frames, nonfinite samples).
[[nodiscard]] std::expected<StretchPcmView, StretchError> stretch_pcm_view(const pcm::AudioBuffer& buffer,
                                                                           std::uint32_t expected_rate,
                                                                           std::uint64_t offset = 0);

// Attacks in the view, as source frames (view offset added), ascending, at most
// one per 24 ms. Detection works in units of max(rate / 1000, 1) frames.
// Errors: Cancelled (tested first and before every 32nd unit), SourceFormat
// when the view's rate is not the profile's.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, StretchError> detect_transients(
    const WsolaProfile& profile, const StretchPcmView& view, StretchCancel cancel = {});

// Transients of the view with its frame count and rate; errors as detect_transients.
[[nodiscard]] std::expected<StretchSource, StretchError> stretch_source_from_pcm(const WsolaProfile& profile,
                                                                                 const StretchPcmView& view,
                                                                                 StretchCancel cancel = {});

// Transients moved to render time; the render length is the map's render end.
struct RenderTransients {
    std::vector<std::uint64_t> transients;  // ascending render frames, no duplicates
    std::uint64_t render_frames = 0;
    std::uint32_t rate = 0;

    friend bool operator==(const RenderTransients&, const RenderTransients&) = default;
};

// Drops transients in cuts and at or past the last marker. SourceFormat when
// the map's source end is not the source length.
[[nodiscard]] std::expected<RenderTransients, StretchError> map_transients_to_render(const StretchSource& source,
                                                                                      const TimeMap& map);

}  // namespace resample
