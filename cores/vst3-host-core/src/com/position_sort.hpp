/*
 * Keeps records with equal keys in their original order on both paths, as an item moves ahead of
 * another only when it is strictly less.
 */
#pragma once
// Sorting captured records in place by a key without allocating: insertion
// for short lists, a bottom-up merge through caller-reserved scratch otherwise.

#include <algorithm>
#include <cstddef>
#include <span>

namespace vst3host {

template <class T, class Less>
void sort_records(std::span<T> items, std::span<T> scratch, Less less) {
    const std::size_t n = items.size();
    if (n <= 20) {
        for (std::size_t i = 1; i < n; ++i) {
            T item = items[i];
            std::size_t j = i;
            for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    std::span<T> from = items;
    // Beyond 20 items, scratch must hold at least as many records as items.
    std::span<T> to = scratch.first(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            // The bounds are cut at the end: for 21 items and width 8, the last run from 16 has no
            // partner and is just copied.
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t a = left, b = mid, out = left;
            while (a < mid && b < right) to[out++] = less(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result sits in scratch. 21 items take five (1, 2, 4, 8,
    // 16), so they are copied back.
    if (from.data() != items.data()) std::copy(from.begin(), from.end(), items.begin());
}

}  // namespace vst3host
