/*
 * Checks a capture request against fixed limits and returns the first rule it breaks, leaving the
 * request unchanged. open_capture_session runs it before it looks at consent, creates the event
 * queue or starts a worker, so those steps can rely on the ranges checked here.
 */
#include "capture/capture_config.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace capture {

std::expected<void, PlatformAudioError> validate_capture_config(const CaptureConfig& config) {
    using E = PlatformAudioError;
    if (config.sources == 0) return std::unexpected(E::invalid_input("audio capture requires at least one track"));
    if (config.sample_rate < 8000 || config.sample_rate > 192000) {
        return std::unexpected(E{E::UnsupportedSampleRate{config.sample_rate}});
    }
    if (config.channels != 1 && config.channels != 2) {
        return std::unexpected(E{E::UnsupportedChannelLayout{
            fmt::format("system capture supports mono or stereo, requested {} channels", config.channels)}});
    }
    if (config.event_queue_capacity < 1 || config.event_queue_capacity > 4096) {
        return std::unexpected(E::invalid_input("capture event queue capacity must be within 1..=4096"));
    }
    // An unset name passes, while an empty one counts as blank, because all_of is true for an
    // empty range.
    if (const auto& name = config.microphone_device_name) {
        const bool blank = std::all_of(name->begin(), name->end(),
                                       [](unsigned char c) { return std::isspace(c) != 0; });
        if (blank) return std::unexpected(E::invalid_input("microphone device name cannot be blank"));
    }
    return {};
}

}  // namespace capture
