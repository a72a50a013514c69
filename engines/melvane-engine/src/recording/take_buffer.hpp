#pragma once
// The mono take of a recording, held at the rate of its first packet. Frames
// captured at another rate (after a device restart) are kept as a run of
// their own and converted to the take's rate when the run ends.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "engine/render/render_pool.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine {

class TakeBuffer {
public:
    // Runs are converted in ordered blocks on `pool` when given; it must
    // outlive the buffer.
    explicit TakeBuffer(const RenderPool* pool = nullptr) : pool_(pool) {}

    // Most seconds a take holds.
    static constexpr std::uint64_t kMostSeconds = 600;

    // Appends frames captured at `rate` (not 0) up to the take's limit;
    // returns how many were taken. Errors: the conversion of a finished run.
    [[nodiscard]] std::expected<std::size_t, EngineFault> append(std::span<const float> mono, std::uint32_t rate);

    // Frames at the take's rate, the pending run counted as converted.
    std::uint64_t frames() const;
    // The take's rate; 0 before the first frame.
    std::uint32_t rate() const { return rate_; }
    bool full() const { return rate_ != 0 && frames() >= limit(); }

    // The whole take as one mono buffer at its rate.
    [[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> finish();

private:
    std::uint64_t limit() const { return std::uint64_t{rate_} * kMostSeconds; }
    std::uint64_t run_frames_at_take_rate(std::uint64_t run_frames) const;
    std::expected<void, EngineFault> flush_run();

    const RenderPool* pool_;
    std::uint32_t rate_ = 0;
    std::vector<float> take_;
    std::uint32_t run_rate_ = 0;
    std::vector<float> run_;
};

}  // namespace engine
