#pragma once
// The stage's transport controls in one row: play or pause, stop, loop,
// record, the time readout, the original/edited switch and an optional
// level meter. The bar changes nothing: each click appends a request, which
// the application maps one to one onto its actions.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavri/i18n/text_catalog.hpp"

namespace kavri_pitch {

// A capture that is running.
struct TransportRecording {
    double elapsed_seconds = 0.0;
    float input_level = 0.0f;  // 0..1
};

// What the bar shows, taken from the application state for the pass.
struct TransportSnapshot {
    bool playing = false;
    bool loop_on = false;
    bool monitoring_original = false;
    bool enabled = false;  // a take is loaded
    // No take is loaded for want of a device, but one is held: Play stays
    // enabled to try the output again.
    bool retry_play = false;
    // Why the controls are disabled (the output's failure): the hover text of
    // each disabled control, and of Play while it retries.
    std::optional<std::string> disabled_hint;
    std::optional<TransportRecording> recording;
    double playhead = 0.0;     // seconds; not finite reads as 0
    double duration = 0.0;     // seconds of the current take, 0 without one
    float output_left = 0.0f;  // 0..1
    float output_right = 0.0f;
};

// The bar's requests, named as the application's actions they become.
enum class TransportRequest : std::uint8_t {
    TransportPlay,
    TransportPause,
    TransportStop,
    TransportToggleLoop,
    TransportToggleMonitor,
    ToggleRecording,
};

struct TransportBarOptions {
    bool compact = false;     // narrower buttons, readout and switch; record as an icon
    bool show_meter = false;  // the 58 × 28 level meter at the end
};

// Lays the bar out from the cursor, 28 points high; texts through `catalog`
// ("transport.play", "transport.pause", "transport.stop", "transport.loop",
// "transport.record", "transport.stop_record", "export.mic_hint",
// "transport.original", "transport.edited"). Play, stop, loop and the switch
// are disabled without a take (Play not while it retries); record always
// works. Requests of the pass are appended to `requests` in the order of the
// controls.
void show_transport_bar(const TransportSnapshot& snapshot, TransportBarOptions options,
                        const kavri::TextCatalog& catalog, std::vector<TransportRequest>& requests);

}  // namespace kavri_pitch
