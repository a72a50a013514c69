#pragma once
// The sung notes of a project as a Standard MIDI File: one track for the lead
// of each exported clip and one per harmony voice of it, every note placed on
// the render clock and turned into ticks through a tempo map of one constant
// tempo. The export runs on the calling thread, only reads the project and
// the snapshot, and writes nothing; storing the bytes is the caller's work.
// [any-thread on values nobody changes]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "midi/midi_note.hpp"
#include "midi/smf_writer.hpp"
#include "midi/tempo_map.hpp"
#include "resample/time_map.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// What a MIDI deliverable asks of the file.
struct MidiExportSettings {
    std::filesystem::path path;                   // destination; read by delivery only
    double concert_pitch = 440.0;                 // Hz of A4; the caller passes the project tuning's
    std::uint32_t tempo_us_per_quarter = 500000;  // the file's one tempo, 1..=16777215
    std::uint16_t ticks_per_quarter = 960;        // the division, 1..=32767

    friend bool operator==(const MidiExportSettings&, const MidiExportSettings&) = default;
};

// The working record of one export.
struct MidiExportContext {
    // Render-clock frames [start, end), copied from the request; none: from 0 on.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    std::vector<midi::MidiTrack> tracks;  // in production order
    midi::TempoMap tempo_map;
    double concert_pitch = 440.0;  // Hz
    std::uint32_t render_rate = 0;
};

// How one clip's (or one voice's) source frames reach the render clock.
struct ClipPlacement {
    // Render-clock frame where frame 0 of the time map's render side sounds:
    // the clip's position, plus the converted offset for a voice.
    __int128 offset = 0;
    std::reference_wrapper<const resample::TimeMap> time_map;  // the clip's, asset-rate frames
    std::uint32_t asset_rate = 0;
};

// Velocity of every exported note.
inline constexpr std::uint8_t kMidiExportVelocity = 96;

// The tempo map of `settings`, then the request checks. Errors, in this order:
// MidiRead with the tempo map's text (a division or tempo the map refuses);
// InvalidInput "unknown track, clip or voice for project MIDI" when the
// requested track is unknown, the requested clip is not on the candidate
// tracks, or a voice is requested without a clip, outside a corrected
// render that is not lead-only, or on a clip that does not carry it.
[[nodiscard]] std::expected<midi::TempoMap, EngineFault> check_project_midi_request(const Project& project,
                                                                                    const RenderRequest& request,
                                                                                    const MidiExportSettings& settings);

// The file's bytes. After check_project_midi_request's errors, for each
// considered clip: Cancelled; InvalidInput "clip asset is absent"; Project
// for a placement or extent that overflows; InvalidInput "analyze selected
// project clips before exporting MIDI" when the snapshot has no analysis of
// an exported clip's asset; collect_midi_voice_notes's errors. Then MidiRead
// for the file length in ticks and MidiWrite from the writer (more than 128
// tracks among them). The first failure ends the export.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, EngineFault> export_project_midi(
    const Project& project, const RenderRequest& request, const MidiExportSettings& settings,
    const SessionSnapshot& snapshot, const concurrency::CancelToken& token);

// Appends to `context.tracks` the lead of `clip` (unless a voice is
// requested) and, for a corrected request that is not lead-only, its
// harmony voices. An uncorrected request uses the analysis's notes at their
// centres. Errors: Cancelled (the token is checked before each lead piece and
// each planned voice note) or Analysis for the pitch points; Project when the
// clip context cannot be resolved; build_clip_pitch_curve's; InvalidInput
// "ordered note boundaries" for a note that ends before it starts; Harmony
// from voice planning (Cancelled when planning saw the token);
// convert_voice_offset's; InvalidInput "ordered voice interval";
// append_midi_note_events's.
[[nodiscard]] std::expected<void, EngineFault> collect_midi_voice_notes(
    MidiExportContext& context, const Project& project, const Track& track, const Clip& clip,
    const AnalysisResult& analysis, const ClipPlacement& placement, const RenderRequest& request,
    const concurrency::CancelToken& token);

// Appends the notes of source frames [start, end) at `frequency_hz` to
// `notes`: each render span through the placement's time map, converted to
// the render rate (halves up), moved by the offset, cut to the range and
// turned into ticks from the range start. A span that continues the list's
// last entry (index `first` or later) on the same key extends it. Errors:
// Theory for a frequency that is not positive and finite; InvalidInput "note
// frequency is outside MIDI 0..=127" for a key, rounded half away from zero,
// outside 0..=127; InvalidInput "MIDI placement exceeds the project clock";
// MidiRead for a tick conversion.
[[nodiscard]] std::expected<void, EngineFault> append_midi_note_events(
    const MidiExportContext& context, std::vector<midi::MidiNote>& notes, std::size_t first,
    const ClipPlacement& placement, std::uint64_t start, std::uint64_t end, float frequency_hz);

// Appends a track of `notes` named `name`, without a program, on the next of
// the channels 0 to 8 and 10 to 15 in turn; an empty note list adds nothing.
void push_midi_track(MidiExportContext& context, std::string name, std::vector<midi::MidiNote> notes);

}  // namespace engine
