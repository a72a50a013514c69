/*
 * Aligns a guide, either another analysed asset or a MIDI melody, to the notes of a lead clip and
 * returns the alignment without touching the session. All project data comes from one immutable
 * snapshot, while the source files are checked on disk before their data is used. Lead and guide
 * are both reduced to melody observations with a length and a rate, which pitch::align_reference
 * then matches under the reference's manual and settings values. Failures of the project steps and
 * of the aligner become an EngineFault, and a cancellation stays recognisable as one.
 */
#include "engine/alignment/guide_alignment.hpp"

#include <optional>

#include "alignment/guide_alignment_steps.hpp"
#include "engine/alignment/melody_track.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/model/project_validation.hpp"
#include "engine/project/source_link.hpp"
#include "midi/parsed_midi_file.hpp"

namespace engine {

namespace {

std::unexpected<EngineFault> invalid(const char* text) { return std::unexpected(EngineFault::invalid_input(text)); }

// A project step's failure; its own cancellation is a cancellation.
std::unexpected<EngineFault> project_failure(SessionError error) {
    if (std::holds_alternative<SessionError::Cancelled>(error.value)) return std::unexpected(EngineFault::cancelled());
    return std::unexpected(to_engine_fault(std::move(error)));
}

// The pointer is borrowed from the snapshot's shared record, so it must not outlive the snapshot.
// An asset without an analysis gives null, which both callers turn into a request to analyse
// first.
const AnalysisResult* find_analysis(const SessionSnapshot& snapshot, AssetId asset) {
    const auto found = snapshot.analyses.find(asset);
    return found == snapshot.analyses.end() ? nullptr : found->second.get();
}

std::vector<pitch::MelodyObservation> observations_of(const pitch::NoteSequence& notes) {
    std::vector<pitch::MelodyObservation> observations;
    observations.reserve(notes.notes.size());
    for (const pitch::Note& note : notes.notes) observations.push_back(pitch::melody_observation(note));
    return observations;
}

// The guide's side of the alignment. `frames` and the observation spans are counted at `rate`,
// which is the guide's own analysis rate for a vocal and the lead's rate for MIDI, so the three
// must be set together.
struct GuideNotes {
    std::vector<pitch::MelodyObservation> observations;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
};

// Reads the guide once through `read_guide` and works on those bytes from then on, so the bytes
// whose identity is checked are the bytes that get parsed.
std::expected<GuideNotes, EngineFault> midi_guide_notes(const Project& project, const ReferenceSource::Midi& source,
                                                        const VerifiedReference& verified, std::uint32_t lead_rate,
                                                        const concurrency::CancelToken& token,
                                                        const MidiBytesReader& read_guide) {
    // The source variant and the verified variant are separate values; they must agree on MIDI
    // before the path is read as a MIDI file.
    if (!std::holds_alternative<VerifiedReference::Midi>(verified.kind))
        return invalid("project guide has inconsistent media type");
    auto bytes = read_guide(verified.path);
    if (!bytes) return project_failure(std::move(bytes.error()));
    // The verification before this call and the read above are separate accesses to the path, so
    // the bytes in hand are compared with the recorded fingerprint as well.
    if (auto same = check_midi_bytes(verified.path, *bytes, source.fingerprint); !same)
        return project_failure(std::move(same.error()));
    auto file = midi::parse_midi_file(*bytes);
    if (!file) return std::unexpected(to_engine_fault(std::move(file.error())));
    std::optional<std::size_t> track;
    // Without a recorded track the optional stays empty, and melody_from_midi picks the first
    // non-percussion monophonic track that has notes.
    if (source.track) track = static_cast<std::size_t>(*source.track);
    // Ticks are converted at the lead's rate, so the guide's frames and the lead's frames mean the
    // same length of time.
    auto melody = melody_from_midi(*file, track, lead_rate, project.tuning.concert_pitch_hz);
    if (!melody) return std::unexpected(std::move(melody.error()));
    // A file replaced while it was read is refused.
    if (auto again = verify_midi_source(source.path, source.fingerprint, token); !again)
        return project_failure(std::move(again.error()));
    return GuideNotes{std::move(melody->observations), melody->length_frames, lead_rate};
}

}  // namespace

std::expected<pitch::SavedAlignment, EngineFault> align_guide_to_lead(const SessionSnapshot& snapshot, ClipId clip,
                                                                      const ReferenceTrack& reference,
                                                                      const concurrency::CancelToken& token,
                                                                      const MidiBytesReader& read_guide) {
    const Project& project = *snapshot.project;
    const Clip* lead_clip = find_clip_by_id(project, clip);
    if (lead_clip == nullptr) return invalid("unknown clip");
    const AnalysisResult* lead_analysis = find_analysis(snapshot, lead_clip->asset);
    if (lead_analysis == nullptr) return invalid("analyze the lead before aligning a guide");
    // The clip's own notes win over the analysis, as they may have been replaced since. The
    // analysis is required all the same, because the source length and the rate are taken from it.
    const pitch::NoteSequence& lead_notes = lead_clip->notes ? *lead_clip->notes : lead_analysis->notes;

    // The reference is validated against the same notes that are aligned below, not against the
    // analysis notes a clip may have replaced.
    if (auto checked = validate_reference_track(reference, lead_notes); !checked)
        return project_failure(std::move(checked.error()));
    // Both source files are verified before any notes are gathered, so a failed check ends the job
    // before the alignment work starts.
    if (auto lead_source = verify_asset_source(project, lead_clip->asset, token); !lead_source)
        return project_failure(std::move(lead_source.error()));
    auto verified = verify_reference_source(project, reference.source, token);
    if (!verified) return project_failure(std::move(verified.error()));

    const std::uint32_t lead_rate = lead_analysis->notes.rate;
    GuideNotes guide;
    if (const auto* vocal = std::get_if<ReferenceSource::Vocal>(&reference.source.value)) {
        const AnalysisResult* guide_analysis = find_analysis(snapshot, vocal->asset);
        if (guide_analysis == nullptr) return invalid("analyze the guide asset before aligning it");
        // A vocal guide keeps its own length and rate, which may differ from the lead's; the
        // aligner is given both rates.
        guide = {observations_of(guide_analysis->notes), guide_analysis->notes.source_frames,
                 guide_analysis->notes.rate};
    } else {
        auto midi_notes = midi_guide_notes(project, std::get<ReferenceSource::Midi>(reference.source.value), *verified,
                                           lead_rate, token, read_guide);
        if (!midi_notes) return std::unexpected(std::move(midi_notes.error()));
        guide = std::move(*midi_notes);
    }

    pitch::AlignmentInput input{
        .recording = observations_of(lead_notes),
        .source_frames = lead_analysis->notes.source_frames,
        .source_rate = lead_rate,
        .reference = std::move(guide.observations),
        .reference_frames = guide.frames,
        .reference_rate = guide.rate,
        .manual = reference.manual,
        .config = reference.settings,
    };
    auto aligned = pitch::align_reference(input, token);
    if (!aligned) {
        // The aligner reports cancellation in its own error type, which project_failure does not
        // handle, so it is mapped here to the same cancelled fault.
        if (std::holds_alternative<pitch::AlignmentError::Cancelled>(aligned.error().value))
            return std::unexpected(EngineFault::cancelled());
        return std::unexpected(to_engine_fault(std::move(aligned.error())));
    }
    return std::move(*aligned);
}

// The form without a reader binds read_midi_bytes and otherwise shares every step with the
// overload above.
std::expected<pitch::SavedAlignment, EngineFault> align_guide_to_lead(const SessionSnapshot& snapshot, ClipId clip,
                                                                      const ReferenceTrack& reference,
                                                                      const concurrency::CancelToken& token) {
    return align_guide_to_lead(snapshot, clip, reference, token, read_midi_bytes);
}

}  // namespace engine
