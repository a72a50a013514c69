#pragma once
// Paged transient evidence of a source: per unit of max(rate / 1000, 1) frames
// the ladder of successive running maxima of the frame level, 256 units per
// page. Pages are immutable and shared; an update swaps in new pages for the
// range it rebuilt. Every call is [any-thread] and pure.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/stretch_error.hpp"
#include "resample/stretch_source.hpp"
#include "resample/time_map.hpp"

namespace resample {

struct WsolaProfile;

// 256 units (fewer on the last page). A frame's level is |x|, or the larger of
// |left| and |right|; a unit of zeros has an empty ladder, and the last entry
// of a unit's ladder is its peak.
struct StretchPage {
    std::vector<std::uint32_t> ladder_ends;  // per unit: entries up to and including it
    std::vector<float> ladder_values;        // every unit's ladder, one after another
    std::vector<std::uint8_t> ladder_offsets;  // per entry: frame offset in its unit

    friend bool operator==(const StretchPage&, const StretchPage&) = default;
};

struct StretchPages {
    std::vector<std::shared_ptr<const StretchPage>> pages;  // page i: frames [i P, (i + 1) P)
    std::uint64_t source_frames = 0;
    std::uint64_t page_frames = 0;  // P = 256 units
    std::uint32_t rate = 0;
};

// Largest unit the 8-bit ladder offsets can address.
inline constexpr std::uint64_t kMaxStretchUnitFrames = 256;

// Pages of the view with P = 256 max(rate / 1000, 1). Errors as build_stretch_pages.
[[nodiscard]] std::expected<StretchPages, StretchError> prepare_stretch_pages(const WsolaProfile& profile,
                                                                              const StretchPcmView& view,
                                                                              StretchCancel cancel = {});

// Pages of P frames, P = 256 u with 1 <= u <= 256 (Capacity otherwise, and when
// offset + frames overflows). SourceFormat when the view's rate is not the
// profile's; Cancelled (first and before every 32nd unit).
[[nodiscard]] std::expected<std::vector<std::shared_ptr<const StretchPage>>, StretchError> build_stretch_pages(
    const WsolaProfile& profile, const StretchPcmView& view, std::uint64_t page_frames, StretchCancel cancel = {});

// Transients detected over the pages (the same list detect_transients gives on
// the PCM they were built from), with the source length and rate. Cancelled
// before every page.
[[nodiscard]] std::expected<StretchSource, StretchError> analyze_stretch_profile(const StretchPages& pages,
                                                                                 StretchCancel cancel = {});

// Page-aligned cover of [a, b): [a - a mod P, min(length, ceil(b / P) P)),
// or [b, b) when a = b. SourceFormat when b is past the source length or a > b.
[[nodiscard]] std::expected<FrameRange, StretchError> expanded_page_bounds(const StretchPages& pages,
                                                                           FrameRange range);

// Rebuilds the pages of page-aligned range [a, b) from `pcm` (exactly b - a
// frames at the pages' and profile's rate, passing pcm::validate_pcm) and swaps
// exactly those pages in. SourceFormat otherwise; Cancelled. Unchanged on error.
[[nodiscard]] std::expected<void, StretchError> update_stretch_pages(const WsolaProfile& profile,
                                                                     StretchPages& pages, FrameRange range,
                                                                     const pcm::AudioBuffer& pcm,
                                                                     StretchCancel cancel = {});

// Estimated heap bytes of the pages, saturating.
std::uint64_t stretch_pages_heap_bytes(const StretchPages& pages);

}  // namespace resample
