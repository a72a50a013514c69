#pragma once
// What the note canvas is asked to show in one frame. The lists are borrowed
// from the caller and must outlive the frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "kavri/color.hpp"
#include "kavri/kit_id.hpp"

namespace kavri_pitch {

using NoteId = std::uint64_t;
using NoteSelection = std::unordered_set<NoteId>;

// One note as the canvas sees it.
struct NoteBlob {
    NoteId id = 0;
    double start = 0.0;  // seconds
    double end = 0.0;
    float pitch = 60.0f;  // MIDI, fractional; may be non-finite
    float vibrato = 0.0f;
    float drift = 0.0f;
    float formant = 0.0f;
    float gain = 0.0f;
    float fine = 0.0f;
    std::span<const float> envelope;  // loudness, equally spaced over the note
    float detected_pitch = 0.0f;
    float loudness = 0.0f;
    double natural_length = 0.0;  // seconds as analysed; 0 or not finite: unknown
};

struct PitchPoint {
    double time = 0.0;  // seconds
    float pitch = 0.0f;  // MIDI
};

// One frame of a pitch contour; unvoiced frames carry no pitch.
struct ContourFrame {
    std::uint8_t voiced = 0;
    float pitch = 0.0f;  // MIDI
    double time = 0.0;   // seconds
};

// A stretch of another voice's line.
struct HarmonySegment {
    double start = 0.0;  // seconds
    double end = 0.0;
    float pitch = 0.0f;  // MIDI
};

// Another voice, drawn faintly under the notes in its colour.
struct HarmonyGhost {
    bool visible = true;  // counts for the automatic fit
    std::span<const HarmonySegment> segments;
    kavri::Color colour = kavri::Color::rgb(0x94A3B8);
    bool active = true;  // drawn stronger than an inactive voice
};

// A note of a reference melody; the kind (0..2) picks its colour.
struct GuideNote {
    double start = 0.0;
    double end = 0.0;
    float pitch = 0.0f;
    std::uint8_t kind = 0;
};

using HandleKey = std::array<std::uint8_t, 16>;

// A time handle shown in the top row of the body.
struct TimeHandle {
    HandleKey key{};
    double time = 0.0;
};

struct LoopRange {
    bool present = false;
    double start = 0.0;
    double end = 0.0;
};

// The pitch classes from C the scale allows, and its tonic.
struct SnapMask {
    std::array<bool, 12> allowed{true, true, true, true, true, true, true, true, true, true, true, true};
    std::uint8_t tonic = 0;
};

// The canvas's texts; the views replace them with catalogue texts.
struct CanvasLabels {
    std::string snap_to_scale = "Snap to Scale";
    std::string reset_pitch_edit = "Reset Pitch Edit";
    std::string split_note = "Split Note Here";
    std::string merge_with_next = "Merge with Next Note";
    std::string octave_up = "Shift +1 Octave";
    std::string octave_down = "Shift \u22121 Octave";
    std::string copy_settings = "Copy Note Settings";
    std::string paste_settings = "Paste Note Settings";
    std::string delete_note = "Delete Note";
    std::string lane_gain = "Gain";
    std::string lane_formant = "Formant";
    std::string lane_vibrato = "Vibrato";
    std::string lane_drift = "Drift";
    std::string lane_fine = "Fine";
    std::string reanalyze_region = "Reanalyze Region";
    std::string empty_hint = "Drop a vocal take or load the studio demo to inspect pitch";
    std::string pitch_ruler = "PITCH";
};

// The grid's spectrum record (canvas_spectrum.hpp).
struct CanvasSpectrum;

inline constexpr std::string_view kCanvasIdText = "melvane-canvas";
inline constexpr double kMinimumDuration = 0.5;

// A stretch of the timeline in seconds, start below end.
struct TimeStretch {
    double start = 0.0;
    double end = 0.0;
};

// The per-frame description. Build it with new_canvas_input.
struct CanvasInput {
    LoopRange loop_range;
    // Edited stretches whose audio is still being rendered: the ruler marks them.
    std::span<const TimeStretch> pending_audio;
    kavri::KitId id = kavri::KitId::of(kCanvasIdText);
    std::span<const NoteBlob> notes;
    std::span<const ContourFrame> detected_contour;   // the curve painter's
    std::span<const ContourFrame> corrected_contour;  // the curve and blob painters'
    std::span<const HarmonyGhost> harmony_ghosts;
    std::span<const GuideNote> guide_notes;
    std::span<const TimeHandle> handles;
    const NoteSelection* selection = nullptr;  // never null after new_canvas_input
    CanvasLabels labels;
    std::shared_ptr<const CanvasSpectrum> spectrum;
    double duration = kMinimumDuration;  // at least 0.5 s
    double playhead = 0.0;               // at least 0 s
    float min_height = 220.0f;
    SnapMask snap_mask;
    bool menu_enabled = true;
    bool paste_available = false;
    std::optional<bool> snap_override;
    std::optional<std::uint8_t> lane_override;  // lane kind 0..4
};

// The process-wide empty selection.
const NoteSelection& empty_selection();

// The defaults; a duration below 0.5 s or not finite reads as 0.5 s.
CanvasInput new_canvas_input(std::string_view id_text, std::span<const NoteBlob> notes, double duration);

// The playhead at max(seconds, 0); a non-finite time reads as 0.
CanvasInput with_playhead(CanvasInput input, double seconds);

}  // namespace kavri_pitch
