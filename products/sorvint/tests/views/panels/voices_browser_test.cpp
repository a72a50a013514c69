/*
 * Tests the list of voices, first by itself over a bank on disk and then inside the whole editor.
 * A test fills the bank, builds a frame fixture that reads the stored voices as it is constructed,
 * and then compares the accessibility nodes, drawn vertices and queued actions of the frames it
 * runs. That order matters, because voices saved later would be absent from the fixture's list.
 * The last test goes the full way from a saved file through a click to the parameter edits the
 * host receives, using small helpers that run the editor frame by frame.
 */
#include "sorvint/views/panels/voices_browser.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/contrast.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/drawn_texts.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// Stands for every factory voice in list order in an expected listing.
constexpr std::string_view kAllFactoryVoicesInOrder = "<the 28 factory voices>";

// Gives the tests two ways to put voices on disk: through the bank's own save, or by writing a
// file straight to the path for a name. An ASSERT that fails in these helpers ends the helper, not
// the test that called it.
class VoicesBrowser : public DataHomeTest {
protected:
    // The bank holds exactly `names`, each saved through the bank.
    void bank_of(const std::vector<std::string>& names) {
        // Table tests call this once per case, and voices left from the case before would
        // otherwise join the new listing.
        fs::remove_all(bank_);
        for (const std::string& name : names) {
            const auto saved = save_preset_to_bank(name, rack::rack_default());
            ASSERT_TRUE(saved.has_value()) << saved.error().message();
            // The save reports the name it stored under; a different one would make the later
            // lookups by name miss.
            ASSERT_EQ(*saved, name);
        }
    }
    // A user voice with a factory voice's name, as another program could leave it.
    void plant_user_voice(const std::string& name) {
        const auto path = preset_file_path(name);
        ASSERT_TRUE(path.has_value());
        // Writes the file without going through the bank's save, and so without whatever that save
        // does about names.
        ASSERT_TRUE(export_preset_file(*path, name, rack::rack_default()).has_value());
    }
};

// The list in a tall region of its own, over the voices list of the bank.
struct VoiceListFrames : ViewFrames {
    // The region starts 20 points in and the window is 40 wider, which leaves 20 on either side.
    // At 27 points a row and 2 between rows, the 28 factory voices take about 812 of the 1080
    // points, so they fit with a few user voices and headings.
    VoiceListFrames(float region_width = 260.0f) : ViewFrames(region_width + 40.0f, 1100.0f) {
        // The width is captured by value, since the constructor's parameter is gone by the time a
        // frame runs. The fields are reached through this, so the fixture must not move.
        draw = [this, region_width] {
            ImGui::SetCursorScreenPos({20.0f, 10.0f});
            ImGui::BeginChild("list", {region_width, 1080.0f});
            // Measured inside the region before the list is drawn, as the base for the expected
            // row widths.
            available = ImGui::GetContentRegionAvail().x;
            show_voices_list(kit(), voices, unreadable, current, search, category, actions);
            ImGui::EndChild();
        };
    }
    // Read once, when the fixture is built; fill the bank before that.
    std::vector<StoredVoice> voices = list_voices();
    std::vector<UnreadableVoice> unreadable;
    CurrentVoice current;
    std::string search;
    std::uint8_t category = kAllVoiceCategories;
    float available = 0.0f;

    // The labels and buttons of the pass, in drawing order.
    std::vector<std::string> listed() {
        // A user voice yields two entries, its row and then its delete button, which is why the
        // expected listings pair them.
        std::vector<std::string> out;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == AccessRole::Label || n.role == AccessRole::Button) out.push_back(n.label);
        }
        return out;
    }
    // Returns copies, which stay usable while later frames rebuild the nodes. A name can occur
    // twice, once for a user voice and once for a factory voice.
    std::vector<kavri::AccessNode> buttons_named(std::string_view label) {
        std::vector<kavri::AccessNode> out;
        for (const kavri::AccessNode& n : nodes(AccessRole::Button)) {
            if (n.label == label) out.push_back(n);
        }
        return out;
    }
};

TEST_F(VoicesBrowser, TheListsHeadingsAndPlaceholdersFollowTheSearchAndTheCategory) {
    struct Case {
        const char* name;
        std::vector<std::string> bank;
        std::string search;
        std::uint8_t category;
        bool chinese;
        std::vector<std::string_view> expected;
    };
    // Saved out of order and in mixed case, so the expected order Hip-pop, my POPS, Pop Lead, Warm
    // Take shows a sort that ignores case.
    const std::vector<std::string> mixed = {"Pop Lead", "my POPS", "Warm Take", "Hip-pop"};
    // The search narrows both sections, while a category narrows the factory voices and leaves the
    // user's. For "  POP  " the spaces are dropped and case is ignored: three of the four saved
    // voices match and Warm Take does not. A section without matches loses its heading too; the
    // placeholder needs an empty bank, an empty search and every category at once.
    const Case cases[] = {
        {"an empty bank, no search, every category",
         {},
         "",
         6,
         false,
         {"YOURS", "none yet", "FACTORY (28)", kAllFactoryVoicesInOrder}},
        {"typing removes the placeholder",
         {},
         "lead",
         6,
         false,
         {"FACTORY (3)", "Studio Lead", "Trap Auto-Lead", "Arena Rock Lead"}},
        {"a category removes the placeholder",
         {},
         "",
         2,
         false,
         {"FACTORY (4)", "Arena Rock Lead", "Grunge Grit", "Live Stage Monitor", "Punk Megaphone"}},
        {"pop in capitals with spaces around it",
         mixed,
         "  POP  ",
         6,
         false,
         {"YOURS (3)", "Hip-pop", "Delete Hip-pop", "my POPS", "Delete my POPS", "Pop Lead", "Delete Pop Lead",
          "FACTORY (3)", "Modern Pop Gloss", "Hyperpop Snap", "Dream Pop Ether"}},
        {"Rock and a text only a user voice matches",
         mixed,
         "warm",
         2,
         false,
         {"YOURS (1)", "Warm Take", "Delete Warm Take"}},
        {"Rock and a text nothing matches", mixed, "  zebra ", 2, false, {"No voice matches “zebra”"}},
        {"a category keeps every user voice",
         mixed,
         "",
         2,
         false,
         {"YOURS (4)", "Hip-pop", "Delete Hip-pop", "my POPS", "Delete my POPS", "Pop Lead", "Delete Pop Lead",
          "Warm Take", "Delete Warm Take", "FACTORY (4)", "Arena Rock Lead", "Grunge Grit", "Live Stage Monitor",
          "Punk Megaphone"}},
        {"a text only a factory voice matches", mixed, "GRIT", 6, false, {"FACTORY (1)", "Grunge Grit"}},
        {"a factory voice of another category", {}, "lead", 2, false, {"FACTORY (1)", "Arena Rock Lead"}},
        {"letters outside ASCII in either case",
         {"ÄRGER Vox"},
         "ärger",
         6,
         false,
         {"YOURS (1)", "ÄRGER Vox", "Delete ÄRGER Vox"}},
        {"Chinese, an empty bank",
         {},
         "",
         6,
         true,
         {"我的音色", "暂无保存", "原厂音色 (28)", kAllFactoryVoicesInOrder}},
        {"Chinese, a user voice", {"Warm Take"}, "WARM", 6, true, {"我的音色 (1)", "Warm Take", "Delete Warm Take"}},
        {"Chinese, nothing matches", {"Warm Take"}, " 人声 ", 6, true, {"未找到匹配“人声”的音色"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the fixture, which lists the bank as it is constructed.
        bank_of(c.bank);
        VoiceListFrames f;
        if (c.chinese) kavri::store_active_language(f.kit(), kavri::UiLanguage::SimplifiedChinese);
        f.search = c.search;
        f.category = c.category;
        f.frame();
        std::vector<std::string> expected;
        for (const std::string_view item : c.expected) {
            // The marker is replaced by the factory names from the domain code, so the full
            // listing is compared in order without being repeated here.
            if (item == kAllFactoryVoicesInOrder) {
                for (const std::string_view name : rack::factory_preset_names()) expected.emplace_back(name);
            } else {
                expected.emplace_back(item);
            }
        }
        EXPECT_EQ(f.listed(), expected);
        EXPECT_TRUE(f.actions.empty());
    }
}

TEST_F(VoicesBrowser, AUserVoiceNamedLikeAFactoryVoiceIsSelectedOnlyInTheCurrentBank) {
    bank_of({"Warm Take"});
    plant_user_voice("Studio Lead");
    // The two voices differ in their bank alone, so a comparison by name would confuse them.
    const StoredVoice user{"Studio Lead", std::string(kUserBank)};
    const StoredVoice factory{"Studio Lead", std::string(kFactoryBank)};
    struct Case {
        const char* name;
        CurrentVoice current;
        bool user_selected;
        bool factory_selected;
    };
    const Case cases[] = {
        {"the factory voice is current", {VoiceOrigin::Factory, "Studio Lead", false}, false, true},
        {"the user voice is current", {VoiceOrigin::User, "Studio Lead", true}, true, false},
        {"no voice is current", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceListFrames f;
        f.current = c.current;
        f.frame();
        const std::vector<kavri::AccessNode> rows = f.buttons_named("Studio Lead");
        ASSERT_EQ(rows.size(), 2u) << "listed under Yours and under Factory";
        // Equal labels must not lead to equal ids, or the two rows could not be told apart as
        // controls.
        EXPECT_NE(rows[0].id, rows[1].id);
        EXPECT_EQ(rows[0].selected, c.user_selected);
        EXPECT_EQ(rows[1].selected, c.factory_selected);
        EXPECT_EQ(f.buttons_named("Delete Studio Lead").size(), 1u) << "only the user voice can be deleted";
        f.frame({move_to(centre(rows[0].rect))});
        EXPECT_EQ(f.kit().cursor_role(), kavri::CursorRole::PointingHand);
        // A click on the selected row queues nothing, on the other one loads it.
        for (std::size_t i = 0; i < 2; ++i) {
            // Clearing first makes each comparison cover a single click.
            f.actions.clear();
            f.click(centre(rows[i].rect));
            const bool selected = i == 0 ? c.user_selected : c.factory_selected;
            EXPECT_EQ(f.actions,
                      selected ? EditorActionList{} : EditorActionList{action::LoadVoice{i == 0 ? user : factory}})
                << i;
        }
        f.actions.clear();
        ASSERT_TRUE(f.click_node(AccessRole::Button, "Delete Studio Lead"));
        // The request carries just the name; no bank is needed, as the user's voice is the one
        // with a delete button.
        EXPECT_EQ(f.actions, (EditorActionList{action::AskDeleteVoice{"Studio Lead"}}));
    }
}

TEST_F(VoicesBrowser, TheKeyboardActivatesARowAndItsDeleteIcon) {
    bank_of({"Warm Take"});
    VoiceListFrames f;
    f.frame();
    // The user voice's row comes first, then its delete icon.
    f.frame({key_press(kavri::Key::Tab)});
    f.frame({key_press(kavri::Key::Enter)});
    f.frame();
    EXPECT_EQ(f.actions, (EditorActionList{action::LoadVoice{{"Warm Take", std::string(kUserBank)}}}));
    f.actions.clear();
    // Tab goes on from the row to its icon, so the row has to keep the focus after Enter activated
    // it. Enter is tried on the row and Space on the icon, which covers both keys.
    f.frame({key_press(kavri::Key::Tab)});
    f.frame({key_press(kavri::Key::Space)});
    f.frame();
    EXPECT_EQ(f.actions, (EditorActionList{action::AskDeleteVoice{"Warm Take"}}));
}

TEST_F(VoicesBrowser, TheListsLabelsStartWhereTheRowsNamesStart) {
    bank_of({});
    VoiceListFrames f;
    f.frame();
    // Taken from the unfiltered list, because the search for zebra below leaves no row to measure.
    const std::optional<kavri::Point> name = f.text_origin("Studio Lead", 11.8f);
    ASSERT_TRUE(name);
    const kavri::AccessNode* row = f.node(AccessRole::Button, "Studio Lead");
    ASSERT_NE(row, nullptr);
    EXPECT_GT(name->x, row->rect.left);
    struct Case {
        std::string search;
        std::vector<std::string_view> labels;
    };
    // The first case covers the headings and the placeholder, the second the line for no match;
    // together they are the kinds of label the list shows.
    const Case cases[] = {{"", {"YOURS", "none yet", "FACTORY (28)"}}, {"zebra", {"No voice matches “zebra”"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        f.search = c.search;
        f.frame();
        for (const std::string_view label : c.labels) {
            SCOPED_TRACE(label);
            const kavri::AccessNode* shown = f.node(AccessRole::Label, label);
            ASSERT_NE(shown, nullptr);
            EXPECT_NEAR(shown->rect.left, name->x, 0.5f);
        }
    }
}

TEST_F(VoicesBrowser, AnUnreadableVoiceIsMarkedAndSaysWhyOnHover) {
    bank_of({"Fine", "Junk"});
    VoiceListFrames f;
    // Set by hand: the file for Junk was saved normally, so the mark must come from this entry and
    // not from reading the file.
    f.unreadable = {{"Junk", "the file is not valid UTF-8"}};
    f.frame();
    const kavri::ThemePalette palette = f.palette();
    // The sign is expected in the danger colour as adjusted for contrast against the window, so
    // the plain palette colour would be the wrong one to look for.
    const kavri::Color danger = kavri::ensure_text_contrast(palette.danger, palette.window);
    // True when at least one vertex inside the named row has exactly the danger colour. An ASSERT
    // cannot be used in a lambda that returns a value, so a missing row is recorded as a failure
    // and then returns false.
    const auto inked = [&](std::string_view name) {
        const kavri::AccessNode* row = f.node(AccessRole::Button, name);
        EXPECT_NE(row, nullptr) << name;
        if (row == nullptr) return false;
        const auto inside = f.headless.drawn().vertices_in(row->rect);
        return std::any_of(inside.begin(), inside.end(), [&](const auto& v) { return v.color == danger; });
    };
    EXPECT_TRUE(inked("Junk"));
    EXPECT_FALSE(inked("Fine"));
    // The name moves right for the warning sign.
    EXPECT_GT(f.text_origin("Junk", 11.8f)->x, f.text_origin("Fine", 11.8f)->x + 10.0f);

    // Created right before the pointer moves, so the texts it is searched for come from the
    // hovering frames.
    kavri::testing::DrawnTextRecorder recorder;
    f.frame({move_to(centre(f.node(AccessRole::Button, "Junk")->rect))});
    // Two more frames with the pointer at rest give the explanation time to appear.
    f.frame();
    f.frame();
    const auto& texts = recorder.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "This voice's file does not read: the file is not valid UTF-8"),
              texts.end());
}

TEST_F(VoicesBrowser, RowsAre27HighAndAUserRowLeavesRoomForItsDeleteIcon) {
    bank_of({"Warm Take"});
    // The narrow region brings in the minimum: at most 40 - 24 = 16 points would remain for the
    // user row, so 60 is used, and the full-width row is held at 60 as well.
    for (const float width : {260.0f, 40.0f}) {
        SCOPED_TRACE(width);
        VoiceListFrames f(width);
        f.frame();
        const kavri::AccessNode user = f.buttons_named("Warm Take").at(0);
        const kavri::AccessNode remove = f.buttons_named("Delete Warm Take").at(0);
        // These two have to be neighbours at the top of the factory list, since the gap between
        // them is measured below.
        const kavri::AccessNode first = f.buttons_named("Studio Lead").at(0);
        const kavri::AccessNode second = f.buttons_named("Modern Pop Gloss").at(0);
        // The 24 points are the 2 of the gap and the 22 of the icon. If 260 were available, the
        // row would be 236 wide and the icon would end at 260.
        EXPECT_FLOAT_EQ(user.rect.width(), std::max(f.available - 24.0f, 60.0f));
        EXPECT_FLOAT_EQ(first.rect.width(), std::max(f.available, 60.0f));
        for (const kavri::AccessNode* row : {&user, &first, &second}) EXPECT_FLOAT_EQ(row->rect.height(), 27.0f);
        EXPECT_FLOAT_EQ(remove.rect.width(), 22.0f);
        // One point less than the row; with the tops aligned, the icon ends one point above the
        // row's bottom edge.
        EXPECT_FLOAT_EQ(remove.rect.height(), 26.0f);
        EXPECT_FLOAT_EQ(remove.rect.left, user.rect.right + 2.0f);
        EXPECT_FLOAT_EQ(remove.rect.top, user.rect.top);
        EXPECT_FLOAT_EQ(second.rect.top, first.rect.bottom + 2.0f) << "rows 2 points apart";
    }
}

TEST_F(VoicesBrowser, TheShellsToolbarQueuesSaveImportAndExport) {
    struct Case {
        bool chinese;
        const char* label;
        EditorAction expected;
    };
    // The buttons are found by their accessible labels, which change with the language, while the
    // queued actions must stay the same.
    const Case cases[] = {
        {false, "Save", action::OpenSaveDialog{}},
        {false, "Import a .zqpreset.json file into your shared bank", action::ImportVoice{}},
        {false, "Export current vocal chain to a .zqpreset.json file", action::ExportVoice{}},
        {true, "保存", action::OpenSaveDialog{}},
        {true, "导入 .zqpreset.json 音色预设到共享音色库", action::ImportVoice{}},
        {true, "将当前人声音色导出为 .zqpreset.json 文件", action::ExportVoice{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ShellFrames f;
        if (c.chinese) f.set_language(kavri::UiLanguage::SimplifiedChinese);
        f.settle(3);
        ASSERT_TRUE(f.click_node(AccessRole::Button, c.label));
        EXPECT_EQ(f.actions, (EditorActionList{c.expected}));
    }
}

// Frames of the whole editor, as its pumps run them, with real input.
void browser_editor_frame(EditorBench& bench, const std::vector<kavri::InputEvent>& events = {}) {
    // Runs ahead of the frame and outside it, whereas update draws inside the frame. Tests that
    // drive the bench should go through this helper to keep that order.
    bench.state.before_frame(bench.headless.kit());
    bench.headless.frame(events, [&] { bench.state.update(bench.headless.kit()); });
}

// The pointer leads into the kit's current node list, so use it before the next frame and look the
// button up again afterwards.
const kavri::AccessNode* browser_editor_button(EditorBench& bench, std::string_view label) {
    for (const kavri::AccessNode& n : bench.headless.kit().access_nodes()) {
        if (n.role == AccessRole::Button && n.label == label) return &n;
    }
    return nullptr;
}

// Move, press and release each get a frame of their own, so the button is hovered before it is
// pressed; the last frame, without input, lets the result be drawn. The point is passed by value,
// as the node it was computed from may be replaced meanwhile.
void click_in_browser_editor(EditorBench& bench, kavri::Point at) {
    browser_editor_frame(bench, {move_to(at)});
    browser_editor_frame(bench, {press_at(at)});
    browser_editor_frame(bench, {release_at(at)});
    browser_editor_frame(bench);
}

TEST_F(VoicesBrowser, AClickOnAnotherRowLoadsItsVoiceIntoTheHost) {
    // A factory rack other than the default, so that loading it has visible effects; with the
    // default rack the test could pass without anything being loaded.
    const auto saved = save_preset_to_bank("Warm Take", *rack::factory_preset_rack("Grunge Grit"));
    ASSERT_TRUE(saved.has_value());
    // The expected values are read back from the file, so they include whatever writing and
    // parsing do to the numbers.
    const auto document = read_preset_file(*preset_file_path("Warm Take"));
    ASSERT_TRUE(document.has_value());
    const auto file_rack = rack::rack_from_preset_document(*document);
    ASSERT_TRUE(file_rack.has_value());

    EditorBench bench(true);
    browser_editor_frame(bench);
    browser_editor_frame(bench);
    const kavri::AccessNode* row = browser_editor_button(bench, "Warm Take");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->selected);
    // Drops the notifications from the opening frames, so that what is collected below comes from
    // the click.
    bench.take_received();
    click_in_browser_editor(bench, centre(row->rect));

    // The host hears every parameter at the file's value, and the chain is the file's.
    std::map<std::uint32_t, double> performed;
    for (const HostNotification& n : bench.take_received()) {
        // Keyed by parameter, so a repeated edit counts once and its last value is the one
        // compared.
        if (n.kind == NotificationKind::PerformEdit) performed[n.parameter_id] = n.value;
    }
    // Edits are expected for the full set of parameters, including those whose value does not
    // change.
    EXPECT_EQ(performed.size(), rack::kParamCount);
    const rack::RackState live = bench.live();
    const rack::RackState before = rack::rack_default();
    std::size_t changed = 0;
    for (const auto& [id, value] : performed) {
        // Ties three sources together: the value sent to the host equals the file's, and the live
        // rack holds that same value.
        EXPECT_NEAR(value, rack::param_get_normalized(id, *file_rack), 1e-6) << id;
        EXPECT_NEAR(rack::param_get_normalized(id, live), value, 1e-6) << id;
        // Counts the parameters that moved away from the default rack; at least one must, or the
        // checks above would prove little.
        if (std::abs(value - rack::param_get_normalized(id, before)) > 1e-6) ++changed;
    }
    EXPECT_GT(changed, 0u) << "the voice differs from the rack it replaced";
    EXPECT_TRUE(rack::rack_chain_equal(live, *file_rack));
    // The bank is part of the identity, so a factory voice of the same name would not satisfy
    // this.
    EXPECT_EQ(bench.state.bank.current_voice, (StoredVoice{"Warm Take", std::string(kUserBank)}));
    EXPECT_EQ(bench.state.status_line.english(), "Loaded Warm Take");

    // Now the current voice, its row is selected and a click on it sends nothing.
    row = browser_editor_button(bench, "Warm Take");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->selected);
    click_in_browser_editor(bench, centre(row->rect));
    // Holds because the queue was emptied when the edits were collected above, so even a single
    // notification here would come from the second click.
    EXPECT_TRUE(bench.take_received().empty());
}

}  // namespace
}  // namespace sorvint::testing
