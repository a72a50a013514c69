// A plug-in editor on the real frame surface, shown in the kit's hosted
// window: the fixture plug-in's frames become the window's texture and a
// click in the window reaches the plug-in.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/plugin_glue/hosted_editor.hpp"
#include "build_paths.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/hosted/hosted_window.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "kavri/window_hooks.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/editor/embedded_editor.hpp"
#include "vst3host/model/class_uid.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/plugin_state.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// What the surface fixture paints every frame with (straight RGBA).
constexpr std::array<std::uint8_t, 4> kFixtureColour{0x20, 0x80, 0xC0, 0xFF};

// Window hooks that keep the pixels of every texture image they are given.
class PixelHooks : public kavri::WindowHooks {
public:
    void maximize() override {}
    void restore() override {}
    void minimize() override {}
    void close() override {}
    bool begin_move() override { return false; }
    kavri::TextureId create_texture(std::string_view, const kavri::TextureImage& image) override {
        // The id is the list's length after the append, so the first texture gets 1 rather than a
        // null handle. Replacements lengthen the list too: create, replace, create hands out 1 and
        // then 3, which still never repeats an id.
        images.emplace_back(image.rgba.begin(), image.rgba.end());
        return reinterpret_cast<kavri::TextureId>(images.size());
    }
    // Appends instead of overwriting, so `images.back()` is the newest frame whether it came by a
    // create or a replace; the texture keeps its id.
    bool replace_texture(kavri::TextureId, const kavri::TextureImage& image) override {
        images.emplace_back(image.rgba.begin(), image.rgba.end());
        return true;
    }
    void destroy_texture(kavri::TextureId) override {}

    std::vector<std::vector<std::uint8_t>> images;
};

// Null on failure, with the failure already recorded. The checks are EXPECT plus an early return
// because gtest's ASSERT macros need a function returning void; the caller asserts on the pointer.
vst3host::SharedHostedProcessor surface_fixture() {
    const fs::path bundle = fs::path(build_paths::kHostedFixtureBundleDir) / "EditorSurface.vst3";
    const fs::path module = bundle / "Contents" / "x86_64-linux" / "EditorSurface.so";
    auto loaded = vst3host::load_shared_module(module);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
    if (!loaded) return nullptr;
    auto classes = vst3host::list_audio_classes((*loaded)->factory(), bundle, module, std::nullopt);
    EXPECT_TRUE(classes.has_value() && !classes->empty());
    if (!classes || classes->empty()) return nullptr;
    auto processor = vst3host::create_hosted_processor(*loaded, classes->front(), "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    if (!processor) return nullptr;
    // The processor sits behind a mutex because the test and the attached editor work on the same
    // one; `echoed_kinds` locks it before it touches the controller.
    return std::make_shared<vst3host::PoisonableMutex<vst3host::HostedProcessor>>(std::move(*processor));
}

// The kinds of the input records the fixture echoed into its controller
// state (four bytes of its own, then four per record: kind first).
std::vector<std::uint8_t> echoed_kinds(const vst3host::SharedHostedProcessor& processor) {
    // The guard lives to the end of the function, so the state is read under the lock.
    auto guard = processor->lock();
    auto state = vst3host::read_controller_state(guard->plugin->controller(), true);
    std::vector<std::uint8_t> kinds;
    // A failed read and an absent state both give an empty list, which the polling callers take as
    // "nothing arrived yet".
    if (!state || !*state) return kinds;
    // The bound drops an incomplete record at the end: a state of 14 bytes gives the kinds at 4
    // and 8, and stops at 12 because 16 is past the end.
    for (std::size_t at = 4; at + 4 <= (*state)->size(); at += 4) kinds.push_back((**state)[at]);
    return kinds;
}

TEST(HostedEmbeddedEditor, TheWindowShowsThePluginsFramesAndPassesItsClicks) {
    const vst3host::SharedHostedProcessor processor = surface_fixture();
    ASSERT_TRUE(processor);
    // The redraw callback is empty because `frames_until` below keeps drawing without being woken.
    auto attached = vst3host::attach_embedded_editor(processor, 1.0f, [] {});
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    const std::unique_ptr<kavri::HostedEditorHandle> handle = hosted_editor_window(*attached);
    ASSERT_TRUE(handle);
    kavri::HostedEditorHandle& editor = *handle;

    kavri::testing::HeadlessContext headless{800, 600};
    auto hooks = std::make_shared<PixelHooks>();
    // Installed before the first frame, so that the editor's first texture already goes through
    // `PixelHooks`.
    kavri::install_window_hooks(headless.kit(), hooks);
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    const kavri::HostedChromeOptions options =
        kavri::hosted_with_title(kavri::new_hosted_chrome_options(), "EditorSurface");
    // One state serves all frames: it carries the texture from one call of `show_hosted_editor` to
    // the next.
    kavri::HostedWindowState state;
    const auto frame = [&](const std::vector<kavri::InputEvent>& events) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(palette, headless.kit());
            kavri::show_hosted_editor(state, headless.kit(), editor, options);
        });
    };
    // Frames of the hosted window until `done` holds, at most about 5 s.
    const auto frames_until = [&](auto&& done) {
        // `done` is asked before each frame, so a condition that already holds draws nothing, and
        // once more after the loop, so the last frame counts too. 2500 rounds of 2 ms make the 5
        // s, drawing time aside.
        for (int i = 0; i < 2500 && !done(); ++i) {
            frame({});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };

    ASSERT_TRUE(frames_until([&] { return state.texture.has_value(); }));
    ASSERT_FALSE(hooks->images.empty());
    // A reference into `hooks->images`: a later frame may append and move the elements, so it is
    // used only before the next call of `frame`.
    const std::vector<std::uint8_t>& image = hooks->images.back();
    ASSERT_EQ(image.size(), 64u * 48u * 4u);  // the fixture's frame size
    for (std::size_t i = 0; i < image.size(); i += 4) {
        ASSERT_EQ(std::memcmp(&image[i], kFixtureColour.data(), 4), 0) << "pixel " << i / 4;
    }
    // The window draws that texture.
    ImGui::SetCurrentContext(headless.kit().imgui());
    // ImGui keeps the draw data of the last rendered frame until the next one starts, so this
    // looks at the last frame drawn by `frames_until`. Null data leaves `drawn` false and fails
    // the test.
    const ImDrawData* data = ImGui::GetDrawData();
    bool drawn = false;
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) drawn = drawn || cmd.TextureId == *state.texture;
    }
    EXPECT_TRUE(drawn);

    // A click inside the editor area reaches the plug-in as a press and a release.
    frame({kavri::PointerMoved{200, 200}});
    // The move, the press and the release each get a frame of their own, so the pointer is already
    // over the editor when the button goes down.
    frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, 200, 200, kavri::Modifiers::None, 1}});
    frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, 200, 200, kavri::Modifiers::None, 1}});
    const auto pressed_and_released = [&] {
        const std::vector<std::uint8_t> kinds = echoed_kinds(processor);
        // The release is searched from the press onwards, so order matters: press, other, release
        // passes, while a release followed by a press does not.
        const auto press = std::find(kinds.begin(), kinds.end(), VST3_SURFACE_BUTTON_PRESSED);
        return press != kinds.end() && std::find(press, kinds.end(), VST3_SURFACE_BUTTON_RELEASED) != kinds.end();
    };
    // Polled, since the records need not be in the controller state as soon as the frame with the
    // click is over.
    EXPECT_TRUE(frames_until(pressed_and_released));

    // A wheel step over the editor reaches it as a wheel record.
    frame({kavri::PointerMoved{200, 200}, kavri::WheelEvent{0.0f, -1.0f, kavri::WheelUnit::Line, kavri::Modifiers::None}});
    const auto wheeled = [&] {
        const std::vector<std::uint8_t> kinds = echoed_kinds(processor);
        return std::find(kinds.begin(), kinds.end(), VST3_SURFACE_WHEEL) != kinds.end();
    };
    EXPECT_TRUE(frames_until(wheeled));

    // Closed while `handle` still exists, to check that the handle itself reports the end of its
    // editor.
    vst3host::close_embedded_editor(**attached);
    EXPECT_FALSE(editor.alive());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(EmbeddedRedrawWaker, AWakeFromAnotherThreadReachesTheIdleWindow) {
    kavri::testing::HeadlessContext headless{320, 240};
    std::atomic<int> wakes{0};
    headless.kit().set_wake([&] { ++wakes; });
    const vst3host::RedrawWaker waker = embedded_redraw_waker(std::make_shared<RepaintRelay>(headless.kit()));
    // Joined before the count is read, so the one wake has happened by then; no frame is drawn, so
    // no drawing can be what caused it. The counter is atomic because the wake callback may run on
    // that thread.
    std::thread([&] { waker(); }).join();
    EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
}  // namespace app
