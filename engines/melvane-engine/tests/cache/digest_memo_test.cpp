/*
 * Checks that content digests are remembered per record object, not per content, through the memo
 * held by an ArtifactCacheSet. Records built by analysis() go through memoize_content_digests(),
 * and the results are held against computed_digests(), which works from the contents without the
 * memo. The memo's counters then tell a hit from a recomputation. Each case and each test starts
 * with a cache set of its own, because the counters carry on from call to call, and how long a
 * shared_ptr is kept decides whether its entry still belongs to a live record.
 */
#include "engine/cache/artifact_cache_set.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Analysis {
    pitch::PitchTrack track;
    pitch::NoteSequence notes;
};

std::shared_ptr<const Analysis> analysis(std::uint64_t source_frames) {
    auto a = std::make_shared<Analysis>();
    a->track.source_rate = 48000;
    a->track.source_frames = source_frames;
    a->notes.rate = 48000;
    a->notes.source_frames = source_frames;
    return a;
}

ContentDigests digests_of(const ArtifactCacheSet& caches, const std::shared_ptr<const Analysis>& record) {
    auto digests = memoize_content_digests(caches, record, record->track, record->notes);
    // EXPECT, not ASSERT, because a fatal assertion needs a function that returns void. On failure
    // the caller goes on with default digests instead of reading a missing value.
    EXPECT_TRUE(digests) << digests.error().message();
    return digests ? *digests : ContentDigests{};
}

ContentDigests computed_digests(const Analysis& a) { return {*digest_pitch_track(a.track), *digest_serialized_notes(a.notes)}; }

TEST(DigestMemo, RemembersRecordsByIdentity) {
    const struct Case {
        const char* name;
        // Runs against a fresh memo; returns nothing, checks inside.
        std::function<void(const ArtifactCacheSet&)> run;
        std::uint64_t computed;  // digests computed in all
        std::size_t entries;     // entries left
    } cases[] = {
        {"a repeated record is a hit and keeps its digests",
         [](const ArtifactCacheSet& caches) {
             const auto a = analysis(100);
             const ContentDigests first = digests_of(caches, a);
             EXPECT_EQ(first, computed_digests(*a));
             EXPECT_EQ(digests_of(caches, a), first);
         },
         1, 1},
        {"two records with equal contents get entries of their own",
         [](const ArtifactCacheSet& caches) {
             const auto a = analysis(100);
             const auto b = analysis(100);
             EXPECT_EQ(digests_of(caches, a), digests_of(caches, b));
         },
         2, 2},
        {"the 129th live record pushes out the oldest",
         [](const ArtifactCacheSet& caches) {
             // The vector keeps all 129 records alive. Without it each record would die at the end
             // of its round and its entry would go at the next insertion, so the limit would not
             // be reached. The 129 insertions and the repeat of records[0] make the 130 computed
             // digests.
             std::vector<std::shared_ptr<const Analysis>> records;
             for (std::uint64_t i = 0; i < 129; ++i) {
                 records.push_back(analysis(i));
                 digests_of(caches, records.back());
             }
             EXPECT_EQ(caches.memo.stats().entries, kMaxDigestMemoEntries);
             digests_of(caches, records[128]);  // still there: a hit
             digests_of(caches, records[0]);    // pushed out: computed again, pushing out records[1]
         },
         130, 128},
        {"entries of dropped records go at the next insertion",
         [](const ArtifactCacheSet& caches) {
             auto a = analysis(1);
             digests_of(caches, a);
             // The entry outlives this reset and is cleared when b is inserted, hence two computed
             // digests but one entry left.
             a.reset();
             const auto b = analysis(2);
             digests_of(caches, b);
         },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArtifactCacheSet caches(cache_budgets(0));
        c.run(caches);
        EXPECT_EQ(caches.memo.stats().computed, c.computed);
        EXPECT_EQ(caches.memo.stats().entries, c.entries);
    }
}

TEST(DigestMemo, ANewRecordAtAFreedRecordsAddressGetsItsOwnDigests) {
    const ArtifactCacheSet caches(cache_budgets(0));
    alignas(Analysis) unsigned char storage[sizeof(Analysis)];
    const auto place = [&](std::uint64_t frames) {
        Analysis* a = new (storage) Analysis();
        a->track.source_frames = frames;
        // The storage is on the stack, so the deleter runs the destructor and frees nothing; a
        // plain delete would be undefined behaviour here.
        return std::shared_ptr<const Analysis>(a, [](const Analysis* p) { p->~Analysis(); });
    };
    auto first = place(100);
    const ContentDigests old_digests = digests_of(caches, first);
    first.reset();
    // The memo still holds the freed record's entry; the new record reuses its address.
    const auto second = place(200);
    ASSERT_EQ(static_cast<const void*>(second.get()), static_cast<const void*>(storage));
    const ContentDigests new_digests = digests_of(caches, second);
    // place() sets only the track's frame count, 100 and then 200, so the pitch digest is the one
    // that has to differ.
    EXPECT_NE(new_digests.pitch, old_digests.pitch);
    EXPECT_EQ(new_digests, computed_digests(*second));
}

TEST(DigestMemo, ThreadsSharingTheMemoGetEachRecordsOwnDigests) {
    const ArtifactCacheSet caches(cache_budgets(0));
    std::vector<std::shared_ptr<const Analysis>> records;
    std::vector<ContentDigests> expected;
    for (std::uint64_t i = 0; i < 8; ++i) {
        records.push_back(analysis(i));
        expected.push_back(computed_digests(*records.back()));
    }
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread starts one record further on: at i = 0 they ask for records 0 to 3,
                // and thread 0 comes to record 3 at i = 3. Fifty rounds over 8 records take each
                // thread through all of them.
                const std::size_t r = static_cast<std::size_t>(i + t) % records.size();
                const auto digests = memoize_content_digests(caches, records[r], records[r]->track, records[r]->notes);
                if (!digests || *digests != expected[r]) wrong += 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(caches.memo.stats().entries, records.size());
}

}  // namespace
}  // namespace engine
