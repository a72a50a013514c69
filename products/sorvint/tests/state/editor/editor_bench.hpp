#pragma once
// An editor state over a component's own exchange and notification link,
// with a recording host handler, scripted file dialogs and a headless kit
// context; notifications reach the handler at once or through the queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "platform/file_dialog.hpp"
#include "plugin/processor/host_fixture.hpp"
#include "plugin/state/fake_handler.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint::testing {

// Answers each dialog with the next scripted answer (a path, none for a
// cancel, or an error) and records the requests; while held, a dialog waits.
class ScriptedDialogs final : public platform::FileDialogRunner {
public:
    using Answer = std::expected<std::optional<std::filesystem::path>, platform::IoError>;

    void script(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    void hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }
    std::vector<platform::FileDialogRequest> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    Answer run(const platform::FileDialogRequest& request) override {
        std::unique_lock lock(mutex_);
        asked_.push_back(request);
        changed_.wait(lock, [&] { return !held_; });
        if (answers_.empty()) return std::nullopt;
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Answer> answers_;
    std::vector<platform::FileDialogRequest> asked_;
    bool held_ = false;
};

class EditorBench {
public:
    // `direct`: notifications go to the handler at once (the host's UI
    // thread runs the editor); otherwise they are queued for a host call.
    explicit EditorBench(bool direct)
        : host{plugin.object->controls, plugin.object->link},
          dialogs(std::make_shared<ScriptedDialogs>()),
          state(host, editor_host_table(), dialogs, build_shell_model),
          direct_(direct) {
        host.deliver_directly = direct;
        plugin.controller().set_component_handler(plugin.controller_self(), handler.ptr());
    }

    // One frame as the pumps run it, with `queued` as what the views queued.
    void frame(std::vector<EditorAction> queued = {}) {
        state.before_frame(headless.kit());
        headless.frame([&] {
            for (EditorAction& action : queued) push_editor_action(state.actions, std::move(action));
            state.update(headless.kit());
        });
    }
    // One frame of user input, the views drawing and queuing.
    void input(const std::vector<kavri::InputEvent>& events) {
        state.before_frame(headless.kit());
        headless.frame(events, [&] { state.update(headless.kit()); });
    }
    // A primary click on the centre of the last pass's node `label` of
    // `role`, a pass each for move, press and release; false without one.
    bool click(kavri::AccessRole role, std::string_view label) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : headless.kit().access_nodes()) {
            if (n.role == role && n.label == label) found = &n;
        }
        if (found == nullptr) return false;
        const float x = (found->rect.left + found->rect.right) / 2.0f;
        const float y = (found->rect.top + found->rect.bottom) / 2.0f;
        input({kavri::PointerMoved{x, y}});
        input({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        input({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        frame();
        return true;
    }
    // Frames until `done`, for at most 10 s (a dialog answers on its own thread).
    bool frames_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        return true;
    }

    // What reached the handler; in queued mode a host call delivers first.
    std::vector<HostNotification> received() {
        if (!direct_) plugin.controller().get_param_normalized(plugin.controller_self(), 0);
        return handler.received();
    }
    std::vector<HostNotification> take_received() {
        auto all = received();
        std::lock_guard lock(handler.mutex);
        handler.calls.clear();
        return all;
    }
    double controller_value(std::uint32_t id) {
        return plugin.controller().get_param_normalized(plugin.controller_self(), id);
    }
    rack::RackState live() { return editor_host_table().snapshot(host).rack; }
    void publish(const rack::RackState& rack) { editor_host_table().publish_rack(host, rack); }

    Plugin plugin;
    FakeHandler handler;
    EditorHost host;
    std::shared_ptr<ScriptedDialogs> dialogs;
    EditorState state;
    kavri::testing::HeadlessContext headless{1180.0f, 760.0f};

private:
    bool direct_;
};

}  // namespace sorvint::testing
