// Golden images of the editor's content bodies, drawn by the CPU raster
// renderer from headless frames over the editor's window colour: the side
// panel with the voices rail and with the voices browser, the Peak Guard options in their popover and
// the current-voice card, each in both appearances. English only: the
// headless atlas holds the Latin families.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/components/settings_row.hpp"
#include "kavri/knob.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "raster/testing/golden_image.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/current_voice.hpp"
#include "sorvint/views/panels/peak_guard.hpp"
#include "sorvint/views/panels/side.hpp"
#include "sorvint/views/panels/voices.hpp"
#include "sorvint/views/panels/voices_browser.hpp"

namespace sorvint::testing {
namespace {

namespace fs = std::filesystem;

// Goldens are looked up here by file name, so "peak-guard" drawn dark is compared with
// bodies/peak-guard-dark.png. Renaming a case therefore means renaming its image too.
const fs::path kGoldens = fs::path(build_paths::kGoldenDir) / "bodies";

// The image's size comes from f.size, so `drawn` has to be the pixels rendered from that same `f`.
// The casts drop any fraction, which is why the frames here use whole sizes such as 280 by 420.
void expect_golden(const ViewFrames& f, const std::string& name, const std::vector<std::uint32_t>& drawn) {
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        kGoldens / (name + ".png"), drawn, static_cast<std::uint32_t>(f.size.x), static_cast<std::uint32_t>(f.size.y));
    // A mismatch is reported without ending the test, so the loop still goes on to compare the
    // other appearance.
    EXPECT_TRUE(result.passed) << result.message;
}

// The result ends each golden's file name, so changing either word would make the tests look for
// other images.
std::string appearance(bool dark) { return dark ? "dark" : "light"; }

// A stand-in for the voices browser's list: a heading and a few rows.
void fake_voice_list() {
    // The count is part of the fixed text, not computed from the four names below. Both are pixels
    // in the goldens, so an edit to either changes the images.
    kavri::show_text_button(kavri::ghost_button("FACTORY (4)"));
    for (const char* name : {"Studio Lead", "Modern Pop Gloss", "Chart Topper", "Velvet R&B"}) {
        kavri::ButtonSpec row = kavri::ghost_button(name);
        // Only the rows ask for the full width; the heading above keeps the width of its own text.
        row.fill_width = true;
        kavri::show_text_button(row);
    }
}

void fake_bank_actions() {
    kavri::show_text_button(kavri::ghost_button("Save"));
    // The zero offset continues right after the previous button, and 4 replaces the style's own
    // item spacing, so the gap does not depend on the style.
    ImGui::SameLine(0.0f, 4.0f);
    kavri::draw_icon_button({"Import", 44});
    ImGui::SameLine(0.0f, 4.0f);
    kavri::draw_icon_button({"Export", 45});
}

// The side panel 256 points wide at (12, 12), 24 points shorter than the
// frame, showing the voices rail around `content`.
void draw_side_panel_with_voices(ViewFrames& f, const VoicesRailContent& content) {
    ImGui::SetCursorScreenPos({12.0f, 12.0f});
    // In a frame 420 points high the child is 396 high, which leaves 12 points above and below it.
    // ImGui wants EndChild after every BeginChild, whatever it returned, so the result is not
    // looked at.
    ImGui::BeginChild("side", {256.0f, f.size.y - 24.0f});
    // The body of the other tab is left empty because these images show only the voices rail,
    // which is the second body.
    show_side_panel_tabs(
        f.kit(), f.view, [] {}, [&] { show_voices_rail(f.kit(), f.view, content); });
    ImGui::EndChild();
}

TEST(EditorBodiesGolden, TheSidePanelWithTheVoicesRail) {
    for (const bool dark : {true, false}) {
        const std::string name = "side-panel-voices-" + appearance(dark);
        SCOPED_TRACE(name);
        // The width is the panel's 256 points plus a margin of 12 on each side.
        ViewFrames f(280.0f, 420.0f);
        f.theme = dark ? kDarkTheme : kLightTheme;
        // Category 0 is the Pop chip of the category filter. The fake list does not read the
        // category, so its four rows are the same whatever is chosen here.
        f.view.voice_category = 0;
        // The draw callback holds `f` by reference and is stored in `f` itself, so it must not be
        // run after this loop pass ends. The content lists the bank actions first and the voice
        // list second.
        f.draw = [&] { draw_side_panel_with_voices(f, {fake_bank_actions, fake_voice_list}); };
        expect_golden(f, name, f.render(20));
    }
}

TEST(EditorBodiesGolden, TheVoicesBrowserWithTwoUserVoicesOneCurrentOneCut) {
    // The voices and the current one are made once, outside the loop, because the draw callback
    // only refers to them and both appearances must show the same list.
    std::vector<StoredVoice> voices;
    for (const std::string_view factory : rack::factory_preset_names()) {
        voices.push_back({std::string(factory), std::string(kFactoryBank)});
    }
    // The name is long on purpose: it has to be wider than a row of the 256-point panel, so that
    // the image shows how a name is cut.
    voices.push_back({"Late Night Drive With The Windows Rolled Down", std::string(kUserBank)});
    voices.push_back({"Warm Take", std::string(kUserBank)});
    // This names the second user voice by bank and name together, and the last value says that it
    // is not edited. Both parts must agree with the entry added above, or no row of the list would
    // be the current one.
    const CurrentVoice current{VoiceOrigin::User, "Warm Take", false};
    for (const bool dark : {true, false}) {
        const std::string name = "voices-browser-" + appearance(dark);
        SCOPED_TRACE(name);
        ViewFrames f(280.0f, 520.0f);
        f.theme = dark ? kDarkTheme : kLightTheme;
        f.draw = [&] {
            // The same frame around the panel as in the rail test is used, now with the real
            // toolbar and list in place of the fakes. Their actions go to f.actions and nothing
            // here checks them, as only the picture matters.
            draw_side_panel_with_voices(f, {[&] { show_voices_bank_toolbar(f.kit(), f.actions); },
                                            [&] {
                                                // The search text and the category are read from
                                                // f.view at each draw. This test sets neither, so
                                                // the list is drawn with the defaults.
                                                show_voices_list(f.kit(), voices, {}, current, f.view.voice_search,
                                                                 f.view.voice_category, f.actions);
                                            }});
        };
        expect_golden(f, name, f.render(20));
    }
}

TEST(EditorBodiesGolden, ThePeakGuardOptionsInTheirPopover) {
    for (const bool dark : {true, false}) {
        const std::string name = "peak-guard-" + appearance(dark);
        SCOPED_TRACE(name);
        ViewFrames f(340.0f, 330.0f);
        f.theme = dark ? kDarkTheme : kLightTheme;
        const fx::PeakGuardSettings settings;
        // The order of this array decides which index the knob callback below receives: Ceiling is
        // 0 and AutoRelease is 3.
        const std::array<PeakGuardControlRow, 4> rows = {
            peak_guard_control_row(settings, fx::PeakGuardControl::Ceiling),
            peak_guard_control_row(settings, fx::PeakGuardControl::Release),
            peak_guard_control_row(settings, fx::PeakGuardControl::Hold),
            peak_guard_control_row(settings, fx::PeakGuardControl::AutoRelease)};
        // values[i] belongs to rows[i]. The knob callback picks its value by the row's index
        // alone, so a row added or moved above needs the same change here.
        std::array<float, 4> values = {rows[0].current, rows[1].current, rows[2].current, rows[3].current};
        // The flag lives outside the draw callback, so every frame of the render passes the same
        // variable and not a fresh one.
        bool open = true;
        const kavri::TextCatalog catalog = text_catalog_for(kavri::UiLanguage::English);
        f.draw = [&] {
            kavri::show_peak_guard_popover(
                f.kit(), {12.0f, 8.0f, 120.0f, 16.0f}, open, [&](float content_width, kavri::KitId popover) {
                    // The options are filled inside the popover's body because the content width
                    // and the popover's id are only known there.
                    PeakGuardOptions options;
                    options.content_width = content_width;
                    options.enabled = true;
                    options.switch_label = "Peak Guard";
                    options.mode = fx::GuardMode::TruePeak;
                    options.lookahead_ms = 8.0f;
                    options.popover = popover;
                    options.controls = rows;
                    show_peak_guard_options(f.kit(), catalog, options, f.actions,
                                            [&](std::size_t index, const PeakGuardControlRow& row) {
                                                // The knob gets a fixed diameter of 30 and two
                                                // decimals, so the label and the value from the row
                                                // are what differs between the four.
                                                kavri::show_knob(kavri::knob_diameter(
                                                    {.value = values[index], .label = row.name, .decimals = 2}, 30.0f));
                                            });
                });
        };
        expect_golden(f, name, f.render(20));
    }
}

TEST(EditorBodiesGolden, TheCurrentVoiceCardEditedAndNot) {
    // The two loops give four images, from current-voice-unedited-dark to
    // current-voice-edited-light.
    for (const bool edited : {false, true}) {
        for (const bool dark : {true, false}) {
            const std::string name =
                std::string("current-voice-") + (edited ? "edited-" : "unedited-") + appearance(dark);
            SCOPED_TRACE(name);
            ViewFrames f(300.0f, 190.0f);
            f.theme = dark ? kDarkTheme : kLightTheme;
            rack::RackState rack = rack::rack_default();
            rack.master_level_db = -3.5f;
            // The edited flag is the only difference between two images of the same appearance, so
            // what differs between them is the card's mark of an edit.
            const CurrentVoice voice{VoiceOrigin::Factory, "Modern Pop Gloss", edited};
            f.draw = [&] {
                ImGui::SetCursorScreenPos({12.0f, 12.0f});
                // The size follows from the frame: 300 less two margins of 12 is 276, and 190 less
                // the same is 166. A change to the frame's size has to be carried over here.
                ImGui::BeginChild("panel", {276.0f, 166.0f});
                kavri::show_panel_frame(f.kit(), [&] { show_voice_summary_card(f.kit(), voice, rack); });
                ImGui::EndChild();
            };
            expect_golden(f, name, f.render(10));
        }
    }
}

}  // namespace
}  // namespace sorvint::testing
