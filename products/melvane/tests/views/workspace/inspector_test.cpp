#include "app/views/workspace/inspector.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <set>

#include "actions/handler_fixtures.hpp"
#include "app/actions/action_handler.hpp"
#include "app/views/workspace/note_fader.hpp"
#include "views/workspace/knob_values.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

const kavri::TextCatalog kEnglish = app_text_catalog(kavri::UiLanguage::English);

TEST(PresetLabel, AStarMarksKnobsAwayFromThePresetOrAPresetThatIsGone) {
    const KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    KnobValues retuned = clean;
    retuned.retune_ms += 2.0f;
    KnobValues back = clean;
    back.retune_ms += 1.4f;  // within the retune tolerance of 1.5 ms
    const std::vector<CustomPreset> custom = {{"Warm", retuned}};
    struct Case {
        const char* name;
        ActivePreset active;
        KnobValues knobs;
        float available;
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"clean knobs under the clean preset", BuiltinPreset::Clean, clean, 344.0f, "Clean (No Tuning)", 280.0f},
        {"retune moved by 2 ms", BuiltinPreset::Clean, retuned, 344.0f, "Clean (No Tuning) *", 280.0f},
        {"moved back within 1.5 ms", BuiltinPreset::Clean, back, 344.0f, "Clean (No Tuning)", 280.0f},
        {"a custom preset leaves room for its delete button", std::string("Warm"), retuned, 344.0f, "Warm", 250.0f},
        {"a custom preset that was deleted", std::string("Gone"), clean, 344.0f, "Gone *", 280.0f},
        {"a narrow pane keeps 116 px", BuiltinPreset::Tight, clean, 100.0f, "Tight Studio *", 136.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PresetLabel label = preset_label(c.active, c.knobs, custom, c.available, kEnglish);
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.width, c.width);
    }
}

TEST(KnobGrid, EightColumnsFrom540AndADiameterWithin36To48) {
    struct Case {
        float available;
        int columns;
        float cell;
        float diameter;
    };
    const Case cases[] = {
        {539.0f, 4, 131.0f, 48.0f},  // floor((539 - 12) / 4)
        {540.0f, 8, 64.0f, 36.0f},   // floor((540 - 28) / 8) = 64; 0.54 x 64 = 34.56
        {760.0f, 8, 91.0f, 48.0f},
        {100.0f, 4, 58.0f, 36.0f},   // the width reads as 220 and the cell as at least 58
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const KnobGrid grid = knob_grid(c.available);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.cell_width, c.cell);
        EXPECT_FLOAT_EQ(grid.diameter, c.diameter);
        EXPECT_FLOAT_EQ(grid.row_height, c.diameter + 36.0f);
    }
}

NoteRow row_of(NoteId id) {
    NoteRow row;
    row.id = id;
    row.start = 1.0;
    row.end = 1.4;
    row.pitch = 69.0f;
    row.vibrato_keep = 1.0f;
    row.base_gain_db = -1.5f;
    return row;
}

// The inspector in a child of the given width over the demo project, with a
// clip view of the test's rows.
class Inspector : public ::testing::Test {
protected:
    void SetUp() override {
        view_.project = app::testing::demo_take().project;
        ASSERT_TRUE(view_.project);
        state_.note_selection.clear();
    }
    void set_rows(std::vector<NoteRow> rows) {
        auto clip = std::make_shared<ClipView>();
        clip->rows = std::move(rows);
        view_.clip_view = clip;
    }
    void draw() {
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        ImGui::BeginChild("inspector-pane", {width_, 860.0f});
        show_note_inspector(ui_.kit(), view_, state_, actions_, preset_row_);
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        actions_.clear();
        ui_.frame(events, [&] { draw(); });
        for (const AppAction& a : actions_) all_.push_back(a);
    }
    std::vector<kavri::AccessNode> nodes(kavri::AccessRole role) {
        std::vector<kavri::AccessNode> found;
        for (const kavri::AccessNode& n : ui_.kit().access_nodes())
            if (n.role == role) found.push_back(n);
        return found;
    }
    std::optional<kavri::Rect> slider(std::string_view label) {
        for (const kavri::AccessNode& n : nodes(kavri::AccessRole::Slider))
            if (n.label == label) return n.rect;
        return std::nullopt;
    }
    bool shows_text(std::string_view text) {
        const auto labels = nodes(kavri::AccessRole::Label);
        return std::any_of(labels.begin(), labels.end(), [&](const auto& n) { return n.label == text; });
    }
    // A press at `from` of the track of fader `label`, moves through
    // `to` one frame each, and the release; each frame's actions.
    std::vector<AppActionList> drag(std::string_view label, float from, std::vector<float> to) {
        frame();
        const std::optional<kavri::Rect> track = slider(label);
        EXPECT_TRUE(track) << label;
        if (!track) return {};
        const float left = track->left + 6.0f;
        const float width = track->right - 6.0f - left;
        const float y = (track->top + track->bottom) * 0.5f;
        std::vector<AppActionList> frames;
        frame({PointerMoved{left + from * width, y}});
        frame({ButtonEvent{PointerButton::Primary, true, left + from * width, y}});
        frames.push_back(actions_);
        for (float t : to) {
            frame({PointerMoved{left + t * width, y}});
            frames.push_back(actions_);
        }
        const float last = to.empty() ? from : to.back();
        frame({ButtonEvent{PointerButton::Primary, false, left + last * width, y}});
        frames.push_back(actions_);
        return frames;
    }

    testing::WorkspaceUi ui_{1200.0f, 900.0f};
    ViewContext view_;
    ViewState state_ = init_view_state();
    float width_ = 344.0f;
    PresetRow preset_row_;
    AppActionList actions_;
    AppActionList all_;
};

TEST_F(Inspector, ThePresetRowGetsTheLabelAndTheKnobs) {
    state_.active_preset = std::string("Gone");
    std::string label;
    float width = 0.0f;
    bool modified = false;
    KnobValues knobs;
    knobs.retune_ms = -1.0f;
    preset_row_ = [&](float w, std::string_view l, bool m, const KnobValues& k) {
        width = w;
        label = std::string(l);
        modified = m;
        knobs = k;
    };
    frame();
    EXPECT_EQ(label, "Gone *");
    EXPECT_TRUE(modified);
    EXPECT_GE(width, 116.0f);
    EXPECT_EQ(knobs, knobs_from_correction(view_.project->correction, 0.0f));
}

TEST_F(Inspector, BelowFiveHundredFortyTheKnobsMakeTwoRowsOfFour) {
    frame();
    std::vector<kavri::AccessNode> knobs = nodes(kavri::AccessRole::Slider);
    ASSERT_EQ(knobs.size(), 8u);
    std::set<float> tops;
    for (const auto& k : knobs) tops.insert(k.rect.top);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(std::count_if(knobs.begin(), knobs.end(), [&](const auto& k) { return k.rect.top == *tops.begin(); }),
              4);
    width_ = 620.0f;
    frame();
    tops.clear();
    for (const auto& k : nodes(kavri::AccessRole::Slider)) tops.insert(k.rect.top);
    EXPECT_EQ(tops.size(), 1u);
}

TEST_F(Inspector, AKnobDragIsContinuingEveryFrameAndEndsWithOneGestureEnd) {
    frame();
    const std::optional<kavri::Rect> knob = slider("Formant");
    ASSERT_TRUE(knob);
    const float x = (knob->left + knob->right) * 0.5f;
    const float y = (knob->top + knob->bottom) * 0.5f;
    frame({PointerMoved{x, y}});
    frame({ButtonEvent{PointerButton::Primary, true, x, y}});
    for (int i = 1; i <= 3; ++i) {
        frame({PointerMoved{x, y - 12.0f * static_cast<float>(i)}});
        ASSERT_EQ(actions_.size(), 1u) << i;
        const auto& formant = std::get<action::SetGlobalFormant>(actions_[0]);
        EXPECT_TRUE(formant.continuing);
        EXPECT_GT(formant.semitones, 0.0f);
    }
    frame({ButtonEvent{PointerButton::Primary, false, x, y - 36.0f}});
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::EndGesture>(actions_[0]));
}

TEST_F(Inspector, AClickOnAFaderIsOneChangeAndADragIsContinuingWithOneGestureEnd) {
    const NoteRow row = row_of(41);
    set_rows({row});
    state_.note_selection = {41};
    const std::vector<AppActionList> click = drag("Note Gain", 0.75f, {});
    ASSERT_EQ(all_.size(), 1u);
    const auto& gain = std::get<action::SetNoteGain>(all_[0]);
    EXPECT_FALSE(gain.continuing);
    EXPECT_NEAR(gain.value, -24.0f + 0.75f * 36.0f - row.base_gain_db, 0.05f);

    all_.clear();
    const std::vector<AppActionList> frames = drag("Note Gain", 0.25f, {0.3f, 0.4f, 0.5f, 0.6f});
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_TRUE(frames[0].empty());  // the press alone
    for (std::size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].size(), 1u);
        EXPECT_TRUE(std::get<action::SetNoteGain>(frames[i][0]).continuing);
    }
    const auto ends = std::count_if(all_.begin(), all_.end(),
                                    [](const AppAction& a) { return std::holds_alternative<action::EndGesture>(a); });
    EXPECT_EQ(ends, 1);
    ASSERT_FALSE(frames[5].empty());
    EXPECT_TRUE(std::holds_alternative<action::EndGesture>(frames[5].back()));
}

TEST_F(Inspector, AShiftDragMovesAQuarterOfThePointersWay) {
    set_rows({row_of(6)});
    state_.note_selection = {6};
    frame();
    const std::optional<kavri::Rect> track = slider("Note Gain");
    ASSERT_TRUE(track);
    const float width = track->width() - 12.0f;
    const float x = track->left + 6.0f + 0.5f * width;
    const float y = (track->top + track->bottom) * 0.5f;
    frame({PointerMoved{x, y}});
    frame({ButtonEvent{PointerButton::Primary, true, x, y, kavri::Modifiers::Shift}});
    frame({PointerMoved{x + 40.0f, y}});
    ASSERT_EQ(actions_.size(), 1u);
    const auto& gain = std::get<action::SetNoteGain>(actions_[0]);
    EXPECT_TRUE(gain.continuing);
    // From the shown -1.5 dB by 40 px of a 36-dB track at a quarter; the note's level taken off.
    EXPECT_NEAR(gain.value, 40.0f / width * 36.0f * 0.25f, 1e-3f);
}

TEST_F(Inspector, ThePitchFaderSendsTheShownSemitonesLessTheBaseOffset) {
    NoteRow row = row_of(5);
    row.base_cents = 50.0f;
    set_rows({row});
    state_.note_selection = {5};
    const std::vector<AppActionList> frames = drag("Pitch Offset", 0.55f, {0.8f, 1.2f});
    ASSERT_GE(frames.size(), 3u);
    ASSERT_EQ(frames[2].size(), 1u);
    EXPECT_EQ(std::get<action::SetNotePitch>(frames[2][0]).value, 1150.0f);  // +12 st x 100 - 50
}

TEST_F(Inspector, NotesGoneFromTheClipAreCountedButNotEdited) {
    set_rows({row_of(7)});
    state_.note_selection = {7, 999};
    frame();
    EXPECT_TRUE(shows_text("2 notes selected"));
    const std::vector<AppActionList> frames = drag("Note Gain", 0.2f, {0.4f});
    ASSERT_EQ(frames[1].size(), 1u);
    EXPECT_EQ(std::get<action::SetNotesGain>(frames[1][0]).notes, (std::vector<NoteId>{7}));

    // With none of them left only the title shows.
    state_.note_selection = {998, 999};
    frame();
    EXPECT_TRUE(shows_text("2 notes selected"));
    EXPECT_FALSE(slider("Note Gain"));
}

TEST_F(Inspector, TheVibratoLineNeedsMoreThanTwoCents) {
    NoteRow row = row_of(3);
    row.vibrato_rate_hz = 5.5f;
    row.vibrato_depth_cents = 2.0f;
    set_rows({row});
    state_.note_selection = {3};
    frame();
    EXPECT_FALSE(shows_text("Vibrato 5.5 Hz \xC2\xB7 \xC2\xB1" "2\xC2\xA2"));
    EXPECT_TRUE(slider("Vibrato Keep"));
    row.vibrato_depth_cents = 35.0f;
    set_rows({row});
    frame();
    EXPECT_TRUE(shows_text("Vibrato 5.5 Hz \xC2\xB7 \xC2\xB1" "35\xC2\xA2"));
}

TEST_F(Inspector, WithoutASelectionTheHintShows) {
    set_rows({row_of(3)});
    frame();
    EXPECT_TRUE(shows_text(kavri::translate_text(kEnglish, "note.none")));
    EXPECT_FALSE(slider("Note Gain"));
}

TEST_F(Inspector, TheResetControlOfAnOverriddenFaderFollowsTheGlobalValueAlone) {
    NoteRow row = row_of(8);
    row.own_gain_db = 4.0f;
    set_rows({row});
    state_.note_selection = {8};
    frame();
    std::vector<kavri::Rect> resets;
    for (const kavri::AccessNode& n : nodes(kavri::AccessRole::Button))
        if (n.label == "Follow global setting") resets.push_back(n.rect);
    ASSERT_EQ(resets.size(), 1u);  // only the overridden gain fader has one
    actions_.clear();
    const kavri::Rect r = resets[0];
    ui_.click((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f, [&] { draw(); });
    ASSERT_EQ(actions_.size(), 1u);  // over the click's frames
    const auto& follow = std::get<action::FollowGlobal>(actions_[0]);
    EXPECT_EQ(follow.notes, (std::vector<NoteId>{8}));
    EXPECT_EQ(follow.field, NoteField::Gain);
}

}  // namespace
}  // namespace app::views
