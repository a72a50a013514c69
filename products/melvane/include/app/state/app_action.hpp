#pragma once
// A queued user action of the main window. The views append actions while
// they draw; after the views of a pass the frame update hands each, in queue
// order, to apply_app_action, which owns and frees its payload. The variant
// index is the action's number (0 Undo .. 67 DismissNotice).
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/custom_presets/builtin_preset.hpp"
#include "app/state/files/file_command.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/jobs/detector_choice.hpp"
#include "engine/playback/playback_region.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/ui_language.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "pitch/correction/correction.hpp"

namespace app {

struct AppState;

// A note of a payload: the canvas note model's view id.
using NoteId = kavri_pitch::NoteId;

// The per-note setting FollowGlobal gives back to the global value.
enum class NoteField : std::uint8_t { Pitch = 0, Gain = 1, Formant = 2, VibratoKeep = 3, Drift = 4 };

// The values an edit of a harmony voice asks for.
struct VoiceEdit {
    std::uint64_t voice_id = 0;
    std::int32_t semitones = 0;    // used when the voice's mode is fixed semitones
    std::int32_t scale_steps = 0;  // used when the mode is scale steps
    float gain = 1.0f;
    float pan = 0.0f;
    float formant_semitones = 0.0f;
};

// The values the expression lanes set, for one lane; nothing happens without
// values or without the commit flag.
struct LaneEdit {
    std::optional<std::vector<kavri_pitch::NoteValue>> values;
    bool commit = false;
    kavri_pitch::LaneKind lane = kavri_pitch::LaneKind::Gain;
};

namespace action {

struct Undo {};
struct Redo {};
struct Save {};
struct SaveAs {};
struct ChooseFile {
    FileDialogKind kind = FileDialogKind::VocalAudio;
};
struct RunFileCommand {
    FileCommand command;
};
struct ResolvePending {
    bool save_first = false;
};
struct KeepEditing {};
struct TransportPlay {};
struct TransportPause {};
struct TransportStop {};
struct TransportSeek {
    double seconds = 0.0;
};
struct TransportTogglePlay {
    double seconds = 0.0;
};
struct TransportToggleLoop {};
struct TransportSetLoop {
    std::optional<engine::PlaybackRegion> region;
};
struct TransportToggleMonitor {};
struct AuditionPitch {
    float pitch = 0.0f;  // MIDI
};
struct ApplyBuiltinPreset {
    BuiltinPreset preset = BuiltinPreset::Clean;
};
struct ApplyCustomPreset {
    std::string name;
    KnobValues knobs;
};
struct OpenSavePreset {};
struct SaveCustomPreset {
    std::string name;
    KnobValues knobs;
};
struct DeleteCustomPreset {
    std::string name;
};
struct SetGlobalCorrection {
    pitch::CorrectionParams params;
    bool continuing = false;
};
struct SetGlobalFormant {
    float semitones = 0.0f;
    bool continuing = false;
};
struct EndGesture {};
struct SetScale {
    std::uint8_t tonic = 0;       // pitch class 0..11; 12: none, stored as C
    std::uint16_t scale_kind = 0;  // the ScaleKind tag 1..13; 0: no scale (the lock off)
    std::uint16_t mask = 0;        // 12-note mask of a custom scale
};
struct ToggleScaleDegree {
    std::uint8_t pitch_class = 0;
};
struct ApplyDetectedKey {};
struct Canvas {
    kavri_pitch::CanvasEvent event;
};
struct EditLane {
    LaneEdit edit;
};
struct SnapSelected {};
struct DeleteSelected {};
struct ResetSelected {};
struct ResetAll {};
struct SplitSelected {};
struct GlueSelected {};
struct ReanalyzeSelected {};
// One note's setting; `continuing` while a drag goes on.
struct NoteValueEdit {
    NoteId note = 0;
    float value = 0.0f;
    bool continuing = false;
};
struct SetNotePitch : NoteValueEdit {};    // cents
struct SetNoteFormant : NoteValueEdit {};  // semitones
struct SetNoteGain : NoteValueEdit {};     // dB
struct SetNoteVibrato : NoteValueEdit {};  // keep amount
struct SetNoteDrift : NoteValueEdit {};    // amount
struct FollowGlobal {
    std::vector<NoteId> notes;
    NoteField field = NoteField::Pitch;
};
struct NudgeNotes {
    std::vector<NoteId> notes;
    float cents = 0.0f;
};
// Several notes' setting.
struct NotesValueEdit {
    std::vector<NoteId> notes;
    float value = 0.0f;
    bool continuing = false;
};
struct SetNotesGain : NotesValueEdit {};
struct SetNotesFormant : NotesValueEdit {};
struct SetNotesVibrato : NotesValueEdit {};
struct SetNotesDrift : NotesValueEdit {};
struct CopyNoteSettings {};
struct PasteNoteSettings {};
struct AddHarmonyRecipe {
    std::uint8_t recipe = 0;
};
struct RemoveVoice {
    std::uint64_t voice_id = 0;
};
struct ToggleVoiceMute {
    std::uint64_t voice_id = 0;
};
struct ToggleVoiceSolo {
    std::uint64_t voice_id = 0;
};
struct EditVoice {
    VoiceEdit edit;
};
struct SetTrackMix {
    float gain_db = 0.0f;
    float pan = 0.0f;
};
struct SetRenderEngine {
    std::uint8_t renderer = 0;  // 0 natural, 1 classic
};
struct Reanalyze {
    DetectorChoice detector = DetectorChoice::Neural;
};
struct AlignGuide {};
struct ClearGuide {};
// A command for the vocal track's insert, handed to the plug-in host's dispatcher.
struct TrackFx {
    engine::TrackFxCommand command;
};
struct ToggleRecording {};
struct Export {};
struct ExportMidi {};
struct SetAppearance {
    std::uint8_t appearance = 2;  // 0 system, 1 light, 2 dark
};
struct SetAccent {
    std::uint8_t accent = 2;  // 0 blue, 1 teal, 2 orange, 3 graphite
};
struct SetLanguage {
    kavri::UiLanguage language = kavri::UiLanguage::English;
};
struct DismissNotice {};

}  // namespace action

using AppActionVariant = std::variant<
    action::Undo, action::Redo, action::Save, action::SaveAs, action::ChooseFile, action::RunFileCommand,
    action::ResolvePending, action::KeepEditing, action::TransportPlay, action::TransportPause,
    action::TransportStop, action::TransportSeek, action::TransportTogglePlay, action::TransportToggleLoop,
    action::TransportSetLoop, action::TransportToggleMonitor, action::AuditionPitch, action::ApplyBuiltinPreset,
    action::ApplyCustomPreset, action::OpenSavePreset, action::SaveCustomPreset, action::DeleteCustomPreset,
    action::SetGlobalCorrection, action::SetGlobalFormant, action::EndGesture, action::SetScale,
    action::ToggleScaleDegree, action::ApplyDetectedKey, action::Canvas, action::EditLane, action::SnapSelected,
    action::DeleteSelected, action::ResetSelected, action::ResetAll, action::SplitSelected, action::GlueSelected,
    action::ReanalyzeSelected, action::SetNotePitch, action::SetNoteFormant, action::SetNoteGain,
    action::SetNoteVibrato, action::SetNoteDrift, action::FollowGlobal, action::NudgeNotes, action::SetNotesGain,
    action::SetNotesFormant, action::SetNotesVibrato, action::SetNotesDrift, action::CopyNoteSettings,
    action::PasteNoteSettings, action::AddHarmonyRecipe, action::RemoveVoice, action::ToggleVoiceMute,
    action::ToggleVoiceSolo, action::EditVoice, action::SetTrackMix, action::SetRenderEngine, action::Reanalyze,
    action::AlignGuide, action::ClearGuide, action::TrackFx, action::ToggleRecording, action::Export,
    action::ExportMidi, action::SetAppearance, action::SetAccent, action::SetLanguage, action::DismissNotice>;

static_assert(std::variant_size_v<AppActionVariant> == 68);

// One action. Its copies, moves and destruction are defined once, in the
// action's own source: instantiated inline, the 68 alternatives cost every
// source that queues an action seconds of compile time.
struct AppAction : AppActionVariant {
    using AppActionVariant::AppActionVariant;
    AppAction();
    AppAction(const AppAction&);
    AppAction(AppAction&&) noexcept;
    AppAction& operator=(const AppAction&);
    AppAction& operator=(AppAction&&) noexcept;
    ~AppAction();
};

using AppActionList = std::vector<AppAction>;

// Applies one action to `state`: its synchronous effects are complete when
// this returns. Failures become notices; nothing fails as a whole.
void apply_app_action(AppState& state, kavri::KitContext& context, AppAction action);

}  // namespace app
