// Editors of several plug-in instances in one host process, as a DAW opens
// them on its one GUI thread: each in a host window of its own, all served
// by one loop, in a virtual X server (run under xvfb-run). Every editor is
// the real editor state, counting the frames it draws.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/hosted_bundle.hpp"
#include "embed_host.hpp"
#include "sorvint/plugin/processor/component.hpp"
#include "sorvint/plugin/state/host_controls.hpp"
#include "sorvint/shell/editor/editor_view.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "state/data_home.hpp"
#include "test_support/command_output.hpp"

// Last: Xlib's macros clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sorvint::testing::instances {
namespace {

using test_support::command_output;
using Clock = std::chrono::steady_clock;

// ---- editors that count their frames ----
std::mutex g_tally_lock;
std::vector<std::shared_ptr<std::atomic<int>>> g_tallies;  // one per editor built, in order

class TalliedEditor final : public EditorApp {
public:
    TalliedEditor(std::unique_ptr<EditorApp> inner, std::shared_ptr<std::atomic<int>> frames)
        : inner_(std::move(inner)), frames_(std::move(frames)) {}
    void before_frame(kavri::KitContext& kit) override { inner_->before_frame(kit); }
    void update(kavri::KitContext& kit) override {
        ++*frames_;
        inner_->update(kit);
    }
    void on_close() override { inner_->on_close(); }
    bool needs_redraw() override { return inner_->needs_redraw(); }

private:
    std::unique_ptr<EditorApp> inner_;
    std::shared_ptr<std::atomic<int>> frames_;
};

std::unique_ptr<EditorApp> make_tallied_editor(EditorHost& host, const EditorHostTable& table) {
    auto frames = std::make_shared<std::atomic<int>>(0);
    {
        const std::lock_guard lock(g_tally_lock);
        g_tallies.push_back(frames);
    }
    return std::make_unique<TalliedEditor>(editor_state_new(host, table), std::move(frames));
}

// ---- the host side ----
// A connection of the test's own, as another client looking at the windows.
struct Observer {
    Display* display = XOpenDisplay(nullptr);
    ~Observer() {
        if (display != nullptr) XCloseDisplay(display);
    }
    // The first child of `window`; 0 when it has none.
    Window child_of(std::uint64_t window) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, static_cast<Window>(window), &root, &parent, &children, &count) == 0) return 0;
        const Window first = count > 0 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        return first;
    }
    bool viewable(Window window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    void raise(std::uint64_t window) const {
        XRaiseWindow(display, static_cast<Window>(window));
        XSync(display, False);
    }
    // The pointer moved to (x, y) of the screen through XTest.
    void move_pointer(int x, int y) const {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
    }
};

std::string screenshot_path(const std::string& name) {
    std::filesystem::create_directories(build_paths::kScreenshotDir);
    return (std::filesystem::path(build_paths::kScreenshotDir) / name).string();
}

// The number of colours in the saved image of `window`.
int colours_of(Window window, const std::string& png) {
    command_output(fmt::format("import -window {:#x} {}", window, png));
    const std::string count = command_output("convert " + png + " -format '%k' info:");
    return count.empty() ? 0 : std::stoi(count);
}

struct Instance {
    std::unique_ptr<embed_host::EmbedHost> host;
    ComponentObject* component = nullptr;
    Vst3IPlugView* view = nullptr;
    std::shared_ptr<std::atomic<int>> frames;
    bool attached = false;

    int drawn() const { return frames->load(); }
    void remove() {
        if (!attached) return;
        view->vtbl->removed(view);
        view->vtbl->set_frame(view, nullptr);
        attached = false;
    }
};

class EditorInstances : public DataHomeTest {
protected:
    void TearDown() override {
        for (Instance& instance : instances) {
            instance.remove();
            if (instance.view != nullptr) instance.view->vtbl->release(instance.view);
            if (instance.component != nullptr) component_release(*instance.component);
            instance.host.reset();
        }
        DataHomeTest::TearDown();
    }

    // `count` instances of the plug-in, each editor attached to a host window of its own.
    void open(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            Instance instance;
            auto host = embed_host::EmbedHost::open(fmt::format("sorvint-instance-{}", i + 1), {1180, 760});
            ASSERT_TRUE(host.has_value()) << host.error();
            instance.host = std::move(*host);
            instance.host->show();
            instance.component = component_new();
            instance.view = create_editor_view(*instance.component, make_tallied_editor);
            ASSERT_NE(instance.view, nullptr);
            ASSERT_EQ(instance.view->vtbl->set_frame(instance.view, instance.host->plug_frame()), VST3_RESULT_OK);
            ASSERT_EQ(
                instance.view->vtbl->attached(
                    instance.view, reinterpret_cast<void*>(static_cast<std::uintptr_t>(instance.host->window_id())),
                    VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID),
                VST3_RESULT_OK);
            instance.attached = true;
            {
                const std::lock_guard lock(g_tally_lock);
                instance.frames = g_tallies.back();
            }
            instances.push_back(std::move(instance));
        }
    }
    // One pass of the hosts' one loop.
    void serve_once() {
        std::vector<embed_host::EmbedHost*> hosts;
        for (Instance& instance : instances) hosts.push_back(instance.host.get());
        embed_host::EmbedHost::run_once(hosts, std::chrono::milliseconds(16));
    }
    void serve_for(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) serve_once();
    }
    bool serve_until(const std::function<bool()>& done) {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < until) serve_once();
        return done();
    }
    // A value of the host side changed, as automation does: the editor is due a frame.
    static void automate(Instance& instance, float value) {
        controls_set_normalized(*instance.component->controls, 0, value);
    }

    std::vector<Instance> instances;
    Observer observer;
};

TEST_F(EditorInstances, TwoEditorsShowSideBySideAndTheSecondDrawsOnAfterTheFirstCloses) {
    open(2);
    Window children[2] = {};
    ASSERT_TRUE(serve_until([&] {
        for (std::size_t i = 0; i < 2; ++i) children[i] = observer.child_of(instances[i].host->window_id());
        return children[0] != 0 && children[1] != 0 && observer.viewable(children[0]) &&
               observer.viewable(children[1]) && instances[0].drawn() > 0 && instances[1].drawn() > 0;
    })) << instances[0].drawn()
        << " and " << instances[1].drawn() << " frames";
    // Each shows the editor: raised in turn, it paints its frame again.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        observer.raise(instances[i].host->window_id());
        serve_for(std::chrono::milliseconds(300));
        const std::string png = screenshot_path(fmt::format("sorvint-two-editors-{}.png", i + 1));
        EXPECT_GT(colours_of(children[i], png), 8) << png;
    }

    instances[0].remove();
    const int first_at_close = instances[0].drawn();
    const int second_at_close = instances[1].drawn();
    automate(instances[0], 0.25f);
    automate(instances[1], 0.25f);
    observer.raise(instances[1].host->window_id());
    observer.move_pointer(300, 300);
    EXPECT_TRUE(serve_until([&] { return instances[1].drawn() > second_at_close; }));
    serve_for(std::chrono::seconds(1));
    EXPECT_EQ(instances[0].drawn(), first_at_close);
    EXPECT_EQ(observer.child_of(instances[0].host->window_id()), Window{0});
    const std::string png = screenshot_path("sorvint-two-editors-second-after-close.png");
    EXPECT_GT(colours_of(children[1], png), 8) << png;
}

// A window manager's close hides the host's window before the host removes
// the view: from the hiding on the editor draws nothing, also when the host
// side changes, until it shows again; once removed it draws nothing at all.
TEST_F(EditorInstances, AHiddenThenRemovedEditorDrawsNoFrame) {
    open(1);
    Instance& editor = instances[0];
    ASSERT_TRUE(serve_until([&] { return editor.drawn() > 0; }));
    serve_for(std::chrono::milliseconds(500));
    editor.host->hide();
    serve_for(std::chrono::milliseconds(200));  // the unmap reaches the child
    const int hidden_at = editor.drawn();
    automate(editor, 0.5f);
    serve_for(std::chrono::seconds(2));
    EXPECT_EQ(editor.drawn(), hidden_at) << "frames while hidden";

    editor.host->show();
    EXPECT_TRUE(serve_until([&] { return editor.drawn() > hidden_at; })) << "the change waits for the window";
    editor.host->hide();
    serve_for(std::chrono::milliseconds(200));
    editor.remove();
    const int removed_at = editor.drawn();
    automate(editor, 0.75f);
    editor.host->show();
    serve_for(std::chrono::seconds(2));
    EXPECT_EQ(editor.drawn(), removed_at) << "frames after the close";
}

}  // namespace
}  // namespace sorvint::testing::instances
