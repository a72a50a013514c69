/*
 * Stores one channel of audio in pages of 2^shift_ frames behind shared pointers, so copies of a
 * channel can share pages. Append and overwrite reach a page through writable(), which first
 * clones it if another holder exists. Every page but the last is full, which lets a frame index
 * split into a page number and an offset with a shift and a mask.
 */
#include "pcm/paged_channel.hpp"

#include <algorithm>
#include <cmath>

namespace pcm {

// The clamp keeps a page between 16 and 2^30 frames, whatever shift the caller passes.
PagedChannel::PagedChannel(std::uint32_t sample_rate, unsigned page_shift)
    : rate_(sample_rate), shift_(std::clamp(page_shift, 4u, 30u)) {}

PagedChannel PagedChannel::from_samples(std::span<const float> samples, std::uint32_t sample_rate,
                                        unsigned page_shift) {
    PagedChannel channel(sample_rate, page_shift);
    channel.append(samples);
    return channel;
}

// Compares page identity, not contents: equal samples in separate pages do not count as shared.
bool PagedChannel::shares_page(const PagedChannel& other, std::size_t index) const noexcept {
    return index < pages_.size() && index < other.pages_.size() && pages_[index] == other.pages_[index];
}

std::expected<void, PcmError> PagedChannel::read(std::uint64_t first, std::span<float> out) const {
    // Subtracting from frames_ avoids the wraparound that first + size could have. An empty read
    // at first == frames_ passes.
    if (first > frames_ || out.size() > frames_ - first) return std::unexpected(PcmError::OutOfRange);
    std::uint64_t at = first;
    std::size_t done = 0;
    while (done < out.size()) {
        const Page& page = *pages_[static_cast<std::size_t>(at >> shift_)];
        const auto offset = static_cast<std::size_t>(at & mask());
        // With 16-frame pages, 20 frames from frame 10 take 6 from page 0 and 14 from page 1.
        const std::size_t n = std::min(out.size() - done, page.size() - offset);
        std::copy_n(page.data() + offset, n, out.data() + done);
        done += n;
        at += n;
    }
    return {};
}

void PagedChannel::append(std::span<const float> samples) {
    std::size_t done = 0;
    while (done < samples.size()) {
        // A page is added only once the last is full; read and overwrite rely on this to find
        // frames by shift.
        if (pages_.empty() || pages_.back()->size() == page_frames()) {
            pages_.push_back(std::make_shared<Page>());
            pages_.back()->reserve(static_cast<std::size_t>(page_frames()));
        }
        // A partly filled last page may still be shared with a copy of the channel, so appending
        // to it must go through writable() too.
        Page& last = writable(pages_.size() - 1);
        const std::size_t n = std::min(samples.size() - done, static_cast<std::size_t>(page_frames()) - last.size());
        last.insert(last.end(), samples.begin() + static_cast<std::ptrdiff_t>(done),
                    samples.begin() + static_cast<std::ptrdiff_t>(done + n));
        done += n;
        frames_ += n;
    }
}

std::expected<void, PcmError> PagedChannel::overwrite(std::uint64_t first, std::span<const float> samples) {
    // The whole range is checked before the first write, so a refused overwrite changes nothing.
    if (first > frames_ || samples.size() > frames_ - first) return std::unexpected(PcmError::OutOfRange);
    std::uint64_t at = first;
    std::size_t done = 0;
    while (done < samples.size()) {
        Page& page = writable(static_cast<std::size_t>(at >> shift_));
        const auto offset = static_cast<std::size_t>(at & mask());
        const std::size_t n = std::min(samples.size() - done, page.size() - offset);
        std::copy_n(samples.data() + done, n, page.data() + offset);
        done += n;
        at += n;
    }
    return {};
}

std::expected<void, PcmError> PagedChannel::validate(const PagedChannel* checked) const {
    if (rate_ == 0) return std::unexpected(PcmError::InvalidFormat);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // Skipping a shared page is sound only if the caller has already validated the checked
        // channel.
        if (checked != nullptr && shares_page(*checked, p)) continue;
        for (const float s : *pages_[p]) {
            if (!std::isfinite(s)) return std::unexpected(PcmError::NonfiniteSample);
        }
    }
    return {};
}

AudioBuffer PagedChannel::to_buffer() const {
    AudioBuffer buffer{ChannelLayout::mono(), {}, rate_, false};
    buffer.samples.reserve(static_cast<std::size_t>(frames_));
    for (const std::shared_ptr<Page>& page : pages_)
        buffer.samples.insert(buffer.samples.end(), page->begin(), page->end());
    return buffer;
}

bool operator==(const PagedChannel& a, const PagedChannel& b) {
    if (a.rate_ != b.rate_ || a.frames_ != b.frames_) return false;
    // Comparing through flat blocks of at most 65536 frames lets channels with different page
    // sizes be equal.
    std::vector<float> left(static_cast<std::size_t>(std::min<std::uint64_t>(a.frames_, 65536)));
    std::vector<float> right(left.size());
    for (std::uint64_t at = 0; at < a.frames_; at += left.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left.size(), a.frames_ - at));
        (void)a.read(at, std::span(left).first(n));
        (void)b.read(at, std::span(right).first(n));
        if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), right.begin())) return false;
    }
    return true;
}

PagedChannel::Page& PagedChannel::writable(std::size_t index) {
    std::shared_ptr<Page>& page = pages_[index];
    // Held here alone, a page can change in place: no other channel reads it.
    if (page.use_count() > 1) {
        auto copy = std::make_shared<Page>();
        // Reserves a full page even for a partial one, so later appends to the copy need not
        // reallocate.
        copy->reserve(static_cast<std::size_t>(page_frames()));
        copy->assign(page->begin(), page->end());
        page = std::move(copy);
    }
    return *page;
}

}  // namespace pcm
