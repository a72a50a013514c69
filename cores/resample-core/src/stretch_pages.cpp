/*
 * Condenses PCM into pages of per-unit level ladders, so that transients can be found again
 * without reading the samples. A ladder records each new maximum within a unit and its offset,
 * which is enough to find the first frame above a non-negative threshold. prepare_stretch_pages
 * builds the whole set, and analyze_stretch_profile replays it in order through TransientDetector.
 * After an edit, expanded_page_bounds widens the changed range to whole pages, and
 * update_stretch_pages rebuilds those from PCM that covers exactly that range.
 */
#include "resample/stretch_pages.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "frame_levels.hpp"
#include "resample/wsola.hpp"
#include "stretch_math.hpp"
#include "transient_detector.hpp"

namespace resample {

namespace {

using Kind = StretchError::Kind;

constexpr std::uint64_t kUnitsPerPage = 256;

std::unexpected<StretchError> fail(Kind kind) { return std::unexpected(StretchError::of(kind)); }

}  // namespace

std::expected<std::vector<std::shared_ptr<const StretchPage>>, StretchError> build_stretch_pages(
    const WsolaProfile& profile, const StretchPcmView& view, std::uint64_t page_frames, StretchCancel cancel) {
    if (cancel()) return fail(Kind::Cancelled);
    if (view.buffer == nullptr || view.buffer->sample_rate != profile.rate) return fail(Kind::SourceFormat);
    // Units longer than 256 frames would wrap the 8-bit ladder offsets.
    const std::uint64_t u = page_frames / kUnitsPerPage;
    if (page_frames % kUnitsPerPage != 0 || u == 0 || u > kMaxStretchUnitFrames) return fail(Kind::Capacity);
    if (view.frames > std::numeric_limits<std::uint64_t>::max() - view.offset) return fail(Kind::Capacity);

    const detail::FrameLevels level(view);
    std::vector<std::shared_ptr<const StretchPage>> pages;
    for (std::uint64_t page_start = 0; page_start < view.frames; page_start += page_frames) {
        StretchPage page;
        // Taking the minimum of the remaining length before adding keeps the sum within
        // view.frames; only the last page can be short.
        const std::uint64_t page_end = std::min(view.frames - page_start, page_frames) + page_start;
        std::uint64_t unit = 0;
        for (std::uint64_t start = page_start; start < page_end; start += u, ++unit) {
            if (unit % 32 == 0 && cancel()) return fail(Kind::Cancelled);
            const std::uint64_t end = std::min(page_end - start, u) + start;
            float running = 0.0f;
            for (std::uint64_t i = start; i < end; ++i) {
                const float l = level(i);
                // Keeps strictly rising levels only: 0.1, 0.3, 0.2, 0.5 store the values 0.1, 0.3,
                // 0.5 with offsets 0, 1, 3. The values are therefore sorted, which the binary
                // search in analyze_stretch_profile needs.
                if (l > running) {
                    running = l;
                    page.ladder_values.push_back(l);
                    page.ladder_offsets.push_back(static_cast<std::uint8_t>(i - start));
                }
            }
            // Ends count from the start of the page, so a unit's ladder begins where the previous
            // one ended. A silent unit adds no values and repeats the previous end.
            page.ladder_ends.push_back(static_cast<std::uint32_t>(page.ladder_values.size()));
        }
        page.ladder_ends.shrink_to_fit();
        page.ladder_values.shrink_to_fit();
        page.ladder_offsets.shrink_to_fit();
        pages.push_back(std::make_shared<const StretchPage>(std::move(page)));
    }
    return pages;
}

std::expected<StretchPages, StretchError> prepare_stretch_pages(const WsolaProfile& profile,
                                                                const StretchPcmView& view, StretchCancel cancel) {
    // At 48000 Hz a unit is 48 frames and a page 12288.
    const std::uint64_t page_frames = kUnitsPerPage * detail::unit_frames_for_rate(profile.rate);
    auto pages = build_stretch_pages(profile, view, page_frames, cancel);
    if (!pages) return std::unexpected(pages.error());
    return StretchPages{std::move(*pages), view.frames, page_frames, profile.rate};
}

// Gives the detector the same unit peaks and first frames as a scan of the samples would. The
// threshold depends on earlier peaks and the hold on the last attack, so one detector must see the
// units of all pages in source order.
std::expected<StretchSource, StretchError> analyze_stretch_profile(const StretchPages& pages,
                                                                   StretchCancel cancel) {
    detail::TransientDetector detector;
    detector.unit_frames = pages.page_frames / kUnitsPerPage;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
        if (cancel()) return fail(Kind::Cancelled);
        const StretchPage& page = *pages.pages[i];
        std::uint32_t begin = 0;
        for (std::size_t k = 0; k < page.ladder_ends.size(); ++k) {
            const std::uint32_t end = page.ladder_ends[k];
            const std::uint64_t unit_start = i * pages.page_frames + k * detector.unit_frames;
            // The last value of a rising ladder is the unit's peak; an empty ladder means silence.
            const float peak = end > begin ? page.ladder_values[end - 1] : 0.0f;
            detector.close_unit(unit_start, peak, [&](double threshold) {
                const auto first = page.ladder_values.begin() + begin;
                // The first frame above the threshold is also a new maximum, so it is always in
                // the ladder. The search cannot return the end, because the detector calls this
                // only when the last value exceeds the threshold.
                const auto above = std::upper_bound(first, page.ladder_values.begin() + end, threshold,
                                                    [](double t, float v) { return t < v; });
                return unit_start + page.ladder_offsets[static_cast<std::size_t>(above - page.ladder_values.begin())];
            });
            begin = end;
        }
    }
    return StretchSource{std::move(detector.transients), pages.source_frames, pages.rate};
}

std::expected<FrameRange, StretchError> expanded_page_bounds(const StretchPages& pages, FrameRange range) {
    if (range.end > pages.source_frames || range.start > range.end || pages.page_frames == 0) {
        return fail(Kind::SourceFormat);
    }
    // An empty range touches no page and stays empty instead of growing to a whole one.
    if (range.start == range.end) return FrameRange{range.end, range.end};
    const std::uint64_t p = pages.page_frames;
    const std::uint64_t rest = range.end % p;
    // ceil(b / P) P, capped at the source length without overflowing.
    const std::uint64_t end = rest == 0                                    ? range.end
                              : pages.source_frames - range.end <= p - rest ? pages.source_frames
                                                                            : range.end + (p - rest);
    // With pages of 12288 frames and a source of 30000, the range 13000..25000 becomes
    // 12288..30000: the start drops to its page boundary, and the next boundary, 36864, lies past
    // the source.
    const FrameRange expanded{range.start - range.start % p, end};
    assert(expanded.start < expanded.end && "expanded page bounds");
    return expanded;
}

// Replaces the pages under `range`, which must already have the bounds expanded_page_bounds
// returns. On failure `pages` is left as it was, because the new pages are built aside and copied
// in last. Old pages are swapped out, not modified, so other holders of their pointers still see
// the old content.
std::expected<void, StretchError> update_stretch_pages(const WsolaProfile& profile, StretchPages& pages,
                                                       FrameRange range, const pcm::AudioBuffer& pcm,
                                                       StretchCancel cancel) {
    if (cancel()) return fail(Kind::Cancelled);
    auto expanded = expanded_page_bounds(pages, range);
    if (!expanded) return std::unexpected(expanded.error());
    if (*expanded != range || profile.rate != pages.rate) return fail(Kind::SourceFormat);
    // `pcm` holds only the frames of the range: its frame 0 is source frame range.start.
    auto view = stretch_pcm_view(pcm, pages.rate, range.start);
    if (!view || view->frames != range.end - range.start) return fail(Kind::SourceFormat);
    auto rebuilt = build_stretch_pages(profile, *view, pages.page_frames, cancel);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    // Last chance to cancel; from the copy on, the update runs to completion.
    if (cancel()) return fail(Kind::Cancelled);
    const std::size_t first = static_cast<std::size_t>(range.start / pages.page_frames);
    if (first > pages.pages.size() || rebuilt->size() > pages.pages.size() - first) return fail(Kind::SourceFormat);
    std::copy(rebuilt->begin(), rebuilt->end(), pages.pages.begin() + static_cast<std::ptrdiff_t>(first));
    return {};
}

// Estimates the size from fixed charges per block plus 8 bytes per pointer slot, 4 per ladder end
// and 5 per ladder entry (a float and its 8-bit offset). Pages shared with another set are counted
// in full here too.
std::uint64_t stretch_pages_heap_bytes(const StretchPages& pages) {
    using detail::saturating_add;
    std::uint64_t bytes = saturating_add(48, 8 * static_cast<std::uint64_t>(pages.pages.capacity()));
    for (const auto& page : pages.pages) {
        const std::uint64_t units = page->ladder_ends.size();
        const std::uint64_t entries = page->ladder_values.size();
        bytes = saturating_add(bytes, 48);
        bytes = saturating_add(bytes, 4 * units);
        bytes = saturating_add(bytes, 4 * entries);
        bytes = saturating_add(bytes, entries);
    }
    return bytes;
}

}  // namespace resample
