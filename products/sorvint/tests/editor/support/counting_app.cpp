/*
 * Implements a small editor whose behaviour tests steer and observe through one shared log. The
 * drawing side calls before_frame, update and needs_redraw, and each call leaves a count; update
 * also reads the test's switches, records events, draws, and turns a button click into three edit
 * calls. Counters and switches are atomics because the test's thread uses them while the editor
 * draws, and the event list has a mutex instead.
 */
#include "editor/support/counting_app.hpp"

#include <imgui.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/host_values.hpp"

namespace sorvint::testing {

namespace {

// Held by pointer so that a reset can swap in a new log: its atomics and mutex can't be assigned.
std::unique_ptr<CountingLog>& log_cell() {
    static std::unique_ptr<CountingLog> log = std::make_unique<CountingLog>();
    return log;
}

ImU32 straight_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return IM_COL32(r, g, b, a); }

class CountingApp final : public EditorApp {
public:
    CountingApp(EditorHost& host, const EditorHostTable& table) : host_(host), table_(table) {
        ++counting_log().constructed;
    }

    void before_frame(kavri::KitContext&) override { ++counting_log().before_frame; }

    void update(kavri::KitContext& kit) override {
        CountingLog& log = counting_log();
        ++log.update;
        {
            // Covers just the list; the sleep and the drawing below run without the lock, so a
            // test can read events meanwhile.
            std::lock_guard lock(log.mutex);
            log.frame_events.push_back(kit.events().events());
        }
        const std::optional<bool> dark = read_host_dark(kit);
        // Keeps "no answer" apart from light: nothing gives -1, false 0 and true 1.
        log.host_dark = dark ? static_cast<int>(*dark) : -1;
        log.host_language = static_cast<int>(read_host_language(kit));
        // Taking the value with exchange makes one update sleep and leaves the following ones at
        // full speed.
        if (const int ms = log.slow_update_ms.exchange(0); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        // Events are recorded by now but nothing is drawn. With 2 set, two updates throw and the
        // third draws.
        if (log.throw_updates.load() > 0) {
            --log.throw_updates;
            ImGui::Begin("left-open");  // a failure leaves ImGui's stack unbalanced
            throw std::runtime_error("update failed");
        }
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        // Only the fill is painted in this mode, so the pixels around it show what the frame was
        // cleared to.
        if (log.translucent.load()) {
            draw->AddRectFilled({kCountingFill.left, kCountingFill.top}, {kCountingFill.right, kCountingFill.bottom},
                                straight_colour(kFillRed, kFillGreen, kFillBlue, kFillAlpha));
        } else {
            draw->AddRectFilled({0.0f, 0.0f}, size, straight_colour(24, 28, 36, 255));
            // The gradient over the lower half gives the frame more than one colour, so a test can
            // tell a drawn frame from a blank one.
            draw->AddRectFilledMultiColor({0.0f, size.y * 0.5f}, size, straight_colour(40, 80, 160, 255),
                                          straight_colour(160, 60, 120, 255), straight_colour(30, 30, 30, 255),
                                          straight_colour(30, 30, 30, 255));
        }
        for (const kavri::InputEvent& event : kit.events().events()) {
            // Presses alone count, so a press and its release add one.
            if (const auto* key = std::get_if<kavri::KeyEvent>(&event); key != nullptr && key->pressed) ++log.keys;
        }
        if (log.keys.load() > 0) {
            draw->AddRectFilled({kCountingKeyMarker.left, kCountingKeyMarker.top},
                                {kCountingKeyMarker.right, kCountingKeyMarker.bottom},
                                straight_colour(255, 255, 255, 255));
        }
        // Fixes the button at the rectangle the tests aim at; its width is set to 200 - 40 = 160
        // to match.
        ImGui::SetCursorScreenPos({kCountingButton.left, kCountingButton.top});
        const kavri::ButtonSpec spec = kavri::set_button_width(kavri::primary_button("Edit"), kCountingButton.width());
        if (kavri::show_text_button(spec).clicked) {
            ++log.clicks;
            table_.begin_edit(host_, kCountingParameter);
            table_.perform_edit(host_, kCountingParameter, kCountingValue);
            table_.end_edit(host_, kCountingParameter);
        }
    }

    void on_close() override { ++counting_log().on_close; }

    bool needs_redraw() override {
        ++counting_log().needs_redraw;
        // True asks for frame after frame without input.
        return counting_log().redraw_answer.load();
    }

private:
    // Both are references, so the host and its table have to outlive the editor.
    EditorHost& host_;
    const EditorHostTable& table_;
};

}  // namespace

CountingLog& counting_log() { return *log_cell(); }

// Destroys the old log, so no editor may be running and no earlier reference to the log may be
// used afterwards.
void reset_counting_log() { log_cell() = std::make_unique<CountingLog>(); }

std::unique_ptr<EditorApp> make_counting_app(EditorHost& host, const EditorHostTable& table) {
    return std::make_unique<CountingApp>(host, table);
}

}  // namespace sorvint::testing
