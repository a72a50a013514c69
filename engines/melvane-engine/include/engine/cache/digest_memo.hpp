#pragma once
// The two content digests of shared analysis records, remembered per record
// so that an unchanged analysis is not serialised again on every render.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/cache/artifact_key.hpp"

namespace engine {

inline constexpr std::size_t kMaxDigestMemoEntries = 128;

struct ContentDigests {
    ContentDigest pitch{};  // of the record's PitchTrack
    ContentDigest notes{};  // of the record's NoteSequence
    friend bool operator==(const ContentDigests&, const ContentDigests&) = default;
};

// At most 128 entries, oldest first. An entry names its record by ownership
// (the shared record's control block), never by address, and does not keep
// it alive; a record freed and a new one made at its address are two records.
// Its lock is held only for the queue work; digests are computed without it.
// [any-thread]
class ContentDigestMemo {
public:
    struct Stats {
        std::uint64_t hits = 0;
        std::uint64_t computed = 0;
        std::size_t entries = 0;
    };

    ContentDigestMemo() = default;
    ContentDigestMemo(const ContentDigestMemo&) = delete;
    ContentDigestMemo& operator=(const ContentDigestMemo&) = delete;

    // The digests remembered for `record`; a hit does not refresh the entry.
    std::optional<ContentDigests> find(const std::shared_ptr<const void>& record) const;
    // Drops entries of records that no longer exist and any entry of `record`,
    // then the oldest one when 128 remain, and appends `record`'s digests. An
    // allocation failure leaves the memo as it was.
    void remember(const std::shared_ptr<const void>& record, const ContentDigests& digests) const;
    Stats stats() const;

private:
    struct Entry {
        std::weak_ptr<const void> record;
        ContentDigests digests;
    };

    mutable std::mutex mutex_;
    mutable std::deque<Entry> entries_;
    mutable std::uint64_t hits_ = 0;
    mutable std::uint64_t computed_ = 0;
};

}  // namespace engine
