/*
 * Tests the in-memory caches, from single operations up to several threads sharing one pool. The
 * cases fill caches with values of a stated cost, then compare the counters, the lookups and the
 * pool's free bytes with totals worked out by hand. A cache built with a budget alone is limited
 * by it; one built with a floor and a CachePool borrows from the pool only for what it holds above
 * the floor. Values are shared pointers, and a cache can still find an evicted one while somebody
 * holds it, so a test that expects a miss must first drop its own pointers.
 */
#include "engine/cache/artifact_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/cache/artifact_cache_set.hpp"

namespace engine {
namespace {

// Writes n into the first two bytes, low byte first, so every n from 0 to 65535 gives a different
// key: 1 sets them to 1 and 0, 256 sets them to 0 and 1.
ArtifactKey key_of(int n) {
    ArtifactKey key;
    key.bytes[0] = static_cast<std::uint8_t>(n & 0xFF);
    key.bytes[1] = static_cast<std::uint8_t>(n >> 8);
    return key;
}

// One step of a scripted run. A Get matters for the recency it gives the key, and its cost is not
// read.
struct Op {
    enum Kind { Put, Get } kind;
    int key;
    std::uint64_t cost = 0;
};

// Both ends are included, so puts(0, 256, 1) makes 257 steps, one more than the entry limit.
std::vector<Op> puts(int first, int last, std::uint64_t cost) {
    std::vector<Op> ops;
    for (int k = first; k <= last; ++k) ops.push_back({Op::Put, k, cost});
    return ops;
}

std::vector<Op> operator+(std::vector<Op> a, const std::vector<Op>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArtifactCache, KeepsItsBudgetEntryLimitAndRecencyOrder) {
    // The expected figures follow from the costs. With budget 100, keys 1 and 2 at 40 each and key
    // 1 just looked up, key 3 at 40 would make 120, so key 2 goes and 80 stays. When key 1 grows
    // from 30 to 90 beside key 2 at 60, its old 30 no longer counts, but 60 + 90 = 150 is still
    // too much, so key 2 goes and 90 stays.
    const struct Case {
        const char* name;
        std::uint64_t budget;
        std::vector<Op> ops;
        std::vector<int> present;
        std::vector<int> absent;
        std::uint64_t used;
        std::size_t entries;
    } cases[] = {
        {"budget 0 stores nothing", 0, {{Op::Put, 1, 1}, {Op::Get, 1}}, {}, {1}, 0, 0},
        {"cost equal to the budget evicts every other entry",
         100,
         {{Op::Put, 1, 30}, {Op::Put, 2, 30}, {Op::Put, 3, 100}},
         {3},
         {1, 2},
         100,
         1},
        {"cost above the budget is refused and evicts nothing",
         100,
         {{Op::Put, 1, 30}, {Op::Put, 2, 101}},
         {1},
         {2},
         30,
         1},
        {"cost 0 is refused", 100, {{Op::Put, 1, 0}}, {}, {1}, 0, 0},
        {"the 257th entry evicts the least recently used", 1000, puts(0, 256, 1), {1, 256}, {0}, 256, 256},
        {"a looked-up oldest entry survives, the second-oldest goes",
         1000,
         puts(0, 255, 1) + std::vector<Op>{{Op::Get, 0}, {Op::Put, 256, 1}},
         {0, 2, 256},
         {1},
         256,
         256},
        {"the budget evicts from the least recently used",
         100,
         {{Op::Put, 1, 40}, {Op::Put, 2, 40}, {Op::Get, 1}, {Op::Put, 3, 40}},
         {1, 3},
         {2},
         80,
         2},
        {"the same key replaces the entry and its cost",
         100,
         {{Op::Put, 1, 30}, {Op::Put, 2, 20}, {Op::Put, 1, 50}},
         {1, 2},
         {},
         70,
         2},
        {"a replacement that needs room evicts others, not itself",
         100,
         {{Op::Put, 1, 30}, {Op::Put, 2, 60}, {Op::Put, 1, 90}},
         {1},
         {2},
         90,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtifactCache<int> cache(c.budget);
        // Holds the newest value put for each key, so that a hit can be checked by pointer. The
        // keys run up to 256, which 300 slots cover.
        std::vector<std::shared_ptr<const int>> last_put(300);
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            if (op.kind == Op::Put) {
                // Each put makes a new object, so a replaced key that still returned its old value
                // would fail the pointer comparison below.
                last_put[op.key] = std::make_shared<const int>(static_cast<int>(i));
                put_cached(cache, key_of(op.key), last_put[op.key], op.cost);
            } else {
                (void)get_cached(cache, key_of(op.key));
            }
        }
        // Taken before the lookups below, which are not part of the script.
        const CacheStats stats = cache.stats();
        EXPECT_EQ(stats.used_bytes, c.used);
        EXPECT_EQ(stats.entries, c.entries);
        for (const int k : c.present) {
            const auto value = get_cached(cache, key_of(k));
            ASSERT_NE(value, nullptr) << "key " << k;
            EXPECT_EQ(value, last_put[k]) << "key " << k << " holds the latest value, shared, not copied";
        }
        // Gone once no holder keeps them.
        for (const int k : c.absent) last_put[k].reset();
        for (const int k : c.absent) EXPECT_EQ(get_cached(cache, key_of(k)), nullptr) << "key " << k;
    }
}

// An evicted or refused value lives on in its holders and is found again
// while they keep it, outside the budget; once they let go it is gone.
TEST(ArtifactCache, AnEvictedValueLivesOnInItsHoldersAndIsFoundWhileTheyKeepIt) {
    // Room for exactly two float samples, 2 * 4 = 8 bytes, so the buffer below fills the cache
    // alone.
    PcmCache cache(8);
    auto buffer =
        std::make_shared<const pcm::AudioBuffer>(pcm::AudioBuffer{pcm::ChannelLayout::mono(), {0.5f, -0.5f}, 48000});
    store_cached_pcm(cache, key_of(1), buffer);  // 4 bytes per sample
    EXPECT_EQ(cache.stats().used_bytes, 8u);
    auto held = get_cached_pcm(cache, key_of(1));
    ASSERT_EQ(held, buffer);
    // From here on, held is the only pointer the test itself keeps to the buffer.
    buffer.reset();
    // Key 2 costs the whole budget and pushes key 1 out. The next lookup finds key 1 only because
    // held keeps it alive.
    put_cached_pcm(cache, key_of(2), std::make_shared<const pcm::AudioBuffer>(), 8);
    EXPECT_EQ(get_cached_pcm(cache, key_of(1)), held);
    EXPECT_EQ(held->samples, (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(cache.stats().used_bytes, 8u) << "the evicted value is not counted";

    auto refused = std::make_shared<const pcm::AudioBuffer>(
        pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::vector<float>(3), 48000});
    store_cached_pcm(cache, key_of(3), refused);  // 12 bytes: above the budget
    EXPECT_EQ(get_cached_pcm(cache, key_of(3)), refused);

    // These are the last holders. What lets the cache find an evicted or refused value does not
    // keep that value alive, so both lookups now miss.
    held.reset();
    refused.reset();
    EXPECT_EQ(get_cached_pcm(cache, key_of(1)), nullptr);
    EXPECT_EQ(get_cached_pcm(cache, key_of(3)), nullptr);
    const CacheStats stats = cache.stats();
    // Key 1 was looked up three times and key 3 twice. The first three lookups hit, two of them on
    // values outside the budget, and the last two miss. Keys 1 and 2 were stored, key 3 was
    // refused, and key 1 was evicted by key 2.
    EXPECT_EQ(stats.lookups, 5u);
    EXPECT_EQ(stats.hits, 3u);
    EXPECT_EQ(stats.stored, 2u);
    EXPECT_EQ(stats.refused, 1u);
    EXPECT_EQ(stats.evicted, 1u);

    // A cache of budget 0 keeps nothing, held or not.
    PcmCache off(0);
    // Held throughout, so the miss comes from the budget of 0 and not from the value being gone.
    const auto kept = std::make_shared<const pcm::AudioBuffer>();
    put_cached_pcm(off, key_of(1), kept, 4);
    EXPECT_EQ(get_cached_pcm(off, key_of(1)), nullptr);
}

TEST(ArtifactCache, AnOwnersEntriesLeaveTogetherAndGiveTheirBytesBack) {
    CachePool pool(100);
    // The floor is 10, so the four puts below, 95 bytes in all, borrow 85 from the pool and none
    // of them forces an eviction.
    const ArtifactCache<int> cache(10, pool);
    const ArtifactKey owner = key_of(900);
    const ArtifactKey other = key_of(901);
    cache.put(key_of(1), std::make_shared<const int>(1), 40, owner);
    cache.put(key_of(2), std::make_shared<const int>(2), 30, other);
    cache.put(key_of(3), std::make_shared<const int>(3), 20, owner);
    cache.put(key_of(4), std::make_shared<const int>(4), 5);

    cache.erase_owned(ArtifactKey{});  // no owner: nothing goes
    EXPECT_EQ(cache.stats().entries, 4U);
    // Takes keys 1 and 3, 60 bytes together, and leaves 30 for the other owner and 5 that have no
    // owner.
    cache.erase_owned(owner);
    EXPECT_EQ(cache.get(key_of(1)), nullptr);
    EXPECT_EQ(cache.get(key_of(3)), nullptr);
    ASSERT_NE(cache.get(key_of(2)), nullptr);
    ASSERT_NE(cache.get(key_of(4)), nullptr);
    const CacheStats stats = cache.stats();
    EXPECT_EQ(stats.used_bytes, 35U);
    // Removal by owner is counted apart from eviction, which stands for a lack of room.
    EXPECT_EQ(stats.evicted, 0U);
    EXPECT_EQ(pool.free_bytes(), 100U - 25U);  // 35 held, 10 of them the floor
}

TEST(ArtifactCache, SaturatedCostsExceedEveryBudget) {
    // 4 * (UINT64_MAX / 2) does not fit in 64 bits, so the product stops at the maximum instead of
    // wrapping around.
    EXPECT_EQ(saturating_cost(4, UINT64_MAX / 2), UINT64_MAX);
    EXPECT_EQ(saturating_cost(4, 3), 12u);
    // Even the largest budget below UINT64_MAX has no room for a saturated cost, so the put is
    // refused.
    ArtifactCache<int> cache(UINT64_MAX - 1);
    put_cached(cache, key_of(1), std::make_shared<const int>(1), saturating_cost(56, UINT64_MAX));
    EXPECT_EQ(cache.stats().entries, 0u);
    EXPECT_EQ(cache.stats().refused, 1u);
}

TEST(ArtifactCache, ThreadsSharingACacheKeepItsInvariants) {
    constexpr std::uint64_t kBudget = 500;
    ArtifactCache<int> cache(kBudget);
    std::atomic<int> hits_seen = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                // 7 and 300 share no factor, so a thread visits all 300 keys before it repeats
                // one, and the threads differ only in where they start. At costs of 1 to 5 the
                // full set would take 900 against a budget of 500, so evictions go on while other
                // threads look up.
                const int k = (i * 7 + t) % 300;
                if (const auto value = get_cached(cache, key_of(k))) {
                    // Only a hit with the right value is counted, so the final comparison with
                    // stats.hits also fails if a hit returned another key's value.
                    hits_seen += *value == k ? 1 : 0;
                } else {
                    put_cached(cache, key_of(k), std::make_shared<const int>(k), 1 + static_cast<std::uint64_t>(k % 5));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const CacheStats stats = cache.stats();
    EXPECT_LE(stats.used_bytes, kBudget);
    EXPECT_LE(stats.entries, kMaxCacheEntries);
    // 4 threads * 400 lookups; a counter update lost between threads would show here.
    EXPECT_EQ(stats.lookups, 1600u);
    EXPECT_EQ(stats.hits, static_cast<std::uint64_t>(hits_seen.load()));
}

TEST(ArtifactCache, AnOwnerClosedWhileThreadsPutForItKeepsNoneOfTheirValues) {
    // Large enough that no put fails for want of room: 200 keys of 8 bytes take at most 1600 bytes
    // per cache. Any refusal must then come from the closed owner.
    const CachePool pool(1 << 20);
    const ArtifactCache<int> first(0, pool);
    const ArtifactCache<int> second(0, pool);
    const ArtifactKey closed = key_of(900);
    const ArtifactKey open = key_of(901);
    std::atomic<bool> stop = false;
    std::vector<std::thread> putters;
    for (int t = 0; t < 3; ++t) {
        putters.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                // Each thread alternates between the two caches, and two puts in three carry the
                // owner that is about to be closed.
                const ArtifactCache<int>& cache = (i + t) % 2 == 0 ? first : second;
                cache.put(key_of(i % 200), std::make_shared<const int>(i), 8, i % 3 == 0 ? open : closed);
            }
        });
    }
    // Lets entries of both owners build up before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // As release_closed_project does: close, then erase what was stored before.
    pool.close_owner(closed);
    // Erasing has to follow the close. Once the owner is closed its puts are refused, so nothing
    // slips in behind the erase; in the other order, a put that landed between the two calls would
    // stay.
    first.erase_owned(closed);
    second.erase_owned(closed);
    // The putters run on after the erase, so a value accepted too late would be counted below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& putter : putters) putter.join();
    EXPECT_EQ(first.count_owned(closed) + second.count_owned(closed), 0u);
    EXPECT_GT(first.count_owned(open) + second.count_owned(open), 0u) << "another owner's values are kept";
    EXPECT_GT(first.stats().refused + second.stats().refused, 0u);

    // Key 500 lies outside the putters' range of 0 to 199, so the put below adds a new entry
    // rather than replacing one.
    pool.reopen_owner(closed);
    first.put(key_of(500), std::make_shared<const int>(500), 8, closed);
    EXPECT_EQ(first.count_owned(closed), 1u) << "a reopened owner is stored again";
}

TEST(CacheBudgets, SplitTheTotalAsTheEngineDoes) {
    // The last figure is the pool, which takes whatever the floors leave. For 1000 bytes the
    // floors come to 62 + 31 + 43 + 15 + 2 + 31 + 1 + 0 + 12 + 12 + 12 = 221, which leaves 779.
    const struct Case {
        const char* name;
        std::uint64_t total;
        CacheBudgets expected;
    } cases[] = {
        {"default 256 MiB",
         268435456,
         {16777216, 8388608, 11501568, 4194304, 524288, 8388608, 524288, 32768, 3355443, 3355443, 3355443, 208037479}},
        {"1000 bytes", 1000, {62, 31, 43, 15, 2, 31, 1, 0, 12, 12, 12, 779}},
        {"nothing", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cache_budgets(c.total), c.expected);
    }
    // The floors and the pool add up to the total exactly.
    for (const std::uint64_t total :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, std::uint64_t{12345678901}, UINT64_MAX}) {
        const CacheBudgets b = cache_budgets(total);
        // Summed in 128 bits, because a 64-bit sum that overran UINT64_MAX would wrap and could
        // pass for the total.
        const unsigned __int128 all = static_cast<unsigned __int128>(b.decoded_audio) + b.rendered_audio +
                                      b.prepared_sources + b.lead_attacks + b.voice_attacks + b.voice_origins +
                                      b.attacks + b.voice_inputs + b.pitch_tracks + b.note_sequences + b.spectra +
                                      b.pool;
        EXPECT_TRUE(all == total) << total;
    }
}

// Bytes one cache of the set holds.
std::uint64_t used(const PcmCache& cache) { return cache.stats().used_bytes; }

// Pitch tracks, note sequences and spectra have budgets too but no term in this sum. The test
// below stores only decoded and rendered audio, so the sum covers all it puts in.
std::uint64_t used_by_set(const ArtifactCacheSet& set) {
    return used(set.decoded_audio) + used(set.rendered_audio) + set.prepared_sources.stats().used_bytes +
           set.lead_attacks.stats().used_bytes + set.voice_attacks.stats().used_bytes +
           set.voice_origins.stats().used_bytes + set.attacks.stats().used_bytes + set.voice_inputs.stats().used_bytes;
}

// A stand-in for audio of `frames` mono frames: only its cost is counted.
void offer_pcm(const PcmCache& cache, int key, std::uint64_t frames) {
    // The buffer is empty and its cost is passed by hand, 4 bytes for each mono float sample, so a
    // long take needs no real memory.
    put_cached_pcm(cache, key_of(key), std::make_shared<const pcm::AudioBuffer>(), 4 * frames);
}

TEST(CacheBudgets, TheDefaultBudgetKeepsTheStemsOfALongTake) {
    constexpr std::uint64_t kTotal = 268435456;
    constexpr std::uint64_t kRate = 48000;
    // The longest take whose lead and two voices the default budget can hold
    // beside its decoded audio: six minutes (three 10-minute stems alone
    // need 345.6 MB, more than the whole budget).
    const struct Case {
        const char* name;
        std::uint64_t seconds;
        bool with_decoded;
        std::size_t kept;
    } cases[] = {
        {"three minutes with its source", 180, true, 3},
        {"five minutes with its source", 300, true, 3},
        {"six minutes", 360, false, 3},
        {"ten minutes: one stem fits", 600, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArtifactCacheSet set(cache_budgets(kTotal));
        // A five-minute stem costs 4 * 300 * 48000 = 57600000 bytes, so three stems and the source
        // take 230400000 of the 268435456. A ten-minute stem costs 115200000. Two of those would
        // also come to 230400000, but that is more than the rendered cache can reach with its own
        // floor and the pool, since the other floors stay reserved, so each new stem replaces the
        // last.
        const std::uint64_t frames = c.seconds * kRate;
        if (c.with_decoded) offer_pcm(set.decoded_audio, 100, frames);
        for (int stem = 0; stem < 3; ++stem) {
            offer_pcm(set.rendered_audio, stem, frames);
            EXPECT_LE(used_by_set(set), kTotal);
        }
        EXPECT_EQ(set.rendered_audio.stats().entries, c.kept);
        if (c.with_decoded) {
            // Filling the rendered cache must not cost the decoded cache its entry: a cache makes
            // room among its own entries only.
            EXPECT_EQ(used(set.decoded_audio), 4 * frames);
        }
    }
}

TEST(CachePool, EveryCacheKeepsItsFloorWhenThePoolIsSpent) {
    CachePool pool(100);
    const PcmCache greedy(10, pool);
    const PcmCache other(20, pool);
    // 110 is the floor of 10 plus the whole pool of 100.
    put_cached_pcm(greedy, key_of(1), std::make_shared<const pcm::AudioBuffer>(), 110);
    EXPECT_EQ(pool.free_bytes(), 0u);
    // Above its floor the other cache finds nothing free and evicts nothing.
    put_cached_pcm(other, key_of(2), std::make_shared<const pcm::AudioBuffer>(), 21);
    // Of the 21 bytes, 20 fit the floor and one would have to come from the empty pool.
    EXPECT_EQ(other.stats().refused, 1u);
    EXPECT_EQ(greedy.stats().entries, 1u);
    // Within its floor it stores.
    put_cached_pcm(other, key_of(2), std::make_shared<const pcm::AudioBuffer>(), 20);
    EXPECT_EQ(used(other), 20u);
    // The greedy cache replacing its entry with a smaller one hands back the rest.
    put_cached_pcm(greedy, key_of(1), std::make_shared<const pcm::AudioBuffer>(), 40);
    // The new cost of 40 needs 30 above the floor of 10, so 70 of the 100 borrowed bytes come
    // back.
    EXPECT_EQ(pool.free_bytes(), 70u);
    put_cached_pcm(other, key_of(3), std::make_shared<const pcm::AudioBuffer>(), 50);
    // 20 + 50 = 70 is 50 above the floor of 20, which brings the pool from 70 down to 20.
    EXPECT_EQ(used(other), 70u);
    EXPECT_EQ(pool.free_bytes(), 20u);
    // With the pool short, the oldest entry goes and the pool gets back what
    // the rest no longer needs.
    put_cached_pcm(other, key_of(4), std::make_shared<const pcm::AudioBuffer>(), 25);
    // Keeping everything would take 70 + 25 = 95, which is 75 above the floor, while the pool can
    // cover only the 50 already lent plus the 20 still free. Dropping key 2 with its 20 bytes
    // leaves 75, or 55 above the floor, so 15 are free at the end.
    EXPECT_EQ(get_cached_pcm(other, key_of(2)), nullptr);
    EXPECT_EQ(used(other), 75u);
    EXPECT_EQ(pool.free_bytes(), 100u - 30u - 55u);
}

TEST(CachePool, ThreadsSharingAPoolNeverHoldMoreThanTheTotal) {
    CachePool pool(300);
    const ArtifactCache<int> a(50, pool);
    const ArtifactCache<int> b(50, pool);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Two threads work on each cache, so there is contention inside a cache as well as
            // between the two for the pool.
            const ArtifactCache<int>& cache = t % 2 == 0 ? a : b;
            for (int i = 0; i < 400; ++i) {
                const int k = (i * 7 + t) % 300;
                put_cached(cache, key_of(k), std::make_shared<const int>(k), 1 + static_cast<std::uint64_t>(k % 37));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::uint64_t held_a = a.stats().used_bytes;
    const std::uint64_t held_b = b.stats().used_bytes;
    // The pool of 300 plus two floors of 50.
    EXPECT_LE(held_a + held_b, 400u);
    // What each cache holds above its floor is exactly what the pool lent it.
    const auto above = [](std::uint64_t held) { return held > 50 ? held - 50 : 0; };
    // Holds only if no loan was lost or returned twice during all the replacements and evictions.
    // If a held 200 and b held 180, they would have borrowed 150 + 130, and 20 would be free. A
    // cache below its floor has borrowed nothing, which is why the lambda gives 0 there instead of
    // letting the unsigned subtraction wrap.
    EXPECT_EQ(pool.free_bytes() + above(held_a) + above(held_b), 300u);
}

}  // namespace
}  // namespace engine
