// The bodies of the application's fixtures and of the action handler's
// fixture over them, in one source that parses the application's headers once.

#include "state/app/app_fixtures.hpp"

#include "app/window/frame_pass.hpp"
#include "app/state/clip/clip_view.hpp"

#include "actions/handler_fixtures.hpp"

#include "update/prefs.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace app::testing {

namespace {

// The constructor saves the old values in this order and the destructor reads them back by the
// same index.
constexpr std::array<const char*, 2> kUpdateVariables = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};

}  // namespace

// Draws nothing and returns the actions that `queue` makes for the frame, or none when `queue` is
// empty. The function is moved into the closure because the views outlive this call.
MainWindowViews stand_in_views(std::function<AppActionList(ViewState&)> queue) {
    return [queue = std::move(queue)](kavri::KitContext&, const ViewContext&, ViewState& state) {
        return queue ? queue(state) : AppActionList{};
    };
}

PrivateUpdateFolders::PrivateUpdateFolders(const std::filesystem::path& root) {
    for (const char* name : kUpdateVariables) {
        const char* value = std::getenv(name);
        // Copied into a string, since the pointer from getenv may no longer hold once setenv has
        // changed the variable.
        saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // Has to follow the two setenv calls, so that the preference is stored under `root` and not in
    // the user's own folders.
    EXPECT_TRUE(update::set_automatic_checks("melvane", false));
}

PrivateUpdateFolders::~PrivateUpdateFolders() {
    for (std::size_t i = 0; i < kUpdateVariables.size(); ++i) {
        // A variable that was not set is removed again; setting it to an empty string would not be
        // the same.
        if (saved_[i]) ::setenv(kUpdateVariables[i], saved_[i]->c_str(), 1);
        else ::unsetenv(kUpdateVariables[i]);
    }
}

// Defined in this source so that making and destroying the members is compiled here, not in each
// test that includes the header.
AppFixture::AppFixture() = default;
AppFixture::~AppFixture() = default;

// Gives a startup that a test can adjust before it passes it to build: files go to the test's
// folder and there is no plug-in host.
AppStartup AppFixture::startup(std::optional<std::filesystem::path> start_path) {
    AppStartup s;
    s.start_path = std::move(start_path);
    s.engine_config = small_config(folder_.path());
    s.work_folder = folder_ / "work";
    s.playback = null_environment();
    s.language_tag = std::optional<std::string>("en");
    s.plugin_host = [](engine::RedrawHook) { return std::unique_ptr<PluginHostLink>(); };
    return s;
}

// A path below a plain file can never become a folder. Unlike permission bits, this also holds
// when the tests run as root.
std::filesystem::path AppFixture::unwritable_folder() {
    std::ofstream(folder_ / "plain-file") << "x";
    return folder_ / "plain-file" / "work";
}

// A failed build is recorded and gives null, so the caller has to check the pointer. Views and
// dialogs are replaced before the first frame.
std::unique_ptr<AppState> AppFixture::build(AppStartup s) {
    auto built = build_app_state(ui_.kit(), std::move(s));
    EXPECT_TRUE(built) << built.error();
    if (!built) return nullptr;
    (*built)->views = stand_in_views();
    (*built)->file_dialogs.reset();  // a test opens no real dialog
    return *std::move(built);
}

std::unique_ptr<AppState> AppFixture::build_untitled() {
    AppStartup s = startup();
    // The demo take cannot be written to this folder, so the state is built without it.
    s.work_folder = unwritable_folder();
    return build(std::move(s));
}

void AppFixture::frame(AppState& state) {
    // Nothing here moves now_, so a test about elapsed time has to change it itself.
    ui_.frame([&] { update_frame(state, ui_.kit(), now_); });
}

bool AppFixture::frames_until(AppState& state, const std::function<bool()>& done) {
    // At least one frame runs before `done` is asked. The sleeps add up to 3000 x 20 ms, or 60
    // seconds, after which the answer is false and the caller decides what that means.
    for (int i = 0; i < 3000; ++i) {
        frame(state);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

const DemoTake& demo_take() {
    // Built on the first call and shared by the whole test program, so the analysis runs once. A
    // failure is kept too: later calls get the same empty take, whose project is null.
    static const DemoTake take = [] {
        // Static, so that the folder with the written take lasts beyond this lambda.
        static TestFolder folder;
        const auto engine = make_engine(small_config(folder.path()));
        auto demo = build_demo_session(*engine, folder / "demo", concurrency::new_cancel_token());
        if (!demo) {
            ADD_FAILURE() << demo.error().message();
            return DemoTake{};
        }
        const engine::SessionSnapshot snapshot = engine::snapshot_editing_session(demo->session);
        DemoTake t;
        t.project = snapshot.project;
        // The analyses are copied by value, so the take does not depend on the session or engine,
        // which end with this lambda.
        for (const auto& [asset, analysis] : snapshot.analyses) t.analyses.push_back(*analysis);
        t.track = demo->track_id;
        t.clip = demo->clip_id;
        t.overview = demo->overview;
        t.correction = demo->correction;
        return t;
    }();
    return take;
}

ViewContext demo_view(const std::optional<Notice>& notice) {
    const DemoTake& take = demo_take();
    ViewContext view;
    view.project = take.project;
    view.clip = &take.correction;
    view.take_overview = &take.overview;
    view.clip_view = std::make_shared<const ClipView>(build_clip_view(take.correction, &take.overview));
    // The view keeps the address of `notice`, so the caller's object must outlive the view. The
    // pointers into the demo take stay valid because that is static.
    view.notice = &notice;
    view.audio_loaded = true;
    return view;
}

// Counts through a pointer, which has to be set before the first sync. The count can then be read
// outside the host.
void RecordingHost::sync_track_inserts(const engine::Project&) { ++*syncs; }
engine::TrackFxOutcome RecordingHost::run_track_fx(engine::EditingSession&, const engine::TrackFxCommand&, float) {
    return {};
}
bool RecordingHost::is_scan_running() const { return false; }
std::shared_ptr<engine::InsertRegistry> RecordingHost::render_inserts() { return nullptr; }
std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> RecordingHost::export_inserts(
    std::span<const engine::TrackId>) {
    // A success that holds a null registry, not an error.
    return nullptr;
}
void RecordingHost::store_open_editor_states(engine::EditingSession&) {}
void RecordingHost::shutdown() {}
bool RecordingHost::poll(const engine::Project&) { return false; }

HandlerFixture::HandlerFixture() = default;
HandlerFixture::~HandlerFixture() = default;

void HandlerFixture::SetUp() {
    // Set before the state is built, so that whatever startup reads from the configuration folder
    // comes from the test's own.
    environment_.set("XDG_CONFIG_HOME", (folder_ / "config").string());
    state_ = build_untitled();
    ASSERT_TRUE(state_);
    const DemoTake& take = demo_take();
    ASSERT_TRUE(take.project);
    // Tests name notes by index, so there must be at least the indices 0 to 4.
    ASSERT_GE(take.correction.notes.size(), 5u);
    // A new session over the shared take: each test can edit freely without repeating the analysis
    // or touching another test's project.
    auto session = engine::new_project_session(*take.project, take.analyses);
    ASSERT_TRUE(session) << session.error().message();
    engine::reset_editing_session(*session);
    state_->session = *std::move(session);
    // The selection, overview and correction have to come from the same take as the session, since
    // the accessors below look up its clip and notes through them.
    state_->selected_track = take.track;
    state_->selected_clip = take.clip;
    state_->take_overview = take.overview;
    state_->clip_correction = take.correction;
    state_->ui.note_selection.clear();
}

void HandlerFixture::TearDown() {
    // TearDown also runs when SetUp has failed, and then there may be no state.
    if (state_) {
        EXPECT_EQ(on_app_exit(*state_, ui_.kit()), 0u);
    }
    state_.reset();
}

void HandlerFixture::apply(AppAction action) { apply_app_action(*state_, ui_.kit(), std::move(action)); }

const engine::Project& HandlerFixture::project() const {
    // The snapshot is a temporary, so the reference is good only while the session holds this
    // project. Ask again after an edit instead of keeping it.
    return *engine::snapshot_editing_session(state_->session).project;
}
const engine::Clip& HandlerFixture::clip() const { return *engine::find_clip_by_id(project(), state_->selected_clip); }
const std::vector<engine::NoteView>& HandlerFixture::notes() const { return state_->clip_correction->notes; }
std::size_t HandlerFixture::undo_steps() const { return state_->session.history.undo_stack.size(); }
std::uint64_t HandlerFixture::revision() const { return state_->session.revision; }

// Goes from the note's place in the list to its id, then looks for that id among the clip's edits.
// Null means the note has no edit; the index itself must be in range.
const pitch::NoteEdit* HandlerFixture::edit_of(std::size_t index) const {
    const pitch::NoteId id{notes()[index].id};
    for (const pitch::NoteEdit& e : clip().note_edits)
        if (e.id == id) return &e;
    return nullptr;
}

// Replaces the selection, so an empty list clears it. Ids are stored instead of indices, as the
// selection refers to notes by id.
void HandlerFixture::select(std::initializer_list<std::size_t> indices) {
    state_->ui.note_selection.clear();
    for (std::size_t i : indices) state_->ui.note_selection.insert(notes()[i].id);
}

}  // namespace app::testing
