/*
 * Maps a probe's outcome to the entry a readiness report carries: a stable code, a numeric
 * category and advice for the user. The outcome picks a row of a constant table, and the source
 * kind is passed through from the caller. The PulseAudio back end reports the same codes, so
 * callers can compare them without knowing the platform.
 */
#include "capture/capture_readiness.hpp"

namespace capture {

namespace {

struct OutcomeRow {
    const char* code;
    std::uint8_t category;
    const char* message;  // null for ready
};

// Indexed by ReadinessOutcome.
constexpr OutcomeRow kOutcomes[] = {
    {"ready", 0, nullptr},
    {"wasapi-com-unavailable", 4,
     "Windows audio could not initialize COM for this process. Restart Corvask; if the problem persists, repair the "
     "Windows audio services."},
    {"wasapi-process-loopback-unavailable", 6,
     "Process-excluding system-audio loopback is unavailable. Corvask requires Windows 10 version 2004 or newer with "
     "the Windows Audio service running."},
    {"wasapi-loopback-initialization-failed", 6,
     "Windows could not initialize system-audio loopback. Start the Windows Audio service, enable an output device, "
     "then retry."},
    {"wasapi-system-device-unavailable", 5,
     "No usable Windows output device is available for system-audio capture. Connect or enable an output device, then "
     "retry."},
    {"wasapi-system-initialization-failed", 4,
     "Windows could not initialize system-audio capture. Restart the Windows Audio service and confirm the output "
     "device is enabled."},
    {"wasapi-microphone-device-unavailable", 5,
     "No usable Windows microphone matches the current selection. Connect an input device or choose the system "
     "default, then retry."},
    {"wasapi-microphone-initialization-failed", 4,
     "Windows denied or could not initialize microphone capture. Check Settings > Privacy & security > Microphone and "
     "confirm the input device is enabled."},
};

}  // namespace

ReadinessEntry readiness_entry(ReadinessOutcome outcome, CaptureSourceKind kind) {
    // The cast is used as an index without a range check, so a new outcome needs its row at the
    // same position as its enumerator.
    const OutcomeRow& row = kOutcomes[static_cast<std::size_t>(outcome)];
    ReadinessEntry entry;
    // The ready row has no text, and the entry's message then stays unset, which differs from an
    // empty string.
    if (row.message) entry.message = row.message;
    entry.code = row.code;
    entry.kind = kind;
    // Derived from the outcome itself, not from the category or a missing message.
    entry.ready = outcome == ReadinessOutcome::Ready;
    entry.category = row.category;
    return entry;
}

}  // namespace capture
