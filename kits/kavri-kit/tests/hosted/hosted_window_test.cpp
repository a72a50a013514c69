/*
 * Covers the parts a hosted editor window is built from: its opening geometry, entrance easing,
 * chrome options and texts, and the passing of settings and frames between kit and editor. The
 * first tests call plain functions and compare values. The rest use a fixture in which a recording
 * editor notes what it is sent and hands out queued frames, while recording hooks note texture
 * creation and replacement. What must happen once per change is tested by running further passes
 * with nothing changed and finding no new records.
 */
#include "kavri/hosted/hosted_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/testing/text_set_check.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::EditorFrame;
using kavri::EditorSize;
using kavri::HostedWindowGeometry;
using kavri::UiLanguage;
using kavri::testing::RecordingEditor;
using kavri::testing::RecordingWindowHooks;
using kavri::testing::solid_frame;

TEST(HostedWindowGeometry, CentredWithinTheScreensShares) {
    struct Case {
        const char* name;
        kavri::Rect screen;
        EditorSize editor;
        HostedWindowGeometry expected;
    };
    // Expected values read as x, y, width, height, then minimum and maximum size. The position
    // centres the window: (1920 - 980) / 2 = 470 and (1080 - 658) / 2 = 211. The maximum is the
    // screen less 32 and 40, here 1888 x 1040. The small editor's screen starts at (100, 50), so
    // its offset counts too: 100 + (1920 - 300) / 2 = 910. On the 300 x 200 screen the size stops
    // at 400 x 300, centring would give a negative x, and the position stays at 16, 20 instead.
    const Case cases[] = {
        // 0.8 × 1920 caps at 980; min(620 + 38, min(680, 1040)).
        {"1920 x 1080, 980 x 620 editor", {0, 0, 1920, 1080}, {980, 620}, {470, 211, 980, 658, 480, 320, 1888, 1040}},
        // 560 = 0.8 W; 400 = the lower bound of 0.78 H; both bounded by W - 32 and H - 40.
        {"700 x 500, large editor", {0, 0, 700, 500}, {2000, 1500}, {70, 50, 560, 400, 480, 320, 668, 460}},
        {"small editor stays small", {100, 50, 2020, 1130}, {300, 200}, {910, 471, 300, 238, 480, 320, 1888, 1040}},
        {"tiny screen keeps the margins", {0, 0, 300, 200}, {980, 620}, {16, 20, 400, 300, 400, 300, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::hosted_window_geometry(c.screen, c.editor), c.expected);
    }
}

TEST(HostedEnter, EasesOverASixthOfASecondAndRepaintsOnlyWhileRunning) {
    kavri::testing::HeadlessContext headless;
    kavri::HostedEnter enter;
    kavri::ThemePalette palette = kavri::dark_palette_base();
    struct Step {
        double now;
        float progress;
        bool repaint;
    };
    // Cubic ease-out over 0.16 s from the first call. At 1.04 a quarter of the time has passed,
    // which gives 1 - 0.75³ = 0.578; at 1.08 half has passed, which gives 0.875.
    const auto eased = [](double t) { return static_cast<float>(1.0 - std::pow(1.0 - t, 3.0)); };
    // The steps share one HostedEnter, so their order matters: the first call, at 1.0, sets the
    // start that the later ones measure from. From 1.16 on progress stays at 1 and no repaint is
    // asked for.
    const Step steps[] = {
        {1.0, 0.0f, true}, {1.04, eased(0.25), true}, {1.08, eased(0.5), true}, {1.16, 1.0f, false}, {2.0, 1.0f, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        float progress = -1.0f;
        headless.frame_at(s.now, [&] { progress = kavri::hosted_enter_progress(enter, headless.kit(), palette); });
        EXPECT_NEAR(progress, s.progress, 1e-5f);  // float arithmetic of the clock
        EXPECT_EQ(headless.kit().repaint_deadline().has_value(), s.repaint);
    }

    // A new entrance is needed here, as the one above has already finished. With reduced motion
    // the very first call must give 1 and ask for no repaint.
    kavri::HostedEnter reduced;
    palette.reduced_motion = true;
    float progress = -1.0f;
    headless.frame([&] { progress = kavri::hosted_enter_progress(reduced, headless.kit(), palette); });
    EXPECT_EQ(progress, 1.0f);
    EXPECT_FALSE(headless.kit().repaint_deadline());
}

TEST(HostedChromeOptions, ATitleOfWhiteSpaceKeepsTheEarlierOne) {
    const auto options = kavri::new_hosted_chrome_options();
    EXPECT_EQ(options.minimum_size, (EditorSize{320, 220}));
    EXPECT_EQ(options.status, 100);
    EXPECT_EQ(options.language, UiLanguage::Unset);
    EXPECT_EQ(options.mode, 3);
    const auto titled = kavri::hosted_with_title(options, "Sorvint");
    // The option functions return a changed copy, so titled still holds "Sorvint" for each of
    // these calls.
    EXPECT_EQ(kavri::hosted_with_title(titled, " \t ").title, "Sorvint");
    EXPECT_EQ(kavri::hosted_with_title(titled, "").title, "Sorvint");
    EXPECT_EQ(kavri::hosted_with_title(titled, "Other").title, "Other");
}

TEST(HostedChromeTexts, TheTenLanguagesPassTheStructuralCheck) {
    const auto english = kavri::hosted_chrome_text_rows(kavri::hosted_chrome_texts(UiLanguage::English));
    // The arrays are all stored before any table is built from them, because a growing vector may
    // move its elements. Language byte n lies at index n - 1.
    std::vector<std::array<kavri::CatalogEntry, kavri::kHostedChromeTextCount>> rows;
    for (int byte = 1; byte <= 9; ++byte) {
        rows.push_back(kavri::hosted_chrome_text_rows(kavri::hosted_chrome_texts(static_cast<UiLanguage>(byte))));
    }
    std::vector<kavri::LanguageTable> tables;
    for (int byte = 1; byte <= 9; ++byte) tables.push_back({rows[byte - 1], static_cast<UiLanguage>(byte)});
    EXPECT_EQ(kavri::testing::check_text_set(english, tables), std::vector<std::string>{});
    EXPECT_EQ(kavri::testing::check_cjk_glyphs({english, tables, UiLanguage::English}), std::vector<std::string>{});
    EXPECT_EQ(kavri::hosted_chrome_texts(UiLanguage::English).connecting, "Connecting instrument…");
    EXPECT_EQ(kavri::hosted_chrome_texts(UiLanguage::Russian).close, "Закрыть");
    // Compares addresses: an unset language must give the English table itself, not an equal copy.
    EXPECT_EQ(&kavri::hosted_chrome_texts(UiLanguage::Unset), &kavri::hosted_chrome_texts(UiLanguage::English));
}

// A window whose whole content is the hosted editor, with recording hooks.
class HostedFrames : public testing::Test {
protected:
    // Hooks go in before the first pass so that no texture call is missed. The fixture keeps its
    // own share of them to read the records afterwards.
    HostedFrames() { kavri::install_window_hooks(headless.kit(), hooks); }

    // Runs one full pass of the editor. The theme is installed anew each time, so assigning to
    // palette is enough to change it for the next pass; before runs inside the pass but ahead of
    // the editor, so what it sets is seen by that same pass.
    void frame(const std::function<void()>& before = {}) {
        headless.frame([&] {
            if (before) before();
            kavri::install_kit_theme(palette, headless.kit());
            kavri::show_hosted_editor(state, headless.kit(), editor, options);
        });
    }
    // Runs only the upload step, without drawing or sending settings, so the texture tests see
    // nothing but frame handling.
    void upload() {
        headless.frame([&] {
            kavri::upload_hosted_frame(state, headless.kit(), kavri::KitId::of("window"), "Sorvint", editor);
        });
    }
    std::size_t records_of(std::uint32_t type) const { return editor.records_of(type).size(); }

    kavri::testing::HeadlessContext headless{800, 600};
    std::shared_ptr<RecordingWindowHooks> hooks = std::make_shared<RecordingWindowHooks>();
    kavri::ThemePalette palette = kavri::dark_palette_base();
    kavri::HostedChromeOptions options = kavri::hosted_with_title(kavri::new_hosted_chrome_options(), "Sorvint");
    kavri::HostedWindowState state;
    RecordingEditor editor;
};

TEST_F(HostedFrames, SettingsAreSentOncePerChange) {
    frame();
    // The first pass has nothing sent earlier to compare with, so it sends all three settings. Of
    // these, 10 follows the palette (1 and 1.0 for dark, 0 and 0.0 for light) and 12 follows the
    // language.
    EXPECT_EQ(editor.records_of(10), (std::vector<kavri::EditorInputEvent>{{10, 1, 0, 0, 1.0f, 0}}));
    EXPECT_EQ(editor.records_of(12), (std::vector<kavri::EditorInputEvent>{{12, 0, 0, 0}}));
    EXPECT_EQ(editor.records_of(13), (std::vector<kavri::EditorInputEvent>{{13, 0, 0, 0}}));  // mode 3 goes as 0

    editor.records.clear();
    frame();
    frame();
    EXPECT_TRUE(editor.records.empty());

    kavri::set_active_language(headless.kit(), UiLanguage::Japanese);
    frame();
    frame();
    // Two passes ran after the change, yet one record is expected, and the total of 1 shows that
    // the other settings were not sent again with it.
    EXPECT_EQ(editor.records_of(12), (std::vector<kavri::EditorInputEvent>{{12, 3, 0, 3}}));
    EXPECT_EQ(editor.records.size(), 1u);

    editor.records.clear();
    palette = kavri::light_palette_base();
    frame();
    frame();
    EXPECT_EQ(editor.records_of(10), (std::vector<kavri::EditorInputEvent>{{10, 0, 0, 0, 0.0f, 0}}));
    EXPECT_EQ(editor.records.size(), 1u);
}

TEST_F(HostedFrames, AScaleChangeOfLessThanAHundredthIsNotSent) {
    const auto at_scale = [&](float scale) { frame([scale] { ImGui::GetIO().DisplayFramebufferScale = {scale, scale}; }); };
    at_scale(1.25f);
    ASSERT_EQ(editor.resizes.size(), 1u);
    EXPECT_FLOAT_EQ(editor.resizes[0].scale, 1.25f);
    // 1.255 is 0.005 from the 1.25 last sent, under the 0.01 threshold, so the count stays at 1.
    at_scale(1.255f);
    EXPECT_EQ(editor.resizes.size(), 1u);
    at_scale(1.5f);
    ASSERT_EQ(editor.resizes.size(), 2u);
    EXPECT_FLOAT_EQ(editor.resizes[1].scale, 1.5f);
    at_scale(3.0f);  // clamped to 2
    ASSERT_EQ(editor.resizes.size(), 3u);
    EXPECT_FLOAT_EQ(editor.resizes[2].scale, 2.0f);
    // The area fills the window's content region: 800 x 600 less ImGui's 8-point padding.
    EXPECT_EQ(editor.resizes[0].size, (EditorSize{784, 584}));
}

TEST_F(HostedFrames, FramesThatCannotBeShownAreSkipped) {
    struct Case {
        const char* name;
        EditorFrame frame;
    };
    // One byte missing: a 10 x 10 frame needs 10 * 10 * 4 = 400 bytes and this one has 399.
    EditorFrame short_frame = solid_frame(10, 10);
    short_frame.rgba.pop_back();
    // 65536 x 16385 x 4 is 2^32 + 262144: 262144 bytes in 32-bit arithmetic.
    EditorFrame wrapping{65536, 16385, std::vector<std::uint8_t>(262144)};
    // The two 9000 cases carry the full 36000 bytes, so only their side length can rule them out.
    // Likewise the empty buffer of the zero-wide frame matches its byte count of 0, which makes
    // the size itself the reason.
    const Case cases[] = {
        {"one byte short", short_frame},
        {"9000 wide", {9000, 1, std::vector<std::uint8_t>(9000 * 4)}},
        {"9000 high", {1, 9000, std::vector<std::uint8_t>(9000 * 4)}},
        {"byte count past 32 bits", wrapping},
        {"zero wide", {0, 10, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.queue_frame(c.frame);
        upload();
        EXPECT_FALSE(state.texture);
    }
    EXPECT_TRUE(hooks->created.empty());
    // Skipped frames are still taken from the editor, one per upload, so a bad frame does not
    // block the ones behind it.
    EXPECT_EQ(editor.frames_taken, 5);
}

TEST_F(HostedFrames, TheFirstFrameCreatesTheTextureAndLaterOnesReplaceIt) {
    upload();  // no frame yet
    EXPECT_FALSE(state.texture);
    editor.queue_frame(solid_frame(64, 32));
    upload();
    ASSERT_TRUE(state.texture);
    ASSERT_EQ(hooks->created.size(), 1u);
    EXPECT_EQ(hooks->created[0].name, "kavri-hosted-Sorvint");
    // The hook gets exactly width x height x 4 bytes, here 64 * 32 * 4 = 8192.
    EXPECT_EQ(hooks->created[0].bytes, 64u * 32u * 4u);
    const kavri::TextureId first = *state.texture;

    EditorFrame larger = solid_frame(80, 40);
    larger.rgba.resize(larger.rgba.size() + 7);  // extra bytes past the image are not handed on
    editor.queue_frame(larger);
    upload();
    EditorFrame short_frame = solid_frame(80, 40);
    // 100 bytes where 12800 are needed: the frame is dropped and the texture keeps the larger
    // image, so the single replacement below comes from the frame before it.
    short_frame.rgba.resize(100);
    editor.queue_frame(short_frame);
    upload();
    EXPECT_EQ(hooks->created.size(), 1u);
    ASSERT_EQ(hooks->replaced.size(), 1u);
    EXPECT_EQ(hooks->replaced[0].texture, first);
    EXPECT_EQ(hooks->replaced[0].bytes, 80u * 40u * 4u);
    // Replacing keeps the id, even though the image grew from 64 x 32 to 80 x 40.
    EXPECT_EQ(state.texture, first);

    // Another window with the same title gets its own texture.
    kavri::HostedWindowState other;
    editor.queue_frame(solid_frame(8, 8));
    headless.frame([&] { kavri::upload_hosted_frame(other, headless.kit(), kavri::KitId::of("window 2"), "Sorvint", editor); });
    ASSERT_EQ(hooks->created.size(), 2u);
    EXPECT_NE(other.texture, state.texture);
}

TEST_F(HostedFrames, TheFrameIsDrawnOverTheAreaOnceItCame) {
    frame();
    // Looks through the finished draw data for a command that uses the state's texture. It
    // dereferences state.texture, so it may be called only once a texture exists.
    const auto textured = [&] {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
            for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
                if (cmd.TextureId == *state.texture) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(state.texture);
    editor.queue_frame(solid_frame(784, 584));
    frame();
    ASSERT_TRUE(state.texture);
    // GetDrawData reads the current ImGui context, so the kit's context is selected before the
    // search.
    ImGui::SetCurrentContext(headless.kit().imgui());
    EXPECT_TRUE(textured());
}

TEST_F(HostedFrames, AHandleThatIsGoneDrawsNothing) {
    editor.set_alive(false);
    editor.queue_frame(solid_frame(16, 16));
    headless.frame([&] {
        kavri::show_hosted_window_content(state, headless.kit(), editor, {.title = "Sorvint", .title_bar = nullptr});
    });
    EXPECT_TRUE(headless.drawn().vertices.empty());
    // The queued frame stays untaken: a dead handle is noticed before the upload, the settings and
    // the resize.
    EXPECT_EQ(editor.frames_taken, 0);
    EXPECT_TRUE(editor.records.empty());
    EXPECT_TRUE(editor.resizes.empty());
}

TEST_F(HostedFrames, TheWindowContentFadesInWithTheEntrance) {
    headless.frame_at(5.0, [&] {
        kavri::show_hosted_window_content(state, headless.kit(), editor, {.title = "Sorvint", .title_bar = nullptr});
    });
    EXPECT_TRUE(state.enter.started);
    EXPECT_DOUBLE_EQ(state.enter.start_time, 5.0);
    EXPECT_TRUE(headless.kit().repaint_deadline());
    // Until the first frame the area shows its fill and the connecting text,
    // at 68 % opacity in the entrance's first frame.
    const auto drawn = headless.drawn();
    ASSERT_FALSE(drawn.vertices.empty());
    std::uint8_t most = 0;
    // Takes the strongest alpha, since anti-aliased edges have fainter vertices; 0.68 * 255 =
    // 173.4.
    for (const auto& v : drawn.vertices) most = std::max(most, v.color.a);
    EXPECT_NEAR(most, 0.68 * 255, 1.0);  // rounding of the alpha byte
    // The area's size is sent in the very first pass, without waiting for the entrance to end.
    EXPECT_EQ(editor.resizes.size(), 1u);
}

}  // namespace
