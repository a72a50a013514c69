// Sections: lookups; session steps and presets; note commands; canvas
// requests; per-note values; scale; harmony voices; track mix.
#include "app/state/edits/note_commands.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/i18n/app_texts.hpp"
#include "app/i18n/key_names.hpp"
#include "app/state/app_state.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/retime/retime.hpp"
#include "engine/model/project_lookup.hpp"
#include "harmony/scale_targets.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "app/state/custom_presets/knob_values.hpp"

namespace app {

namespace {

// ---- lookups -------------------------------------------------------------------

constexpr float kCentsChange = 0.05f;
// Formant shifts in semitones and typed gains in decibels below this size count as zero.
constexpr float kValueChange = 0.02f;
// Keeps divisions by a note's length finite when its start and end coincide.
constexpr double kMinSpanSeconds = 0.0001;
constexpr double kUnlockedMaxShift = 0.55;  // semitones

using EditList = std::vector<engine::EditOp>;

// The project and the clip an edit addresses.
struct ClipScope {
    // Holding the project keeps it alive, and with it the clip that the pointer below refers to.
    // The clip pointer must not be used after the scope is gone.
    std::shared_ptr<const engine::Project> project;
    const engine::Clip* clip = nullptr;
};

// Gives a scope only when both the project and the clip exist, so callers can use both without
// checking again.
std::optional<ClipScope> clip_scope(const engine::EditingSession& session, engine::ClipId clip) {
    ClipScope scope{read_session_status(session).project, nullptr};
    if (!scope.project) return std::nullopt;
    scope.clip = engine::find_clip_by_id(*scope.project, clip);
    if (scope.clip == nullptr) return std::nullopt;
    return scope;
}

// Null while the selected clip has no correction. The pointer goes stale when
// state.clip_correction is replaced.
const engine::ClipCorrection* note_model(const AppState& state) {
    return state.clip_correction ? &*state.clip_correction : nullptr;
}

// Accepts a null model so that callers can pass note_model directly and check one result for both
// cases.
const engine::NoteView* find_view(const engine::ClipCorrection* model, NoteId id) {
    if (model == nullptr) return nullptr;
    const auto it =
        std::find_if(model->notes.begin(), model->notes.end(), [&](const engine::NoteView& n) { return n.id == id; });
    return it == model->notes.end() ? nullptr : &*it;
}

bool contains(std::span<const NoteId> ids, NoteId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The views named by `ids`, in model order.
std::vector<const engine::NoteView*> views_in_model_order(const engine::ClipCorrection* model,
                                                          std::span<const NoteId> ids) {
    // Walking the model rather than the ids drops unknown ids, and a repeated id still gives one
    // view.
    std::vector<const engine::NoteView*> views;
    if (model == nullptr) return views;
    for (const engine::NoteView& n : model->notes)
        if (contains(ids, n.id)) views.push_back(&n);
    return views;
}

pitch::NoteId engine_note(const engine::NoteView& view) { return pitch::NoteId{view.id}; }

// Null means the note has no edit of its own in the clip.
const pitch::NoteEdit* stored_edit(const engine::Clip& clip, pitch::NoteId note) {
    const auto it = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                 [&](const pitch::NoteEdit& e) { return e.id == note; });
    return it == clip.note_edits.end() ? nullptr : &*it;
}

// The note's edit, or the default one: no curve, no patch, the global target.
pitch::NoteEdit edit_or_default(const engine::Clip& clip, const engine::NoteView& view) {
    // A set edit carries the whole NoteEdit, so callers start from the stored one and change
    // single fields; starting from a blank edit would lose the rest.
    if (const pitch::NoteEdit* e = stored_edit(clip, engine_note(view))) return *e;
    pitch::NoteEdit edit;
    edit.id = engine_note(view);
    return edit;
}

const engine::NoteFormant* stored_formant(const engine::Clip& clip, pitch::NoteId note) {
    const auto it = std::find_if(clip.note_formants.begin(), clip.note_formants.end(),
                                 [&](const engine::NoteFormant& f) { return f.note == note; });
    return it == clip.note_formants.end() ? nullptr : &*it;
}

// NaN becomes the lower limit, because std::clamp would return it unchanged and it would end up in
// the project.
float clamp_value(float value, float lo, float hi) { return std::isnan(value) ? lo : std::clamp(value, lo, hi); }

engine::EditOp set_edit(pitch::NoteEdit edit, engine::ClipId clip) {
    return engine::edit::SetNoteEdit{std::move(edit), clip};
}

// The formant edit of one note: a set at 0.02 or more, else a removal of an
// existing one, else nothing.
std::optional<engine::EditOp> note_formant_edit(const engine::Clip& clip, engine::ClipId clip_id,
                                                const engine::NoteView& view, float shift) {
    const pitch::NoteId note = engine_note(view);
    // A shift of -0.5 is set, while 0.01 counts as zero and takes the removal path below.
    if (std::abs(shift) >= kValueChange) {
        fx::FormantSettings settings;
        settings.shift_semitones = shift;
        // With the envelope shift at zero, effective_formant_shift of these settings is exactly
        // the given shift.
        settings.preserve = 1.0f;
        settings.pitch_envelope_shift_semitones = 0.0f;
        return engine::edit::SetNoteFormant{note, settings, clip_id};
    }
    if (stored_formant(clip, note) != nullptr) return engine::edit::RemoveNoteFormant{note, clip_id};
    return std::nullopt;
}

// Part of the pitch envelope shift is taken off in proportion to preserve: a shift of 2 with
// preserve 1 and an envelope shift of 0.5 gives 1.5.
float effective_formant_shift(const fx::FormantSettings& f) {
    return f.shift_semitones - f.preserve * f.pitch_envelope_shift_semitones;
}

// Without tuning rules the default scale stands in, the same one scale_edits uses when no scale is
// locked.
harmony::Scale project_scale(const engine::Project& project) {
    return project.tuning.rules ? project.tuning.rules->scale : harmony::Scale{};
}

// All edits in the list go into a single batch, so one user action should be collected into one
// list before this call.
EditOutcome commit_to_clip(AppState& state, EditList edits, std::optional<engine::GestureKey> gesture = std::nullopt) {
    return commit_edits(state.session, std::move(edits), state.selected_clip, std::move(gesture));
}

std::string notice_text(const AppState& state, std::string_view key, std::size_t count) {
    const kavri::MessageArg args[] = {{"count", std::to_string(count)}};
    return kavri::translate_and_format(app_text_catalog(state.ui.ui_language), key, args);
}

// ---- canvas requests -----------------------------------------------------------

struct CanvasEdits {
    // A visitor over canvas events in which each overload returns the edits for its event. An
    // empty list means there is nothing to commit, which is also the answer to events whose commit
    // flag is false. The members are references, so an instance must not outlive the project, clip
    // and model it was made from.
    const engine::Project& project;
    const engine::Clip& clip;
    engine::ClipId clip_id;
    const engine::ClipCorrection& model;

    // Manual cents moved by (target - displayed pitch); nothing below 0.05 cents.
    EditList pitch_moves(std::span<const kavri_pitch::NotePitch> targets) const {
        EditList edits;
        for (const kavri_pitch::NotePitch& t : targets) {
            const engine::NoteView* view = find_view(&model, t.id);
            if (view == nullptr) continue;
            // The difference is taken from the displayed pitch but added to the stored manual
            // cents. A note shown at 60.2 and moved to 60.5 gets 30 cents on top of what it
            // already had.
            const float delta = (t.pitch - view->target_pitch) * 100.0f;
            // A target that is not finite is dropped here, before clamp_value could turn NaN into
            // the lowest offset.
            if (!std::isfinite(delta) || std::abs(delta) < kCentsChange) continue;
            pitch::NoteEdit edit = edit_or_default(clip, *view);
            // Manual offsets stay within three octaves either way.
            edit.manual_cents = clamp_value(edit.manual_cents + delta, -3600.0f, 3600.0f);
            edits.push_back(set_edit(std::move(edit), clip_id));
        }
        return edits;
    }

    EditList operator()(const kavri_pitch::SetPitches& e) const {
        return e.commit ? pitch_moves(e.pitches) : EditList{};
    }
    EditList operator()(const kavri_pitch::SetLaneValues& e) const {
        return e.commit ? typed_values(project, clip, clip_id, model, e.lane, e.values) : EditList{};
    }
    // Goes through pitch_moves, so a note that already sits on a scale pitch gives no edit.
    EditList operator()(const kavri_pitch::SnapToScale& e) const {
        const harmony::Scale scale = project_scale(project);
        std::vector<kavri_pitch::NotePitch> targets;
        for (NoteId id : e.ids)
            if (const engine::NoteView* view = find_view(&model, id))
                targets.push_back({id, snap_pitch_to_scale(view->target_pitch, scale)});
        return pitch_moves(targets);
    }
    // Clears the pitch edit and the formant of each note, since the two are stored apart. Removals
    // are added only for what is stored, so an untouched note gives no edit.
    EditList operator()(const kavri_pitch::ResetPitchEdit& e) const {
        EditList edits;
        for (NoteId id : e.ids) {
            const engine::NoteView* view = find_view(&model, id);
            if (view == nullptr) continue;
            const pitch::NoteId note = engine_note(*view);
            if (stored_edit(clip, note) != nullptr) edits.push_back(engine::edit::RemoveNoteEdit{note, clip_id});
            if (stored_formant(clip, note) != nullptr) edits.push_back(engine::edit::RemoveNoteFormant{note, clip_id});
        }
        return edits;
    }
    EditList operator()(const kavri_pitch::SplitNote& e) const {
        const engine::NoteView* view = find_view(&model, e.id);
        if (view == nullptr) return {};
        const double span = std::max(view->end_seconds - view->start_seconds, kMinSpanSeconds);
        // The split time becomes a fraction of the note in seconds and is then applied to its
        // frames, so the two units are never mixed.
        double rel = (e.time - view->start_seconds) / span;
        // Each part keeps at least 15 percent of the note. On a note from 1.0 to 2.0 s with frames
        // 48000 to 96000, a split at 1.05 s gives 0.05, is raised to 0.15 and lands on frame
        // 55200.
        rel = std::isnan(rel) ? 0.15 : std::clamp(rel, 0.15, 0.85);
        const std::uint64_t frames = view->end > view->start ? view->end - view->start : 0;
        const std::uint64_t split = view->start + round_frames(static_cast<double>(frames) * rel);
        // In a very short note rounding can put the split on an edge; a note of one frame has no
        // inner frame at all, so nothing is split.
        if (split <= view->start || split >= view->end) return {};
        return {engine::edit::EditNotes{engine::NoteOp{engine::NoteOp::Split{split, engine_note(*view)}}, clip_id}};
    }
    // The order matters: the first note of the merge is the one kept, the second is absorbed. If
    // either is missing from the model, nothing happens.
    EditList operator()(const kavri_pitch::MergeWithNext& e) const {
        const engine::NoteView* kept = find_view(&model, e.id);
        const engine::NoteView* absorbed = find_view(&model, e.next);
        if (kept == nullptr || absorbed == nullptr) return {};
        return {engine::edit::EditNotes{
            engine::NoteOp{engine::NoteOp::Merge{engine_note(*kept), engine_note(*absorbed)}}, clip_id}};
    }
    EditList operator()(const kavri_pitch::DrawCurve& e) const {
        const engine::NoteView* view = find_view(&model, e.id);
        // The length check also protects the unsigned subtractions below, which would wrap if the
        // end were not after the start.
        if (view == nullptr || !e.commit || view->end <= view->start) return {};
        std::vector<kavri_pitch::PitchPoint> points = e.points;
        // Points can arrive in any order, but the curve needs rising positions. The stable sort
        // keeps points of equal time in the order they were given, so the first of them wins
        // below.
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        const double span = std::max(view->end_seconds - view->start_seconds, kMinSpanSeconds);
        const double frames = static_cast<double>(view->end - view->start);
        std::vector<pitch::DrawnPoint> curve;
        for (const kavri_pitch::PitchPoint& p : points) {
            double rel = (p.time - view->start_seconds) / span;
            rel = std::isnan(rel) ? 0.0 : std::clamp(rel, 0.0, 0.999);
            // Rounding could still reach the end frame, so the position is held at the last frame
            // inside the note.
            const std::uint64_t frame = std::min(view->start + round_frames(frames * rel), view->end - 1);
            // Offsets are cents from the note's center pitch, not from its target, and stay within
            // two octaves: a point at 61.5 over a center of 60 gives 150.
            const float offset = clamp_value((p.pitch - view->center_pitch) * 100.0f, -2400.0f, 2400.0f);
            // Keeps positions strictly rising; of several points that fall on one frame only the
            // first stays.
            if (!curve.empty() && frame <= curve.back().position) continue;
            curve.push_back({frame, offset});
        }
        if (curve.empty()) return {};
        // The new curve replaces the old one as a whole, while the other fields of a stored edit
        // are kept.
        pitch::NoteEdit edit = edit_or_default(clip, *view);
        edit.curve = std::move(curve);
        return {set_edit(std::move(edit), clip_id)};
    }
    EditList operator()(const kavri_pitch::Retime& e) const {
        if (!e.commit) return {};
        RetimeRequest request{e.id, e.new_start, e.new_end, std::nullopt, std::nullopt, e.ripple};
        // The neighbours are optional and passed on only when the event names them.
        if (e.previous) request.previous = e.previous->id;
        if (e.next) request.next = e.next->id;
        // The clip offset is worked out at the project's render rate, as for the warp marker move
        // below.
        return retime_edits(clip, clip_id, clip_offset_seconds(clip, project.render_settings.sample_rate), model,
                            request);
    }
    EditList operator()(const kavri_pitch::MoveHandle& e) const {
        if (!e.commit) return {};
        std::uint64_t index = 0;
        // The reverse of handle_key: bytes 2 and 1 followed by zeros give back index 258.
        for (std::size_t i = 0; i < 8; ++i) index |= std::uint64_t{e.key[i]} << (8 * i);
        return {warp_marker_move(clip, clip_id, clip_offset_seconds(clip, project.render_settings.sample_rate),
                                 model.asset_rate, index, e.time)};
    }
    // Takes the events that have no overload of their own, so std::visit compiles for every
    // alternative and these change nothing.
    template <class Other>
    EditList operator()(const Other&) const {
        return {};
    }

    // Typed multi-note values (lane order: gain, formant, vibrato keep,
    // drift, fine cents).
    static EditList typed_values(const engine::Project& project, const engine::Clip& clip, engine::ClipId clip_id,
                                 const engine::ClipCorrection& model, kavri_pitch::LaneKind kind,
                                 std::span<const kavri_pitch::NoteValue> values) {
        EditList edits;
        for (const kavri_pitch::NoteValue& v : values) {
            const engine::NoteView* view = find_view(&model, v.id);
            if (view == nullptr) continue;
            if (kind == kavri_pitch::LaneKind::Formant) {
                // The lane value is the total shift, so the project's share is taken off to get
                // the note's own. A typed 3 over a project shift of 1 stores 2.
                const float shift = clamp_value(v.value - effective_formant_shift(project.formant), -12.0f, 12.0f);
                if (auto edit = note_formant_edit(clip, clip_id, *view, shift)) edits.push_back(std::move(*edit));
                // Formants are not part of NoteEdit, so the note edit below is skipped for them.
                continue;
            }
            pitch::NoteEdit edit = edit_or_default(clip, *view);
            switch (kind) {
                case kavri_pitch::LaneKind::Gain: {
                    // The lane shows gain with leveling included, and only the note's own part is
                    // stored: a typed -3 dB over a leveling of -1.5 stores -1.5.
                    const float gain = clamp_value(v.value - view->leveling_db, -24.0f, 12.0f);
                    // Tiny remainders of the subtraction become an exact zero.
                    edit.gain_db = std::abs(gain) < kValueChange ? 0.0f : gain;
                    break;
                }
                case kavri_pitch::LaneKind::Vibrato:
                    edit.parameters.vibrato_preserve = clamp_value(v.value, 0.0f, 2.0f);
                    break;
                case kavri_pitch::LaneKind::Drift:
                    edit.parameters.drift = clamp_value(v.value, 0.0f, 1.0f);
                    break;
                case kavri_pitch::LaneKind::Fine:
                    edit.parameters.fine_cents = clamp_value(v.value, -100.0f, 100.0f);
                    break;
                case kavri_pitch::LaneKind::Formant:
                    break;
            }
            edits.push_back(set_edit(std::move(edit), clip_id));
        }
        return edits;
    }
};

// ---- scale ---------------------------------------------------------------------

// A tuning edit locking `scale` (none: no scale), and the scale-step voices
// of the clip that carry another scale moved onto it.
EditList scale_edits(const engine::Project& project, const engine::Clip* clip, engine::ClipId clip_id,
                     std::optional<harmony::Scale> scale) {
    // Starts from the current settings so that tuning fields other than the rules survive.
    engine::TuningSettings tuning = project.tuning;
    // Without a scale the rules stay chromatic and allow only small shifts.
    tuning.rules = harmony::target_rules_for_scale(scale.value_or(harmony::Scale{}));
    if (!scale) tuning.rules->max_shift_semitones = kUnlockedMaxShift;
    EditList edits{engine::edit::SetTuning{std::move(tuning)}};
    if (!scale || clip == nullptr) return edits;
    // SetVoices takes the full list, so the voices are copied, changed and sent back together.
    std::vector<pitch::VoiceSpec> voices = clip->voices;
    bool changed = false;
    for (pitch::VoiceSpec& voice : voices) {
        // Only diatonic voices carry a scale; fixed and double track voices are left as they are.
        auto* diatonic = std::get_if<pitch::VoiceMode::Diatonic>(&voice.mode.value);
        if (diatonic == nullptr) continue;
        // The custom mask is compared only for custom scales, since for the other kinds the tag
        // already decides the notes.
        const bool same = diatonic->scale.tonic == scale->tonic && diatonic->scale.kind.tag == scale->kind.tag &&
                          (scale->kind.tag != harmony::ScaleKind::Tag::Custom ||
                           diatonic->scale.kind.custom_mask == scale->kind.custom_mask);
        if (same) continue;
        diatonic->scale = *scale;
        changed = true;
    }
    // Sent in the same batch as the tuning, so the voices do not lag a revision behind the scale.
    // Without a changed voice the batch holds only the tuning.
    if (changed) edits.push_back(engine::edit::SetVoices{std::move(voices), clip_id});
    return edits;
}

// ---- harmony voices ------------------------------------------------------------

struct RecipeVoice {
    std::int8_t steps = 0;  // 0: a double track
    float formant = 0.0f;
    float gain = 0.0f;
    float pan = 0.0f;
};

// The tables are static, so the returned span stays valid after the call. An unknown recipe gives
// an empty span, which add_harmony_recipe takes as nothing to do.
std::span<const RecipeVoice> recipe_voices(std::uint8_t recipe) {
    static constexpr RecipeVoice kAbove[] = {{2, 0.6f, 0.65f, -0.35f}};
    static constexpr RecipeVoice kBelow[] = {{-2, -0.8f, 0.65f, 0.35f}};
    static constexpr RecipeVoice kDouble[] = {{0, 0.3f, 0.68f, 0.28f}};
    static constexpr RecipeVoice kStack[] = {
        {2, 0.7f, 0.56f, -0.55f}, {-2, -0.9f, 0.54f, 0.55f}, {0, 0.3f, 0.48f, 0.0f}};
    switch (recipe) {
        case 0:
            return kAbove;
        case 1:
            return kBelow;
        case 2:
            return kDouble;
        case 3:
            return kStack;
        default:
            return {};
    }
}

// The clip's voices changed by `change` (false: nothing to commit).
template <class Change>
EditOutcome change_voices(AppState& state, Change&& change) {
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return {};
    // Works on a copy because the project is shared and const; the change reaches it only through
    // the commit.
    std::vector<pitch::VoiceSpec> voices = scope->clip->voices;
    if (!change(voices, *scope)) return {};
    return commit_to_clip(state, {engine::edit::SetVoices{std::move(voices), state.selected_clip}});
}

// Applies the change to the voice with this id and tells whether there was one. Returned from a
// change_voices callback, false stops the commit for an unknown id.
template <class Change>
bool change_voice(std::vector<pitch::VoiceSpec>& voices, std::uint64_t id, Change&& change) {
    bool found = false;
    for (pitch::VoiceSpec& v : voices) {
        if (v.id != id) continue;
        change(v);
        found = true;
    }
    return found;
}

}  // namespace

// ---- session steps and presets -------------------------------------------------

EditOutcome commit_edits(engine::EditingSession& session, std::vector<engine::EditOp> edits, engine::ClipId,
                         std::optional<engine::GestureKey> gesture) {
    // An empty list is a normal outcome, neither an error nor a change, so callers need not check
    // for it first.
    if (edits.empty()) return {};
    // The batch names the session's current revision as the one it was made for.
    auto committed =
        engine::apply_edit_batch(session, engine::EditBatch{session.revision, std::move(edits), std::move(gesture)});
    if (!committed) return {false, committed.error().message()};
    // A batch can succeed without changing anything; the revisions tell the two apart, and
    // commit_result renders only after a real change.
    return {committed->revision != committed->previous_revision, std::nullopt};
}

// The last step of an edit: an error becomes a notice and no render is scheduled, a change
// schedules a render, and an outcome with neither does nothing.
void commit_result(AppState& state, const EditOutcome& outcome) {
    if (outcome.error) return set_notice(state.notice, NoticeKind::Error, *outcome.error, NoticeClock::now());
    if (outcome.changed) schedule_render(state);
}

void step_revision(AppState& state, bool redo) {
    // Read before the step, because the tracks are compared with those of the new project further
    // down. The shared pointer keeps the old project alive until then.
    const std::shared_ptr<const engine::Project> before = read_session_status(state.session).project;
    auto moved = redo ? engine::redo_edit(state.session) : engine::undo_edit(state.session);
    if (!moved) {
        const auto& value = moved.error().value;
        // Reaching either end of the history is ordinary use, so it passes without a notice. Other
        // errors are shown.
        if (std::holds_alternative<engine::SessionError::NothingToUndo>(value) ||
            std::holds_alternative<engine::SessionError::NothingToRedo>(value))
            return;
        return commit_result(state, EditOutcome{false, moved.error().message()});
    }
    const std::shared_ptr<const engine::Project> after = read_session_status(state.session).project;
    // The plugin host is resynced only when the step changed the tracks; steps that touch only
    // notes leave it alone.
    if (state.plugin_host && before && after && before->tracks != after->tracks)
        resync_plugin_host(*state.plugin_host, state.companion_windows, *after);
    schedule_render(state);
}

void apply_knob_values(AppState& state, const PresetChoice& choice, const KnobValues& knobs) {
    const std::shared_ptr<const engine::Project> project = read_session_status(state.session).project;
    if (!project) return;
    // The current correction is passed in so that settings without a knob are kept.
    const pitch::CorrectionParams c = apply_knobs_to_correction(knobs, project->correction);
    fx::FormantSettings formant = project->formant;
    // Only the shift is replaced; preserve and the envelope shift of the project stay.
    formant.shift_semitones = clamp_value(knobs.formant_semitones, -12.0f, 12.0f);
    const EditOutcome outcome =
        commit_to_clip(state, {engine::edit::SetProjectCorrection{c}, engine::edit::SetProjectFormant{formant}});
    // The preset is marked active even when its values change nothing, but not after an error, so
    // the mark does not claim values that were refused.
    if (!outcome.error) state.ui.active_preset = choice;
    commit_result(state, outcome);
}

// ---- note commands -------------------------------------------------------------

void remove_notes(AppState& state, std::span<const NoteId> ids) {
    // Notes are looked up before the commit, and ids unknown to the model are left out of both the
    // edits and the count in the notice.
    const std::vector<const engine::NoteView*> found = views_in_model_order(note_model(state), ids);
    if (found.empty()) return;
    EditList edits;
    for (const engine::NoteView* view : found)
        edits.push_back(
            engine::edit::EditNotes{engine::NoteOp{engine::NoteOp::Remove{engine_note(*view)}}, state.selected_clip});
    const EditOutcome outcome = commit_to_clip(state, std::move(edits));
    // Returns before the selection is touched, so notes that could not be removed stay selected.
    if (outcome.error) return commit_result(state, outcome);
    // The ids are copied first because the span may view the selection itself, which erase changes
    // during the loop.
    for (NoteId id : std::vector<NoteId>(ids.begin(), ids.end())) state.ui.note_selection.erase(id);
    commit_result(state, outcome);
    set_notice(state.notice, NoticeKind::Info, notice_text(state, "notice.deleted_notes", found.size()),
               NoticeClock::now());
}

void copy_settings_of_notes(AppState& state, kavri::KitContext& context, std::span<const NoteId> ids) {
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return;
    const std::vector<const engine::NoteView*> found = views_in_model_order(note_model(state), ids);
    if (found.empty()) return;
    std::vector<CopiedNoteSettings> copied;
    for (const engine::NoteView* view : found) {
        // A note without a stored edit is copied with default values, so pasting it resets the
        // targets instead of skipping them.
        const pitch::NoteEdit edit = edit_or_default(*scope->clip, *view);
        CopiedNoteSettings c;
        // At least one frame, so the division below is never by zero.
        const double length =
            static_cast<double>(std::max<std::uint64_t>(view->end > view->start ? view->end - view->start : 0, 1));
        for (const pitch::DrawnPoint& p : edit.curve) {
            // Positions are stored as a fraction of the note, so a curve fits notes of other
            // lengths: frame 2000 in a note from 1000 to 5000 becomes 0.25.
            const double rel = (static_cast<double>(p.position) - static_cast<double>(view->start)) / length;
            c.curve.emplace_back(std::clamp(rel, 0.0, 0.999), p.offset_cents);
        }
        // Left empty when the note has no formant of its own, which tells the paste to remove the
        // target's.
        if (const engine::NoteFormant* f = stored_formant(*scope->clip, engine_note(*view)))
            c.formant_semitones = f->settings.shift_semitones;
        c.vibrato_keep = edit.parameters.vibrato_preserve;
        c.drift = edit.parameters.drift;
        c.fine_cents = edit.parameters.fine_cents;
        c.manual_cents = edit.manual_cents;
        c.gain_db = edit.gain_db;
        copied.push_back(std::move(c));
    }
    const std::size_t count = copied.size();
    state.note_clipboard = std::move(copied);
    // The system clipboard gets only a marker with the count. The settings themselves live in
    // state.note_clipboard, which is what a paste reads.
    context.set_clipboard_text("melvane:notes:" + std::to_string(count));
    set_notice(state.notice, NoticeKind::Info, notice_text(state, "notice.copied_notes", count), NoticeClock::now());
}

void paste_settings_to_notes(AppState& state, std::span<const NoteId> ids) {
    if (state.note_clipboard.empty()) return;
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return;
    const std::vector<const engine::NoteView*> targets = views_in_model_order(note_model(state), ids);
    EditList edits;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const engine::NoteView& view = *targets[i];
        // Copied settings are reused in turn when there are more targets than copies: two copies
        // over five notes go 0, 1, 0, 1, 0. The early return for an empty clipboard keeps the
        // modulo valid.
        const CopiedNoteSettings& c = state.note_clipboard[i % state.note_clipboard.size()];
        // Starts from the target's own edit, so fields that are not copied, such as its pitch
        // target, are kept.
        pitch::NoteEdit edit = edit_or_default(*scope->clip, view);
        edit.manual_cents = clamp_value(c.manual_cents, -3600.0f, 3600.0f);
        edit.gain_db = clamp_value(c.gain_db, -24.0f, 12.0f);
        // These three are optional, and an empty one is pasted as empty, so the target follows the
        // global setting again.
        edit.parameters.vibrato_preserve = c.vibrato_keep;
        edit.parameters.drift = c.drift;
        edit.parameters.fine_cents = c.fine_cents;
        // The old curve goes even when the copied one is empty, so the target ends up with no
        // curve, like its source.
        edit.curve.clear();
        const std::uint64_t length = view.end > view.start ? view.end - view.start : 0;
        for (const auto& [rel, offset] : c.curve) {
            // A note without length has no frame for a point, and view.end - 1 below could then
            // fall before its start.
            if (length == 0) break;
            const std::uint64_t frame =
                std::min(view.start + round_frames(rel * static_cast<double>(length)), view.end - 1);
            // Points that were apart in a long note can fall on one frame of a shorter one; the
            // first is kept so that positions keep rising.
            if (!edit.curve.empty() && frame <= edit.curve.back().position) continue;
            edit.curve.push_back({frame, clamp_value(offset, -2400.0f, 2400.0f)});
        }
        edits.push_back(set_edit(std::move(edit), state.selected_clip));
        const pitch::NoteId note = engine_note(view);
        const float shift = c.formant_semitones ? clamp_value(*c.formant_semitones, -12.0f, 12.0f) : 0.0f;
        if (c.formant_semitones && std::abs(shift) >= kValueChange) {
            // The dereference holds because the condition above uses the same limit as
            // note_formant_edit, which always returns a set at that size.
            edits.push_back(*note_formant_edit(*scope->clip, state.selected_clip, view, shift));
        } else if (stored_formant(*scope->clip, note) != nullptr) {
            edits.push_back(engine::edit::RemoveNoteFormant{note, state.selected_clip});
        }
    }
    const EditOutcome outcome = commit_to_clip(state, std::move(edits));
    commit_result(state, outcome);
    if (!outcome.error && !targets.empty())
        set_notice(state.notice, NoticeKind::Success, notice_text(state, "notice.pasted_notes", targets.size()),
                   NoticeClock::now());
}

void schedule_reanalysis(AppState& state, std::span<const NoteId> ids) {
    // Grows into one range over all found notes, gaps included: notes at 100 to 200 and 500 to 600
    // give 100 to 600.
    std::optional<pcm::FrameRange> range;
    for (const engine::NoteView* view : views_in_model_order(note_model(state), ids)) {
        if (!range) range = pcm::FrameRange{view->start, view->end};
        range->start = std::min(range->start, view->start);
        range->end = std::max(range->end, view->end);
    }
    // With a usable range only that stretch of the clip is segmented again. Otherwise, for example
    // with no ids, the whole asset of the clip is analysed with the chosen detector.
    if (range && range->end > range->start) {
        state.progress_phase = kAnalysisPhase;
        state.progress_fraction = 0.0f;
        start_resegment_job(state.job_hub,
                            ResegmentJobInput{read_session_status(state.session), state.selected_clip, *range});
        return;
    }
    const std::optional<engine::AssetId> asset = selected_clip_asset(state);
    if (!asset) return;
    // Progress is set only once an asset is known, so the early return above does not leave a bar
    // with no job behind it.
    state.progress_phase = kAnalysisPhase;
    state.progress_fraction = 0.0f;
    start_reanalyze_job(state.job_hub,
                        ReanalyzeJobInput{read_session_status(state.session), *asset, state.detector_choice});
}

EditOutcome glue_notes(AppState& state, std::span<const NoteId> ids) {
    const engine::ClipCorrection* model = note_model(state);
    if (model == nullptr) return {};
    EditList edits;
    const engine::NoteView* first = nullptr;
    // Walks the notes in model order and merges each run of neighbours into its first note. With
    // A, B and D chosen out of A, B, C, D only A and B merge; with A, B and C the merges are A
    // with B, then A with C.
    for (const engine::NoteView& n : model->notes) {
        if (!contains(ids, n.id)) {
            // A note that is not chosen ends the run, so notes on either side of it are not joined
            // across it.
            first = nullptr;
            continue;
        }
        if (first == nullptr) {
            first = &n;
            continue;
        }
        edits.push_back(engine::edit::EditNotes{
            engine::NoteOp{engine::NoteOp::Merge{engine_note(*first), engine_note(n)}}, state.selected_clip});
    }
    return commit_to_clip(state, std::move(edits));
}

// ---- canvas requests -----------------------------------------------------------

float snap_pitch_to_scale(float pitch, const harmony::Scale& scale) {
    // A pitch that is not finite falls back to 60, since lround has no defined result for it.
    const float p = std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 127.0f) : 60.0f;
    const int center = static_cast<int>(std::lround(p));
    std::optional<int> best;
    // One octave to each side reaches every pitch class, so any scale with at least one note gives
    // a result.
    for (int candidate = center - 12; candidate <= center + 12; ++candidate) {
        // The remainder of a negative number is negative in C++, so twelve is added and the
        // remainder taken again: -5 becomes 7.
        const auto pc = static_cast<std::uint8_t>(((candidate % 12) + 12) % 12);
        if (!harmony::scale_contains_pitch_class(scale, pc)) continue;
        // The strict comparison lets the lower pitch win a tie: at 61.0 with 60 and 62 allowed but
        // not 61, the result is 60.
        if (!best || std::abs(static_cast<float>(candidate) - p) < std::abs(static_cast<float>(*best) - p))
            best = candidate;
    }
    // A scale that allows no pitch class leaves the rounded pitch.
    return static_cast<float>(best.value_or(center));
}

EditOutcome apply_canvas_event(engine::EditingSession& session, engine::ClipId clip,
                               const kavri_pitch::CanvasEvent& event, const engine::ClipCorrection* model) {
    // Events address notes by id and the ids are resolved in the model, so without one no event
    // can become an edit.
    if (model == nullptr) return {};
    const std::optional<ClipScope> scope = clip_scope(session, clip);
    if (!scope) return {};
    // The visitor refers to the project and clip held by scope, which stays alive until the visit
    // returns.
    EditList edits = std::visit(CanvasEdits{*scope->project, *scope->clip, clip, *model}, event);
    return commit_edits(session, std::move(edits), clip, std::nullopt);
}

// ---- per-note values -----------------------------------------------------------

EditOutcome set_note_value(AppState& state, NoteField field, NoteId note, float value,
                           std::optional<engine::GestureKey> gesture) {
    const engine::NoteView* view = find_view(note_model(state), note);
    if (view == nullptr) return {};
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return {};
    // The value here is the note's own shift, not the total that a lane value carries, so the
    // project's shift is not subtracted.
    if (field == NoteField::Formant) {
        auto edit = note_formant_edit(*scope->clip, state.selected_clip, *view, clamp_value(value, -12.0f, 12.0f));
        // No edit comes back when the shift is near zero and no formant is stored, since there is
        // nothing to set or remove.
        if (!edit) return {};
        return commit_to_clip(state, {std::move(*edit)}, std::move(gesture));
    }
    pitch::NoteEdit edit = edit_or_default(*scope->clip, *view);
    switch (field) {
        case NoteField::Pitch:
            // Replaces the manual offset, where nudge_notes and canvas moves add to it.
            edit.manual_cents = clamp_value(value, -3600.0f, 3600.0f);
            break;
        case NoteField::Gain:
            // The note's own gain, without leveling, unlike the gain lane.
            edit.gain_db = clamp_value(value, -24.0f, 12.0f);
            break;
        case NoteField::VibratoKeep:
            edit.parameters.vibrato_preserve = clamp_value(value, 0.0f, 2.0f);
            break;
        case NoteField::Drift:
            edit.parameters.drift = clamp_value(value, 0.0f, 1.0f);
            break;
        case NoteField::Formant:
            break;
    }
    return commit_to_clip(state, {set_edit(std::move(edit), state.selected_clip)}, std::move(gesture));
}

EditOutcome set_notes_values(AppState& state, kavri_pitch::LaneKind kind,
                             std::span<const kavri_pitch::NoteValue> values,
                             std::optional<engine::GestureKey> gesture) {
    const engine::ClipCorrection* model = note_model(state);
    if (model == nullptr) return {};
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return {};
    // Uses the same conversion as the lane event of the canvas, so typed values follow the same
    // limits. The gesture key is passed along with the batch.
    return commit_to_clip(
        state, CanvasEdits::typed_values(*scope->project, *scope->clip, state.selected_clip, *model, kind, values),
        std::move(gesture));
}

EditOutcome follow_global(AppState& state, std::span<const NoteId> notes, NoteField field) {
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return {};
    EditList edits;
    for (const engine::NoteView* view : views_in_model_order(note_model(state), notes)) {
        const pitch::NoteId note = engine_note(*view);
        if (field == NoteField::Formant) {
            // The formant follows the project once its separate entry is gone, so a removal is
            // enough.
            if (stored_formant(*scope->clip, note) != nullptr)
                edits.push_back(engine::edit::RemoveNoteFormant{note, state.selected_clip});
            continue;
        }
        pitch::NoteEdit edit = edit_or_default(*scope->clip, *view);
        bool changed = false;
        switch (field) {
            case NoteField::Pitch:
                // A note can leave the global pitch by a fixed target or by manual cents, so both
                // are checked and both are cleared.
                changed = edit.target.has_value() || std::abs(edit.manual_cents) > 0.01f;
                edit.manual_cents = 0.0f;
                edit.target.reset();
                break;
            case NoteField::Gain:
                changed = std::abs(edit.gain_db) > 0.01f;
                edit.gain_db = 0.0f;
                break;
            case NoteField::VibratoKeep:
                // An empty optional is what makes the note follow the global setting; a stored
                // value equal to the global one would still be the note's own.
                changed = edit.parameters.vibrato_preserve.has_value();
                edit.parameters.vibrato_preserve.reset();
                break;
            case NoteField::Drift:
                changed = edit.parameters.drift.has_value();
                edit.parameters.drift.reset();
                break;
            case NoteField::Formant:
                break;
        }
        // Notes that already follow add no edit, so the batch can be empty and commit nothing.
        if (changed) edits.push_back(set_edit(std::move(edit), state.selected_clip));
    }
    return commit_to_clip(state, std::move(edits));
}

EditOutcome nudge_notes(AppState& state, std::span<const NoteId> notes, float cents) {
    // The same limit as for canvas moves, checked once because every note gets the same amount.
    // NaN and infinity are refused here as well.
    if (!std::isfinite(cents) || std::abs(cents) < kCentsChange) return {};
    const std::optional<ClipScope> scope = clip_scope(state.session, state.selected_clip);
    if (!scope) return {};
    EditList edits;
    for (const engine::NoteView* view : views_in_model_order(note_model(state), notes)) {
        pitch::NoteEdit edit = edit_or_default(*scope->clip, *view);
        // Each note is limited on its own, so one close to the limit moves less than the others:
        // 3590 nudged by 50 stops at 3600.
        edit.manual_cents = clamp_value(edit.manual_cents + cents, -3600.0f, 3600.0f);
        edits.push_back(set_edit(std::move(edit), state.selected_clip));
    }
    return commit_to_clip(state, std::move(edits));
}

// ---- scale ---------------------------------------------------------------------

EditOutcome set_scale(AppState& state, std::uint8_t tonic, std::uint16_t scale_kind, std::uint16_t mask) {
    const std::shared_ptr<const engine::Project> project = read_session_status(state.session).project;
    if (!project) return {};
    // The number is cast to the scale kind below, so values past the last kind are refused first.
    if (scale_kind > static_cast<std::uint16_t>(harmony::ScaleKind::Tag::Custom)) return {};
    std::optional<harmony::Scale> scale;
    // Kind 0 means no scale: the optional stays empty and scale_edits locks none.
    if (scale_kind != 0) {
        scale.emplace();
        // A tonic outside 0 to 11 becomes 0 rather than an invalid note.
        scale->tonic = static_cast<harmony::Note>(tonic >= 12 ? 0 : tonic);
        scale->kind.tag = static_cast<harmony::ScaleKind::Tag>(scale_kind);
        // Only the twelve low bits stand for scale steps. For the other kinds the mask argument is
        // ignored.
        if (scale->kind.tag == harmony::ScaleKind::Tag::Custom) scale->kind.custom_mask = mask & 0x0FFF;
    }
    // The clip may be missing; scale_edits then changes the tuning alone.
    const engine::Clip* clip = engine::find_clip_by_id(*project, state.selected_clip);
    return commit_to_clip(state, scale_edits(*project, clip, state.selected_clip, scale));
}

EditOutcome toggle_scale_degree(AppState& state, std::uint8_t pitch_class) {
    if (pitch_class >= 12) return {};
    const std::shared_ptr<const engine::Project> project = read_session_status(state.session).project;
    if (!project) return {};
    harmony::Scale scale = project_scale(*project);
    const auto tonic = static_cast<std::uint8_t>(scale.tonic);
    std::uint16_t mask = harmony::scale_mask(scale.kind);
    // Mask bits count from the tonic, not from pitch class 0. With tonic 2, pitch class 1 gives (1
    // + 12 - 2) % 12 = 11, so bit 11 flips. Adding 12 keeps the difference from going negative.
    mask ^= static_cast<std::uint16_t>(1u << ((pitch_class + 12 - tonic) % 12));
    // Removing the last step would leave a scale without notes, so the tonic alone stays.
    if ((mask & 0x0FFF) == 0) mask = 1;
    // The result is always stored as a custom scale, even when its steps equal those of a named
    // one.
    scale.kind = harmony::ScaleKind{harmony::ScaleKind::Tag::Custom, static_cast<std::uint16_t>(mask & 0x0FFF)};
    const engine::Clip* clip = engine::find_clip_by_id(*project, state.selected_clip);
    return commit_to_clip(state, scale_edits(*project, clip, state.selected_clip, scale));
}

EditOutcome apply_detected_key(AppState& state) {
    const engine::ClipCorrection* model = note_model(state);
    if (model == nullptr) return {};
    // Without a reported key nothing changes and the current scale stays.
    const std::optional<tonality::KeyCandidate> key = reported_key(model->key);
    if (!key) return {};
    // The mask matters only for custom scales, so 0 is passed. set_scale also moves the diatonic
    // voices of the clip onto the new key.
    return set_scale(state, key->tonic, key_scale_kind(*key), 0);
}

// ---- harmony voices ------------------------------------------------------------

EditOutcome add_harmony_recipe(AppState& state, std::uint8_t recipe) {
    const std::span<const RecipeVoice> added = recipe_voices(recipe);
    if (added.empty()) return {};
    return change_voices(state, [&](std::vector<pitch::VoiceSpec>& voices, const ClipScope& scope) {
        std::uint64_t next_id = 1;
        // One above the highest id in use, so voices 1 and 4 are followed by 5 and a new voice
        // never shares an id with a present one.
        for (const pitch::VoiceSpec& v : voices) next_id = std::max(next_id, v.id + 1);
        const engine::AudioAsset* asset = engine::find_entry_by_id(*scope.project, scope.clip->asset);
        // The frame counts below follow the asset's own rate; the project's render rate serves
        // only when the asset is not found.
        const std::uint64_t rate = asset != nullptr ? asset->sample_rate : scope.project->render_settings.sample_rate;
        harmony::Scale scale = project_scale(*scope.project);
        // Scale steps need a scale with distinct steps, so a chromatic project gets major on the
        // same tonic for these voices. The project's own scale is not changed.
        if (scale.kind.tag == harmony::ScaleKind::Tag::Chromatic) scale.kind = {harmony::ScaleKind::Tag::Major, 0};
        for (const RecipeVoice& r : added) {
            pitch::VoiceSpec voice;
            voice.id = next_id++;
            voice.asset = scope.clip->asset.uuid;
            if (r.steps != 0)
                voice.mode.value = pitch::VoiceMode::Diatonic{scale, r.steps};
            else
                voice.mode.value = pitch::VoiceMode::DoubleTrack{};
            // Derived from the id, so the voices of one stack get different seeds: ids 1 and 2
            // give 34 and 51.
            voice.settings.seed = 17 * (voice.id + 1);
            // An offset of 17 ms and a jitter of 9 ms in whole frames: at 48000 Hz that is 816 and
            // 432. Integer division drops any fraction.
            voice.settings.offset_frames = static_cast<std::int64_t>(17 * rate / 1000);
            voice.settings.timing_jitter_frames = static_cast<std::uint32_t>(9 * rate / 1000);
            voice.settings.fine_cents = -6.0f;
            voice.settings.pitch_jitter_cents = 5.0f;
            voice.settings.formant_semitones = r.formant;
            voice.settings.mix.gain = r.gain;
            voice.settings.mix.pan = r.pan;
            voices.push_back(std::move(voice));
        }
        return true;
    });
}

EditOutcome remove_voice(AppState& state, std::uint64_t voice_id) {
    return change_voices(state, [&](std::vector<pitch::VoiceSpec>& voices, const ClipScope&) {
        // An id that matches no voice erases nothing, returns false and so commits nothing.
        return std::erase_if(voices, [&](const pitch::VoiceSpec& v) { return v.id == voice_id; }) > 0;
    });
}

EditOutcome toggle_voice_mute(AppState& state, std::uint64_t voice_id) {
    return change_voices(state, [&](std::vector<pitch::VoiceSpec>& voices, const ClipScope&) {
        return change_voice(voices, voice_id, [](pitch::VoiceSpec& v) { v.settings.mix.mute = !v.settings.mix.mute; });
    });
}

EditOutcome toggle_voice_solo(AppState& state, std::uint64_t voice_id) {
    return change_voices(state, [&](std::vector<pitch::VoiceSpec>& voices, const ClipScope&) {
        return change_voice(voices, voice_id, [](pitch::VoiceSpec& v) { v.settings.mix.solo = !v.settings.mix.solo; });
    });
}

EditOutcome edit_voice(AppState& state, const VoiceEdit& edit) {
    return change_voices(state, [&](std::vector<pitch::VoiceSpec>& voices, const ClipScope&) {
        return change_voice(voices, edit.voice_id, [&](pitch::VoiceSpec& v) {
            // The mode decides which value counts: semitones for fixed voices, scale steps for
            // diatonic ones. A double track takes neither, only the mix and formant below.
            if (auto* fixed = std::get_if<pitch::VoiceMode::Fixed>(&v.mode.value))
                fixed->semitones = static_cast<std::int8_t>(std::clamp(edit.semitones, -24, 24));
            if (auto* steps = std::get_if<pitch::VoiceMode::Diatonic>(&v.mode.value)) {
                // Zero steps would be no harmony, so it is jumped over: stepping down from 1 lands
                // on -1, and stepping up from -1 lands on 1.
                steps->degrees = edit.scale_steps == 0
                                     ? static_cast<std::int8_t>(steps->degrees < 1 ? 1 : -1)
                                     : static_cast<std::int8_t>(std::clamp(edit.scale_steps, -14, 14));
            }
            // Mix and formant values are replaced for every kind of voice, so the caller must fill
            // in all of them, not just the one that changed.
            v.settings.mix.gain = clamp_value(edit.gain, 0.0f, 2.0f);
            v.settings.mix.pan = clamp_value(edit.pan, -1.0f, 1.0f);
            v.settings.formant_semitones = clamp_value(edit.formant_semitones, -12.0f, 12.0f);
        });
    });
}

// ---- track mix -----------------------------------------------------------------

EditOutcome set_track_mix(AppState& state, float gain_db, float pan) {
    const std::shared_ptr<const engine::Project> project = read_session_status(state.session).project;
    if (!project) return {};
    const engine::Track* track = engine::find_track(*project, state.selected_track);
    if (track == nullptr) return {};
    // The edit carries the full mix of the track, so mute and solo are taken from the current
    // track; otherwise a gain or pan change would reset them.
    return commit_to_clip(state, {engine::edit::SetTrackMix{state.selected_track, clamp_value(gain_db, -60.0f, 24.0f),
                                                            clamp_value(pan, -1.0f, 1.0f), track->mute, track->solo}});
}

}  // namespace app
