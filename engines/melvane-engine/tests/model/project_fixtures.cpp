/*
 * Builds projects, a note sequence and an analysis from literal ids, digests and numbers, so that
 * two calls give equal records. minimal_project takes its asset from lead_asset; full_project
 * starts from that result, changes the first clip and track in place, and appends a second asset
 * and track behind them, so index 0 stays the lead. lead_analysis uses the id and fingerprint of
 * the same asset. Values that describe the same thing, such as note ids and frame counts, are
 * repeated by hand and have to be changed together.
 */
#include "model/project_fixtures.hpp"

namespace engine::testing {

// value() throws on text that does not parse, so a mistyped literal stops the test at once instead
// of giving an empty id.
json::Uuid uuid(std::string_view text) { return json::parse_uuid(text).value(); }

AudioAsset lead_asset() {
    // 96000 frames at 48000 per second are a two-second mono take. lead_notes and the saved
    // alignment repeat both numbers.
    return {{uuid("6f9619ff-8b86-4d01-b42d-00cf4fc964ff")},
            "/takes/lead.wav",
            {1152044, std::string(kLeadSha)},
            48000,
            1,
            96000};
}

Project minimal_project() {
    Project project;
    project.id = uuid("0f8e2d3c-4b5a-4697-8877-665544332211");
    project.name = "Minimal";
    project.assets = {lead_asset()};
    Clip clip = create_clip(project.assets[0], "Lead take", 0);
    // create_clip gives each clip a fresh id. Without this fixed one, the golden text and the
    // equality of two fixtures would change from call to call.
    clip.id = {uuid("c0c0c0c0-0000-4000-8000-000000000001")};
    Track track;
    track.id = {uuid("7a7a7a7a-0000-4000-8000-000000000001")};
    track.name = "Lead";
    track.clips = {clip};
    project.tracks = {track};
    project.render_settings = codec::new_render_settings(48000);
    project.export_settings = codec::new_export_settings(48000);
    return project;
}

pitch::NoteSequence lead_notes() {
    pitch::NoteSequence notes;
    notes.rate = 48000;
    notes.source_frames = 96000;
    pitch::Note first;
    first.id = {1};
    first.range = {4800, 24000};
    first.center = 220.0f;
    first.confidence = 0.9f;
    first.source_curve = {{4800, 219.5f}, {14400, std::nullopt}};
    // The first note has a vibrato and no glide, the second a glide and no vibrato, so both
    // optionals occur present and absent.
    first.expression = {1.5f, 12.25f, pitch::Vibrato{9600, 5.5f, 30.0f}, std::nullopt};
    pitch::Note second;
    second.id = {2};
    second.range = {30000, 60000};
    second.center = 246.94f;
    second.confidence = 0.75f;
    second.expression = {0.0f, 0.0f, std::nullopt, pitch::Glide{240.0f, 247.0f}};
    notes.notes = {first, second};
    // One past the highest id used above, 2.
    notes.next_id = 3;
    return notes;
}

Project full_project() {
    Project project = minimal_project();
    project.name = "Full";
    // A copy, not a reference: the push_back that follows may move the assets to new storage.
    const AssetId lead = project.assets[0].id;
    project.assets.push_back({{uuid("5e5e5e5e-1111-4222-8333-444455556666")},
                              "/takes/guide.flac",
                              {402118, std::string(kGuideSha)},
                              44100,
                              2,
                              88200});

    // This reference, like lead_track further down, points into project.tracks. The push_back of
    // the guide track may reallocate that storage, so the writes through both come before it.
    Clip& clip = project.tracks[0].clips[0];
    clip.position = 24000;
    // The first 48000 source frames fill 52800 render frames, a stretch of 1.1; the other 48000
    // fill 43200, a factor of 0.9. The ends still meet at 96000, so the clip keeps its length.
    // value() throws if the markers break the rules of a time map.
    clip.time_map = resample::time_map_from_markers({{0, 0}, {48000, 52800}, {96000, 96000}}).value();
    // create_clip sets both transient fields to recording. Changing just this one makes the two
    // keys differ in the stored text, so swapping them would show.
    clip.warp_transients = WarpTransients::Corrected;
    clip.notes = lead_notes();

    pitch::NoteEdit edit;
    edit.id = {1};
    edit.target = pitch::Target::tune(220.0f);
    edit.parameters.center = 1.0f;
    edit.parameters.retune_ms = 25.0f;
    edit.gain_db = -1.5f;
    edit.curve = {{6000, 10.0f}, {12000, -15.5f}};
    clip.note_edits = {edit};

    pitch::SelectionEdit selection;
    // Covers the first 15000 of the second note's 30000 frames, so the selection does not line up
    // with a whole note.
    selection.range = {30000, 45000};
    selection.parameters.vibrato_depth_cents = 20.0f;
    clip.selections = {selection};

    clip.note_formants = {{{2}, {-1.5f, 0.5f, 2.0f}}};

    harmony::TargetRegion region;
    region.start = 0;
    region.end = 48000;
    region.rules.scale = {harmony::Note::A, {harmony::ScaleKind::Tag::Minor, 0}};
    region.rules.range = {45, 81};
    region.rules.notes[1] = harmony::NoteRule::Forbid;
    region.rules.notes[6] = harmony::NoteRule::Allow;
    region.rules.max_shift_semitones = 2.5;
    clip.target_regions = {region};

    pitch::VoiceSpec chord;
    chord.id = 1;
    chord.asset = lead.uuid;
    chord.mode.value = pitch::VoiceMode::Chord{
        {{{0, 48000}, {"Am", harmony::Note::A, harmony::ChordQuality::Minor, {0, 3, 7}, std::nullopt}}}, 4};
    chord.settings.fine_cents = -5.0f;
    pitch::VoiceSpec doubled;
    doubled.id = 2;
    doubled.asset = lead.uuid;
    doubled.mode.value = pitch::VoiceMode::DoubleTrack{};
    // The negative value exercises the sign; 240 frames at 48000 per second are 5 ms.
    doubled.settings.offset_frames = -240;
    doubled.settings.timing_jitter_frames = 120;
    doubled.settings.seed = 99;
    doubled.settings.mix = {0.7f, -0.4f, false, true};
    clip.voices = {chord, doubled};

    pitch::AlignmentConfig config;
    config.mode = pitch::ReferenceMode::PitchAndDuration;
    config.octaves = pitch::OctavePolicy::ExactReference;
    config.pitch_strength = 0.8f;
    config.timing_strength = 0.5f;
    // The same config goes into the alignment below, so the saved result agrees with the settings
    // of its reference. The manual entry gives note 2 no partner, which fits its unmatched row
    // there.
    clip.reference =
        ReferenceTrack{{ReferenceSource::Midi{"/guides/melody.mid", std::nullopt, {2048, std::string(kMidiSha)}}},
                       config,
                       {{{2}, std::nullopt}}};

    pitch::SavedAlignment alignment;
    alignment.source_rate = 48000;
    alignment.source_frames = 96000;
    alignment.reference_rate = 48000;
    alignment.reference_frames = 96000;
    alignment.config = config;
    // The rows repeat id, range, center and confidence from lead_notes. The first fills each
    // optional and the second leaves them empty, so both forms are stored.
    alignment.matches = {
        {{{1}, {4800, 24000}, 220.0f, 0.9f},
         pitch::MelodyObservation{{10}, {4000, 23000}, 220.0f, 1.0f},
         pitch::MatchStatus::Matched,
         0.8f,
         std::int16_t{0}},
        {{{2}, {30000, 60000}, 246.94f, 0.75f},
         std::nullopt,
         pitch::MatchStatus::Unmatched,
         std::nullopt,
         std::nullopt},
    };
    alignment.unmatched_reference_ids = {{11}};
    clip.reference_alignment = alignment;

    Track& lead_track = project.tracks[0];
    lead_track.gain_db = -3.5f;
    lead_track.pan = -0.25f;
    lead_track.correction.retune_ms = 40.0f;
    lead_track.vocal_plugin =
        VocalPluginSlot{"sorvint", "5d3b1c2a-0001", "Sorvint", true, "Warm Lead", true, "AAECAwQF"};

    Track guide_track;
    guide_track.id = {uuid("7a7a7a7a-0000-4000-8000-000000000002")};
    guide_track.name = "Guide";
    guide_track.gain_db = -6.0f;
    guide_track.pan = 0.5f;
    guide_track.mute = true;
    Clip guide = create_clip(project.assets[1], "Guide take", 0);
    // Fixed for the same reason as the lead clip's id. The clip's time map comes from the guide
    // asset and its 88200 frames, not from the lead.
    guide.id = {uuid("c0c0c0c0-0000-4000-8000-000000000002")};
    guide_track.clips = {guide};
    project.tracks.push_back(guide_track);

    project.export_settings = {44100, codec::ExportFormat::audio(codec::AudioEncoding::Flac24), codec::TpdfDither{7}};
    project.correction.retune_ms = 10.0f;
    project.correction.limit_cents = 1200.0f;
    project.formant = {0.5f, 0.75f, -1.0f};
    project.tuning.concert_pitch_hz = 442.0;
    project.tuning.rules = harmony::target_rules_for_scale({harmony::Note::D, {harmony::ScaleKind::Tag::Major, 0}});
    project.tuning.automatic = false;
    return project;
}

AnalysisResult lead_analysis() {
    AnalysisResult analysis;
    analysis.asset = lead_asset().id;
    analysis.fingerprint = lead_asset().fingerprint;
    analysis.pitch_track.detector = pitch::PitchDetectorKind::SwiftF0;
    analysis.pitch_track.source_rate = 48000;
    analysis.pitch_track.source_frames = 1536;
    // The first pitch literal has more digits than a float can hold. The second frame leaves both
    // optional pitches empty.
    analysis.pitch_track.frames = {{0, 0, 220.12345678901234, 0.93f, 0.93f, 220.0f, -18.5f},
                                   {256, 768, std::nullopt, 0.1f, 0.0f, std::nullopt, -140.0f}};
    analysis.notes.rate = 48000;
    analysis.notes.source_frames = 1536;
    pitch::Note note;
    note.id = {1};
    // Ends at 768, the number the unvoiced frame carries, so the note covers just the voiced part.
    note.range = {0, 768};
    note.center = 220.0f;
    note.confidence = 0.93f;
    note.source_curve = {{0, 220.0f}};
    analysis.notes.notes = {note};
    analysis.notes.next_id = 2;
    return analysis;
}

}  // namespace engine::testing
