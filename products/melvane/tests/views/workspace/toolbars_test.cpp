/*
 * Checks the workspace toolbars and their popovers, from the scale lock to the plug-in control and
 * the gain legend. Decisions are tested by direct calls, where a project, an insert or view state
 * goes in and a choice, action or command comes out; the widgets are drawn in headless frames,
 * clicked, and judged by the actions they queue, the access nodes or the drawn mesh. In the scale
 * tests the order of calls matters: reading a locked scale leaves it in the view state, and later
 * calls that relock or choose take it from there.
 */
#include "views/workspace/toolbars.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "engine/correction/clip_correction.hpp"
#include "harmony/scale_targets.hpp"
#include "kavri_pitch/note_gain_colour.hpp"
#include "views/workspace/popover.hpp"
#include "views/workspace/stage_tools.hpp"
#include "views/workspace/toolbar_band.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

// Without a scale the tuning rules stay as a new project has them, which the tests read as
// unlocked. Where a call passes the get() of a temporary, the project lives until that full
// expression ends.
std::shared_ptr<engine::Project> project_with(std::optional<harmony::Scale> scale) {
    auto project = std::make_shared<engine::Project>();
    if (scale) project->tuning.rules = harmony::TargetRules{.scale = *scale};
    return project;
}

// The tonic counts semitones from C, so 2 is D, 7 is G and 9 is A. The mask is given just for the
// custom scale and stays 0 otherwise.
harmony::Scale scale_of(std::uint8_t tonic, harmony::ScaleKind::Tag tag, std::uint16_t mask = 0) {
    return {static_cast<harmony::Note>(tonic), harmony::ScaleKind{tag, mask}};
}

// The kind is a plain number in the action: 1 for major, 2 for minor, 5 for Dorian, 12 for blues,
// and 0 when there is no scale.
void expect_scale(const action::SetScale& a, std::uint8_t tonic, std::uint16_t kind, std::uint16_t mask) {
    EXPECT_EQ(a.tonic, tonic);
    EXPECT_EQ(a.scale_kind, kind);
    EXPECT_EQ(a.mask, mask);
}

TEST(ScaleToolbar, UnlockingAndRelockingRestoresTheLastScale) {
    ViewState state = init_view_state();
    const auto d_dorian = project_with(scale_of(2, harmony::ScaleKind::Tag::Dorian));
    const ScaleChoice locked = read_scale_choice(d_dorian.get(), nullptr, state);
    EXPECT_TRUE(locked.locked);
    // Unlocking keeps the tonic and sets the kind to 0.
    expect_scale(lock_toggle_action(locked, state), 2, 0, 0);  // unlock: no scale

    const auto free = project_with(std::nullopt);
    // This project has no scale to read, so the 2 and the 5 can come only from what the first read
    // left in the view state.
    const ScaleChoice unlocked = read_scale_choice(free.get(), nullptr, state);
    EXPECT_FALSE(unlocked.locked);
    EXPECT_EQ(unlocked.tonic, 2);
    EXPECT_EQ(unlocked.kind, 5);
    expect_scale(lock_toggle_action(unlocked, state), 2, 5, 0);

    // A chromatic scale counts as unlocked too.
    EXPECT_FALSE(read_scale_choice(project_with(scale_of(7, harmony::ScaleKind::Tag::Chromatic)).get(), nullptr, state).locked);
}

// A missing key with a list of candidates stands for an analysis that found nothing clear, and a
// missing key with an empty list for one that found nothing at all. The confidence follows the
// key, 0.15 with one and 0.02 without.
tonality::KeyEstimate estimate_of(std::optional<tonality::KeyCandidate> key,
                                  std::vector<tonality::KeyCandidate> candidates = {}) {
    tonality::KeyEstimate estimate;
    estimate.key = key;
    estimate.candidates = std::move(candidates);
    estimate.confidence = key ? 0.15f : 0.02f;
    return estimate;
}

// The lock starts at the key the window reports, until a scale was locked;
// after that, relocking restores the last locked scale.
TEST(ScaleToolbar, ScaleLockTakesTheDetectedKey) {
    const tonality::KeyCandidate a_minor{1.0f, 9, tonality::KeyMode::Minor};
    const tonality::KeyCandidate e_major{0.9f, 4, tonality::KeyMode::Major};
    struct Case {
        const char* name;
        tonality::KeyEstimate key;
        std::uint8_t tonic;
        std::uint16_t kind;
    };
    // Tonic 9 with kind 2 is A minor, 4 with 1 is E major and 0 with 1 is C major. The three rows
    // are the steps of the fallback: the key, then a candidate, then the fixed default.
    const Case cases[] = {
        {"an inferred minor key", estimate_of(a_minor), 9, 2},
        {"no clear key: the closest candidate", estimate_of(std::nullopt, {e_major, a_minor}), 4, 1},
        {"no key at all: C major as before", estimate_of(std::nullopt), 0, 1},
    };
    const auto free = project_with(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new state, because a scale remembered from an earlier lock would take
        // precedence over the estimate.
        ViewState state = init_view_state();
        const ScaleChoice unlocked = read_scale_choice(free.get(), &c.key, state);
        EXPECT_FALSE(unlocked.locked);
        expect_scale(lock_toggle_action(unlocked, state), c.tonic, c.kind, 0);
    }
    // Once a scale was locked, the key no longer replaces it.
    ViewState state = init_view_state();
    const tonality::KeyEstimate detected = estimate_of(a_minor);
    (void)read_scale_choice(project_with(scale_of(2, harmony::ScaleKind::Tag::Dorian)).get(), &detected, state);
    // The same estimate gave 9 and 2 in the first case above. Now D Dorian has been read as a
    // locked scale before, so relocking gives 2 and 5.
    expect_scale(lock_toggle_action(read_scale_choice(free.get(), &detected, state), state), 2, 5, 0);
}

TEST(ScaleToolbar, TheLockToggleInAFrameLocksAtTheDetectedKey) {
    testing::WorkspaceUi ui;
    ViewState state = init_view_state();
    ViewContext view;
    view.project = project_with(std::nullopt);
    engine::ClipCorrection clip;
    clip.key = estimate_of(tonality::KeyCandidate{1.0f, 7, tonality::KeyMode::Major});
    // The view refers to the clip by pointer, so the clip has to stay in scope while the frames
    // are drawn.
    view.clip = &clip;
    AppActionList actions;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_scale_toolbar(view, state, ui.texts(), true, actions, {});
    };
    ui.click(32, 32, draw);
    // The list is not cleared between the four frames of a click, so a size of 1 also shows that
    // the toggle fired in just one of them.
    ASSERT_EQ(actions.size(), 1u);
    expect_scale(std::get<action::SetScale>(actions[0]), 7, 1, 0);
}

// A custom scale replaces the remembered tonic but not the remembered kind. After A minor and then
// a custom scale on 4, relocking gives tonic 4 with kind 2 and an empty mask, so a custom scale
// does not come back through the lock.
TEST(ScaleToolbar, RelockingAfterACustomScaleRestoresTheKindBeforeIt) {
    ViewState state = init_view_state();
    (void)read_scale_choice(project_with(scale_of(9, harmony::ScaleKind::Tag::Minor)).get(), nullptr, state);
    const ScaleChoice custom =
        read_scale_choice(project_with(scale_of(4, harmony::ScaleKind::Tag::Custom, 0x0AB5)).get(), nullptr, state);
    EXPECT_TRUE(custom.custom);
    EXPECT_EQ(custom.mask, 0x0AB5);
    const ScaleChoice unlocked = read_scale_choice(project_with(std::nullopt).get(), nullptr, state);
    expect_scale(lock_toggle_action(unlocked, state), 4, 2, 0);
}

TEST(ScaleToolbar, ChoosingWhileUnlockedLocksWithTheRememberedKind) {
    ViewState state = init_view_state();
    (void)read_scale_choice(project_with(scale_of(0, harmony::ScaleKind::Tag::Blues)).get(), nullptr, state);
    const ScaleChoice unlocked = read_scale_choice(project_with(std::nullopt).get(), nullptr, state);
    // Choosing a tonic needs no scale in the project: the kind 12 comes from the blues scale read
    // before, and the new tonic is remembered for later.
    expect_scale(choose_tonic(7, state), 7, 12, 0);
    EXPECT_EQ(state.remembered_tonic, 7);
    // The picker's third entry is dorian; the mask goes back to 0.
    state.remembered_custom_mask = 0x0FFF;
    // Index 2 is the position in the picker, while 5 is the kind it stands for. The tonic is 0 and
    // not 7 because it comes from the choice passed in, which was read before choose_tonic stored
    // the 7. The mask was filled beforehand so that its reset can be seen.
    expect_scale(choose_scale_kind(unlocked, 2, state), 0, 5, 0);
    EXPECT_EQ(state.remembered_scale_kind, 5);
    EXPECT_EQ(state.remembered_custom_mask, 0);
}

TEST(ScaleToolbar, TheLockToggleQueuesTheUnlockInAFrame) {
    testing::WorkspaceUi ui;
    ViewState state = init_view_state();
    ViewContext view;
    view.project = project_with(scale_of(2, harmony::ScaleKind::Tag::Minor));
    AppActionList actions;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_scale_toolbar(view, state, ui.texts(), true, actions, {});
    };
    ui.click(32, 32, draw);  // the compact lock toggle is the first 24-px button
    ASSERT_EQ(actions.size(), 1u);
    // The tonic 2 is kept and kind 0 says that no scale is left, the same result as calling
    // lock_toggle_action on a locked choice.
    expect_scale(std::get<action::SetScale>(actions[0]), 2, 0, 0);
}

TEST(ScaleToolbar, TheCustomScalePanelIsFrom308To332PointsWide) {
    struct Case {
        const char* name;
        float content;  // the body's width
        float least, most;
    };
    // Least and most are equal in both rows, so the width is in fact fixed at each end: a body of
    // 40 is widened to 308 and one of 600 is held at 332.
    const Case cases[] = {{"narrow contents", 40.0f, 308.0f, 308.0f}, {"wide contents", 600.0f, 332.0f, 332.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WorkspaceUi ui;
        ViewState state = init_view_state();
        ViewContext view;
        view.project = project_with(scale_of(2, harmony::ScaleKind::Tag::Minor));
        AppActionList actions;
        // Stays empty unless the popup's body is really drawn, which the test asserts before it
        // compares the margins.
        std::optional<kavri::Rect> body;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos({20, 20});
            // The toolbar calls this function for the contents of its custom scale popover, so the
            // test can put in a body of known width and record where it lands.
            show_scale_toolbar(view, state, ui.texts(), true, actions, [&](const ScaleChoice&) {
                show_view_popup_panel([&](kavri::Color) {
                    ImGui::Dummy({c.content, 20.0f});
                    body = kavri::Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                       ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
                });
            });
        };
        ui.frame(draw);
        const kavri::AccessNode* button = nullptr;
        // The button is found through its translated tooltip text, so a new wording in the
        // catalogue does not break the search.
        for (const kavri::AccessNode& n : ui.kit().access_nodes()) {
            if (n.label == kavri::translate_text(ui.texts(), "scale.custom_popover_tip")) button = &n;
        }
        ASSERT_NE(button, nullptr);
        ui.click((button->rect.left + button->rect.right) / 2.0f, (button->rect.top + button->rect.bottom) / 2.0f,
                 draw);
        // ImGui sizes an auto-fitting window from the contents of an earlier frame, so one more
        // frame lets the popup settle before it is measured.
        ui.frame(draw);
        // The lines below read ImGui's internal state outside a frame, so the kit's context has to
        // be the current one.
        ImGui::SetCurrentContext(ui.kit().imgui());
        const ImGuiWindow* popup = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows) {
            // ImGui keeps windows in this list after they are closed. The Active flag leaves the
            // popups drawn in the latest frame, and the last match is taken.
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) != 0) popup = w;
        }
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(popup->Size.x, c.least);
        EXPECT_LE(popup->Size.x, c.most);
        ASSERT_TRUE(body.has_value());
        // The panel adds its own margins, 8 to the left and 6 at the top, to the padding the popup
        // window already has.
        EXPECT_NEAR(body->left, popup->Pos.x + popup->WindowPadding.x + 8.0f, 0.5f) << "the panel's left margin";
        EXPECT_NEAR(body->top, popup->Pos.y + popup->WindowPadding.y + 6.0f, 0.5f) << "the panel's top margin";
    }
}

TEST(ScaleToolbar, ThePopoversClearedBoxSendsNoScale) {
    testing::WorkspaceUi ui;
    AppActionList actions;
    // The choice says locked in both halves of the test. What differs is the first argument, and
    // that alone decides whether the click sends no scale (5 with kind 0) or the chosen one (5
    // with kind 8).
    const ScaleChoice choice{.tonic = 5, .kind = 8, .mask = 0, .locked = true};
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_custom_scale_popover(true, choice, nullptr, ui.texts(), kavri::Color::rgb(0x7dd3fc), actions);
    };
    ui.click(28, 28, draw);
    ASSERT_EQ(actions.size(), 1u);
    expect_scale(std::get<action::SetScale>(actions[0]), 5, 0, 0);

    actions.clear();
    const auto unlocked = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_custom_scale_popover(false, choice, nullptr, ui.texts(), kavri::Color::rgb(0x7dd3fc), actions);
    };
    ui.click(28, 28, unlocked);
    ASSERT_EQ(actions.size(), 1u);
    expect_scale(std::get<action::SetScale>(actions[0]), 5, 8, 0);
}

// The track is 52 wide and the thumb takes 1 / zoom of it: 52 / 4 = 13. At a zoom of 24 that would
// be about 2.2, too little to grab, so the width stops at 12. At zoom 1 the thumb fills the track
// and there is nothing to drag.
TEST(PanThumb, FillsTheTrackAtZoomOneAndShrinksWithZoom) {
    kavri_pitch::CanvasViewport viewport = kavri_pitch::new_canvas_viewport();
    PanThumb thumb = pan_thumb_geometry(viewport, 10.0);
    EXPECT_EQ(thumb.width, 52.0f);
    EXPECT_EQ(thumb.left, 0.0f);
    EXPECT_FALSE(thumb.interactive);
    viewport.time_zoom = 4.0;
    thumb = pan_thumb_geometry(viewport, 10.0);
    EXPECT_EQ(thumb.width, 13.0f);
    EXPECT_TRUE(thumb.interactive);
    viewport.time_zoom = 24.0;
    EXPECT_EQ(pan_thumb_geometry(viewport, 10.0).width, 12.0f);
}

TEST(PanThumb, APressScrollsOnlyWhenZoomedIn) {
    testing::WorkspaceUi ui;
    kavri_pitch::CanvasViewport viewport = kavri_pitch::new_canvas_viewport();
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({100, 100});
        show_pan_thumb(viewport, 10.0);
    };
    ui.click(150, 108, draw);
    EXPECT_EQ(viewport.scroll_start, 0.0);
    // The track runs from 100 to 152, so a press at 150 is 50 into it. A thumb of 13 can start at
    // 39 at the most, so the view goes to the very end, fraction 1. The same press at zoom 1 left
    // the scroll at 0 because everything was already in view.
    viewport.time_zoom = 4.0;
    ui.click(150, 108, draw);  // the right end of the track
    EXPECT_NEAR(kavri_pitch::scroll_fraction(viewport, 10.0).fraction, 1.0f, 1e-4f);
}

TEST(NoteEdits, SplitForOneNoteGlueForTwoAndEnabledOnlyWhenReady) {
    const kavri::TextCatalog texts = app_text_catalog(kavri::UiLanguage::English);
    ViewContext view;
    ViewState state = init_view_state();
    std::vector<NoteEditEntry> entries = note_edit_entries(view, state, texts);
    ASSERT_EQ(entries.size(), 6u);
    // All six entries are present without a selection and are just disabled, so the list keeps its
    // length and the indices used below hold.
    for (const NoteEditEntry& e : entries) EXPECT_FALSE(e.enabled) << e.label;

    state.note_selection = {4};
    // The entries describe the view and state at the time of the call, so they are built again
    // after every change.
    entries = note_edit_entries(view, state, texts);
    EXPECT_EQ(entries[1].label, "Split Note at Midpoint");
    EXPECT_TRUE(std::holds_alternative<action::SplitSelected>(entries[1].action));
    EXPECT_EQ(entries[2].label, "Copy Note Settings (Ctrl+C)");
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_FALSE(entries[3].enabled);  // nothing copied yet

    // The second entry changes its label and its action together: one selected note can be split,
    // two can be glued. The fourth entry also waits for a filled clipboard.
    state.note_selection = {4, 5};
    view.note_clipboard_filled = true;
    entries = note_edit_entries(view, state, texts);
    EXPECT_EQ(entries[1].label, "Glue Selected Notes");
    EXPECT_TRUE(std::holds_alternative<action::GlueSelected>(entries[1].action));
    EXPECT_TRUE(entries[3].enabled);
    EXPECT_EQ(entries[5].label, "Delete Note (Del)");

    // A running analysis overrides the rest: the selection and the clipboard are still filled, yet
    // every entry is disabled.
    view.status = AppStatus::Analyzing;
    for (const NoteEditEntry& e : note_edit_entries(view, state, texts)) EXPECT_FALSE(e.enabled) << e.label;
}

TEST(CompanionControl, EachStateGivesItsMainEvent) {
    struct Case {
        const char* name;
        bool available, scanning, loaded, editor_open;
        CompanionEvent event;
    };
    // The flags build on each other and the furthest one decides: an open editor comes before
    // loaded, and loaded before available. A scan gives no event, and with no flag set the main
    // button offers a new scan.
    const Case cases[] = {
        {"editor open", true, false, true, true, CompanionEvent::CloseEditor},
        {"loaded", true, false, true, false, CompanionEvent::OpenEditor},
        {"available", true, false, false, false, CompanionEvent::Load},
        {"scanning", false, true, false, false, CompanionEvent::None},
        {"unavailable", false, false, false, false, CompanionEvent::Rescan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionInsert insert;
        insert.available = c.available;
        insert.scanning = c.scanning;
        insert.loaded = c.loaded;
        insert.editor_open = c.editor_open;
        EXPECT_EQ(companion_main_event(insert), c.event);
    }
}

TEST(CompanionControl, EachEventQueuesItsCommandNumber) {
    struct Case {
        CompanionEvent event;
        std::optional<std::size_t> command;
    };
    // The numbers are positions in the command variant, so inserting or moving an alternative
    // there changes them. None has no command at all, which differs from the command with number
    // 0.
    const Case cases[] = {{CompanionEvent::Load, 0},
                          {CompanionEvent::OpenEditor, 3},
                          {CompanionEvent::CloseEditor, 5},
                          {CompanionEvent::ToggleBypass, 2},
                          {CompanionEvent::Remove, 1},
                          {CompanionEvent::ChoosePreset, 6},
                          {CompanionEvent::PresetListOpened, 7},
                          {CompanionEvent::Rescan, 8},
                          {CompanionEvent::None, std::nullopt}};
    CompanionInsert insert;
    insert.track = engine::TrackId{};
    insert.bypassed = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        // The 3 is a preset index and is passed for every event. The last check of this test reads
        // it back from SelectPreset.
        const auto command = companion_command(c.event, insert, 3);
        ASSERT_EQ(command.has_value(), c.command.has_value());
        if (command) {
            EXPECT_EQ(command->index(), *c.command);
        }
    }
    // The command carries the state to reach, not a request to flip: the insert is bypassed, so
    // the command asks for false.
    const auto bypass = companion_command(CompanionEvent::ToggleBypass, insert);
    EXPECT_FALSE(std::get<engine::track_fx::SetBypass>(*bypass).bypassed);  // the inverted flag
    EXPECT_EQ(std::get<engine::track_fx::SelectPreset>(*companion_command(CompanionEvent::ChoosePreset, insert, 3))
                  .preset_index,
              3u);
}

TEST(CompanionControl, EachInsertStateGivesItsButtonTooltipAndAction) {
    struct Case {
        const char* name;
        CompanionInsert insert;
        std::string label;
        bool enabled;
        std::string tip;
        std::optional<std::size_t> command;  // the queued track FX command's number
    };
    CompanionInsert scanning;
    scanning.scanning = true;
    CompanionInsert available;
    available.available = true;
    // The inserts are copies that build on each other, so a field set on an earlier one before it
    // is copied is also set on the later ones. The order of these lines matters.
    CompanionInsert loaded = available;
    loaded.loaded = true;
    loaded.plugin_name = "Sorvint Pro";
    CompanionInsert open = loaded;
    open.editor_open = true;
    // Once a plug-in is loaded its own name becomes the label; before that a fixed name is shown.
    // The last column holds the command numbers from the test above, and the scanning row has none
    // because its button is disabled.
    const Case cases[] = {
        {"scanning", scanning, "Sorvint", false, "Scanning\u2026", std::nullopt},
        {"nothing found", CompanionInsert{}, "Sorvint", true, "Rescan", 8},
        {"available", available, "Sorvint", true, "Add Plugin FX", 0},
        {"loaded", loaded, "Sorvint Pro", true, "Open Rack", 3},
        {"editor open", open, "Sorvint Pro", true, "Close Rack", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WorkspaceUi ui;
        AppActionList actions;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos({20, 20});
            show_companion_toolbar_button(c.insert, kavri::UiLanguage::English, actions);
        };
        ui.frame(draw);
        const auto& nodes = ui.kit().access_nodes();
        const auto node = std::ranges::find_if(nodes, [&](const kavri::AccessNode& n) { return n.label == c.label; });
        ASSERT_NE(node, nodes.end());
        EXPECT_EQ(node->enabled, c.enabled);
        EXPECT_EQ(node->hint, c.tip);
        // The rectangle is copied since the click draws further frames and the node list belongs
        // to the kit.
        const kavri::Rect at = node->rect;
        ui.click((at.left + at.right) / 2, (at.top + at.bottom) / 2, draw);
        ASSERT_EQ(actions.size(), c.command ? 1u : 0u);
        if (c.command) {
            EXPECT_EQ(std::get<action::TrackFx>(actions[0]).command.index(), *c.command);
        }
    }
}

TEST(CompanionControl, ALoadedInsertShowsItsBypassAndPresetButtons) {
    testing::WorkspaceUi ui;
    CompanionInsert insert;
    insert.available = true;
    insert.loaded = true;
    insert.bypassed = true;
    insert.current_preset = "Bright";
    insert.presets = {"Warm", "Bright"};
    AppActionList actions;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_companion_toolbar_button(insert, kavri::UiLanguage::English, actions);
    };
    ui.frame(draw);
    // Returns a copy of the node, so the result stays usable after more frames have been drawn.
    const auto find = [&](std::string_view label) -> std::optional<kavri::AccessNode> {
        for (const kavri::AccessNode& n : ui.kit().access_nodes())
            if (n.label == label) return n;
        return std::nullopt;
    };
    ASSERT_TRUE(find("Bypassed"));
    ASSERT_TRUE(find("Bright"));
    const kavri::Rect bypass = find("Bypassed")->rect;
    ui.click((bypass.left + bypass.right) / 2, (bypass.top + bypass.bottom) / 2, draw);
    // The click just queues a command. The insert itself stays bypassed until someone applies it,
    // so the next frames show the same buttons.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_FALSE(std::get<engine::track_fx::SetBypass>(std::get<action::TrackFx>(actions[0]).command).bypassed);

    // The preset button opens the list (its refresh queued) with the current preset checked.
    actions.clear();
    const kavri::Rect list = find("Bright")->rect;
    ui.click((list.left + list.right) / 2, (list.top + list.bottom) / 2, draw);
    ASSERT_EQ(actions.size(), 1u);
    // Opening the list is itself a command, number 7. It has to be cleared before the next click,
    // or the choice would be the second entry.
    EXPECT_EQ(std::get<action::TrackFx>(actions[0]).command.index(), 7u);
    // The entries can be found without another frame because the last, quiet frame of the click
    // has already drawn the open list.
    ASSERT_TRUE(find("Warm"));
    ASSERT_TRUE(find("Remove"));
    actions.clear();
    const kavri::Rect warm = find("Warm")->rect;
    ui.click((warm.left + warm.right) / 2, (warm.top + warm.bottom) / 2, draw);
    ASSERT_EQ(actions.size(), 1u);
    // The index counts within insert.presets, where "Warm" comes first. The name itself is not
    // sent.
    EXPECT_EQ(std::get<engine::track_fx::SelectPreset>(std::get<action::TrackFx>(actions[0]).command).preset_index, 0u);
}

// The chip names the state and keeps one width; the preset button says when
// the plug-in left its preset and cuts a long name with "…" to stay within
// the control's room, instead of being clipped mid-letter.
TEST(CompanionControl, TheStateChipAndThePresetPickerKeepTheirPlace) {
    struct Case {
        const char* name;
        std::string preset;
        bool modified;
        float max_width;
        std::string shown;
    };
    // A max_width of 10000 leaves the name uncut. An empty last field means that the name must be
    // cut; its exact length depends on the font, so the test checks its form instead of a fixed
    // text.
    const Case cases[] = {
        {"a preset as chosen", "Studio Lead", false, 10000.0f, "Studio Lead"},
        {"a preset the plug-in left", "Studio Lead", true, 10000.0f, "Studio Lead \u2022"},
        {"a long name in little room", "Studio Lead Doubled Wide", false, 250.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionInsert insert;
        insert.available = true;
        insert.loaded = true;
        insert.current_preset = c.preset;
        insert.preset_modified = c.modified;
        insert.presets = {c.preset};
        float chip_width = 0.0f;
        // Both bypass states are drawn in a context of their own. German gives the chip two words
        // of clearly different length, so an equal width cannot come from the text alone.
        for (const bool bypassed : {false, true}) {
            testing::WorkspaceUi ui;
            insert.bypassed = bypassed;
            AppActionList actions;
            ui.frame([&] {
                ImGui::SetCursorScreenPos({20, 20});
                show_companion_toolbar_button(insert, kavri::UiLanguage::German, actions, c.max_width);
            });
            const auto& nodes = ui.kit().access_nodes();
            const auto chip = std::ranges::find_if(nodes, [&](const kavri::AccessNode& n) {
                return n.label == (bypassed ? "Umgangen" : "Aktiv");
            });
            ASSERT_NE(chip, nodes.end());
            // The first pass stores the width and the second is compared with it; 0 means that
            // nothing has been measured yet.
            if (chip_width == 0.0f) chip_width = chip->rect.width();
            EXPECT_EQ(chip->rect.width(), chip_width) << "one width in both states";
            // The picker is found by its place, the first button to the right of the chip, because
            // its label may have been cut.
            const auto picker = std::ranges::find_if(nodes, [&](const kavri::AccessNode& n) {
                return n.rect.left >= chip->rect.right && n.role == kavri::AccessRole::Button;
            });
            ASSERT_NE(picker, nodes.end());
            if (!c.shown.empty()) {
                EXPECT_EQ(picker->label, c.shown);
            } else {
                EXPECT_TRUE(picker->label.ends_with("\u2026")) << picker->label;
                // The ellipsis takes three bytes in UTF-8. Without them the label must be the
                // beginning of the full preset name.
                EXPECT_TRUE(c.preset.starts_with(picker->label.substr(0, picker->label.size() - 3)));
            }
            // The control starts at x = 20, so its room ends at 20 + max_width; the half point
            // allows for rounding.
            EXPECT_LE(picker->rect.right, 20.0f + c.max_width + 0.5f);
        }
    }
}

// A list taller than the window under its button scrolls inside a popup that
// stays under the button, instead of moving up over the window's title bar.
TEST(ButtonPopover, StaysUnderItsButtonWithinTheWindowAndScrollsALongBody) {
    testing::WorkspaceUi ui(1000.0f, 400.0f);
    // A hand-made response stands in for a real button, which lets the test fix its rectangle and
    // the frame in which it is clicked.
    kavri::KitResponse button;
    button.clicked = true;
    button.rect = {600.0f, 60.0f, 700.0f, 84.0f};
    ImVec2 pos{}, size{};
    float scroll_max = 0.0f;
    const auto draw = [&] {
        show_button_popover("long-list", button, 200.0f, [&] {
            for (int i = 0; i < 60; ++i) ImGui::Text("Preset %d", i);
            // Position, size and scroll range are read inside the body, where the popup is ImGui's
            // current window.
            pos = ImGui::GetWindowPos();
            size = ImGui::GetWindowSize();
            scroll_max = ImGui::GetScrollMaxY();
        });
    };
    ui.frame(draw);
    // The click lasts a single frame, as with a real button. The popup must stay open without it,
    // and the further frames let its size and scroll range settle.
    button.clicked = false;
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    // The button ends at 84 and the popup starts 4 below it. That leaves 400 - 88 = 312 for the
    // list, so the height must lie between 200 and 312 and the remaining lines are reached by
    // scrolling.
    EXPECT_EQ(pos.y, 88.0f);
    EXPECT_NEAR(pos.x, 600.0f, 1.5f);
    EXPECT_LE(pos.y + size.y, 400.0f);
    EXPECT_GT(size.y, 200.0f) << "the room below the button is used";
    EXPECT_GT(scroll_max, 0.0f) << "the rest of the list scrolls";
}

TEST(CompanionControl, TheMainButtonQueuesTheLoadInAFrame) {
    testing::WorkspaceUi ui;
    CompanionInsert insert;
    insert.available = true;
    AppActionList actions;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_companion_toolbar_button(insert, kavri::UiLanguage::English, actions);
    };
    ui.click(40, 30, draw);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::TrackFx>(actions[0]).command.index(), 0u);

    actions.clear();
    // A scan disables the main button, so the same click at the same place now queues nothing.
    insert.available = false;
    insert.scanning = true;
    ui.click(40, 30, draw);
    EXPECT_TRUE(actions.empty());
}

}  // namespace
}  // namespace app::views

namespace app::views {
namespace {

TEST(ReferenceGuideButton, AClickOpensTheMenuAndASecondClosesIt) {
    testing::WorkspaceUi ui;
    int shown = 0;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_reference_guide_button(true, false, ui.texts(), [&] { ++shown; });
    };
    ui.click(32, 32, draw);
    EXPECT_GT(shown, 0);
    // The frames of the click have already counted some draws, so the counter starts again. One
    // further frame then draws the menu exactly once, which shows that it stayed open after the
    // release.
    shown = 0;
    ui.frame(draw);
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace app::views

namespace app::views {
namespace {

TEST(GainLegend, FourSwatchesInTheCanvasGainColours) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        testing::WorkspaceUi ui;
        ui.frame([&] {
            ImGui::SetCursorScreenPos({100, 100});
            paint_gain_legend(kavri::color_from_unmultiplied(200, 200, 200, 255), dark);
        });
        const kavri::testing::DrawnMesh mesh = ui.drawn();
        // One gain level for each swatch, from left to right. The expected colours come from the
        // function that colours the notes, so a change of that scale carries over to this test,
        // and the legend must follow it.
        constexpr float kLevels[] = {0.22f, 0.5f, 0.78f, 1.08f};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // The swatches start at 118, 129.5, 141 and 152.5. Each search box runs from 0.5
            // before its swatch to 11 after its start, exactly where the next box begins, so a
            // neighbour's colour is not found by mistake.
            const float left = 100 + 18 + 11.5f * static_cast<float>(i);
            const kavri::Color expected = kavri_pitch::note_gain_colour(kLevels[i], dark);
            const auto inside = mesh.vertices_in({left - 0.5f, 105, left + 11, 113});
            // One vertex of the exact colour is enough, since anti-aliased edges add vertices of
            // other colours to the same box.
            EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                                    [&](const kavri::testing::DrawnVertex& v) { return v.color == expected; }));
        }
    }
}

}  // namespace
}  // namespace app::views
