/*
 * Supplies the signals and the cell builder that the device tests share. A renderer is moved into
 * a callback state by make_cell, and the output callback then drives it block by block. The ramp
 * lets a test work out the expected sample from the frame number alone.
 */
#pragma once
// Small renderers and helpers shared by the device layer's tests.

#include "audio_device/callback/output_callback.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace audio_device::testing {

// Left: frame n gives ramp_value(n); right: its negation. Counts frames.
inline float ramp_value(std::uint64_t frame) {
    // Runs from -1.0 at frame 0 through 0.0 at 1000 to 1.0 at 2000, then starts again at 2001. The
    // signed cast comes before the subtraction, which would otherwise wrap for frames below 1000.
    return static_cast<float>(static_cast<std::int64_t>(frame % 2001) - 1000) / 1000.0f;
}

struct RampRenderer {
    // Carries on from call to call, so the signal does not depend on how it is cut into blocks.
    std::uint64_t frame = 0;
    void render(std::span<float> left, std::span<float> right) noexcept {
        const std::size_t n = std::min(left.size(), right.size());
        for (std::size_t i = 0; i < n; ++i, ++frame) {
            left[i] = ramp_value(frame);
            right[i] = -ramp_value(frame);
        }
    }
    void set_block_time(BlockTime) noexcept {}
};

struct ConstantRenderer {
    float left_value = 0.0f;
    float right_value = 0.0f;
    void render(std::span<float> left, std::span<float> right) noexcept {
        std::fill(left.begin(), left.end(), left_value);
        std::fill(right.begin(), right.end(), right_value);
    }
    void set_block_time(BlockTime) noexcept {}
};

// Records each render call's size and block time into preallocated storage.
struct RecordingRenderer {
    struct Call {
        std::size_t frames = 0;
        BlockTime time;
    };
    // Shared, so a test can keep a copy and read the calls after the renderer has been moved into
    // a cell.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    BlockTime pending;
    float value = 0.25f;

    void render(std::span<float> left, std::span<float> right) noexcept {
        // A test must reserve room beforehand; calls beyond the capacity are dropped, so that
        // push_back never allocates here.
        if (calls->size() < calls->capacity()) calls->push_back({std::min(left.size(), right.size()), pending});
        std::fill(left.begin(), left.end(), value);
        std::fill(right.begin(), right.end(), -value);
    }
    void set_block_time(BlockTime time) noexcept { pending = time; }
};

template <BlockRenderer R>
std::shared_ptr<CallbackStateCell<R>> make_cell(R renderer, std::uint16_t channels, std::uint32_t rate,
                                                std::uint32_t frames, bool promote = false) {
    return std::make_shared<CallbackStateCell<R>>(
        new_output_callback_state(std::move(renderer), channels, rate, frames, promote));
}

}  // namespace audio_device::testing
