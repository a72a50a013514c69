#pragma once
// Bringing a hosted processor from created to processing and back.

#include <cstddef>
#include <expected>

#include "vst3host/host_error.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace vst3host {

inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;

// [main-thread] Prepares the processor for `sample_rate` and blocks of up to
// `block_frames` (clamped to 64..8192) and starts processing; nothing is done
// when it already runs prepared for them under the current layout
// generation. Errors: kind 8 "invalid rate {}" for a rate outside
// 8000..384000 Hz or not finite; those of the bus arrangement, bus and event
// bus activation; kind 7 "setupProcessing", "setActive(1)",
// "setProcessing(1)"; kind 34 when the plug-in changed its layout meanwhile.
// A bad rate changes nothing; any later failure leaves the processor
// deactivated, its earlier prepared rate and block kept.
[[nodiscard]] std::expected<void, Vst3HostError> activate_processor(HostedProcessor& processor, double sample_rate,
                                                                    std::size_t block_frames);

// [main-thread] setProcessing(0) when processing, then setActive(0) when
// active; results ignored. The prepared rate and block stay.
void deactivate_processor(HostedProcessor& processor);

}  // namespace vst3host
