#pragma once
// The editor the view tests run: counts each call the view makes, records
// the kit events of every drawn frame, and draws one button whose click
// sends begin, perform and end edit of one parameter through the host table.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kavri/input_event.hpp"
#include "kavri/shapes.hpp"
#include "sorvint/plugin/state/editor_app.hpp"

namespace sorvint::testing {

inline constexpr std::uint32_t kCountingParameter = 3;
inline constexpr float kCountingValue = 0.25f;
// The button's rectangle in points.
inline constexpr kavri::Rect kCountingButton{40.0f, 40.0f, 200.0f, 76.0f};
// The translucent fill's rectangle and colour (straight alpha).
inline constexpr kavri::Rect kCountingFill{300.0f, 40.0f, 400.0f, 140.0f};
// Drawn white once a key press reached the editor.
inline constexpr kavri::Rect kCountingKeyMarker{40.0f, 100.0f, 60.0f, 120.0f};
inline constexpr std::uint8_t kFillRed = 200, kFillGreen = 100, kFillBlue = 50, kFillAlpha = 128;

struct CountingLog {
    std::atomic<int> constructed{0};
    std::atomic<int> before_frame{0};
    std::atomic<int> update{0};
    std::atomic<int> on_close{0};
    std::atomic<int> needs_redraw{0};
    std::atomic<int> clicks{0};
    std::atomic<int> keys{0};
    std::atomic<int> throw_updates{0};   // so many updates throw
    std::atomic<int> slow_update_ms{0};  // the next update sleeps so long
    std::atomic<bool> redraw_answer{false};
    std::atomic<bool> translucent{false};  // the background stays clear, one translucent fill
    std::atomic<int> host_dark{-1};        // what the last update read: -1 none, 0 light, 1 dark
    std::atomic<int> host_language{-1};

    std::mutex mutex;
    std::vector<std::vector<kavri::InputEvent>> frame_events;  // per drawn frame
    std::vector<kavri::InputEvent> all_events() {
        std::lock_guard lock(mutex);
        std::vector<kavri::InputEvent> all;
        for (const auto& frame : frame_events) all.insert(all.end(), frame.begin(), frame.end());
        return all;
    }
};

// The process's log; reset() before each test.
CountingLog& counting_log();
void reset_counting_log();

// The constructor the view tests and the test bundle pass.
std::unique_ptr<EditorApp> make_counting_app(EditorHost& host, const EditorHostTable& table);

}  // namespace sorvint::testing
