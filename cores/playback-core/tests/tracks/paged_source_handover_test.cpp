// A control thread publishes the pages the renderer asks for while the
// renderer refreshes and reads them, holding its position while a page is
// missing. Runs under ThreadSanitizer too.
#include "playback/tracks/paged_source.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace playback {
namespace {

constexpr std::uint64_t kPageFrames = 64;
constexpr std::uint64_t kPages = 48;
constexpr std::uint64_t kBlockFrames = 24;

TEST(PagedSource, PagesFollowTheRendererAcrossThreads) {
    auto made = new_paged_source(kPages * kPageFrames, kPageFrames);
    ASSERT_TRUE(made);
    PagedSource& source = made->source;
    PagedSourceControl& control = made->control;
    std::atomic<bool> done{false};

    // Keeps the requested page and the three after it published, each once.
    std::thread publisher([&] {
        std::vector<bool> published(kPages, false);
        while (!done.load(std::memory_order_acquire)) {
            const std::uint64_t first = control.requested_page();
            for (std::uint64_t p = first; p < first + kPageSlots && p < kPages; ++p) {
                if (published[p]) continue;
                SourcePage page{p, std::vector<float>(2 * kPageFrames)};
                for (std::uint64_t i = 0; i < kPageFrames; ++i) {
                    page.samples[2 * i] = static_cast<float>(p * kPageFrames + i);
                    page.samples[2 * i + 1] = -page.samples[2 * i];
                }
                ASSERT_TRUE(control.publishers[page_slot(p)].publish(std::move(page)));
                published[p] = true;
            }
            std::this_thread::yield();
        }
    });

    std::uint64_t position = 0;
    std::uint64_t wrong = 0;
    for (int block = 0; block < 2000000 && position < kPages * kPageFrames; ++block) {
        refresh_source_pages(source, static_cast<double>(position));
        for (std::uint64_t i = 0; i < kBlockFrames && position < kPages * kPageFrames; ++i) {
            const auto frame = read_page_frame(source, position);
            if (!frame) break;  // hold the block until the page arrives
            if (frame->first != static_cast<float>(position) || frame->second != -frame->first) ++wrong;
            ++position;
        }
    }
    done.store(true, std::memory_order_release);
    publisher.join();
    EXPECT_EQ(position, kPages * kPageFrames);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace playback
