// Sections: the job-result table; installing sessions and renders; the
// theme and the notice texts; what a pass folds in before the views draw.
#include "app/state/frame_update.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "app/i18n/app_texts.hpp"
#include "app/i18n/key_names.hpp"
#include "app/state/analysis/take_session.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/recording/microphone_recorder.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/service/project_caches.hpp"
#include "engine/session/project_change_set.hpp"
#include "engine/session/project_session.hpp"
#include "engine/session/session_results.hpp"
#include "kavri/theme.hpp"
#include "platform/process.hpp"
#include "kavri/window_requests.hpp"
#include "update/ui/update_dialog.hpp"

namespace app {

namespace {

// Phase shown while a guide is aligned. It is set directly when the second guide stage starts and
// through progress_phase_code when a job reports index 3.
constexpr std::uint8_t kAligningPhase = 5;
// Progress shown from the start of the alignment stage until a progress message replaces it.
constexpr float kGuideAlignmentFraction = 0.6f;
constexpr std::uint64_t kPreviewOverviewBins = 420;

// Runs `edit` on the UI state and on the working copy a discarded pass left,
// so that a later commit keeps the change.
template <class Edit>
void edit_ui(AppState& state, Edit&& edit) {
    edit(state.ui);
    if (state.working_copy) edit(*state.working_copy);
}

kavri::TextCatalog catalog_of(const AppState& state) { return app_text_catalog(state.ui.ui_language); }

void error_notice(AppState& state, std::string text, NoticeClock::time_point now) {
    set_notice(state.notice, NoticeKind::Error, std::move(text), now);
}

void start_render_of(AppState& state, engine::SessionSnapshot snapshot, bool restart) {
    // Copied out first because the snapshot is moved into the job input below.
    const std::uint64_t stamp = snapshot.revision;
    std::shared_ptr<engine::InsertRegistry> inserts =
        state.plugin_host ? state.plugin_host->render_inserts() : nullptr;
    // A restart renders without a base; otherwise the job is given the render now installed. The
    // shared pointer keeps that render alive even if state.live_render is replaced meanwhile.
    std::shared_ptr<const engine::LiveRender> base = restart ? nullptr : state.live_render;
    start_render_job(state.job_hub,
                     RenderJobInput{std::move(snapshot), restart, stamp, std::move(inserts), std::move(base)});
}

// The render frames `now` changed against what plays: none when the playing
// render has them, all of the change set's render ranges otherwise.
void refresh_stale_spans(AppState& state, const engine::SessionSnapshot& now) {
    state.stale_spans.clear();
    // Nothing is stale while no render has been heard, as right after install_session, or when
    // both sides are at the same revision.
    if (!state.heard.project || !now.project || state.heard.revision == now.revision) return;
    auto changes = engine::diff_project_states(engine::RevisionState{state.heard.project, state.heard.analyses},
                                               engine::RevisionState{now.project, now.analyses});
    // If the two states cannot be compared, the list stays empty as cleared above.
    if (changes) state.stale_spans = changes->render_spans;
}

// Replaces the open session and all state derived from it. The steps for the old session come
// first, while state.session still holds it; then the new values go in, and the last step starts a
// full render of the new project. Both ways of opening, from a LoadedSession and from an
// OpenedSession, end here.
void install_session(AppState& state, IncomingSession incoming, bool keep_pending_text) {
    send_unload(state.audio);
    engine::remove_session_save_lock(state.session);
    // Holding this pointer keeps the old project readable after state.session is overwritten, for
    // the cache release further down.
    const std::shared_ptr<const engine::Project> closed = read_session_status(state.session).project;
    state.session = std::move(incoming.session);
    state.selected_track = incoming.track;
    state.selected_clip = incoming.clip;
    state.analysis_used_yin = incoming.used_yin;
    state.take_overview = std::move(incoming.overview);
    // The overview and render of the old project must go: show_render would otherwise remeasure
    // the new preview on top of the old bins, and a later render would take the old one as its
    // base.
    state.preview_overview.reset();
    state.live_render.reset();
    state.heard = {};
    state.stale_spans.clear();
    state.clip_correction = std::move(incoming.correction);
    // Taken after the session is replaced, so this is the new project, unlike the one in closed.
    const engine::SessionSnapshot status = read_session_status(state.session);
    // What the closed project cached goes, but for the assets the new one shares.
    if (state.engine && closed) engine::release_closed_project(*state.engine, *closed, status.project.get());
    edit_ui(state, [&](ViewState& ui) {
        ui.note_selection.clear();
        // The first note starts out selected; a clip without notes leaves the selection empty.
        if (state.clip_correction && !state.clip_correction->notes.empty())
            ui.note_selection.insert(state.clip_correction->notes.front().id);
        if (!keep_pending_text) ui.pending_text.reset();
        // Cleared first because copy_locked_scale turns the flag on but never off. Without this, a
        // project with no locked scale would keep the flag of the one before.
        ui.scale_remembered = false;
        copy_locked_scale(ui, *status.project);
        ui.canvas_viewport.initial_scrolled = false;
    });
    if (state.plugin_host) resync_plugin_host(*state.plugin_host, state.companion_windows, *status.project);
    start_render_of(state, status, true);
}

// Whether YIN made the stored analysis of the clip's asset.
bool analysed_by_yin(const engine::SessionSnapshot& snapshot, const std::optional<engine::ClipId>& clip) {
    // With no clip, no matching clip or no stored analysis there is nothing to contradict YIN, so
    // the answer defaults to true.
    if (!clip) return true;
    const engine::Clip* found = engine::find_clip_by_id(*snapshot.project, *clip);
    if (found == nullptr) return true;
    const auto analysis = engine::snapshot_analysis_for_asset(snapshot, found->asset);
    return analysis == nullptr || analysis->pitch_track.detector == pitch::PitchDetectorKind::Yin;
}

void install_opened_session(AppState& state, OpenedSession opened) {
    const bool yin = analysed_by_yin(opened.snapshot, opened.clip_id);
    // A project opened without a clip gets a newly made id, since selected_clip must hold some
    // value. Pending text is kept on this path.
    install_session(state,
                    IncomingSession{std::move(opened.session), opened.track_id,
                                    opened.clip_id.value_or(engine::new_clip_id()), std::move(opened.overview),
                                    std::move(opened.correction), yin},
                    true);
}

// Makes a finished render the current one: measures its overview, records which revision is now
// heard, marks what has changed since, and hands the sound to the audio side.
void show_render(AppState& state, RenderFinished& render) {
    const std::shared_ptr<const engine::LiveRender>& live = *render.result;
    const playback::PreviewChannels& full = live->preview();
    // A render without a left channel leaves the earlier overview in place.
    if (full.left) {
        // After an edit only the bins its frames reach are measured again.
        std::vector<pcm::FrameRange> changed;
        for (const pcm::FrameRange& r : live->rendered()) {
            // Rendered ranges are counted on the same scale as the render's own range, while the
            // preview starts at zero. With a range starting at 48000, frames 60000 to 72000 become
            // 12000 to 24000.
            changed.push_back({r.start - live->range().start, r.end - live->range().start});
        }
        // Partial measuring needs an earlier overview to build on and a render that is not whole;
        // in the other cases all bins are measured.
        auto overview = state.preview_overview && !live->whole()
                            ? engine::remeasure_preview_overview(*state.preview_overview, full, changed)
                            : engine::measure_preview_overview(full, kPreviewOverviewBins);
        // A failed measurement keeps the earlier overview and does not stop the render from being
        // installed.
        if (overview) state.preview_overview = *std::move(overview);
    }
    // From here on this render is the base that start_render_of passes to the next render without
    // a restart.
    state.live_render = live;
    state.heard = std::move(render.snapshot);
    // The session may have been edited while the job ran. If revision 7 was rendered and the
    // session is now at 9, the spans between them are marked; if it is still at 7, the list is
    // emptied.
    refresh_stale_spans(state, read_session_status(state.session));
    // A restart, or an audio side with nothing loaded, needs a full load with both the dry and the
    // processed sound. Otherwise the processed preview alone is swapped. Without a separate dry
    // render, the processed one stands in for it.
    if (render.restart || !is_audio_loaded(state.audio)) {
        send_load_audition(state.audio, render.session_stamp, render.dry_render.value_or(full), full);
    } else {
        send_replace_preview(state.audio, render.session_stamp, full);
    }
}

// The first stage of a vocal guide: the analysed reference take joins the
// session as the clip's reference, then the alignment stage starts.
void adopt_reference_take(AppState& state, const GuideAnalysis& guide, NoticeClock::time_point now) {
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // Needs state.engine to be set. This and each later step that fails shows its error and
    // returns, so the alignment job starts only after all of them succeed.
    auto asset = engine::import_project_clip(*state.engine, state.session, *guide.reference_path, token);
    if (!asset) return error_notice(state, asset.error().message(), now);
    // Copied because the guide is const, then pointed at the asset id that the import has just
    // given out, so that the stored analysis belongs to the imported take.
    engine::AnalysisResult analysis = *guide.reference_analysis;
    analysis.asset = *asset;
    if (auto stored = engine::store_analysis_result(state.session, std::move(analysis)); !stored)
        return error_notice(state, stored.error().message(), now);
    engine::ReferenceTrack reference;
    reference.source.value = engine::ReferenceSource::Vocal{*asset};
    reference.settings.max_cells = 4000000;
    reference.settings.pitch_strength = 1.0f;
    reference.settings.timing_strength = 1.0f;
    reference.settings.minimum_confidence = 0.55f;
    reference.settings.band_notes = 48;
    // The revision is read here, after the import and the store, so the batch names the session as
    // those steps left it.
    engine::EditBatch batch{state.session.revision, {engine::edit::SetReference{std::move(reference), state.selected_clip}},
                            std::nullopt};
    if (auto committed = engine::apply_edit_batch(state.session, std::move(batch)); !committed)
        return error_notice(state, committed.error().message(), now);
    // handle_job_message sets the progress before it calls the handler, so the phase set here
    // remains and the display moves on to the second stage instead of going idle.
    state.progress_phase = kAligningPhase;
    state.progress_fraction = kGuideAlignmentFraction;
    // The snapshot is taken after the commit and so contains the new reference. The job's answer
    // comes back as another GuideAnalysed message, whose match goes to adopt_reference_match.
    start_guide_job(state.job_hub,
                    GuideJobInput{read_session_status(state.session), state.selected_clip, std::nullopt, std::nullopt});
}

void adopt_reference_match(AppState& state, engine::GuideAlignment match, NoticeClock::time_point now) {
    std::size_t matched = 0;
    // Counted before the match is moved into the session. Manual matches count as well as
    // automatic ones.
    for (const pitch::ReferenceMatch& m : match.alignment.matches) {
        if (m.status == pitch::MatchStatus::Matched || m.status == pitch::MatchStatus::Manual) ++matched;
    }
    if (auto attached = engine::attach_reference_match(state.session, std::move(match)); !attached)
        return error_notice(state, attached.error().message(), now);
    // Reached after a successful attach, so a failure does not open the overlay. edit_ui also
    // changes a working copy, which would otherwise undo this when committed.
    edit_ui(state, [](ViewState& ui) {
        ui.guide_overlay_shown = true;
        ui.references_shown = true;
    });
    schedule_render(state);
    const kavri::TextCatalog catalog = catalog_of(state);
    // An alignment with no matched note is still attached and rendered; it just gets a warning in
    // place of the success count.
    if (matched > 0) {
        const kavri::MessageArg args[] = {{"count", std::to_string(matched)}};
        set_notice(state.notice, NoticeKind::Success,
                   kavri::translate_and_format(catalog, "notice.guide_aligned_count", args), now);
    } else {
        set_notice(state.notice, NoticeKind::Warning, std::string(kavri::translate_text(catalog, "notice.guide_no_match")),
                   now);
    }
}

// ---- the job-result table ------------------------------------------------------

struct ApplyResult {
    // One overload for each job message, chosen by std::visit. The messages arrive as non-const
    // references, so a handler may move results out of them, and each must read what it needs
    // before doing so.
    AppState& state;
    NoticeClock::time_point now;

    void operator()(JobProgress& p) const {
        state.progress_phase = progress_phase_code(p.phase);
        state.progress_fraction = p.fraction;
    }
    void operator()(DemoLoaded& m) const {
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        // The demo is installed like an import, but it adds no recent path and leaves the start-up
        // file's flag alone.
        install_loaded_session(state, std::move(**m.result));
    }
    // The first open or import's outcome settles the file named at start-up.
    void start_path_settled(bool opened) const {
        // The flag is cleared whatever the outcome, so a later failed import does not bring up the
        // start screen.
        if (state.start_path_opening && !opened) state.ui.start_screen_open = true;
        state.start_path_opening = false;
    }
    void operator()(TakeOverviewReady& m) const { state.incoming_overview = std::move(m.overview); }
    void operator()(AudioImported& m) const {
        // This early overview served while the import ran. It is dropped on success and on failure
        // alike, as a successful result brings its own.
        state.incoming_overview.reset();
        start_path_settled(m.result.has_value());
        if (!m.result) {
            return file_error_notice(state, m.damaged ? "notice.damaged_audio" : "notice.not_audio", m.path,
                                     std::move(m.result.error()), now);
        }
        // Done after the error return, so files that could not be imported stay out of the recent
        // list.
        push_recent_path(state.recent_paths, m.path);
        install_loaded_session(state, std::move(**m.result));
        // Name, note count and key are read after the install, because they come from the new
        // session. Without a correction the notice reports zero notes and an empty key estimate.
        const std::string name = read_session_status(state.session).project->name;
        const std::size_t count = state.clip_correction ? state.clip_correction->notes.size() : 0;
        const tonality::KeyEstimate no_key;
        set_notice(state.notice, NoticeKind::Success,
                   analyzed_notice_text(catalog_of(state), name, count,
                                        state.clip_correction ? state.clip_correction->key : no_key),
                   now);
    }
    void operator()(ProjectOpened& m) const {
        start_path_settled(m.result.has_value());
        if (!m.result) return file_error_notice(state, "notice.not_project", m.path, std::move(m.result.error()), now);
        push_recent_path(state.recent_paths, m.path);
        install_opened_session(state, std::move(**m.result));
    }
    void operator()(RenderFinished& m) const {
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        show_render(state, m);
    }
    void operator()(ReanalysisFinished& m) const {
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        // Records which detector made the new analysis, for detector_is_yin to report once no
        // analysis is running.
        state.analysis_used_yin = m.detector == DetectorChoice::Yin;
        if (auto stored = engine::store_analysis_result(state.session, std::move(**m.result)); !stored)
            return error_notice(state, stored.error().message(), now);
        // The note data has changed, so the clip correction is prepared again before the new
        // render starts.
        schedule_render(state);
    }
    void operator()(ResegmentFinished& m) const {
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        // This replaces the notes without a new pitch analysis, so analysis_used_yin keeps its
        // value.
        if (auto attached = engine::attach_note_analysis(state.session, std::move(**m.result)); !attached)
            return error_notice(state, attached.error().message(), now);
        schedule_render(state);
    }
    void operator()(GuideAnalysed& m) const {
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        GuideAnalysis& guide = **m.result;
        // One message type serves both guide stages. A path together with its analysis is the
        // first stage, a match is the second, and the first is tested first. With neither, nothing
        // happens.
        if (guide.reference_path && guide.reference_analysis) return adopt_reference_take(state, guide, now);
        if (guide.match) adopt_reference_match(state, *std::move(guide.match), now);
    }
    void operator()(ExportFinished& m) const {
        // Tested before the general failure, because a refused folder gets its own text with the
        // raw error attached.
        if (!m.result && m.refused_folder) {
            // The folder the user chose, not the part file the writer made in it.
            const std::array<kavri::MessageArg, 1> args = {{{"folder", m.refused_folder->string()}}};
            // Printed before the error string is moved into the notice.
            platform::write_stderr_line("Melvane: export: " + m.result.error());
            return set_error_notice(state.notice,
                                    kavri::translate_and_format(catalog_of(state), "notice.folder_refused", args),
                                    std::move(m.result.error()), now);
        }
        if (!m.result) return error_notice(state, std::move(m.result.error()), now);
        const kavri::TextCatalog catalog = catalog_of(state);
        const std::vector<std::filesystem::path>& written = *m.result;
        std::string text;
        // A single file is named by its path; any other number, zero included, is given as a
        // count.
        if (written.size() == 1) {
            const kavri::MessageArg args[] = {{"path", written.front().string()}};
            text = kavri::translate_and_format(catalog, "notice.exported_one", args);
        } else {
            const kavri::MessageArg args[] = {{"count", std::to_string(written.size())}};
            text = kavri::translate_and_format(catalog, "notice.exported_many", args);
        }
        set_notice(state.notice, NoticeKind::Success, std::move(text), now);
    }
};

// A discovery failure becomes a warning once, when it first shows; the next
// scan clears it, so the same failure after a rescan is shown again.
void show_discovery_failure(AppState& state, std::optional<std::string> status, NoticeClock::time_point now) {
    // The comparison must come before the assignment below, or the new status would always equal
    // the stored one and no warning would appear.
    if (status && status != state.discovery_status) set_notice(state.notice, NoticeKind::Warning, *status, now);
    state.discovery_status = std::move(status);
}

}  // namespace

// Tells which detector to show. While analysing, or before there is an analysis, it is the one
// that would be used: YIN if the runtime is unavailable. Afterwards it is the one that was used.
// Phase 1 with the runtime available gives false; phase 5 with an analysis made by YIN gives true.
bool detector_is_yin(std::uint8_t progress_phase, bool analysed, bool used_yin, bool runtime_available) {
    const bool analysing = progress_phase <= 2;  // loading the demo, importing, analysing
    return analysing || !analysed ? !runtime_available : used_yin;
}

// Index 3 becomes 5 and the others pass unchanged, so an index of 2 or less still counts as
// analysing in detector_is_yin.
std::uint8_t progress_phase_code(std::uint8_t phase_index) { return phase_index == 3 ? kAligningPhase : phase_index; }

void handle_job_message(AppState& state, JobMessage message, NoticeClock::time_point now) {
    // Results of jobs that are no longer current are dropped here, before they can touch the
    // progress or the session.
    if (!is_current_job_message(state.job_hub, message)) return;
    const std::uint8_t kind = job_message_kind(message);
    // These three kinds leave the progress as it is; the others reset it. The reset comes before
    // the visit so that a handler can start a new stage and set its phase again.
    if (kind != 0 && kind != 4 && kind != 9) {
        state.progress_phase = kIdlePhase;
        state.progress_fraction = 0.0f;
    }
    std::visit(ApplyResult{state, now}, message);
}

IncomingSession incoming_session(LoadedSession loaded) {
    // Brings a LoadedSession into the form install_session takes. The analysis itself is not
    // carried over, just whether YIN made it.
    const bool yin = loaded.analysis.detector == DetectorChoice::Yin;
    return IncomingSession{std::move(loaded.session), loaded.track_id,          loaded.clip_id,
                           std::move(loaded.overview), std::move(loaded.correction), yin};
}

void install_loaded_session(AppState& state, LoadedSession loaded, bool keep_pending_text) {
    install_session(state, incoming_session(std::move(loaded)), keep_pending_text);
}

void start_render(AppState& state, bool restart) { start_render_of(state, read_session_status(state.session), restart); }

// The follow-up to a change in the session: prepares the selected clip's correction, marks the
// stale spans and starts a render, all from one snapshot so that the three agree. Needs
// state.engine to be set.
void schedule_render(AppState& state) {
    engine::SessionSnapshot snapshot = read_session_status(state.session);
    const engine::WaveformOverview* overview = state.take_overview ? &*state.take_overview : nullptr;
    // If the preparation fails, the earlier correction stays and the render still starts.
    if (auto prepared = engine::prepare_clip_correction(*state.engine, snapshot, state.selected_clip, overview,
                                                        concurrency::new_cancel_token())) {
        state.clip_correction = *std::move(prepared);
    }
    // Marked now, so the spans count as stale while the render runs; show_render works them out
    // again when it arrives. It must precede the next call, which moves the snapshot away.
    refresh_stale_spans(state, snapshot);
    // With no audio loaded there is nothing to swap a preview into, so a full restart is asked
    // for.
    start_render_of(state, std::move(snapshot), !is_audio_loaded(state.audio));
}

void copy_locked_scale(ViewState& ui, const engine::Project& project) {
    // Without scale rules, or with a kind outside 1 to 13, the view state is left untouched, the
    // flag included. A caller that wants the flag off must clear it first.
    if (!project.tuning.rules) return;
    const harmony::Scale& scale = project.tuning.rules->scale;
    const auto kind = static_cast<std::uint16_t>(scale.kind.tag);
    if (kind < 1 || kind > 13) return;
    ui.remembered_tonic = static_cast<std::uint8_t>(scale.tonic);
    ui.remembered_scale_kind = kind;
    ui.remembered_custom_mask = scale.kind.custom_mask;
    ui.scale_remembered = true;
}

void apply_app_theme(kavri::KitContext& context, std::uint8_t appearance, std::uint8_t accent) {
    kavri::ThemeRequest request;
    request.appearance = static_cast<kavri::Appearance>(appearance);
    request.accent = static_cast<kavri::AccentColor>(accent);
    kavri::install_kit_theme(kavri::theme_for_appearance(request, context), context);
}

std::string analyzed_notice_text(const kavri::TextCatalog& catalog, std::string_view project_name,
                                 std::size_t note_count, const tonality::KeyEstimate& key) {
    std::optional<tonality::KeyCandidate> chosen = key.key;
    // Falls back to the first candidate when no key was settled on. The confidence test below
    // applies to either.
    if (!chosen && !key.candidates.empty()) chosen = key.candidates.front();
    std::vector<kavri::MessageArg> args = {{"name", std::string(project_name)}, {"count", std::to_string(note_count)}};
    // Written as a negated comparison so that a NaN confidence also takes the text without a key.
    if (!chosen || !(key.confidence >= kScaleTargetConfidence))
        return kavri::translate_and_format(catalog, "notice.analyzed", args);
    args.push_back({"key", format_key_label(chosen->tonic, static_cast<std::uint8_t>(chosen->mode), catalog)});
    // Rounded to the nearest whole percent: 0.826 is shown as 83.
    args.push_back({"pct", std::to_string(static_cast<int>(std::lround(key.confidence * 100.0f)))});
    return kavri::translate_and_format(catalog, "notice.analyzed_with_key", args);
}

engine::SessionSnapshot read_session_status(const engine::EditingSession& session) {
    return engine::snapshot_editing_session(session);
}

// Runs once before drawing and returns the notice's age. Audio, recordings, job results and
// plugins are folded in first, so the close check and the notice update see the session and the
// notices as this pass leaves them.
float fold_frame_updates(AppState& state, kavri::KitContext& context, NoticeClock::time_point now) {
    // Commands left waiting go out ahead of those that the results below may send.
    flush_pending_audio_commands(state.audio);
    if (auto recorded = engine::end_microphone_recording(state.recorder))
        handle_capture_event(state, *std::move(recorded));
    for (JobMessage& message : drain_job_messages(state.job_hub)) {
        handle_job_message(state, std::move(message), now);
    }
    // Polled after the job messages, so a session installed in this pass is the one the plugin
    // host sees. A true answer leads to a new render.
    if (state.plugin_host && state.plugin_host->poll(*read_session_status(state.session).project))
        schedule_render(state);
    if (state.plugin_host) show_discovery_failure(state, state.plugin_host->inserts().discovery_status, now);

    // Closing is held back while there are unsaved changes and no confirmation. Quit is stored as
    // the command to carry out later, and the dialog opens. A project without changes, or a
    // confirmed close, passes straight through.
    if (kavri::is_close_requested(context) && !state.close_confirmed && read_session_status(state.session).dirty) {
        kavri::cancel_close_request(context);
        state.pending_command = Quit{};
        edit_ui(state, [](ViewState& ui) { ui.close_confirm_open = true; });
    }

    // Copied before update_notice, so that it works with the current hover state.
    state.notice.notice_hovered = state.ui.notice_hovered;
    const float notice_age = update_notice(state.notice, context, now);
    // Installed in each pass, so a changed appearance or accent shows when the views next draw.
    apply_app_theme(context, state.ui.appearance, state.ui.accent);
    return notice_age;
}

}  // namespace app
