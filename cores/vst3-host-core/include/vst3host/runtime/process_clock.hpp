#pragma once
// ProcessClock: where the transport stands for each chunk of a host block,
// and the ProcessContext a chunk sends to the plug-in.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

#include "vst3/process_context.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

// A transport that stands still for the block; chunks advance it.
struct FixedTransport {
    double rate_fallback = 48000.0;  // Hz, used when no rate was prepared
    double tempo = 120.0;            // quarter notes per minute
    std::int64_t position_samples = 0;
    double position_quarter_notes = 0.0;
    std::int32_t time_sig_numerator = 4;
    std::int32_t time_sig_denominator = 4;
    bool playing = false;
};

struct ClockCycle {
    double start = 0.0;  // quarter notes
    double end = 0.0;
};

// What a clock callback answers for one chunk.
struct ClockPosition {
    std::optional<double> bar_position;  // quarter notes
    std::optional<ClockCycle> cycle;
    std::optional<std::int64_t> continuous_time;  // samples
    double tempo = 120.0;
    std::int64_t position_samples = 0;
    double position_quarter_notes = 0.0;
    std::int32_t time_sig_numerator = 4;
    std::int32_t time_sig_denominator = 4;
    bool playing = false;
    std::uint64_t frames = 0;  // how many frames the answer is valid for
};

// Asked with (chunk start offset, chunk length) on the processing thread; it
// must not allocate or lock for the block to stay real-time safe.
using ClockCallback = std::function<ClockPosition(std::uint64_t offset, std::uint64_t frames)>;

class ProcessClock {
public:
    // Tempo 120, 4/4, position 0, not playing.
    ProcessClock() = default;
    static ProcessClock fixed(const FixedTransport& transport) { return ProcessClock(transport); }
    static ProcessClock callback(ClockCallback callback) { return ProcessClock(std::move(callback)); }

    // The callback, or null for a fixed transport.
    const ClockCallback* clock_callback() const { return std::get_if<ClockCallback>(&clock_); }
    const FixedTransport* transport() const { return std::get_if<FixedTransport>(&clock_); }

private:
    explicit ProcessClock(FixedTransport transport) : clock_(transport) {}
    explicit ProcessClock(ClockCallback callback) : clock_(std::move(callback)) {}

    std::variant<FixedTransport, ClockCallback> clock_;
};

// The context of the chunk at `offset` with `frames` frames for a processor
// prepared at `prepared_rate` (0 when none). Errors: kind 44 for a callback
// answer that is not a valid position, kind 45 for one that claims more
// frames than the chunk has.
[[nodiscard]] std::expected<Vst3ProcessContext, Vst3HostError> chunk_process_context(const ProcessClock& clock,
                                                                                     double prepared_rate,
                                                                                     std::uint64_t offset,
                                                                                     std::uint64_t frames);

}  // namespace vst3host
