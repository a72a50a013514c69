#pragma once
// The road the driver walks through the running window: a table of steps,
// each of which pushes its input at frame boundaries and then waits, frame by
// frame, for the application's state to reach what it names, with a time-out
// and never a fixed sleep. Each step's time and every failed check go to
// "road.log" in the output folder, beside the screenshots.
//
// [UI thread]

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "frame_capture.hpp"
#include "kavri/kit_context.hpp"
#include "state/files/scripted_dialogs.hpp"

namespace app::road {

// What the test script made for the road.
struct RoadFixture {
    std::filesystem::path output;  // screenshots, the log and the files the road writes
    std::filesystem::path take;    // the 4-second sung take
    // The answers the window's save, open and export dialogs get, in order.
    std::shared_ptr<testing::ScriptedDialogs::Script> dialogs = std::make_shared<testing::ScriptedDialogs::Script>();
};

class Road;

struct Step {
    std::string name;
    double timeout_seconds = 10.0;
    std::function<void(Road&)> begin;    // pushes the step's input; may be empty
    // Polled after every shown frame; it must hold at two boundaries in a
    // row, so that the frame shown shows the state it names.
    std::function<bool(Road&)> reached;
    std::function<void(Road&)> finish;   // checks and screenshots once reached; may be empty
    // The step's input closes the window: it is reached when the loop ends.
    bool ends_the_program = false;
};

class Road {
public:
    Road(RoadFixture fixture, std::vector<Step> steps);

    // The window loop's after-frame hook; false once the road is over.
    bool after_frame(AppState& state, kavri::KitContext& kit);
    // After the loop: a closing step counts as reached; the verdict, logged
    // as "road passed" or "road failed ...", is the result.
    bool finish_after_loop();

    AppState& state() { return *state_; }
    kavri::KitContext& kit() { return *kit_; }
    const RoadFixture& fixture() const { return fixture_; }
    // The frame the last swap showed, read once per boundary.
    const FrameImage& frame();
    // Writes the shown frame as `file_name` in the output folder and keeps it.
    const FrameImage& screenshot(const std::string& file_name);
    const FrameImage* kept(const std::string& file_name) const;

    // Input spread over frames: one entry is pushed at each coming boundary,
    // before the step's state is read again.
    void queue_input(std::vector<std::function<void()>> frames);
    // Queued input is left, or the last of it has not yet been through a pass.
    bool input_pending() const { return !input_.empty() || input_settling_ > 0; }

    // Logs `what` as a failure unless `ok`.
    bool check(bool ok, std::string_view what);
    void note(std::string_view line);

private:
    using Clock = std::chrono::steady_clock;
    double seconds_since(Clock::time_point t) const;
    // Logs the verdict once; false, for the loop to end.
    bool end_road();

    RoadFixture fixture_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    bool begun_ = false;
    std::optional<bool> verdict_;  // set when the road is over
    int failures_ = 0;
    Clock::time_point road_start_ = Clock::now();
    Clock::time_point step_start_;
    std::ofstream log_;
    AppState* state_ = nullptr;
    kavri::KitContext* kit_ = nullptr;
    std::optional<FrameImage> frame_;
    std::map<std::string, FrameImage> shots_;
    std::deque<std::function<void()>> input_;
    int input_settling_ = 0;  // passes still to run over the last pushed input
    bool reached_once_ = false;  // the step's state held at the last boundary
};

// The steps of the road, in order.
std::vector<Step> road_steps();

// The steps of a start with a file named on the command line: when it
// opens, the workspace in front and Ctrl+S's save dialog; when it does not,
// the start screen with the notice above it and the canvas's hint.
std::vector<Step> start_path_steps(bool opens);

// The main window's rough edges in English and German: play and pause with
// the transport's controls kept in place, the companion's editor and preset
// popup, an export into the output folder's "locked" folder, the light
// theme's labels measured on the frame.
std::vector<Step> edges_steps();

}  // namespace app::road
