// Every stored record of the pitch core against its golden texts.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "harmony/scale.hpp"
#include "pitch/alignment/reference_alignment_json.hpp"
#include "pitch/analysis/pitch_track_json.hpp"
#include "pitch/correction/correction_json.hpp"
#include "pitch/harmony/harmony_voice_json.hpp"
#include "pitch/notes/note_sequence_json.hpp"
#include "record_golden.hpp"

namespace pitch {
namespace {

using json::testing::golden;
using json::testing::golden_written;
using json::testing::list_reader;
using json::testing::list_writer;

// Three frames cover a voiced reading, one without pitch, and one of extreme numbers, so the
// stored text has to show present and absent values side by side.
PitchTrack pitch_track() {
    PitchTrack track;
    track.detector = PitchDetectorKind::SwiftF0;
    track.source_rate = 44100;
    track.source_frames = 88200;
    // The middle frame leaves both optionals empty. In the last one, 1e-40f lies below the
    // smallest normal float (about 1.18e-38), and -0.0f compares equal to 0.0f, so a plain
    // equality check would not notice a lost sign while the text can.
    track.frames = {
        {0, 0, 220.5, 0.875f, 0.875f, 220.5f, -12.5f},
        {256, 706, std::nullopt, 0.125f, 0.0f, std::nullopt, -140.0f},
        {512, 1411, 1e-7, 1.0f, 1.0f, 1e-40f, -0.0f},
    };
    return track;
}

NoteSequence note_sequence() {
    NoteSequence s;
    s.rate = 44100;
    s.source_frames = 441000;
    // This note fills every part: a curve with an unvoiced point between two voiced ones, plus
    // both a vibrato and a glide. Its points at 1000, 1512 and 2024 lie inside the note's range.
    s.notes.push_back(Note{NoteId{2},
                           {1000, 23050},
                           220.0f,
                           0.875f,
                           {{1000, 219.5f}, {1512, std::nullopt}, {2024, 1e-40f}},
                           {-10.9f, 12.25f, Vibrato{4100, 5.68f, 48.5f}, Glide{196.0f, 221.3f}}});
    // The opposite case: an empty curve and neither vibrato nor glide. The note starts at 23050,
    // exactly where the previous one ends, so adjoining ranges are stored too.
    s.notes.push_back(Note{NoteId{5}, {23050, 40000}, 329.63f, 1.0f, {}, {0.1f, 0.0f, std::nullopt, std::nullopt}});
    // One past the largest id in use. Ids 2 and 5 leave gaps, so the value cannot be derived from
    // the number of notes and has to be stored by itself.
    s.next_id = 6;
    return s;
}

// The notes cover an edit with each kind of target made here (tune, keep, bypass) and one whose
// target is never set. Fields left unset keep their defaults, so a changed default also shows up
// in the golden texts.
CorrectionLayers correction_layers() {
    CorrectionLayers layers;
    layers.global.center = 0.75f;
    layers.global.retune_ms = 25.0f;
    layers.global.limit_cents = 1200.0f;
    layers.track.modulation = 0.5f;
    layers.track.leveling = 1.0f;
    NoteEdit tuned;
    tuned.id = NoteId{2};
    tuned.target = Target::tune(261.63f);
    tuned.parameters.fine_cents = -12.5f;
    tuned.manual_cents = 30.0f;
    tuned.gain_db = -3.0f;
    tuned.curve = {{1000, 0.0f}, {1500, -25.5f}};
    NoteEdit kept;
    kept.id = NoteId{3};
    kept.target = Target::keep();
    NoteEdit bypassed;
    bypassed.id = NoteId{4};
    bypassed.target = Target::bypass();
    // Nothing but the id is set, which pins the text of an otherwise default NoteEdit.
    NoteEdit automatic;
    automatic.id = NoteId{5};
    layers.notes = {tuned, kept, bypassed, automatic};
    SelectionEdit selection;
    // An empty range that still carries a parameter; the second selection below is the reverse, a
    // range of 300 frames with nothing set in its parameters.
    selection.range = {500, 500};
    selection.parameters.vibrato_depth_cents = 40.0f;
    layers.selections = {selection, SelectionEdit{{600, 900}, {}}};
    return layers;
}

// The first match has all its optional parts and the second has none, so both forms of each are
// written. Source and reference both last one second but differ in rate, so swapping the two pairs
// of fields would change the text.
SavedAlignment saved_alignment() {
    SavedAlignment a;
    a.source_rate = 48000;
    a.source_frames = 48000;
    a.reference_rate = 44100;
    a.reference_frames = 44100;
    a.config = {ReferenceMode::PitchAndDuration, OctavePolicy::ExactReference, 0.5f, 0.25f, 0.55f, 48, 4000000};
    a.matches = {
        {{NoteId{1}, {0, 100}, 440.0f, 1.0f},
         MelodyObservation{NoteId{11}, {0, 100}, 220.0f, 0.5f},
         MatchStatus::Matched,
         0.9f,
         std::int16_t{1}},
        {{NoteId{2}, {100, 200}, 300.0f, 0.75f}, std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt},
    };
    // Id 12 belongs to no match above, where the only reference id is 11.
    a.unmatched_reference_ids = {NoteId{12}};
    return a;
}

// One voice for each of six modes. Only the first carries filled settings; the others keep the
// defaults, so a failure in voices 2 to 6 points to the mode or to the defaults.
std::vector<VoiceSpec> voice_specs() {
    const json::Uuid asset = json::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8").value();
    const harmony::Scale d_minor{harmony::Note::D, {harmony::ScaleKind::Tag::Minor, 0}};
    // The bass B differs from the root G, while the C chord below has no bass, which covers the
    // optional in both states.
    const harmony::ChordSymbol g7{
        "G7/B", harmony::Note::G, harmony::ChordQuality::Dominant7, {0, 4, 7, 10}, harmony::Note::B};
    const harmony::ChordSymbol c{"C", harmony::Note::C, harmony::ChordQuality::Major, {0, 4, 7}, std::nullopt};
    VoiceSettings settings;
    settings.fine_cents = -7.5f;
    settings.offset_frames = -480;
    settings.pitch_jitter_cents = 3.0f;
    settings.timing_jitter_frames = 96;
    // The largest 64-bit value, 18446744073709551615, is above 2^53, beyond which a double no
    // longer holds every integer. A reader that went through a double would not return this seed
    // unchanged.
    settings.seed = std::numeric_limits<std::uint64_t>::max();
    settings.formant_semitones = 1.5f;
    settings.mix = {0.5f, -0.25f, true, false};
    return {
        {1, asset, {VoiceMode::Fixed{-3}}, settings},
        {2, asset, {VoiceMode::Diatonic{d_minor, 2}}, {}},
        {3, asset, {VoiceMode::Chord{{{{0, 4800}, g7}, {{4800, 9600}, c}}, -5}}, {}},
        {4, asset, {VoiceMode::Midi{{{{0, 100}, 60}, {{100, 250}, 127}}}}, {}},
        {5, asset, {VoiceMode::Contrary{d_minor, 62}}, {}},
        {6, asset, {VoiceMode::DoubleTrack{}}, {}},
    };
}

// Entries made with golden also pass a reader, while those made with golden_written have only a
// writer. The correction layers are written whole, and their global, track, notes and selections
// are then covered again as records of their own, from the same values.
TEST(PitchRecordsGolden, WritersMatchTheStoredTexts) {
    PitchCurve curve;
    curve.rate = 48000;
    curve.frames = 96000;
    curve.points = {{0, 440.0f}, {480, std::nullopt}, {960, 445.5f}};
    const CorrectionLayers layers = correction_layers();
    const json::testing::GoldenRecord cases[] = {
        golden("pitch_track", pitch_track(), write_pitch_track, read_pitch_track),
        golden_written("detection_thresholds", DetectionThresholds{}, write_detection_thresholds),
        golden("note_sequence", note_sequence(), write_note_sequence, read_note_sequence),
        golden_written("pitch_curve", curve, write_pitch_curve),
        golden_written("correction_layers", layers, write_correction_layers),
        golden("correction_params", layers.global, write_correction_params, read_correction_params),
        golden("parameter_patch", layers.track, write_parameter_patch, read_parameter_patch),
        golden("note_edits", layers.notes, list_writer(write_note_edit), list_reader(read_note_edit)),
        golden("selection_edits", layers.selections, list_writer(write_selection_edit),
               list_reader(read_selection_edit)),
        golden("saved_alignment", saved_alignment(), write_saved_alignment, read_saved_alignment),
        golden("manual_matches", std::vector<ManualMatch>{{NoteId{1}, NoteId{11}}, {NoteId{2}, std::nullopt}},
               list_writer(write_manual_match), list_reader(read_manual_match)),
        golden("voice_specs", voice_specs(), list_writer(write_voice_spec), list_reader(read_voice_spec)),
    };
    for (const auto& c : cases) json::testing::expect_golden(c);
}

}  // namespace
}  // namespace pitch
