#include "bundle_host.hpp"

#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "embed_host.hpp"
#include "platform/process.hpp"
#include "vst3/view.h"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/editor/editor_view.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace embed_host {

namespace {

// Lines of standard input, read on a thread of their own.
struct CommandQueue {
    std::mutex lock;
    std::deque<std::string> lines;
    bool ended = false;
};

std::shared_ptr<CommandQueue> read_commands() {
    auto queue = std::make_shared<CommandQueue>();
    std::thread([queue] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard guard(queue->lock);
            queue->lines.push_back(line);
        }
        std::lock_guard guard(queue->lock);
        queue->ended = true;
    }).detach();
    return queue;
}

std::optional<std::string> next_command(CommandQueue& queue) {
    std::lock_guard guard(queue.lock);
    if (queue.lines.empty()) return std::nullopt;
    std::string line = std::move(queue.lines.front());
    queue.lines.pop_front();
    return line;
}

int fail(const std::string& text) {
    platform::write_stderr_line(fmt::format("x11-embed-host: {}", text));
    return 1;
}

// "x11-embed-host: begin {id}", "... edit {id} {value}" or "... end {id}".
std::string edit_call_line(const vst3host::EditCall& call) {
    switch (call.kind) {
        case vst3host::EditCallKind::Begin: return fmt::format("x11-embed-host: begin {}", call.parameter_id);
        case vst3host::EditCallKind::End: return fmt::format("x11-embed-host: end {}", call.parameter_id);
        case vst3host::EditCallKind::Perform: break;
    }
    return fmt::format("x11-embed-host: edit {} {}", call.parameter_id, call.value);
}

vst3_tresult attach(Vst3IPlugView* view, EmbedHost& host) {
    return view->vtbl->attached(view, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host.window_id())),
                                VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID);
}

}  // namespace

int run_bundle_host(const std::filesystem::path& bundle, std::optional<double> seconds) {
    auto module = vst3host::load_bundle_module(bundle);
    if (!module) return fail(module.error().message());
    auto classes = vst3host::list_audio_classes((*module)->factory(), bundle, (*module)->module_path(), std::nullopt);
    if (!classes) return fail(classes.error().message());
    if (classes->empty()) return fail("the bundle has no audio class");
    auto created = vst3host::create_hosted_processor(*module, classes->front(), "x11-embed-host", 48000.0, 512);
    if (!created) return fail(created.error().message());
    auto processor = std::make_shared<vst3host::PoisonableMutex<vst3host::HostedProcessor>>(std::move(*created));
    auto created_view = vst3host::create_locked_editor_view(processor, "an editor view");
    if (!created_view) return fail(created_view.error().message());
    std::optional<vst3host::EditorView> editor(std::move(*created_view));
    Vst3IPlugView* view = editor->view.get();
    if (!vst3host::view_supports(view, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID)) {
        return fail("the view does not take X11EmbedWindowID");
    }
    Vst3ViewRect size{};
    view->vtbl->get_size(view, &size);
    auto host = EmbedHost::open(
        "x11-embed-host", {vst3host::view_extent(size.left, size.right), vst3host::view_extent(size.top, size.bottom)});
    if (!host) return fail(host.error());
    (*host)->show();
    view->vtbl->set_frame(view, (*host)->plug_frame());
    if (const vst3_tresult result = attach(view, **host); result != VST3_RESULT_OK) {
        return fail(fmt::format("IPlugView::attached answered {}", result));
    }
    platform::write_stdout_line("x11-embed-host: ready");

    const std::shared_ptr<CommandQueue> commands = read_commands();
    processor->lock()->handler().keep_edit_calls();
    std::vector<vst3host::ParameterEdit> edits;
    edits.reserve(256);
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    bool running = true;
    while (running &&
           (!seconds || std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() < *seconds)) {
        const platform::x11::WindowEvents events = (*host)->run_once(std::chrono::milliseconds(16));
        if (events.close_requested || events.destroyed) break;
        // Nothing processes audio here: the edits are shown from the kept calls.
        processor->lock()->handler().drain_parameter_edits(edits);
        edits.clear();
        for (const vst3host::EditCall& call : processor->lock()->handler().take_edit_calls()) {
            platform::write_stdout_line(edit_call_line(call));
        }
        while (const std::optional<std::string> command = next_command(*commands)) {
            std::istringstream words(*command);
            std::string verb;
            words >> verb;
            if (verb == "quit") {
                running = false;
            } else if (verb == "resize") {
                Vst3ViewRect rect{0, 0, 0, 0};
                words >> rect.right >> rect.bottom;
                view->vtbl->on_size(view, &rect);
                platform::write_stdout_line(fmt::format("x11-embed-host: resized {} {}", rect.right, rect.bottom));
            } else if (verb == "reattach") {
                // removed drops the frame: a Linux host sets it again before attached.
                view->vtbl->removed(view);
                view->vtbl->set_frame(view, (*host)->plug_frame());
                const vst3_tresult result = attach(view, **host);
                platform::write_stdout_line(fmt::format("x11-embed-host: reattached {}", result));
                if (result != VST3_RESULT_OK) status = 1;
            }
        }
    }
    view->vtbl->removed(view);
    view->vtbl->set_frame(view, nullptr);
    editor.reset();
    processor.reset();
    return status;
}

}  // namespace embed_host
