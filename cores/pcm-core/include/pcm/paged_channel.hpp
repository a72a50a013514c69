#pragma once
// One channel of audio in shared pages of 2^k frames, for takes that change
// in small stretches while they play: a copy shares every page, and writing
// frames copies only the pages it touches that another copy still holds. A
// page never changes while two copies hold it, so a reader on another thread
// sees either the old page or the new one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "pcm/audio_buffer.hpp"

namespace pcm {

class PagedChannel {
public:
    // 65536 frames: 1.4 s at 48 kHz.
    static constexpr unsigned kDefaultPageShift = 16;

    // An empty channel at 0 Hz.
    PagedChannel() = default;
    // No frames at `sample_rate`, in pages of 2^page_shift frames (page_shift 4..30).
    PagedChannel(std::uint32_t sample_rate, unsigned page_shift = kDefaultPageShift);

    // `samples` copied into pages. [any-thread] allocates.
    static PagedChannel from_samples(std::span<const float> samples, std::uint32_t sample_rate,
                                     unsigned page_shift = kDefaultPageShift);

    std::uint32_t sample_rate() const noexcept { return rate_; }
    std::uint64_t frame_count() const noexcept { return frames_; }
    std::uint64_t page_frames() const noexcept { return std::uint64_t{1} << shift_; }
    std::size_t page_count() const noexcept { return pages_.size(); }
    // The frames of page `index` (< page_count); the last page may be shorter.
    std::span<const float> page(std::size_t index) const noexcept { return *pages_[index]; }
    // Whether page `index` of both is the very same storage.
    bool shares_page(const PagedChannel& other, std::size_t index) const noexcept;

    // Frame `frame`, which must be below frame_count. [audio-thread] no
    // allocation, no lock.
    float at(std::uint64_t frame) const noexcept {
        return (*pages_[static_cast<std::size_t>(frame >> shift_)])[static_cast<std::size_t>(frame & mask())];
    }

    // Frames [first, first + out.size()) into `out`. Error: OutOfRange past the end.
    [[nodiscard]] std::expected<void, PcmError> read(std::uint64_t first, std::span<float> out) const;
    // `samples` after the last frame. [any-thread] allocates.
    void append(std::span<const float> samples);
    // Frames [first, first + samples.size()) replaced; a page another copy
    // holds is copied first. Error: OutOfRange past the end (nothing changes).
    [[nodiscard]] std::expected<void, PcmError> overwrite(std::uint64_t first, std::span<const float> samples);

    // The PCM entry check over the pages `checked` does not share: InvalidFormat
    // at 0 Hz, NonfiniteSample for an infinite or NaN sample.
    [[nodiscard]] std::expected<void, PcmError> validate(const PagedChannel* checked = nullptr) const;

    // Every frame as one mono buffer (a copy).
    AudioBuffer to_buffer() const;

    // Equal rates and sample values, compared as floats; pages may differ.
    friend bool operator==(const PagedChannel& a, const PagedChannel& b);

private:
    using Page = std::vector<float>;

    std::uint64_t mask() const noexcept { return page_frames() - 1; }
    // Page `index`, copied first when another channel holds it.
    Page& writable(std::size_t index);

    std::vector<std::shared_ptr<Page>> pages_;
    std::uint64_t frames_ = 0;
    std::uint32_t rate_ = 0;
    unsigned shift_ = kDefaultPageShift;
};

}  // namespace pcm
