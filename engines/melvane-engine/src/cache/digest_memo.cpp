/*
 * Keeps content digests for records that are recognised by shared ownership, not by value, with
 * one mutex guarding the entries and both counters.
 */
#include "engine/cache/digest_memo.hpp"

#include <algorithm>
#include <new>

namespace engine {
namespace {

// Same owner: neither orders before the other.
bool same_record(const std::weak_ptr<const void>& entry, const std::shared_ptr<const void>& record) {
    return !entry.owner_before(record) && !record.owner_before(entry);
}

}  // namespace

std::optional<ContentDigests> ContentDigestMemo::find(const std::shared_ptr<const void>& record) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (same_record(entry.record, record)) {
            ++hits_;
            return entry.digests;
        }
    }
    return std::nullopt;
}

void ContentDigestMemo::remember(const std::shared_ptr<const void>& record, const ContentDigests& digests) const {
    std::lock_guard lock(mutex_);
    ++computed_;
    try {
        entries_.push_back(Entry{record, digests});
    } catch (const std::bad_alloc&) {
        // The digests still count as computed; the memo just goes without this entry.
        return;
    }
    // The new entry is already stored last, so the sweep stops short of it while dropping expired
    // records and an earlier entry of the same owner.
    const auto newest = std::prev(entries_.end());
    const auto stale = std::remove_if(entries_.begin(), newest, [&](const Entry& entry) {
        return entry.record.expired() || same_record(entry.record, record);
    });
    entries_.erase(stale, newest);
    if (entries_.size() > kMaxDigestMemoEntries) entries_.pop_front();
}

ContentDigestMemo::Stats ContentDigestMemo::stats() const {
    std::lock_guard lock(mutex_);
    return {hits_, computed_, entries_.size()};
}

}  // namespace engine
