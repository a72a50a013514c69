// The companion windows over a real host whose companion is the fixture
// plug-in with a frame-surface editor: one window per open editor, the
// title-bar buttons applied to the inserts and the project, the preset poll's
// pace. A recording link in front of the host keeps the order of its calls;
// a scripted window stands in where one pass must carry two clicks.

#include "app/state/plugin_glue/companion_windows.hpp"
#include "app/views/plugin_editor/plugin_editor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/project_creation.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "kavri/hosted/hosted_chrome.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/window_hooks.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The link over the real host, keeping each insert call as (name, track);
// `hidden` is left out of the insert list and `extra_changes` are reported
// by the change poll besides the host's own.
class RecordingLink final : public PluginHostLink {
public:
    // Takes over the inner link. The overrides forward to it, so the real host changes state while
    // the calls are being noted.
    explicit RecordingLink(std::unique_ptr<PluginHostLink> inner) : inner_(std::move(inner)) {}

    // In the order of arrival. Only bypass, close, refresh and store are noted, and a test's own
    // calls through the link land here too, hence the clear() before some checks.
    std::vector<std::pair<std::string, engine::TrackId>> calls;
    // Counted apart from the calls, so a poll never disturbs an expected call list.
    int polls = 0;
    std::optional<engine::TrackId> hidden;
    std::vector<engine::TrackId> extra_changes;

    void sync_track_inserts(const engine::Project& project) override { inner_->sync_track_inserts(project); }
    engine::TrackFxOutcome run_track_fx(engine::EditingSession& session, const engine::TrackFxCommand& command,
                                        float scale) override {
        return inner_->run_track_fx(session, command, scale);
    }
    bool is_scan_running() const override { return inner_->is_scan_running(); }
    std::shared_ptr<engine::InsertRegistry> render_inserts() override { return inner_->render_inserts(); }
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId> tracks) override {
        return inner_->export_inserts(tracks);
    }
    void store_open_editor_states(engine::EditingSession& session) override {
        inner_->store_open_editor_states(session);
    }
    void shutdown() override { inner_->shutdown(); }
    bool poll(const engine::Project& project) override { return inner_->poll(project); }
    std::vector<std::pair<engine::TrackId, engine::EmbeddedEditorHandle>> open_editors() const override {
        return inner_->open_editors();
    }
    engine::TrackInsertsView inserts() const override {
        engine::TrackInsertsView view = inner_->inserts();
        // Erases from the local view only: the host keeps the insert and its editor stays open,
        // which gives an open editor with no listed insert.
        if (hidden) view.inserts.erase(*hidden);
        return view;
    }
    void set_bypass(engine::TrackId track, bool bypassed) override {
        // Noted before forwarding, with the direction in the name, so a test can tell a switch on
        // from a switch off.
        calls.emplace_back(bypassed ? "bypass on" : "bypass off", track);
        inner_->set_bypass(track, bypassed);
    }
    void close_editor(engine::TrackId track) override {
        calls.emplace_back("close", track);
        inner_->close_editor(track);
    }
    void refresh_presets(engine::TrackId track) override {
        calls.emplace_back("refresh", track);
        inner_->refresh_presets(track);
    }
    void store_slot(engine::EditingSession& session, engine::TrackId track) override {
        calls.emplace_back("store", track);
        inner_->store_slot(session, track);
    }
    std::vector<engine::TrackId> changed_editor_tracks() override {
        ++polls;
        std::vector<engine::TrackId> changed = inner_->changed_editor_tracks();
        // The extra tracks stay set, so every later poll reports them again until the test clears
        // them.
        changed.insert(changed.end(), extra_changes.begin(), extra_changes.end());
        return changed;
    }

private:
    std::unique_ptr<PluginHostLink> inner_;
};

// What a scripted window was asked to show, and what it answers.
struct ShownWindow {
    kavri::KitId id;
    std::string title;
    std::string subtitle;
    std::uint8_t bypass = 0;
    kavri::UiLanguage language = kavri::UiLanguage::Unset;
};

// Holds a session with two tracks, a host with the fixture plug-in and the window states that live
// from pass to pass. A test opens its editors first, directly on host_; the first link(), pass()
// or scripted_pass() moves the host away, so open_editor must not come after any of them.
class CompanionWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto project = engine::create_project("Inserts", 48000);
        ASSERT_TRUE(project.has_value());
        project->tracks = {engine::create_track("Lead"), engine::create_track("Double")};
        // The ids are kept now because the project moves into the session just below.
        lead_ = project->tracks[0].id;
        double_ = project->tracks[1].id;
        auto session = engine::new_project_session(std::move(*project));
        ASSERT_TRUE(session.has_value());
        session_.emplace(std::move(*session));

        host_.emplace(testing::host_with_companion("CompanionFixture"));
        kavri::install_window_hooks(headless_.kit(), std::make_shared<kavri::testing::RecordingWindowHooks>());
    }

    void TearDown() override {
        windows_.windows.clear();
        // The link exists only once a test has asked for it; a test that stopped earlier has none
        // to shut down.
        if (link_) link_->shutdown();
    }

    // Loads the companion into `track` and opens its editor there.
    void open_editor(engine::TrackId track, std::string_view name) {
        ASSERT_TRUE(engine::load_companion_into_track(*host_, track, std::nullopt).has_value());
        auto opened = engine::open_insert_editor(*host_, track, name, 1.0f);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Two layers: the outer value is missing on an error, the inner one when opening gave no
        // embedded editor.
        ASSERT_TRUE(opened->has_value()) << "an embedded editor";
    }
    // Both tracks' editors open, and one pass that shows their windows.
    void open_lead_and_double() {
        // A failed ASSERT in a helper leaves only that helper, so callers wrap this one in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        open_editor(lead_, "Lead");
        open_editor(double_, "Double");
        pass();
        ASSERT_EQ(windows_.windows.size(), 2u);
    }
    // The host moves behind the recording link; no more host calls after.
    RecordingLink& link() {
        // Built once, so calls and polls add up over the whole test. host_ still has a value
        // afterwards, but a moved-from one, so checking the optional does not tell whether it may
        // be used.
        if (!link_) link_ = std::make_unique<RecordingLink>(track_fx_host_link(std::move(*host_)));
        return *link_;
    }

    // One pass with the real windows; what show_companion_windows returned.
    bool pass(const std::vector<kavri::InputEvent>& events = {}, Clock::time_point now = Clock::time_point{}) {
        // With the default `now`, passes all run at the clock's epoch, so no time goes by between
        // them.
        bool changed = false;
        headless_.frame(events, [&] {
            changed = show_companion_windows(headless_.kit(), link(), windows_, *session_, kavri::UiLanguage::English,
                                             now, open_plugin_editor_window);
        });
        return changed;
    }
    // One pass with the scripted windows: each answers `answers[track]` and
    // is kept in `shown`.
    bool scripted_pass(Clock::time_point now, const std::map<engine::TrackId, kavri::HostedWindowResult>& answers = {}) {
        bool changed = false;
        // Emptied first, so it lists the windows of this pass alone.
        shown.clear();
        // Draws nothing and ignores the window state and the editor. Title and subtitle arrive
        // joined in one text and are split again here, so tests can check them separately.
        const EditorWindowShow show = [&](kavri::KitContext&, kavri::OpenHostedWindowState&, std::string_view text,
                                          kavri::HostedWindowOptions flags, kavri::HostedEditorHandle&) {
            const EditorWindowTitle split = split_editor_window_title(text);
            shown.push_back({flags.id, split.title, split.subtitle, flags.bypass, flags.language});
            for (const auto& [track, answer] : answers) {
                // The callback is given a window id, not a track, so the id of each answering
                // track is worked out again and compared.
                if (companion_window_id(track) == flags.id) return answer;
            }
            // A window without an answer reports neither a close nor a bypass click.
            return kavri::HostedWindowResult{};
        };
        headless_.frame([&] {
            // German here and English in pass(), so the language check shows that the argument is
            // handed on.
            changed = show_companion_windows(headless_.kit(), link(), windows_, *session_, kavri::UiLanguage::German,
                                             now, show);
        });
        return changed;
    }

    // Presses and releases the primary button at the centre of the access
    // node `label` lying inside `window`'s last rectangle.
    void click(std::string_view label, const kavri::Rect& window) {
        std::optional<kavri::Point> at;
        for (const auto& n : headless_.kit().access_nodes()) {
            const kavri::Point c{(n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2};
            // The label alone is not enough, since two open windows each have a "Close"; the
            // node's centre must lie in the wanted window. The nodes come from the last pass, so
            // one must have run before a click.
            if (n.label == label && window.contains(c)) at = c;
        }
        ASSERT_TRUE(at) << "no " << label;
        // From here on `window` must not be read: rect_of returns a reference into windows_, and a
        // click on "Close" erases that entry.
        clicks_.clear();
        clicks_.push_back(pass({kavri::PointerMoved{at->x, at->y}}));
        clicks_.push_back(pass({kavri::ButtonEvent{kavri::PointerButton::Primary, true, at->x, at->y,
                                                  kavri::Modifiers::None, 1}}));
        clicks_.push_back(pass({kavri::ButtonEvent{kavri::PointerButton::Primary, false, at->x, at->y,
                                                  kavri::Modifiers::None, 1}}));
    }
    // Looks through the whole kit, so it does not tell which window carries the label when several
    // are open.
    bool labelled(std::string_view label) {
        for (const auto& n : headless_.kit().access_nodes())
            if (n.label == label) return true;
        return false;
    }
    // Throws when the track has no window. The rectangle changes with later passes, so a test that
    // compares positions copies it first.
    const kavri::Rect& rect_of(engine::TrackId track) { return windows_.windows.at(track).window.last_rect; }
    // Reads the session's current project on each call, so it sees what a store has just written.
    // Empty both for an unknown track and for a track without a slot.
    std::optional<engine::VocalPluginSlot> slot_of(engine::TrackId track) const {
        for (const engine::Track& t : session_->state->project->tracks)
            if (t.id == track) return t.vocal_plugin;
        return std::nullopt;
    }
    // Asks the host rather than windows_, so the two can be checked against each other.
    std::set<engine::TrackId> open_tracks() {
        std::set<engine::TrackId> open;
        for (const auto& [track, editor] : link().open_editors()) open.insert(track);
        return open;
    }

    kavri::testing::HeadlessContext headless_{1600, 1000};
    std::optional<engine::EditingSession> session_;
    engine::TrackId lead_;
    engine::TrackId double_;
    std::optional<engine::TrackFxHost> host_;  // moves into the link
    std::unique_ptr<RecordingLink> link_;
    CompanionWindows windows_;
    std::vector<ShownWindow> shown;
    std::vector<bool> clicks_;  // the results of the last click's three passes
};

TEST_F(CompanionWindowsTest, AWindowShowsItsTitleAndChipAndTheChipTogglesTheBypass) {
    open_editor(lead_, "Lead");
    // Showing a window changes no sound, so no render is due.
    EXPECT_FALSE(pass());
    ASSERT_EQ(windows_.windows.size(), 1u);
    EXPECT_TRUE(labelled("Lead")) << "the track in the subtitle pill";
    EXPECT_TRUE(labelled("ACTIVE"));
    EXPECT_TRUE(labelled("Close"));

    click("ACTIVE", rect_of(lead_));
    // Moving and pressing do nothing yet; only the release applies the click.
    EXPECT_EQ(clicks_, (std::vector<bool>{false, false, true})) << "a render is due after the release";
    EXPECT_TRUE(link().inserts().inserts.at(lead_).bypassed);
    ASSERT_TRUE(slot_of(lead_).has_value());
    EXPECT_TRUE(slot_of(lead_)->bypassed);
    EXPECT_TRUE(slot_of(lead_)->state_b64.has_value());
    // One more pass, so the nodes that the next click searches carry the new label.
    pass();
    EXPECT_TRUE(labelled("BYPASSED"));

    click("BYPASSED", rect_of(lead_));
    EXPECT_FALSE(link().inserts().inserts.at(lead_).bypassed);
    // Each toggle is followed by a store, which keeps the project in step with the host; a bypass
    // does not re-read the presets.
    const std::vector<std::pair<std::string, engine::TrackId>> expected = {
        {"bypass on", lead_}, {"store", lead_}, {"bypass off", lead_}, {"store", lead_}};
    EXPECT_EQ(link().calls, expected);
}

TEST_F(CompanionWindowsTest, TwoEditorsGiveTwoWindowsAndClosingOneKeepsTheOthersPlace) {
    ASSERT_NO_FATAL_FAILURE(open_lead_and_double());
    EXPECT_NE(companion_window_id(lead_), companion_window_id(double_));
    // The user drags the second window aside.
    headless_.frame([&] {
        show_companion_windows(headless_.kit(), link(), windows_, *session_, kavri::UiLanguage::English, {},
                               open_plugin_editor_window);
        // Moves the window by its ImGui name, after it was shown in this frame; the next pass
        // records the new rectangle.
        ImGui::SetWindowPos(kavri::hosted_window_name(companion_window_id(double_)).c_str(), {60, 80});
    });
    pass();
    const kavri::Rect moved = rect_of(double_);
    EXPECT_FLOAT_EQ(moved.left, 60.0f);
    EXPECT_NE(rect_of(lead_).left, moved.left);

    click("Close", rect_of(lead_));
    EXPECT_TRUE(clicks_.back()) << "a render is due";
    EXPECT_EQ(open_tracks(), std::set<engine::TrackId>{double_});
    EXPECT_EQ(windows_.windows.count(lead_), 0u);
    ASSERT_TRUE(slot_of(lead_).has_value());
    EXPECT_TRUE(slot_of(lead_)->state_b64.has_value());
    // The store comes last, after the editor has closed and the presets are read again.
    const std::vector<std::pair<std::string, engine::TrackId>> expected = {
        {"close", lead_}, {"refresh", lead_}, {"store", lead_}};
    EXPECT_EQ(link().calls, expected);
    pass();
    pass();
    // Closing the first window must not hand its place to the second across the two passes.
    EXPECT_FLOAT_EQ(rect_of(double_).left, moved.left);
    EXPECT_FLOAT_EQ(rect_of(double_).top, moved.top);
}

TEST_F(CompanionWindowsTest, ABypassAndACloseInOnePassAreBothAppliedBypassFirstAndNoPollRuns) {
    open_editor(lead_, "Lead");
    open_editor(double_, "Double");
    const Clock::time_point start = Clock::now();
    // One second is well past the 240 ms pace, so a poll would be due in this pass and only the
    // clicks hold it back.
    windows_.last_preset_poll = start;
    // The first flag of an answer is the close, the second the bypass click: Lead closes while
    // Double toggles.
    EXPECT_TRUE(scripted_pass(start + std::chrono::seconds(1), {{lead_, {true, false}}, {double_, {false, true}}}));
    const std::vector<std::pair<std::string, engine::TrackId>> expected = {
        {"bypass on", double_}, {"store", double_}, {"close", lead_}, {"refresh", lead_}, {"store", lead_}};
    EXPECT_EQ(link().calls, expected);
    EXPECT_EQ(link().polls, 0) << "no preset poll in a pass with a click";
    // The time of the last poll is left alone too, so the held-back poll stays due for a later
    // pass.
    EXPECT_EQ(windows_.last_preset_poll, start);
    EXPECT_EQ(open_tracks(), std::set<engine::TrackId>{double_});
    EXPECT_TRUE(slot_of(double_).has_value() && slot_of(double_)->bypassed);
    EXPECT_EQ(windows_.windows.size(), 1u);
}

TEST_F(CompanionWindowsTest, TitlesFallBackToLeadVocalAndSorvint) {
    const engine::TrackId stray = engine::new_track_id();  // an editor whose track the project lacks
    open_editor(lead_, "Lead");
    open_editor(double_, "Double");
    open_editor(stray, "Stray");
    link().set_bypass(double_, true);
    link().hidden = double_;  // its insert is missing from the list
    // Drops the test's own "bypass on", so the first call found at the end comes from the chip
    // click.
    link().calls.clear();
    scripted_pass(Clock::time_point{});
    ASSERT_EQ(shown.size(), 3u);
    const std::string plugin = link().inserts().inserts.at(lead_).plugin_name;
    // A missing window would read as an empty title below, and an empty plug-in name would match
    // it.
    ASSERT_FALSE(plugin.empty());
    // Keyed by id, so the checks do not depend on the order in which the windows were shown.
    std::map<std::uint64_t, ShownWindow> by_id;
    for (const ShownWindow& w : shown) by_id[w.id.value()] = w;
    EXPECT_EQ(by_id.size(), 3u) << "three different ids";
    struct Case {
        const char* name;
        engine::TrackId track;
        std::string title;
        std::string subtitle;
    };
    const Case cases[] = {
        {"listed insert, known track", lead_, plugin, "Lead"},
        {"insert missing from the list", double_, "Sorvint", "Double"},
        {"track missing from the project", stray, plugin, "Lead Vocal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unknown id yields an empty entry here, which then fails the title check instead of
        // stopping the test.
        const ShownWindow& w = by_id[companion_window_id(c.track).value()];
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.subtitle, c.subtitle);
        EXPECT_EQ(w.bypass, kavri::kBypassActive) << "the hidden insert reads as not bypassed";
        EXPECT_EQ(w.language, kavri::UiLanguage::German);
    }
    // A chip click on the hidden insert turns its bypass on, from "not bypassed".
    scripted_pass(Clock::time_point{}, {{double_, {false, true}}});
    ASSERT_FALSE(link().calls.empty());
    // The host already has this bypass on, but the click starts from what the window showed, "not
    // bypassed", and so asks for on, not off.
    EXPECT_EQ(link().calls.front(), std::make_pair(std::string("bypass on"), double_));
}

TEST_F(CompanionWindowsTest, ThePresetPollRunsAtMostEvery240Milliseconds) {
    open_editor(lead_, "Lead");
    const Clock::time_point start = Clock::now();
    windows_.last_preset_poll = start;
    struct Step {
        int at_ms;
        bool polls;
    };
    // The pace counts from the last poll: after the one at 240, 479 is only 239 ms later and 480
    // is due. The long gap up to 2000 gives one poll, with no catching up.
    const Step steps[] = {{0, false}, {100, false}, {239, false}, {240, true}, {300, false}, {479, false},
                          {480, true}, {2000, true}, {2001, false}};
    int expected_polls = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at_ms);
        EXPECT_FALSE(scripted_pass(start + milliseconds(s.at_ms))) << "no plug-in change";
        expected_polls += s.polls ? 1 : 0;
        EXPECT_EQ(link().polls, expected_polls);
    }
    // A reported change re-reads that insert's presets and makes a render due.
    link().extra_changes = {lead_};
    link().calls.clear();
    // 241 ms after the poll at 2000, so this pass polls and receives the reported track.
    EXPECT_TRUE(scripted_pass(start + milliseconds(2241)));
    // Only the presets are read again; a change found by the poll does not store the slot.
    const std::vector<std::pair<std::string, engine::TrackId>> expected = {{"refresh", lead_}};
    EXPECT_EQ(link().calls, expected);
}

TEST_F(CompanionWindowsTest, StatesGoWithTheirEditorsAndAtResyncAndShutdown) {
    ASSERT_NO_FATAL_FAILURE(open_lead_and_double());
    // The toolbar closes one editor: its window state goes on the next pass.
    link().close_editor(lead_);
    // The state goes because its editor is no longer open; dropping it makes no render due.
    EXPECT_FALSE(pass());
    EXPECT_EQ(windows_.windows.count(lead_), 0u);
    EXPECT_EQ(windows_.windows.count(double_), 1u);

    resync_plugin_host(link(), windows_, *session_->state->project);
    EXPECT_TRUE(windows_.windows.empty());
    EXPECT_TRUE(open_tracks().empty()) << "re-attaching closed the editors";
    // With no editor open, a further pass brings no window back.
    EXPECT_FALSE(pass());
    EXPECT_TRUE(windows_.windows.empty());
    // Adds an entry by hand, without any editor, so that the shutdown has a state to clear.
    windows_.windows[lead_];
    shutdown_plugin_host(link(), windows_);
    EXPECT_TRUE(windows_.windows.empty());
}

}  // namespace
}  // namespace app
