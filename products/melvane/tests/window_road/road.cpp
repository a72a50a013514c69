/*
 * Walks the step table from the window loop's after-frame hook. Each call drops the cached frame,
 * pushes at most one queued input and then polls the current step, going on to the next as soon as
 * one is finished. A failed check is counted and the walk goes on, while a time-out ends the road.
 * The verdict is settled once, at the latest after the loop.
 */
#include "road.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "synthetic_input.hpp"

namespace app::road {

// The log's path is read from the member, as the parameter has been moved from; this needs
// fixture_ declared before log_.
Road::Road(RoadFixture fixture, std::vector<Step> steps)
    : fixture_(std::move(fixture)), steps_(std::move(steps)), log_(fixture_.output / "road.log") {}

double Road::seconds_since(Clock::time_point t) const {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void Road::note(std::string_view line) {
    const std::string text = fmt::format("[{:7.3f} s] {}", seconds_since(road_start_), line);
    log_ << text << '\n';
    log_.flush();
    std::fprintf(stderr, "road: %s\n", text.c_str());
}

bool Road::check(bool ok, std::string_view what) {
    if (!ok) {
        ++failures_;
        note(fmt::format("FAILED in {}: {}", current_ < steps_.size() ? steps_[current_].name : "the end", what));
    }
    return ok;
}

// The reference holds until the next boundary, when after_frame drops the image; screenshot()
// returns a kept copy instead.
const FrameImage& Road::frame() {
    if (!frame_) frame_ = read_shown_frame();
    return *frame_;
}

const FrameImage& Road::screenshot(const std::string& file_name) {
    const FrameImage& image = frame();
    if (auto written = write_png(image, fixture_.output / file_name); !written) check(false, written.error());
    note("saved " + file_name);
    return shots_[file_name] = image;
}

const FrameImage* Road::kept(const std::string& file_name) const {
    const auto found = shots_.find(file_name);
    return found == shots_.end() ? nullptr : &found->second;
}

void Road::queue_input(std::vector<std::function<void()>> frames) {
    for (auto& f : frames) input_.push_back(std::move(f));
}

bool Road::after_frame(AppState& state, kavri::KitContext& kit) {
    if (state_ == nullptr) park_system_pointer();
    state_ = &state;
    kit_ = &kit;
    frame_.reset();
    if (!input_.empty()) {
        input_.front()();
        input_.pop_front();
        // Input pushed at boundary 10 is pending at 10 and 11 and clear at 12, so no step is
        // judged on a frame that has not yet taken it in.
        input_settling_ = 2;
    } else if (input_settling_ > 0) {
        --input_settling_;
    }
    while (current_ < steps_.size()) {
        Step& step = steps_[current_];
        if (!begun_) {
            begun_ = true;
            step_start_ = Clock::now();
            note("step " + step.name);
            if (step.begin) step.begin(*this);
        }
        // This must come before the poll: closing steps leave `reached` empty, and calling it
        // would throw.
        if (step.ends_the_program) {
            // The window should close; the loop is still running.
            if (seconds_since(step_start_) <= step.timeout_seconds) {
                kit.request_repaint_after(1.0 / 60.0);
                return true;
            }
            check(false, fmt::format("the window did not close within {} s", step.timeout_seconds));
            return end_road();
        }
        // The predicate is not called while input is pending, which matters for steps that count
        // their polls or click from inside it.
        const bool reached = !input_pending() && step.reached(*this);
        const bool held = reached && reached_once_;
        reached_once_ = reached;
        if (!held) {
            // The time-out is tested only when the state has not held, so a step that holds on a
            // late frame still passes.
            if (seconds_since(step_start_) <= step.timeout_seconds) {
                // The road polls: ask for the next frame at the display's pace.
                kit.request_repaint_after(1.0 / 60.0);
                return true;
            }
            check(false, fmt::format("not reached within {} s", step.timeout_seconds));
            // What the frame offered, for a person to see why.
            if (state.notice.notice) note("  notice: " + state.notice.notice->text);
            for (const kavri::AccessNode& node : kit.access_nodes()) {
                note(fmt::format("  node {} \"{}\" at {:.0f},{:.0f}-{:.0f},{:.0f}", static_cast<int>(node.role),
                                 node.label, node.rect.left, node.rect.top, node.rect.right, node.rect.bottom));
            }
            return end_road();
        }
        note(fmt::format("reached {} after {:.3f} s", step.name, seconds_since(step_start_)));
        if (step.finish) step.finish(*this);
        ++current_;
        begun_ = false;
        reached_once_ = false;
    }
    return end_road();
}

bool Road::end_road() {
    // Once set, the verdict stays; failures counted later do not change it.
    if (!verdict_) {
        verdict_ = failures_ == 0;
        note(*verdict_ ? "road passed" : fmt::format("road failed with {} failures", failures_));
    }
    return false;
}

bool Road::finish_after_loop() {
    // The loop's end is the proof for a closing step, but only if the step had begun; a window
    // that closed earlier fails the check below.
    if (!verdict_ && current_ < steps_.size() && steps_[current_].ends_the_program && begun_) {
        note(fmt::format("reached {} after {:.3f} s", steps_[current_].name, seconds_since(step_start_)));
        ++current_;
    }
    if (!verdict_) check(current_ == steps_.size(), "the window closed before the road's last step");
    end_road();
    return *verdict_;
}

}  // namespace app::road
