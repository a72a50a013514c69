/*
 * Tests the settings rows and the controls that go in them: when a row stacks its control under
 * the label, how labels wrap, how option lists map to devices and languages, and which requests
 * the controls send. Drawing goes through a region scene that offers passes, clicks and node
 * lookups, and most rows are drawn twice because the layout depends on a control size measured in
 * the pass before. Device and build controls report through a callback, which the tests collect in
 * vectors to check both order and count. The last test looks for the panel's colours among the
 * drawn vertices.
 */
#include "kavri/components/settings_row.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/theme.hpp"
#include "components/region_scene.hpp"
#include "menu/menu_fixture.hpp"

namespace kavri {
namespace {

using menu_test::centre;
using menu_test::key_press;
using menu_test::move_to;
using menu_test::press_at;
using menu_test::release_at;

// The display of the settings tests, its region 600 points wide unless a test says otherwise.
struct RowScene : region_test::RegionScene {
    RowScene() : RegionScene(1000.0f, 700.0f, 600.0f) {}
};

// One row with a 60 x 20 control; where things landed in the last pass.
struct RowShot {
    KitResponse row;
    Rect control;
    // How often the control ran in the last pass. A row that also ran it to measure it would give
    // 2.
    int runs = 0;
    int result = 0;
};

// Draws the row and reports its last pass. `stacked` picks the entry point, not the layout that
// results: the ordinary row can still stack its control when it is narrow.
RowShot draw_row(RowScene& scene, const SettingsRowLabel& label, bool stacked = false) {
    RowShot shot;
    const auto control = [&] {
        ++shot.runs;
        ImGui::Dummy({60.0f, 20.0f});
        const ImVec2 lo = ImGui::GetItemRectMin();
        // Built from the item's corner and the fixed 60 x 20 size, in screen coordinates, so it
        // compares directly with the row's rectangle.
        shot.control = {lo.x, lo.y, lo.x + 60.0f, lo.y + 20.0f};
        // An arbitrary value that must come back through the row's result, which shows that the
        // control's return value is passed on.
        return 7;
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass knows the control's size
        shot.runs = 0;
        scene.frame([&] {
            auto r = stacked ? show_settings_row_controls(scene.kit(), label, control)
                             : show_settings_row(scene.kit(), label, control);
            shot.row = r.row;
            shot.result = r.control;
        });
    }
    return shot;
}

TEST(SettingsRow, LayoutByWidthAndDensity) {
    const std::string three_lines =
        "A label long enough to wrap over three lines of the label column in a row of this width";
    struct Case {
        const char* name;
        float width;
        bool large;
        SettingsRowLabel label;
        bool stacked;
        float height;  // side by side; 0: only "more than 28"
    };
    // The pairs sit on either side of the limits: with a description the row stacks at 439 and not
    // at 440, without one it stacks at 299 and not at 300.
    const Case cases[] = {
        {"description at 439", 439, true, {kNoIcon, "Audio engine", "Managed by the host."}, true, 0},
        {"description at 440", 440, true, {kNoIcon, "Audio engine", "Managed by the host."}, false, 0},
        {"no description at 299", 299, true, {kNoIcon, "Theme", ""}, true, 0},
        {"one line comfortable", 300, true, {kNoIcon, "Theme", ""}, false, 28},
        {"one line compact", 300, false, {kNoIcon, "Theme", ""}, false, 28},
        {"three lines", 320, true, {kNoIcon, three_lines, ""}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowScene scene;
        scene.width = c.width;
        scene.large = c.large;
        const RowShot shot = draw_row(scene, c.label);
        EXPECT_EQ(shot.runs, 1);
        EXPECT_EQ(shot.result, 7);
        // The region starts at x = 20, so at width 439 the control has to end at 459.
        EXPECT_NEAR(shot.control.right, 20.0f + c.width, 0.5f);  // flush right either way
        // A 20-point control that fits in a 28-point row starts at most 8 below its top. Starting
        // more than 20 below means that it lies under the label.
        const bool stacked = shot.control.top > shot.row.rect.top + 20.0f;
        EXPECT_EQ(stacked, c.stacked);
        if (!c.stacked && c.height > 0) { EXPECT_FLOAT_EQ(shot.row.rect.height(), c.height); }
        // Three lines must make the row clearly taller than a single line's 28 points, here above
        // 36.
        if (c.label.label == three_lines) { EXPECT_GT(shot.row.rect.height(), 28.0f + 8.0f); }
    }
}

TEST(SettingsRow, LabelColumnWrapAndHeight) {
    const SettingsRowLabel with_icon{196, "Language", ""};
    const SettingsRowLabel without{kNoIcon, "Language", ""};
    // An icon takes 26 points from the wrap width. Of a 50-point column that would leave 24 at
    // most, so the result is held at 40.
    EXPECT_FLOAT_EQ(settings_row_wrap_width(with_icon, 50.0f), 40.0f);
    EXPECT_FLOAT_EQ(settings_row_wrap_width(without, 200.0f) - settings_row_wrap_width(with_icon, 200.0f), 26.0f);
    RowScene scene;
    float icon_height = 0.0f, plain_height = 0.0f;
    // Measuring text needs ImGui's current font, so it is done inside a pass.
    scene.frame([&] {
        icon_height = measure_settings_row_label(scene.palette(), with_icon, 300.0f);
        plain_height = measure_settings_row_label(scene.palette(), without, 300.0f);
    });
    EXPECT_GE(icon_height, 24.0f);
    EXPECT_LT(plain_height, 24.0f);  // no minimum without an icon
}

TEST(SettingsRow, StackedControlAreaAndTheContractText) {
    RowScene scene;
    scene.width = 200.0f;
    const RowShot shot = draw_row(scene, {196, "Language", ""}, true);
    EXPECT_EQ(shot.runs, 1);
    // The area is at least 32 high; the 20-point control is centred in it, flush right.
    const float area_top = shot.row.rect.bottom - 32.0f;
    // Centring 20 points in 32 leaves 6 above and 6 below; 5.9 allows for rounding.
    EXPECT_GE(shot.row.rect.bottom - shot.control.bottom, 5.9f);
    EXPECT_NEAR(shot.control.top - area_top, 6.0f, 0.5f);
    EXPECT_NEAR(shot.control.right, 220.0f, 0.5f);
    // A wide area stays stacked through the controls entry.
    scene.width = 800.0f;
    // At 800 the ordinary row would put the control beside the label, with or without a
    // description. This entry must not.
    const RowShot wide = draw_row(scene, {196, "Language", ""}, true);
    EXPECT_GT(wide.control.top, wide.row.rect.top + 20.0f);
    try {
        kit_check(false, "the control row always runs");
        // Reached just when kit_check() does not throw. FAIL() returns from the test and throws
        // nothing that the handler below could catch.
        FAIL();
    } catch (const ContractViolation& e) {
        EXPECT_STREQ(e.what(), "the control row always runs");
    }
}

TEST(SettingsOptions, LanguageChoicesAndOptionLists) {
    const std::vector<SelectOption> languages = build_language_choices();
    ASSERT_EQ(languages.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // A language's place in the list is its UiLanguage value, so a chosen index can be cast to
        // the language. Reordering the enum or the list alone would break that.
        EXPECT_EQ(languages[static_cast<std::size_t>(i)].label, native_language_name(static_cast<UiLanguage>(i)));
        EXPECT_EQ(languages[static_cast<std::size_t>(i)].icon, kNoIcon);
    }
    EXPECT_EQ(languages[5].label, "Deutsch");
    // The repeated name is deliberate input: both copies stay in the list, which makes four
    // options with the default in front. Devices are therefore shifted by one, and options[2] is
    // devices[1].
    const std::vector<std::string> devices = {"USB Audio", "Built-in", "USB Audio"};
    const std::vector<SelectOption> options = build_select_options("System default output", "Follow the OS", devices);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].label, "System default output");
    EXPECT_EQ(options[0].description, "Follow the OS");
    EXPECT_EQ(options[2].label, "Built-in");
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::string value;
        std::uint64_t index;
    };
    // The index counts the default entry as 0, which is also the answer for a name that is not
    // found. "USB Audio" is at 0 and 2 in the texts, and the first match gives 0 + 1 = 1.
    const Case cases[] = {
        {"absent", devices, "HDMI", 0}, {"empty list", {}, "Built-in", 0}, {"first of two equal", devices, "USB Audio", 1},
        {"second", devices, "Built-in", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_option_index(c.texts, c.value), c.index);
    }
}

TEST(SettingsControls, DeviceChoicesAndWidths) {
    const std::vector<std::string> devices = {"USB Audio", "Built-in"};
    // The way back from a list index to a device: 0 is the default and names none, 1 and 2 are
    // shifted down by one, and 3 is past the end and names none either.
    EXPECT_EQ(device_of_choice(devices, 0), std::nullopt);
    EXPECT_EQ(device_of_choice(devices, 1), "USB Audio");
    EXPECT_EQ(device_of_choice(devices, 2), "Built-in");
    EXPECT_EQ(device_of_choice(devices, 3), std::nullopt);

    RowScene scene;
    scene.width = 900.0f;
    const TextCatalog catalog = kit_text_catalog(scene.kit());
    const std::vector<SelectOption> options = build_select_options("System default output", std::nullopt, devices);
    SelectSelection selection;
    std::vector<SettingsRequest> requests;
    float widths[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        scene.frame([&] {
            output_device_select(scene.kit(), catalog, selection, options, devices,
                                 [&](SettingsRequest r) { requests.push_back(std::move(r)); });
            // GetItemRectSize() describes the last item, so it has to be read before the next
            // select is drawn.
            widths[0] = ImGui::GetItemRectSize().x;
            input_device_select(scene.kit(), catalog, selection, options, devices,
                                [&](SettingsRequest r) { requests.push_back(std::move(r)); });
            widths[1] = ImGui::GetItemRectSize().x;
        });
    }
    EXPECT_LE(widths[0], 300.0f);
    EXPECT_LE(widths[1], 300.0f);
    EXPECT_GE(widths[0], 72.0f);
    // Choosing the second device through the output list reports its name.
    const AccessNode* first = nullptr;
    for (const AccessNode& n : scene.kit().access_nodes()) {
        // The output select is drawn first, so the first combo box is taken to be its trigger.
        if (n.role == AccessRole::ComboBox && first == nullptr) first = &n;
    }
    ASSERT_NE(first, nullptr);
    const Point p = centre(first->rect);
    // From here on the output select is drawn alone. It was the first item before, so the point
    // taken from the earlier pass still hits it.
    const auto draw = [&] {
        output_device_select(scene.kit(), catalog, selection, options, devices,
                             [&](SettingsRequest r) { requests.push_back(std::move(r)); });
    };
    scene.click(p, draw);
    scene.frame(draw);
    const AccessNode* row = scene.node(AccessRole::ListItem, "Built-in");
    ASSERT_NE(row, nullptr);
    const Point q = centre(row->rect);
    scene.click(q, draw);
    // Neither drawing the selects nor opening the list may send a request; the choice alone sends
    // one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (SettingsRequest{SettingsRequest::Kind::OutputDevice, "Built-in"}));
}

TEST(SettingsControls, AboutThisBuildAsksToHideThenShowOncePerClick) {
    using Kind = SettingsRequest::Kind;
    RowScene scene;
    const TextCatalog catalog = kit_text_catalog(scene.kit());
    std::vector<Kind> asked;
    KitResponse button;
    const auto draw = [&] {
        about_build_button(scene.kit(), catalog, [&](SettingsRequest r) { asked.push_back(r.kind); });
    };
    scene.frame(draw);
    const AccessNode* node = scene.node(AccessRole::Button, "About this build");
    ASSERT_NE(node, nullptr);
    const Point p = centre(node->rect);
    scene.click(p, draw);
    // An extra pass after the click would show up a request that is sent again.
    scene.frame(draw);
    // The order matters as well as the count: settings are hidden before the other view is asked
    // for.
    EXPECT_EQ(asked, (std::vector<Kind>{Kind::HideSettings, Kind::ShowAbout}));
    // By keyboard: Tab to it, then Enter.
    asked.clear();
    // The pointer is moved far from the button first, so hovering plays no part and the press can
    // come from the keyboard alone.
    scene.frame({move_to({900.0f, 650.0f}), key_press(Key::Tab)}, draw);
    scene.frame({key_press(Key::Enter)}, draw);
    scene.frame(draw);
    EXPECT_EQ(asked, (std::vector<Kind>{Kind::HideSettings, Kind::ShowAbout}));
}

TEST(SettingsControls, LanguageRowMakesTheChoiceActiveAndRelabelsItself) {
    RowScene scene;
    scene.width = 600.0f;
    const auto draw = [&] { show_language_row(scene.kit(), "settings-language"); };
    scene.frame(draw);
    scene.frame(draw);
    const AccessNode* trigger = scene.node(AccessRole::ComboBox);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->label, "English");
    const Point p = centre(trigger->rect);
    scene.click(p, draw);
    scene.frame(draw);
    const AccessNode* german = scene.node(AccessRole::ListItem, "Deutsch");
    ASSERT_NE(german, nullptr);
    const Point q = centre(german->rect);
    // The click is spelled out pass by pass because the release pass needs its own drawing code.
    scene.frame({move_to(q)}, draw);
    scene.frame({press_at(q)}, draw);
    UiLanguage during = UiLanguage::Unset;
    // Reads the language after the row has been drawn in the same pass, so a choice stored for the
    // next pass would not be enough.
    scene.frame({release_at(q)}, [&] {
        draw();
        during = read_active_language(scene.kit());
    });
    EXPECT_EQ(during, UiLanguage::German);  // in the pass of the choice
    EXPECT_EQ(lookup_kit_text(UiLanguage::German, "language.label"), "Sprache");
    scene.frame(draw);
    // The trigger takes its new label one pass after the choice.
    EXPECT_EQ(scene.node(AccessRole::ComboBox)->label, "Deutsch");
}

TEST(SettingsControls, HostLanguageNoteRowShowsNoSelect) {
    RowScene scene;
    const TextCatalog catalog = kit_text_catalog(scene.kit());
    for (int pass = 0; pass < 2; ++pass) {
        scene.frame([&] {
            show_settings_row(scene.kit(), {196, "Language", "Synchronized with the host software."},
                              [&] { return host_language_note(scene.kit(), catalog); });
        });
    }
    EXPECT_EQ(scene.node(AccessRole::ComboBox), nullptr);
    const auto vs = scene.headless.drawn().vertices;
    const Color muted = scene.palette().weak_text;
    // The note's text is drawn at the row's right edge in the muted colour.
    float right = 0.0f;
    for (const auto& v : vs) {
        // Keeps the rightmost vertex in the muted colour. The region runs from 20 to 620, so a
        // value above 500 puts the note's end in the right part of the row.
        if (v.color == muted) right = std::max(right, v.position.x);
    }
    EXPECT_GT(right, 500.0f);
}

TEST(SettingsPanel, FillStrokeAndSeparatorColours) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        RowScene scene;
        scene.dark = dark;
        const ThemePalette p = scene.palette();
        scene.frame([&] {
            show_panel_frame(scene.kit(), [&] { ImGui::Dummy({100.0f, 40.0f}); });
            paint_separator(scene.kit());
        });
        // The dark theme blends the surface with the window colour by 0.28; the light theme uses
        // the surface as it is.
        const Color fill = dark ? mix_color(p.surface, p.window, 0.28f) : p.surface;
        const Color stroke = scale_linear(p.edge, dark ? 0.8f : 0.92f);
        const Color line = scale_linear(p.edge, 0.55f);
        // Translucent colours reach the draw list through ImGui's straight alpha.
        const auto near = [](Color drawn, Color wanted) {
            // The wanted colour makes the same trip through ImGui's format as the drawn one, so
            // both carry the same rounding and can be compared exactly.
            return drawn == from_imgui_color(to_imgui_color(wanted));
        };
        bool has_fill = false, has_stroke = false, has_line = false;
        // The vertices of the panel and the separator come in one list, so each colour just has to
        // turn up somewhere in it.
        for (const auto& v : scene.headless.drawn().vertices) {
            has_fill = has_fill || v.color == fill;
            has_stroke = has_stroke || near(v.color, stroke);
            has_line = has_line || near(v.color, line);
        }
        EXPECT_TRUE(has_fill);
        EXPECT_TRUE(has_stroke);
        EXPECT_TRUE(has_line);
        if (!dark) { EXPECT_EQ(fill, p.surface); }
        // If the dark palette's surface and window colours were equal, the fill check would pass
        // without any blending; this rules that out.
        if (dark) { EXPECT_NE(fill, p.surface); }
    }
}

}  // namespace
}  // namespace kavri
