#pragma once
// The note canvas's lists of one clip, converted once from the clip's
// correction data and owned here; the canvas input built from a feed
// borrows them, so the feed must outlive every input built from it.
// [UI thread; the conversion itself is pure]

#include <array>
#include <optional>
#include <vector>

#include "harmony/scale.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "tonality/key_inference.hpp"

namespace engine {
struct ClipCorrection;
struct Project;
}

namespace app {

struct CanvasFeed {
    std::vector<kavri_pitch::NoteBlob> notes;  // envelopes borrow `envelopes`
    std::vector<std::vector<float>> envelopes;
    std::vector<kavri_pitch::ContourFrame> detected_contour;
    std::vector<kavri_pitch::ContourFrame> corrected_contour;
    std::vector<kavri_pitch::HarmonyGhost> harmony_ghosts;  // segments borrow `voice_segments`
    std::vector<std::vector<kavri_pitch::HarmonySegment>> voice_segments;
    std::vector<kavri_pitch::GuideNote> guide_notes;
    std::vector<kavri_pitch::TimeHandle> handles;
    double duration = 0.0;  // seconds
    kavri_pitch::SnapMask snap_mask;

    // Moving keeps the borrowed spans valid; a copy would not.
    CanvasFeed() = default;
    CanvasFeed(CanvasFeed&&) = default;
    CanvasFeed& operator=(CanvasFeed&&) = default;
    CanvasFeed(const CanvasFeed&) = delete;
    CanvasFeed& operator=(const CanvasFeed&) = delete;
};

// Harmony voices take these colours in voice order, the ninth the first again.
inline constexpr std::uint32_t kVoiceColours[] = {0x38BDF8, 0xF472B6, 0xA3E635, 0xFB923C,
                                                   0x2DD4BF, 0xC084FC, 0xFACC15, 0xF87171};

// Guide-note kinds: 0 matched (also by hand), 1 matched with low confidence,
// 2 unmatched or skipped.
std::uint8_t guide_kind(pitch::MatchStatus status);

// Notes (pitch = target pitch, vibrato = vibrato preserve, formant, gain in
// dB as it sounds: the edit's gain plus the note's level, within -24..12;
// fine cents, envelope, loudness), the detected and the target contour, one
// harmony ghost per voice (active when audible), one guide note per
// reference segment, one handle per warp marker (its index little-endian in
// the key's first 8 bytes, at its render time), the duration, and the snap
// mask and tonic of the active scale (`active_scale`).
CanvasFeed canvas_feed_from_correction(const engine::ClipCorrection& correction,
                                       const std::optional<harmony::Scale>& project_scale = std::nullopt);

// The scale the grid tints and snap targets: the project's scale while it
// locks (present and not chromatic), else the clip's scale target for the
// detected key (chromatic on C when the key is uncertain).
harmony::Scale active_scale(const tonality::KeyEstimate& key, const std::optional<harmony::Scale>& project_scale);

// new_canvas_input("melvane-canvas", the notes, the duration) with the
// feed's other lists and its snap mask.
kavri_pitch::CanvasInput canvas_input_of(const CanvasFeed& feed);

struct ScalePitchMask {
    std::array<bool, 12> pitch_classes{};  // from C
    std::uint8_t tonic = 0;
};

// Every class and tonic 0 without a scale; otherwise the classes the scale
// contains and its tonic.
ScalePitchMask scale_pitch_mask(const std::optional<harmony::Scale>& scale);

// The project's scale; none when the project has no tuning rules (no scale lock).
std::optional<harmony::Scale> project_scale_of(const engine::Project& project);

}  // namespace app
