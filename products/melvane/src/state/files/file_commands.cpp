// Sections: the phases; running commands; saving; choosing files and
// recording; exports; capture results.
#include "app/state/files/file_commands.hpp"

#include <algorithm>
#include <array>
#include <expected>
#include <filesystem>

#include "app/i18n/app_texts.hpp"
#include "app/state/app_state.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/files/file_dialogs.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/session/project_session.hpp"
#include "engine/session/session_file.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/window_hooks.hpp"
#include "platform/folder.hpp"
#include "platform/process.hpp"
#include "platform/atomic_file.hpp"
#include "project/bundle/bundle_reader.hpp"
#include "project/bundle/bundle_spec.hpp"

namespace app {

namespace {

// Values written to progress_phase when work starts. Opening a project shares the import code, so
// the two are not told apart by this field.
constexpr std::uint8_t kDemoPhaseCode = 0;
constexpr std::uint8_t kImportPhaseCode = 1;
constexpr std::uint8_t kExportPhaseCode = 4;
constexpr std::uint8_t kGuidePhaseCode = 5;
// A guide job starts its progress at a tenth rather than zero, because the file has already been
// chosen by then.
constexpr float kGuideChosenFraction = 0.1f;
// Constant, so every dithered export is given the same seed.
constexpr std::uint64_t kExportDitherSeed = 7;

// Whether `path` opens as a project bundle: its archive, manifest and
// document, without its assets; the error's text otherwise.
std::expected<void, std::string> check_project_file(const std::filesystem::path& path) {
    // Stops at the first failure, path resolution before bundle reading, and the caller gets that
    // step's message. The opened bundle is dropped on return; only success or failure matters.
    auto canonical = platform::canonical_path(path);
    if (!canonical) return std::unexpected(canonical.error().message());
    auto opened = project::read_project_bundle(project::project_bundle_spec(), *canonical);
    if (!opened) return std::unexpected(opened.error().message());
    return {};
}

// Returns void so that callers can write "return notice(...)" to report and leave in one
// statement.
void notice(AppState& state, NoticeKind kind, std::string text) {
    set_notice(state.notice, kind, std::move(text), NoticeClock::now());
}

std::string catalog_text(const AppState& state, std::string_view key) {
    return std::string(kavri::translate_text(app_text_catalog(state.ui.ui_language), key));
}

// Pauses playback before anything that can fail, so playback stays paused even when no recording
// starts. Each later step ends with an error notice if it fails.
void start_recording(AppState& state) {
    send_pause(state.audio);
    const std::optional<std::filesystem::path> folder = recordings_folder();
    if (!folder) return notice(state, NoticeKind::Error, "recordings folder unavailable");
    if (auto made = platform::create_folders(*folder); !made)
        return notice(state, NoticeKind::Error, made.error().message());
    // The user's record action is the disclosure: the microphone alone.
    auto consent = capture::create_capture_consent(capture::kMicrophoneSourceBit);
    if (!consent) return notice(state, NoticeKind::Error, consent.error().message());
    const std::filesystem::path take = *folder / take_file_name(state.wall_clock());
    // The callback holds its own copy of the relay and no reference to the state, and does nothing
    // when the relay is null.
    engine::RepaintCallback repaint = [relay = state.repaint] {
        if (relay) relay->request();
    };
    // A backend set in the state replaces the one the shorter overload uses; both calls are
    // otherwise the same.
    auto started = state.capture_backend
                       ? engine::start_microphone_recording(state.recorder, take, std::move(repaint), *consent,
                                                            *state.capture_backend)
                       : engine::start_microphone_recording(state.recorder, take, std::move(repaint), *consent);
    if (!started) notice(state, NoticeKind::Error, started.error().message());
}

}  // namespace

// The comparison is exact and looks at the last extension only: "song.melvane" matches, while
// "song.MELVANE" and "song.melvane.bak" do not. A file named just ".melvane" has no extension and
// fails too.
bool is_project_path(const std::filesystem::path& path) { return path.extension() == ".melvane"; }

// Does not check for unsaved changes; request_file_command does that earlier. Phase and fraction
// are reset before the job starts, so values left by the previous job do not carry over.
void start_import(AppState& state, const std::filesystem::path& path) {
    state.progress_phase = kImportPhaseCode;
    state.progress_fraction = 0.0f;
    start_import_job(state.job_hub, path);
}

void start_open(AppState& state, const std::filesystem::path& path) {
    state.progress_phase = kImportPhaseCode;
    state.progress_fraction = 0.0f;
    start_open_job(state.job_hub, path);
}

// ---- running commands ------------------------------------------------------------

void file_error_notice(AppState& state, std::string_view key, const std::filesystem::path& path, std::string detail,
                       NoticeClock::time_point now) {
    // The error_code overload keeps exists() from throwing. If the check itself fails it yields
    // false, so the user then sees the missing-file text.
    std::error_code missing;
    const bool exists = std::filesystem::exists(path, missing);
    // A path ending in a separator has an empty filename, so the whole path is shown instead.
    const std::string file = path.filename().empty() ? path.string() : path.filename().string();
    const std::array<kavri::MessageArg, 1> args = {{{"file", file}}};
    const std::string text = kavri::translate_and_format(app_text_catalog(state.ui.ui_language),
                                                         exists ? key : std::string_view("notice.file_missing"), args);
    // Must come before the notice below, which moves detail away.
    platform::write_stderr_line("Melvane: " + path.string() + ": " + detail);
    set_error_notice(state.notice, text, std::move(detail), now);
}

// Entry point for commands that replace the session. With no unsaved changes the command runs at
// once; otherwise it is parked in pending_command until resolve_pending or keep_editing settles
// it.
void request_file_command(AppState& state, kavri::KitContext& context, FileCommand command) {
    // With unsaved changes, the project file is checked before the user is asked about them, so
    // nobody saves or discards work for a file that cannot open. A session without changes skips
    // this check.
    if (const auto* open = std::get_if<OpenProject>(&command); open && read_session_status(state.session).dirty) {
        if (auto checked = check_project_file(open->path); !checked) {
            return file_error_notice(state, "notice.not_project", open->path, std::move(checked.error()),
                                     NoticeClock::now());
        }
    }
    if (read_session_status(state.session).dirty) {
        // There is one slot, so a later request replaces a command still waiting.
        state.pending_command = std::move(command);
        state.ui.close_confirm_open = true;
        return;
    }
    run_file_command(state, context, std::move(command));
}

// Runs without looking at unsaved changes, so callers must have settled them. Playback is stopped
// first, whatever the command.
void run_file_command(AppState& state, kavri::KitContext& context, FileCommand command) {
    send_stop(state.audio);
    // One overload per command type; std::visit does not compile if an alternative has no matching
    // overload, so a new command needs its handler here.
    struct Run {
        AppState& state;
        kavri::KitContext& context;
        void operator()(const LoadDemo&) const {
            state.progress_phase = kDemoPhaseCode;
            state.progress_fraction = 0.0f;
            start_demo_job(state.job_hub, state.work_dir);
        }
        // The file joins the recent list when its job result arrives (it opened).
        void operator()(const ImportAudio& c) const { start_import(state, c.path); }
        void operator()(const OpenProject& c) const { start_open(state, c.path); }
        void operator()(const StartRecording&) const { start_recording(state); }
        void operator()(const Quit&) const {
            // Set before the close request at the end, so the confirmation is already in the state
            // when that request is handled.
            state.close_confirmed = true;
            if (state.plugin_host) shutdown_plugin_host(*state.plugin_host, state.companion_windows);
            stop_audio_thread(state.audio);
            kavri::request_window_close(context);
        }
    };
    std::visit(Run{state, context}, command);
}

// Names the take by whole seconds since the epoch, so two calls within one second give the same
// name. A clock at 90 seconds gives "vocal-take-90.wav"; a time before the epoch is clamped to 0.
std::string take_file_name(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return "vocal-take-" + std::to_string(std::max<std::int64_t>(seconds, 0)) + ".wav";
}

// ---- saving ----------------------------------------------------------------------

void save_project(AppState& state, bool save_as) {
    // Open plugin editors put their state into the session first, so the status read below and the
    // save both come after it.
    if (state.plugin_host) state.plugin_host->store_open_editor_states(state.session);
    const engine::SessionSnapshot status = read_session_status(state.session);
    std::filesystem::path written;
    // A plain save reuses the current file. Save As, or a project that has never had a file, goes
    // through the dialog.
    if (!save_as && status.saved_file) {
        auto saved = engine::save_session_to_current_path(state.session);
        if (!saved) return notice(state, NoticeKind::Error, saved.error().message());
        written = *std::move(saved);
    } else {
        auto path = choose_project_save_path(state, status.project ? status.project->name : std::string());
        // Cancelling is silent and saves nothing, so unsaved changes stay marked; resolve_pending
        // relies on that to hold its command back.
        if (!path) return;
        auto saved = engine::save_session_project(state.session, *path, true);
        if (!saved) return notice(state, NoticeKind::Error, saved.error().message());
        written = *std::move(saved);
    }
    // Uses the path the save returned, not the one asked for, and is reached only after a
    // successful save.
    push_recent_path(state.recent_paths, written);
    const kavri::MessageArg args[] = {{"path", written.string()}};
    notice(state, NoticeKind::Success,
           kavri::translate_and_format(app_text_catalog(state.ui.ui_language), "notice.saved", args));
}

// ---- choosing files and recording -----------------------------------------------

void choose_file(AppState& state, kavri::KitContext& context, FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::VocalAudio:
            // A cancelled dialog does nothing. A chosen file goes through request_file_command and
            // so gets the unsaved-changes check.
            if (auto path = choose_audio_file(state)) request_file_command(state, context, ImportAudio{*path});
            return;
        case FileDialogKind::Project:
            if (auto path = choose_project_file(state)) request_file_command(state, context, OpenProject{*path});
            return;
        // Guides skip request_file_command: the job works with the current session instead of
        // replacing it, so there is no prompt and playback is not stopped here.
        case FileDialogKind::VocalGuide:
        case FileDialogKind::MidiGuide: {
            const bool midi = kind == FileDialogKind::MidiGuide;
            auto path = midi ? choose_midi_file(state) : choose_audio_file(state);
            if (!path) return;
            state.progress_phase = kGuidePhaseCode;
            state.progress_fraction = kGuideChosenFraction;
            // Takes the session status and selected clip as they are now. Exactly one of the two
            // trailing optionals is then filled, depending on midi.
            GuideJobInput input{read_session_status(state.session), state.selected_clip, std::nullopt, std::nullopt};
            (midi ? input.midi_file : input.reference_audio) = *std::move(path);
            start_guide_job(state.job_hub, std::move(input));
            return;
        }
    }
}

// Continues the parked command once the user has answered. Without save_first it runs even though
// changes are unsaved.
void resolve_pending(AppState& state, kavri::KitContext& context, bool save_first) {
    if (save_first) {
        save_project(state, false);
        // Still dirty means the save failed or was cancelled, so the command stays parked and
        // nothing is lost.
        if (read_session_status(state.session).dirty) return;
    }
    // Empties the slot before running, so a repeated call finds nothing to run.
    if (auto command = std::exchange(state.pending_command, std::nullopt))
        run_file_command(state, context, *std::move(command));
}

void keep_editing(AppState& state) { state.pending_command.reset(); }

// Stopping imports the take with no further prompt, so the unsaved-changes check has to happen on
// the starting side, through request_file_command.
void toggle_recording(AppState& state, kavri::KitContext& context) {
    if (engine::is_microphone_recording(state.recorder))
        return handle_capture_event(state, engine::stop_microphone_recording(state.recorder));
    request_file_command(state, context, StartRecording{});
}

// ---- exports ---------------------------------------------------------------------

namespace {

codec::ExportSettings audio_export_settings(const AppState& state, const engine::Project& project) {
    codec::ExportSettings settings;
    // Clamps the stored choice to the highest code accepted here, so 7 is treated as 4 instead of
    // being cast to an unknown encoding.
    const auto encoding = static_cast<codec::AudioEncoding>(std::min<std::uint8_t>(state.ui.export_encoding, 4));
    // Zero means "use the project's rate": with a 48000 Hz project, 0 exports at 48000 and 44100
    // exports at 44100.
    settings.sample_rate =
        state.ui.export_sample_rate != 0 ? state.ui.export_sample_rate : project.render_settings.sample_rate;
    settings.format = codec::ExportFormat::audio(encoding);
    // Float output is never dithered, even with the option on; the settings then keep their
    // default.
    if (state.ui.export_dither && encoding != codec::AudioEncoding::WavFloat)
        settings.dither = codec::TpdfDither{kExportDitherSeed};
    return settings;
}

engine::ExportRequest export_item(const codec::ExportSettings& settings, engine::RenderRequest render,
                                  std::filesystem::path path) {
    engine::ExportRequest item;
    item.render = std::move(render);
    item.settings = settings;
    item.path = std::move(path);
    return item;
}

void start_export(AppState& state, engine::SessionSnapshot snapshot, std::vector<engine::ExportRequest> items,
                  bool overwrite, std::shared_ptr<engine::InsertRegistry> inserts) {
    // An empty list leaves the progress fields untouched and starts no job.
    if (items.empty()) return;
    state.progress_phase = kExportPhaseCode;
    state.progress_fraction = 0.0f;
    start_export_job(state.job_hub,
                     ExportJobInput{std::move(snapshot), std::move(items), overwrite, std::move(inserts)});
}

}  // namespace

// Scope 2 exports stems into destination as a folder; any other scope gives one item, with a
// default render request, written to destination itself.
std::vector<engine::ExportRequest> export_items(const AppState& state, const engine::Project& project,
                                                const std::filesystem::path& destination) {
    const codec::ExportSettings settings = audio_export_settings(state, project);
    if (state.ui.export_scope != 2) return {export_item(settings, {}, destination)};
    // Drops a trailing separator, so "/music/out/" becomes "/music/out". Without this, the parent
    // of each stem path would not equal folder and the filter at the end would remove every stem.
    // A bare root has no relative part and is left alone.
    std::filesystem::path folder = destination.lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    const std::string name = file_name_component(project.name);
    const std::string extension(audio_export_extension(settings.format.code()));
    std::vector<engine::ExportRequest> items;
    engine::RenderRequest lead;
    lead.lead_only = true;
    items.push_back(export_item(settings, lead, folder / (name + "-lead." + extension)));
    // If the selected clip is not found, the lead is the only stem.
    if (const engine::Clip* clip = engine::find_clip_by_id(project, state.selected_clip)) {
        std::size_t number = 0;
        for (const pitch::VoiceSpec& voice : clip->voices) {
            engine::RenderRequest render;
            render.voice = voice.id;
            render.track = state.selected_track;
            render.clip = state.selected_clip;
            // Numbers follow the order of the clip's voices, not their ids, and start at 1. For
            // the name "song", extension "wav" and two voices, the files are song-lead.wav,
            // song-harmony-1.wav and song-harmony-2.wav.
            const std::string file = name + "-harmony-" + std::to_string(++number) + "." + extension;
            items.push_back(export_item(settings, render, folder / file));
        }
    }
    // Every stem lies directly in the chosen folder.
    std::erase_if(items, [&](const engine::ExportRequest& item) { return item.path.parent_path() != folder; });
    return items;
}

void export_project(AppState& state) {
    // Closed first, so the export panel goes away however the call ends.
    state.ui.export_open = false;
    if (state.plugin_host && state.plugin_host->is_scan_running())
        return notice(state, NoticeKind::Warning, catalog_text(state, "notice.plugins_scanning"));
    engine::SessionSnapshot snapshot = read_session_status(state.session);
    if (!snapshot.project) return;
    // Refers into the snapshot, so everything that needs project must be done before the snapshot
    // is moved into start_export.
    const engine::Project& project = *snapshot.project;
    std::shared_ptr<engine::InsertRegistry> inserts;
    // Plugin inserts are captured for every track before the destination is asked for, so a
    // failure ends the export without showing a dialog. With no plugin host, inserts stays null.
    if (state.plugin_host) {
        std::vector<engine::TrackId> tracks;
        for (const engine::Track& track : project.tracks) tracks.push_back(track.id);
        auto captured = state.plugin_host->export_inserts(tracks);
        if (!captured) return notice(state, NoticeKind::Error, captured.error());
        inserts = *std::move(captured);
    }
    const bool stems = state.ui.export_scope == 2;
    // The encoding is clamped just as in audio_export_settings, so the dialog and the written file
    // agree on the format.
    const auto destination =
        stems ? choose_export_folder(state)
              : choose_audio_export_path(state, project.name, std::min<std::uint8_t>(state.ui.export_encoding, 4));
    if (!destination) return;
    std::vector<engine::ExportRequest> items = export_items(state, project, *destination);
    // The save dialog asked before replacing a file; stems never replace one.
    start_export(state, std::move(snapshot), std::move(items), !stems, std::move(inserts));
}

void export_midi(AppState& state) {
    engine::SessionSnapshot snapshot = read_session_status(state.session);
    if (!snapshot.project) return;
    const std::uint32_t rate = snapshot.project->render_settings.sample_rate;
    const auto path = choose_midi_export_path(state, snapshot.project->name);
    if (!path) return;
    // A single item at the project's own rate, without dither and with a default render request.
    // No plugin inserts are captured, so null is passed on.
    std::vector<engine::ExportRequest> items{
        export_item({rate, codec::ExportFormat::midi(), codec::NoDither{}}, {}, *path)};
    start_export(state, std::move(snapshot), std::move(items), true, nullptr);
}

// ---- capture results -------------------------------------------------------------

void handle_capture_event(AppState& state, engine::RecordingOutcome outcome) {
    if (!outcome) return notice(state, NoticeKind::Error, outcome.error().message());
    if (!*outcome) return notice(state, NoticeKind::Warning, catalog_text(state, "notice.record_short"));
    start_import(state, **outcome);
}

}  // namespace app
