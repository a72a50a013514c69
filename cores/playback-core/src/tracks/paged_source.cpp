/*
 * Builds a source whose pages arrive while it plays. Four mailboxes link a control side, which
 * publishes pages, to a source side, which keeps the newest lease of each slot, and a shared
 * request names the page playback stands in. refresh_source_pages posts that request and picks up
 * arrivals; read_page_frame then reads only pages already held.
 */
#include "playback/tracks/paged_source.hpp"

#include "frame_position.hpp"

namespace playback {

std::expected<NewPagedSource, PlaybackError> new_paged_source(std::uint64_t frame_count, std::uint64_t page_frames) {
    if (page_frames == 0) {
        return std::unexpected(PlaybackError{PlaybackError::InvalidInput{"paged source page length must not be 0"}});
    }
    auto mailbox = [] { return concurrency::new_owned_mailbox<SourcePage>(concurrency::kDefaultLeaseSlots); };
    auto m0 = mailbox();
    auto m1 = mailbox();
    auto m2 = mailbox();
    auto m3 = mailbox();
    auto request = std::make_shared<PageRequest>();
    PagedSource source{{PageSlot{std::move(m0.consumer), std::nullopt}, PageSlot{std::move(m1.consumer), std::nullopt},
                        PageSlot{std::move(m2.consumer), std::nullopt}, PageSlot{std::move(m3.consumer), std::nullopt}},
                       request,
                       page_frames,
                       frame_count};
    PagedSourceControl control{
        {std::move(m0.producer), std::move(m1.producer), std::move(m2.producer), std::move(m3.producer)},
        std::move(request)};
    return NewPagedSource{std::move(source), std::move(control)};
}

std::optional<std::pair<float, float>> read_page_frame(const PagedSource& source, std::uint64_t frame) noexcept {
    const std::uint64_t page = frame / source.page_frames;
    const auto& lease = source.slots[page_slot(page)].lease;
    // Four slots serve all pages, so a slot can hold another page than the one asked for.
    if (!lease || (*lease)->index != page) return std::nullopt;
    const std::vector<float>& samples = (*lease)->samples;
    const std::uint64_t within = frame % source.page_frames;
    // A page may hold fewer frames than page_frames; those beyond its samples count as missing.
    if (within >= samples.size() / 2) return std::nullopt;
    return std::pair{samples[2 * within], samples[2 * within + 1]};
}

void refresh_source_pages(PagedSource& source, double position) noexcept {
    // Relaxed order is enough, as the number stands alone and the page data travel through the
    // mailboxes.
    source.request->page.store(detail::floor_frame(position) / source.page_frames, std::memory_order_relaxed);
    for (PageSlot& slot : source.slots) {
        // Assigning releases the replaced lease, which returns its page.
        if (auto lease = slot.mailbox.take_newest_lease()) slot.lease = std::move(lease);
    }
}

}  // namespace playback
