#pragma once
// Track audio that the control side supplies in fixed-size pages while it
// plays. Page p travels through the mailbox of slot p mod 4; once per block
// the renderer adopts the newest page of each slot and publishes the page it
// needs. How far ahead pages are published is the creator's choice.
//
// Producer: the control thread that creates the source and publishes pages.
// Consumer: the audio callback, which reads frames and refreshes the slots.

#include "playback/errors/playback_error.hpp"

#include <sync/owned_mailbox.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace playback {

inline constexpr std::size_t kPageSlots = 4;

struct SourcePage {
    std::uint64_t index = 0;     // page number: frames [index x page length, ...)
    std::vector<float> samples;  // interleaved stereo, two per frame
};

// The page the renderer needs now, shared with the control side.
struct PageRequest {
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::atomic<std::uint64_t> page{0};
};

struct PageSlot {
    concurrency::MailboxConsumer<SourcePage> mailbox;
    std::optional<concurrency::MailboxLease<SourcePage>> lease;  // the resident page, if any
};

// Dropping the source returns every held page to its mailbox for the
// publisher to free, then closes the mailboxes.
struct PagedSource {
    std::array<PageSlot, kPageSlots> slots;  // page p lives in slot p mod 4
    std::shared_ptr<PageRequest> request;
    std::uint64_t page_frames = 1;  // never 0
    std::uint64_t frame_count = 0;
};

// The control side of one paged source.
struct PagedSourceControl {
    // Publisher i serves the pages p with p mod 4 = i (see page_slot).
    std::array<concurrency::MailboxProducer<SourcePage>, kPageSlots> publishers;
    std::shared_ptr<const PageRequest> request;

    // The page index the renderer asked for last (0 before its first block).
    std::uint64_t requested_page() const noexcept { return request->page.load(std::memory_order_relaxed); }
};

constexpr std::size_t page_slot(std::uint64_t page) noexcept { return static_cast<std::size_t>(page % kPageSlots); }

struct NewPagedSource {
    PagedSource source;
    PagedSourceControl control;
};

// A source of `frame_count` frames in pages of `page_frames` frames, with no
// page resident; each slot's mailbox has the default 8 lease slots. Error:
// InvalidInput for a page length of 0. [control-thread] allocates.
[[nodiscard]] std::expected<NewPagedSource, PlaybackError> new_paged_source(std::uint64_t frame_count,
                                                                            std::uint64_t page_frames);

// Frame `frame` when its page is resident and holds that frame; nothing
// otherwise (a short or wrongly sized page reads as missing).
// [audio-thread] no allocation, no lock.
std::optional<std::pair<float, float>> read_page_frame(const PagedSource& source, std::uint64_t frame) noexcept;

// Once per block: publishes floor(position) / page length as the requested
// page (saturating; negative and NaN count as 0), then adopts at most one new
// page per slot, the newest; the page it replaces goes back to its mailbox.
// [audio-thread] no allocation, no lock, frees nothing.
void refresh_source_pages(PagedSource& source, double position) noexcept;

}  // namespace playback
