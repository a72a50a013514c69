// Sections: shared operations; presets; the dispatch.
#include "app/actions/action_handler.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/state/custom_presets/knob_values.hpp"
#include "app/state/app_action.hpp"
#include "app/i18n/app_texts.hpp"
#include "app/state/app_state.hpp"
#include "app/state/edits/note_commands.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/model/project_lookup.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/text_catalog.hpp"

namespace app {

namespace {

// Phase and starting fraction that AlignGuide writes just before it starts the guide job;
// Reanalyze starts its own progress at 0 instead.
constexpr std::uint8_t kAligningPhase = 5;
constexpr float kAlignStartFraction = 0.15f;

// The knob rows of the six built-in presets, in BuiltinPreset order.
void error_notice(AppState& state, std::string text) {
    set_notice(state.notice, NoticeKind::Error, std::move(text), NoticeClock::now());
}

// The text is translated and filled in at once, in the language set at the time of the call. The
// caller gets a finished string, which a later change of language does not touch.
std::string preset_notice(const AppState& state, std::string_view key, const std::string& name) {
    const kavri::MessageArg args[] = {{"name", name}};
    return kavri::translate_and_format(app_text_catalog(state.ui.ui_language), key, args);
}

// Hands over the whole list, so a caller changes state.custom_presets first and calls this
// afterwards. A failed save raises an error notice but does not roll the list in memory back.
void write_custom_presets(AppState& state) {
    if (auto saved = save_custom_presets(state.custom_presets); !saved) error_notice(state, saved.error());
}

// The range from tab to carriage return covers codes 9 to 13, so line feed, vertical tab and form
// feed count as blank too. An empty text is blank as well, since all_of is true when there is
// nothing to test.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Copies the ids out of the selection, so the list a command works through stays the same even if
// the selection changes meanwhile.
std::vector<NoteId> selection_of(const AppState& state) {
    return {state.ui.note_selection.begin(), state.ui.note_selection.end()};
}

// Commits one project-wide edit under the action's gesture.
void commit_project_edit(AppState& state, engine::EditOp edit, bool continuing) {
    // With continuing false this returns no key and also closes a gesture that was still active. A
    // one-off edit such as SetRenderEngine therefore never carries the key of a drag before it.
    std::optional<engine::GestureKey> gesture = current_gesture(state, continuing);
    commit_result(state, commit_edits(state.session, {std::move(edit)}, state.selected_clip, std::move(gesture)));
}

// ---- the dispatch --------------------------------------------------------------

struct Dispatch {
    // Both members are references, so the const call operators can still change the state and the
    // context: const covers the reference, not what it refers to.
    AppState& state;
    kavri::KitContext& context;

    // Way out for the operators whose edit function returns an EditOutcome. An operator that calls
    // such a function must wrap it in done, or the outcome never reaches commit_result.
    void done(const EditOutcome& outcome) const { commit_result(state, outcome); }

    void operator()(const action::Undo&) const { step_revision(state, false); }
    void operator()(const action::Redo&) const { step_revision(state, true); }
    // Takes its action by non-const reference so that the command can be moved out instead of
    // copied. This works because apply_app_action visits its own copy of the action.
    void operator()(action::RunFileCommand& a) const { request_file_command(state, context, std::move(a.command)); }

    void operator()(const action::TransportPlay&) const { send_play(state.audio); }
    void operator()(const action::TransportPause&) const { send_pause(state.audio); }
    void operator()(const action::TransportStop&) const { send_stop(state.audio); }
    void operator()(const action::TransportSeek& a) const { send_seek(state.audio, a.seconds); }
    void operator()(const action::TransportTogglePlay& a) const { toggle_playback(state.audio, a.seconds); }
    void operator()(const action::TransportToggleLoop&) const { toggle_loop(state.audio); }
    void operator()(const action::TransportSetLoop& a) const { set_loop_region(state.audio, a.region); }
    void operator()(const action::TransportToggleMonitor&) const { toggle_monitor(state.audio); }
    void operator()(const action::AuditionPitch& a) const {
        const auto project = read_session_status(state.session).project;
        // The tone follows the project's tuning: with a concert pitch of 442 Hz it gets 442. With
        // no project open it gets 440 Hz, the usual standard.
        send_reference_tone(state.audio, a.pitch,
                            project ? static_cast<float>(project->tuning.concert_pitch_hz) : 440.0f);
    }

    void operator()(const action::ApplyBuiltinPreset& a) const {
        apply_knob_values(state, a.preset, builtin_preset_knobs(a.preset));
    }
    // The stored preset of that name when there is one: an earlier action of
    // the same frame may have saved it anew.
    void operator()(const action::ApplyCustomPreset& a) const {
        const auto it = std::find_if(state.custom_presets.begin(), state.custom_presets.end(),
                                     [&](const CustomPreset& p) { return p.name == a.name; });
        // The knobs carried by the action serve when no stored preset has the name, for example
        // when it was deleted before this action ran.
        apply_knob_values(state, a.name, it != state.custom_presets.end() ? it->knobs : a.knobs);
    }
    void operator()(const action::OpenSavePreset&) const {
        // An active custom preset puts its own name in the field, even over text typed earlier.
        // With a built-in preset active, typed text stays and only a blank field gets the
        // translated default name.
        if (const auto* custom = std::get_if<std::string>(&state.ui.active_preset)) {
            state.ui.preset_name = *custom;
        } else if (is_blank(state.ui.preset_name)) {
            state.ui.preset_name =
                std::string(kavri::translate_text(app_text_catalog(state.ui.ui_language), "preset.default_name"));
        }
        state.ui.save_preset_open = true;
    }
    void operator()(const action::SaveCustomPreset& a) const {
        // The cleaned name is the one that is looked up, stored and made active. If cleaning
        // leaves nothing, the action ends here: no preset is saved and save_preset_open keeps its
        // value.
        const std::string name = clean_preset_name(a.name);
        if (name.empty()) return;
        const auto it = std::find_if(state.custom_presets.begin(), state.custom_presets.end(),
                                     [&](const CustomPreset& p) { return p.name == name; });
        // Saving under a name already in the list replaces the knobs in place, so the preset keeps
        // its position and no second entry with that name is added. A new name goes to the end.
        if (it != state.custom_presets.end())
            it->knobs = a.knobs;
        else
            state.custom_presets.push_back({name, a.knobs});
        write_custom_presets(state);
        state.ui.active_preset = name;
        state.ui.save_preset_open = false;
        set_notice(state.notice, NoticeKind::Success, preset_notice(state, "notice.preset_saved", name),
                   NoticeClock::now());
    }
    void operator()(const action::DeleteCustomPreset& a) const {
        // Erases by exact name and counts the entries removed. A count of zero means the name is
        // unknown, so nothing is written and no notice appears.
        if (std::erase_if(state.custom_presets, [&](const CustomPreset& p) { return p.name == a.name; }) == 0) return;
        write_custom_presets(state);
        // The active preset must not name an entry that is gone, so it falls back to Clean, but
        // only if the deleted preset was the active one. No knob values are applied here.
        if (const auto* custom = std::get_if<std::string>(&state.ui.active_preset); custom && *custom == a.name)
            state.ui.active_preset = BuiltinPreset::Clean;
        set_notice(state.notice, NoticeKind::Info, preset_notice(state, "notice.preset_deleted", a.name),
                   NoticeClock::now());
    }

    void operator()(const action::SetGlobalCorrection& a) const {
        pitch::CorrectionParams params = a.params;
        // Walks the field table through member pointers, so a field is limited here only if it is
        // listed in kCorrectionFields. The table also supplies each field's range.
        for (const pitch::CorrectionField& field : pitch::kCorrectionFields) {
            float& value = params.*field.value;
            // NaN needs its own test because it compares false with both limits, and std::clamp
            // would hand it back unchanged. It becomes the field's minimum, while an infinite
            // value ends at the nearer limit.
            value = std::isnan(value) ? field.min : std::clamp(value, field.min, field.max);
        }
        commit_project_edit(state, engine::edit::SetProjectCorrection{params}, a.continuing);
    }
    void operator()(const action::SetGlobalFormant& a) const {
        const auto project = read_session_status(state.session).project;
        if (!project) return;
        // The edit carries a complete FormantSettings, so it starts from the project's current
        // one. Building a fresh one would reset the settings this action does not mention.
        fx::FormantSettings formant = project->formant;
        // The shift stays within an octave either way: 15 becomes 12 and -20 becomes -12. NaN
        // becomes 0, which means no shift.
        formant.shift_semitones = std::isnan(a.semitones) ? 0.0f : std::clamp(a.semitones, -12.0f, 12.0f);
        commit_project_edit(state, engine::edit::SetProjectFormant{formant}, a.continuing);
    }
    void operator()(const action::EndGesture&) const {
        // The gesture has two sides, and both must end. Clearing the flag makes the next
        // continuing edit draw a new key, and the session is told separately.
        state.edit_gesture.active = false;
        engine::end_edit_gesture(state.session);
    }

    void operator()(const action::SetScale& a) const { done(set_scale(state, a.tonic, a.scale_kind, a.mask)); }
    void operator()(const action::ToggleScaleDegree& a) const { done(toggle_scale_degree(state, a.pitch_class)); }
    void operator()(const action::ApplyDetectedKey&) const { done(apply_detected_key(state)); }

    void operator()(const action::Canvas& a) const {
        // Copy and paste work on this selection, whereas delete and reanalyze below use the ids
        // carried by the event, which need not be selected. These four go to their own functions;
        // any other event goes on to canvas().
        const std::vector<NoteId> selection = selection_of(state);
        if (std::holds_alternative<kavri_pitch::CopySettings>(a.event))
            return copy_settings_of_notes(state, context, selection);
        if (std::holds_alternative<kavri_pitch::PasteSettings>(a.event))
            return paste_settings_to_notes(state, selection);
        if (const auto* e = std::get_if<kavri_pitch::DeleteNotes>(&a.event)) return remove_notes(state, e->ids);
        if (const auto* e = std::get_if<kavri_pitch::ReanalyzeRegion>(&a.event)) {
            // schedule_reanalysis takes a list of ids, so the single note is wrapped in an array
            // of one.
            const NoteId ids[] = {e->id};
            return schedule_reanalysis(state, ids);
        }
        canvas(a.event);
    }
    void operator()(const action::EditLane& a) const {
        // An edit that is not committed yet, or has no values, leaves the project alone. The
        // committed one is passed without a gesture key, so it stands as an edit of its own.
        if (!a.edit.commit || !a.edit.values) return;
        done(set_notes_values(state, a.edit.lane, *a.edit.values, std::nullopt));
    }
    // Packs the selection into the event type the canvas uses, so this command and the canvas
    // share one path through apply_canvas_event. ResetSelected, ResetAll and SplitSelected do the
    // same.
    void operator()(const action::SnapSelected&) const { canvas(kavri_pitch::SnapToScale{selection_of(state)}); }
    void operator()(const action::DeleteSelected&) const { remove_notes(state, selection_of(state)); }
    void operator()(const action::ResetSelected&) const { canvas(kavri_pitch::ResetPitchEdit{selection_of(state)}); }
    void operator()(const action::ResetAll&) const {
        // Without a clip correction there are no notes to list, so the action does nothing.
        // Otherwise it resets each note of the clip, selected or not.
        if (!state.clip_correction) return;
        std::vector<NoteId> all;
        for (const engine::NoteView& n : state.clip_correction->notes) all.push_back(n.id);
        canvas(kavri_pitch::ResetPitchEdit{std::move(all)});
    }
    void operator()(const action::SplitSelected&) const {
        if (!state.clip_correction) return;
        // The selected note that comes first in the model.
        for (const engine::NoteView& n : state.clip_correction->notes) {
            if (!state.ui.note_selection.contains(n.id)) continue;
            // Splits at the middle of the note: one from 2.0 to 3.0 seconds is cut at 2.5. The
            // return limits the action to one note and leaves the loop before it could go on
            // reading notes that the edit may have replaced.
            return canvas(kavri_pitch::SplitNote{n.id, 0.5 * (n.start_seconds + n.end_seconds)});
        }
    }
    void operator()(const action::GlueSelected&) const { done(glue_notes(state, selection_of(state))); }
    void operator()(const action::ReanalyzeSelected&) const { schedule_reanalysis(state, selection_of(state)); }

    void operator()(const action::SetNotePitch& a) const { note(NoteField::Pitch, a); }
    void operator()(const action::SetNoteFormant& a) const { note(NoteField::Formant, a); }
    void operator()(const action::SetNoteGain& a) const { note(NoteField::Gain, a); }
    void operator()(const action::SetNoteVibrato& a) const { note(NoteField::VibratoKeep, a); }
    void operator()(const action::SetNoteDrift& a) const { note(NoteField::Drift, a); }
    void operator()(const action::FollowGlobal& a) const { done(follow_global(state, a.notes, a.field)); }
    void operator()(const action::NudgeNotes& a) const { done(nudge_notes(state, a.notes, a.cents)); }
    void operator()(const action::SetNotesGain& a) const { notes(kavri_pitch::LaneKind::Gain, a); }
    void operator()(const action::SetNotesFormant& a) const { notes(kavri_pitch::LaneKind::Formant, a); }
    void operator()(const action::SetNotesVibrato& a) const { notes(kavri_pitch::LaneKind::Vibrato, a); }
    void operator()(const action::SetNotesDrift& a) const { notes(kavri_pitch::LaneKind::Drift, a); }
    void operator()(const action::CopyNoteSettings&) const {
        copy_settings_of_notes(state, context, selection_of(state));
    }
    void operator()(const action::PasteNoteSettings&) const { paste_settings_to_notes(state, selection_of(state)); }

    void operator()(const action::AddHarmonyRecipe& a) const { done(add_harmony_recipe(state, a.recipe)); }
    void operator()(const action::RemoveVoice& a) const { done(remove_voice(state, a.voice_id)); }
    void operator()(const action::ToggleVoiceMute& a) const { done(toggle_voice_mute(state, a.voice_id)); }
    void operator()(const action::ToggleVoiceSolo& a) const { done(toggle_voice_solo(state, a.voice_id)); }
    void operator()(const action::EditVoice& a) const { done(edit_voice(state, a.edit)); }
    void operator()(const action::SetTrackMix& a) const { done(set_track_mix(state, a.gain_db, a.pan)); }
    void operator()(const action::SetRenderEngine& a) const {
        const auto project = read_session_status(state.session).project;
        if (!project) return;
        // Copies the current settings and changes only the engine, because the edit replaces the
        // render settings as a whole.
        codec::RenderSettings render = project->render_settings;
        render.engine = static_cast<codec::RenderEngine>(a.renderer);
        commit_project_edit(state, engine::edit::SetRenderSettings{render}, false);
    }

    void operator()(const action::Reanalyze& a) const {
        const std::optional<engine::AssetId> asset = selected_clip_asset(state);
        if (!asset) return;
        // Progress is set before the job starts, so it does not go on showing the phase and
        // fraction of an earlier job.
        state.progress_phase = kAnalysisPhase;
        state.progress_fraction = 0.0f;
        start_reanalyze_job(state.job_hub, ReanalyzeJobInput{read_session_status(state.session), *asset, a.detector});
    }
    void operator()(const action::AlignGuide&) const {
        // One snapshot serves the whole action. The clip pointer leads into the project it holds,
        // and the job receives the same snapshot, so it works on the state that was checked here.
        const engine::SessionSnapshot status = read_session_status(state.session);
        const engine::Clip* clip =
            status.project ? engine::find_clip_by_id(*status.project, state.selected_clip) : nullptr;
        // Aligning needs a selected clip that already has a reference. Without one the action ends
        // before the progress fields are touched.
        if (clip == nullptr || !clip->reference) return;
        state.progress_phase = kAligningPhase;
        state.progress_fraction = kAlignStartFraction;
        start_guide_job(state.job_hub, GuideJobInput{status, state.selected_clip, std::nullopt, std::nullopt});
    }
    void operator()(const action::ClearGuide&) const {
        // Serves only as a test that the selected clip has an asset; the edit itself names the
        // clip and gives it an empty reference.
        if (!selected_clip_asset(state)) return;
        commit_project_edit(state, engine::edit::SetReference{std::nullopt, state.selected_clip}, false);
    }
    void operator()(const action::TrackFx& a) const {
        if (!state.plugin_host) return;
        // The kit keeps the layout in points with no display scale of its own.
        const engine::TrackFxOutcome outcome = state.plugin_host->run_track_fx(state.session, a.command, 1.0f);
        // The message and the change are independent: a command may warn and still have changed
        // something. This outcome does not pass through done, so the render is requested here, and
        // only after a change.
        if (outcome.message) set_notice(state.notice, NoticeKind::Warning, *outcome.message, NoticeClock::now());
        if (outcome.changed) schedule_render(state);
    }

    void operator()(const action::SetAppearance& a) const { state.ui.appearance = a.appearance; }
    void operator()(const action::SetAccent& a) const { state.ui.accent = a.accent; }
    void operator()(const action::SetLanguage& a) const {
        // The language is kept in two places: the application's texts are looked up by
        // ui_language, while the kit has its own active language in the context. Setting one alone
        // would leave them in different languages.
        state.ui.ui_language = a.language;
        kavri::set_active_language(context, a.language);
    }
    void operator()(const action::DismissNotice&) const { clear_notice(state.notice); }
    void operator()(const action::Save&) const { save_project(state, false); }
    void operator()(const action::SaveAs&) const { save_project(state, true); }
    void operator()(const action::ChooseFile& a) const { choose_file(state, context, a.kind); }
    void operator()(const action::ResolvePending& a) const { resolve_pending(state, context, a.save_first); }
    void operator()(const action::KeepEditing&) const { keep_editing(state); }
    void operator()(const action::ToggleRecording&) const { toggle_recording(state, context); }
    void operator()(const action::Export&) const { export_project(state); }
    void operator()(const action::ExportMidi&) const { export_midi(state); }

    void canvas(const kavri_pitch::CanvasEvent& event) const {
        // The clip correction is optional, so the function receives a pointer to it, or null when
        // there is none.
        done(apply_canvas_event(state.session, state.selected_clip, event,
                                state.clip_correction ? &*state.clip_correction : nullptr));
    }
    void note(NoteField field, const action::NoteValueEdit& a) const {
        // Successive values of one drag arrive with continuing set and so share a key; a single
        // change has none.
        std::optional<engine::GestureKey> gesture = current_gesture(state, a.continuing);
        done(set_note_value(state, field, a.note, a.value, std::move(gesture)));
    }
    void notes(kavri_pitch::LaneKind kind, const action::NotesValueEdit& a) const {
        std::vector<kavri_pitch::NoteValue> values;
        // Gives the same value to each listed note: a gain of 3 for two notes makes two entries of
        // 3. They go out in one call, so there is one outcome to commit.
        for (NoteId id : a.notes) values.push_back({id, a.value});
        std::optional<engine::GestureKey> gesture = current_gesture(state, a.continuing);
        done(set_notes_values(state, kind, values, std::move(gesture)));
    }
};

}  // namespace

// ---- shared operations ---------------------------------------------------------

std::optional<engine::GestureKey> current_gesture(AppState& state, bool continuing) {
    if (!continuing) {
        state.edit_gesture.active = false;
        return std::nullopt;
    }
    // A key is drawn only when no gesture is active, and later edits reuse it. Edits with
    // continuing true, true, false, true get key A, key A, no key and then a new key B, because
    // the third one cleared the flag.
    if (!state.edit_gesture.active) state.edit_gesture = {true, engine::new_uuid_v4()};
    return state.edit_gesture.key;
}

// The action is taken by value and visited as a non-const object, which lets RunFileCommand give
// up its command. Dispatch has no catch-all overload, so a new kind of action does not compile
// until it gets an operator.
void apply_app_action(AppState& state, kavri::KitContext& context, AppAction action) {
    std::visit(Dispatch{state, context}, action);
}

}  // namespace app
