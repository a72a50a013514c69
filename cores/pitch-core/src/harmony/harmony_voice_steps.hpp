#pragma once
// The steps of harmony voice planning, for the planner and its tests.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/correction/correction.hpp"
#include "pitch/harmony/harmony_voice.hpp"

namespace pitch::detail {

// The frequency as f32 when it is above 2^-150 and finite there.
std::optional<float> f32_frequency(double hz);

// The voice frequency of one lead note in the modes that map notes one to
// one ("fixed", "diatonic", "double-track"), before jitter. The other modes
// need the whole melody: Invalid "this harmony mode requires a complete guide".
[[nodiscard]] std::expected<float, HarmonyVoiceError> voice_note_frequency(const VoiceMode& mode, const Note& lead,
                                                                           double a4_hz);

// Voice notes of every mode with pitch jitter and detune applied.
[[nodiscard]] std::expected<std::vector<VoiceNote>, HarmonyVoiceError> plan_voice_notes(
    const VoiceSpec& spec, const NoteSequence& lead, double a4_hz, const concurrency::CancelToken& token);

// The correction layers that move the lead notes onto the voice notes.
[[nodiscard]] std::expected<CorrectionLayers, HarmonyVoiceError> voice_correction_layers(
    const VoiceSpec& spec, const NoteSequence& lead, std::span<const VoiceNote> voice);

// The voice notes' ranges in order, a range starting where the previous
// ends merged into it.
std::vector<FrameRange> merge_guide_spans(std::span<const VoiceNote> voice);

}  // namespace pitch::detail
