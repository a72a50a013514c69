#pragma once
// Whole-project checks. Each check walks its records in a fixed order and
// returns the first violation as a SessionError: Invalid with the rule's text
// (or the message of the check it calls, unchanged), or Missing with the
// bare hyphenated id of an asset a record names. Nothing is repaired.
// [any-thread on records nobody changes]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "engine/clip/clip_context.hpp"
#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"

namespace engine {

// 1 to 255 bytes of well-formed UTF-8, not blank once Unicode white space is
// trimmed from both ends, no code point below U+0020 or in U+007F..U+009F.
// Error: Invalid "name must contain 1 to 255 UTF-8 bytes".
[[nodiscard]] std::expected<void, SessionError> validate_name_text(std::string_view name);

// A non-nil id, an absolute path, an immutable fingerprint, at least one
// frame, one or two channels, 8000..=192000 Hz. Error: Invalid "invalid audio
// asset identity, path or sample geometry".
[[nodiscard]] std::expected<void, SessionError> validate_audio_asset(const AudioAsset& asset);

// Name, render rate, export settings, correction, formant, tuning; asset ids
// unique, then each asset; then each track and its clips (ids unique across
// the project, their assets present, then validate_clip).
[[nodiscard]] std::expected<void, SessionError> validate_project(const Project& project);

// Name; a non-nil id, gain in -120..=24 dB and |pan| <= 1 (NaN fails):
// "invalid track identity, gain or pan"; the correction patch's own check.
[[nodiscard]] std::expected<void, SessionError> validate_track(const Track& track);

// One clip against its asset, the project's render rate, its context and the
// project's tuning: name, identity and time map, notes and their clock,
// correction layers, stretch limits, target regions, voices, reference
// evidence, note formants, placement.
[[nodiscard]] std::expected<void, SessionError> validate_clip(const Clip& clip, const AudioAsset& asset,
                                                              std::uint32_t render_rate, const ClipContext& context,
                                                              const TuningSettings& tuning);

// Regions ending at or before `frame_count` ("local tuning rules extend past
// the audio asset"), then the scale-target assignment's checks of the rules
// (the defaults when the tuning has none) and the regions.
[[nodiscard]] std::expected<void, SessionError> check_tuning_regions(const TuningSettings& tuning,
                                                                     std::span<const harmony::TargetRegion> regions,
                                                                     std::uint64_t frame_count);

// Per voice: the clip's asset and an id not seen before, the voice record's
// own check, guide regions ending within the asset.
[[nodiscard]] std::expected<void, SessionError> validate_voices(std::span<const pitch::VoiceSpec> voices,
                                                                const AudioAsset& asset);

// The reference's own check; an alignment needs a reference whose settings
// it was computed with and the notes' clock ("saved reference evidence does
// not describe this clip").
[[nodiscard]] std::expected<void, SessionError> validate_saved_alignment(
    const std::optional<ReferenceTrack>& reference, const std::optional<pitch::SavedAlignment>& alignment,
    const pitch::NoteSequence& notes);

// Settings, a MIDI source's absolute path and immutable fingerprint, manual
// matches naming distinct existing notes and distinct nonzero reference notes.
[[nodiscard]] std::expected<void, SessionError> validate_reference_track(const ReferenceTrack& reference,
                                                                         const pitch::NoteSequence& notes);

// The analysis names the asset, its fingerprint and clock match the asset's
// and its notes' ("analysis does not match the original audio asset"); then
// the pitch frames' and the notes' own checks.
[[nodiscard]] std::expected<void, SessionError> validate_analysis_result(const AnalysisResult& analysis,
                                                                         const AudioAsset& asset);

}  // namespace engine
