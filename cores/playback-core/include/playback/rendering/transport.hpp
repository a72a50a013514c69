#pragma once
// The transport record the control side publishes to a renderer, and the
// shared record through which the renderer reports its position, block
// timing and flags and takes seek requests.

#include <pcm/frame_range.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace playback {

enum class EndKind : std::uint8_t {
    Hold = 0,         // stop at the end and stay ended
    Rewind = 1,       // as Hold; a seek clears the end, playing again restarts at frame 0
    StopAtFrame = 2,  // the material ends at min(length, frame)
    LoopAll = 3,      // wrap to the start at the end
};

struct EndBehaviour {
    EndKind kind = EndKind::Hold;
    std::uint64_t frame = 0;  // read by StopAtFrame

    friend bool operator==(const EndBehaviour&, const EndBehaviour&) = default;
};

struct TransportSettings {
    std::optional<pcm::FrameRange> loop_range;   // output frames
    std::optional<pcm::FrameRange> skip_region;  // output frames
    EndBehaviour end_behaviour;
    std::vector<float> track_gains;  // linear; missing entries count as 1
    double speed = 1.0;              // source frames per output frame, 0.25..2
    float master_gain = 1.0f;        // linear, 0..4
    float fade_time = 0.0f;          // seconds of the loop and end fades, at most 0.1
    bool playing = false;
};

inline constexpr std::uint64_t kNoSeekRequest = UINT64_MAX;

// Written by the renderer, read by the control side. The block-start fields
// change only between two increments of `sequence`, which is odd meanwhile.
struct TransportShared {
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

    std::chrono::steady_clock::time_point time_base;
    std::atomic<std::uint64_t> published_frame{0};  // at the end of every block
    std::atomic<std::uint64_t> seek_request{kNoSeekRequest};
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<double> block_position{0.0};     // frames, at the start of the last block
    std::atomic<std::uint64_t> block_time_ns{0};  // since the time base
    // The first ready block after the anchor was cleared.
    std::atomic<double> anchor_position{0.0};
    std::atomic<std::uint64_t> anchor_time_ns{0};
    std::atomic<std::uint8_t> playing{0};  // playing and not ended, at block end
    std::atomic<std::uint8_t> ended{0};
    std::atomic<std::uint8_t> ready{0};  // the block started playing with its audio at hand
    std::atomic<std::uint8_t> block_time_valid{0};
    std::atomic<std::uint8_t> anchored{0};
    std::atomic<std::uint8_t> anchor_time_valid{0};
};

// [control-thread] Asks the renderer to continue from `frame` (at most 2^64 - 2)
// at its next block; a newer request replaces an untaken one.
void request_transport_seek(TransportShared& shared, std::uint64_t frame) noexcept;

struct TransportStatus {
    std::uint64_t frame = 0;
    bool playing = false;
    bool ended = false;

    friend bool operator==(const TransportStatus&, const TransportStatus&) = default;
};

// [control-thread] What the renderer stored at the end of its last block.
TransportStatus read_transport_status(const TransportShared& shared) noexcept;

struct BlockTiming {
    double position = 0.0;        // frames
    std::uint64_t time_ns = 0;    // since the time base
    bool ready = false;
    bool time_valid = false;

    friend bool operator==(const BlockTiming&, const BlockTiming&) = default;
};

// [control-thread] One block's start record, never a mix of two: retries while
// the renderer is writing or wrote during the read.
BlockTiming read_block_timing(const TransportShared& shared) noexcept;

// [control-thread] The renderer anchors again at its next ready block.
void clear_transport_anchor(TransportShared& shared) noexcept;

}  // namespace playback
