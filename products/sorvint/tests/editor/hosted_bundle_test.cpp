/*
 * Loads built plug-in bundles through the host library and works their editors as a host would:
 * input records go in, frames and parameter edits come out. The test bundle's editor is judged by
 * its pixels and by the edits its handler receives, the real one by its frames, its title bar and
 * the preferences file. Taking a frame also runs the editor's timer, so each wait keeps taking
 * frames. The helpers keep the newest frame in a SurfaceEditor, and pixel checks read that one.
 */
#include "editor/support/hosted_bundle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "build_paths.hpp"
#include "editor/click_points.hpp"
#include "editor/support/counting_app.hpp"
#include "editor/support/editor_threads.hpp"
#include "editor/support/fake_surface.hpp"
#include "kavri/hosted/editor_input.hpp"
#include "state/data_home.hpp"
#include "vst3/frame_surface.h"
#include "vst3host/editor/embedded_editor.hpp"

namespace sorvint::testing {
namespace {

using namespace vst3host;

const std::filesystem::path kBundle = build_paths::kTestEditorBundle;

// Compares each four-byte pixel with the first and stops at the first difference. A frame of a
// single pixel counts as one colour.
bool one_colour(const vst3host::SurfaceFrame& frame) {
    const std::uint8_t* first = frame.pixels.data();
    for (std::size_t i = 4; i < frame.pixels.size(); i += 4) {
        if (std::memcmp(first, &frame.pixels[i], 4) != 0) return false;
    }
    return true;
}

// Takes frames (running the editor's run-loop timer) until `done`.
template <class Done>
bool pump(EmbeddedEditorAttachment& editor, std::uint64_t& serial, std::optional<vst3host::SurfaceFrame>& last,
          Done&& done) {
    // When no new frame is there, `last` keeps the older one and `done` is still asked, so a
    // condition need not depend on a frame.
    return eventually([&] {
        if (auto frame = take_embedded_frame(editor, serial)) last = std::move(frame);
        return done();
    });
}

// A bundle's editor on a frame surface and the newest frame taken from it.
struct SurfaceEditor {
    // Members are destroyed in reverse order, so the editor's handle goes before the processor's.
    SharedHostedProcessor processor;
    std::shared_ptr<EmbeddedEditorAttachment> editor;
    // Belongs to this editor's frames and is handed to each take, so it must not be shared between
    // editors.
    std::uint64_t serial = 0;
    std::optional<vst3host::SurfaceFrame> last;
};

// Hosts `bundle`, attaches its editor and waits for the first frame, which
// has the editor's default size.
void attach_and_draw(const std::filesystem::path& bundle, SurfaceEditor& out) {
    // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    out.processor = host_bundle(bundle);
    ASSERT_TRUE(out.processor);
    // Scale 1 makes one editor point one pixel, which the click points and pixels_in rely on.
    auto attached = attach_embedded_editor(out.processor, 1.0f, nullptr);
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    out.editor = std::move(*attached);
    ASSERT_TRUE(pump(*out.editor, out.serial, out.last, [&] { return out.last.has_value(); }));
    EXPECT_EQ(out.last->width, 1180u);
    EXPECT_EQ(out.last->height, 760u);
}

// Shows the three directions in turn: frames out, a key in that changes the picture, and a click
// in that comes back as a parameter edit.
TEST(HostedTestBundle, TheEmbeddedEditorDrawsTakesInputAndSendsEdits) {
    SurfaceEditor surface;
    ASSERT_NO_FATAL_FAILURE(attach_and_draw(kBundle, surface));
    SharedHostedProcessor& processor = surface.processor;
    EmbeddedEditorAttachment& editor = *surface.editor;
    std::uint64_t& serial = surface.serial;
    std::optional<vst3host::SurfaceFrame>& last = surface.last;
    EXPECT_FALSE(one_colour(*last));
    EXPECT_TRUE(thread_named("sorvint-ed-1"));

    const auto marker_white = [&] {
        // Ten points inside the marker's corner is its centre, (50, 110). At a width of 1180 its
        // pixel starts at byte (110 * 1180 + 50) * 4 = 519400.
        const auto x = static_cast<std::size_t>(kCountingKeyMarker.left + 10.0f);
        const auto y = static_cast<std::size_t>(kCountingKeyMarker.top + 10.0f);
        const std::uint8_t* p = &last->pixels[(y * last->width + x) * 4];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    // Checked before the key is sent, as otherwise a marker that is white from the start would
    // pass.
    EXPECT_FALSE(marker_white());
    send_embedded_input(editor, surface_record(VST3_SURFACE_KEY_PRESSED, 0, 30));
    send_embedded_input(editor, surface_record(VST3_SURFACE_KEY_RELEASED, 0, 30));
    // The marker stays white once a press was counted, so it doesn't matter which later frame is
    // looked at.
    EXPECT_TRUE(pump(editor, serial, last, marker_white));

    const float x = (kCountingButton.left + kCountingButton.right) / 2.0f;
    const float y = (kCountingButton.top + kCountingButton.bottom) / 2.0f;
    for (const FrameSurfaceInputEvent& e : {surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, x, y),
                                            surface_record(VST3_SURFACE_BUTTON_PRESSED, 0, 0, x, y),
                                            surface_record(VST3_SURFACE_BUTTON_RELEASED, 0, 0, x, y)}) {
        send_embedded_input(editor, e);
    }
    const auto handler = [&]() -> HostComponentHandler& { return processor->lock()->handler(); };
    std::vector<ParameterEdit> edits;
    edits.reserve(64);
    // Edits are drained after each take, since taking runs the timer that lets queued edits reach
    // the handler.
    ASSERT_TRUE(pump(editor, serial, last, [&] {
        handler().drain_parameter_edits(edits);
        return std::any_of(edits.begin(), edits.end(),
                           [](const ParameterEdit& e) { return e.parameter_id == kCountingParameter; });
    }));
    // Finds an element for certain: the wait above ended on the same condition over the same
    // vector.
    const auto edit = std::find_if(edits.begin(), edits.end(),
                                   [](const ParameterEdit& e) { return e.parameter_id == kCountingParameter; });
    EXPECT_NEAR(edit->value, kCountingValue, 1e-6);

    close_embedded_editor(editor);
    EXPECT_TRUE(thread_gone("sorvint-ed-1"));
}

using HostedSorvintBundle = DataHomeTest;

// The checks sit in attach_and_draw: a first frame has to come, at the default size.
TEST_F(HostedSorvintBundle, TheRealEditorGivesFrames) {
    SurfaceEditor surface;
    ASSERT_NO_FATAL_FAILURE(attach_and_draw(build_paths::kSorvintBundle, surface));
    close_embedded_editor(*surface.editor);
}

// The pixels of `area` (editor points at scale 1) in the newest frame.
std::vector<std::uint8_t> pixels_in(const SurfaceEditor& surface, const kavri::Rect& area) {
    // Copies row by row, with right and bottom excluded: the title band gives 44 rows of 1180 * 4
    // = 4720 bytes, 207680 in all. The area has to lie inside the frame, and a frame must have
    // been taken before.
    std::vector<std::uint8_t> out;
    const vst3host::SurfaceFrame& frame = *surface.last;
    for (auto y = static_cast<std::size_t>(area.top); y < static_cast<std::size_t>(area.bottom); ++y) {
        const std::uint8_t* row = &frame.pixels[(y * frame.width + static_cast<std::size_t>(area.left)) * 4];
        out.insert(out.end(), row, row + static_cast<std::size_t>(area.width()) * 4);
    }
    return out;
}

// Frames for `ms` milliseconds, the newest kept: long enough for an opening
// menu, sheet or list to finish its animation.
void settle(SurfaceEditor& surface, int ms = 400) {
    // Runs for the full time even when no frame comes, as a pause between frames doesn't prove
    // that an animation has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (auto frame = take_embedded_frame(*surface.editor, surface.serial)) surface.last = std::move(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A primary click at `p` through the frame surface; then the frames it brings.
void click(SurfaceEditor& surface, kavri::Point p) {
    for (const std::uint32_t kind :
         {VST3_SURFACE_POINTER_MOVED, VST3_SURFACE_BUTTON_PRESSED, VST3_SURFACE_BUTTON_RELEASED}) {
        send_embedded_input(*surface.editor, surface_record(kind, 0, 0, p.x, p.y));
    }
    // The next click may aim at a row that this one opens, so the menu or list has to be in place
    // first.
    settle(surface);
}

// Compares three pictures of the title bar: English, German after the choice, and German after a
// fresh start in which nothing is clicked.
TEST_F(HostedSorvintBundle, TheLanguageChosenInTheEditorIsTheLanguageOfTheNextStart) {
    std::vector<std::uint8_t> english_titles, german_titles;
    {
        // The block's end drops the editor and the processor, so the second start can't draw on
        // what the first held in memory.
        SurfaceEditor surface;
        ASSERT_NO_FATAL_FAILURE(attach_and_draw(build_paths::kSorvintBundle, surface));
        settle(surface);
        english_titles = pixels_in(surface, kTitleBand);
        // View, "Settings…", the language select and "Deutsch".
        for (const kavri::Point p : {kViewMenuHeading, kSettingsMenuRow, kLanguageSelect, kGermanOption})
            click(surface, p);
        // Escape closes the sheet, whose scrim darkens the menu bar.
        const std::uint32_t escape = *kavri::editor_key_code(kavri::Key::Escape);
        send_embedded_input(*surface.editor, surface_record(VST3_SURFACE_KEY_PRESSED, 0, escape));
        send_embedded_input(*surface.editor, surface_record(VST3_SURFACE_KEY_RELEASED, 0, escape));
        settle(surface);
        // Taken with the sheet closed; under the scrim the band would differ from the English one
        // even without a change of language.
        german_titles = pixels_in(surface, kTitleBand);
        close_embedded_editor(*surface.editor);
    }
    EXPECT_NE(german_titles, english_titles) << "the menu bar did not change language";
    // Checks the stored choice itself, so a failure here tells a setting that wasn't saved from
    // one that wasn't read back.
    EXPECT_NE(read(data_ / "preferences.json").find(R"("kavri.language.selection": "de")"), std::string::npos)
        << read(data_ / "preferences.json");

    // The editor, the plug-in and its module gone, a new start draws German.
    SurfaceEditor again;
    ASSERT_NO_FATAL_FAILURE(attach_and_draw(build_paths::kSorvintBundle, again));
    settle(again);
    // Byte for byte the same picture, which ties the new start to German and not just to some
    // change from English.
    EXPECT_EQ(pixels_in(again, kTitleBand), german_titles);
    close_embedded_editor(*again.editor);
}

}  // namespace
}  // namespace sorvint::testing
