/*
 * Pins down the exact text that project validation reports, and with it the order in which its
 * rules are tried. Table rows each name a small change; run applies it to a fresh full_project and
 * compares the message, where an empty string stands for a valid project. Rows that break two
 * rules fix the order, because only the first failure reaches the message. The break_ helpers
 * supply one fault each, usually as the second fault of such a row. Name text and analysis results
 * have tables of their own, since they are passed to separate validators.
 */
#include "engine/model/project_validation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "project_fixtures.hpp"

namespace engine {
namespace {

using testing::full_project;

// NaN compares false with every number, so a range test written as "below the minimum or above the
// maximum" would let it through. The rows that use it demand a refusal.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The expected texts are compared whole, prefix included, so a reworded message has to be changed
// here too. This one serves project, track and clip names alike.
constexpr std::string_view kName = "invalid project: name must contain 1 to 255 UTF-8 bytes";
constexpr std::string_view kEvidence = "invalid project: saved reference evidence does not describe this clip";
// One text covers a relative path, a file size of 0 and a digest that is not in lower case.
constexpr std::string_view kMidi =
    "invalid project: MIDI reference needs an absolute path and an immutable byte identity";
// One text covers an unknown or repeated clip note, reference note 0 and a reference note used
// twice.
constexpr std::string_view kManual =
    "invalid project: manual match needs unique, existing source and reference note identities";
constexpr std::string_view kFormant = "invalid project: duplicate formant edit or missing target note";
// A nil track id falls under this text, but a repeated one has its own, "duplicate track
// identifiers".
constexpr std::string_view kTrack = "invalid project: invalid track identity, gain or pan";
constexpr std::string_view kAsset = "invalid project: invalid audio asset identity, path or sample geometry";
constexpr std::string_view kVoices =
    "invalid project: harmony voices need unique IDs and the same immutable audio asset as the clip";
constexpr std::string_view kRegions = "invalid project: local tuning rules extend past the audio asset";
// Shared by a nil clip id and a time map that does not end at the recording's last frame.
constexpr std::string_view kWarp = "invalid project: clip identity or warp does not match its recording";

// The fixture's first clip: the lead take, 96000 frames at 48000 Hz, with
// notes 1 and 2, a MIDI reference and a saved alignment; the second track
// holds the guide take's clip.
Clip& lead_clip(Project& p) { return p.tracks[0].clips[0]; }
// Returned by reference, so that a row's edit lands in the project under test. The guide recording
// has 88200 frames: an identity map of 88199 is refused as one frame short.
Clip& guide_clip(Project& p) { return p.tracks[1].clips[0]; }

// Success becomes an empty string, which lets one comparison in run serve both the valid and the
// refused rows.
std::string message_of(const Project& project) {
    const auto result = validate_project(project);
    return result ? std::string() : result.error().message();
}

// The std::function member takes plain functions such as break_voices as well as lambdas that
// capture locals. The expected text is a view, so it must point at storage that outlives the
// table, as the literals and constants here do.
struct Case {
    const char* name;
    std::function<void(Project&)> change;
    std::string_view expected;  // empty: valid
};

// Every row gets a newly built project, so no change leaks into the next row. EXPECT_EQ rather
// than ASSERT_EQ lets the remaining rows run after a mismatch, and the trace tells which row it
// was.
void run(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = full_project();
        c.change(project);
        EXPECT_EQ(message_of(project), c.expected);
    }
}

// Leaves room for 10 more frames before the 64-bit position wraps, far fewer than the clip's
// 96000.
void break_placement(Project& p) { lead_clip(p).position = std::numeric_limits<std::uint64_t>::max() - 10; }
// The clip has only notes 1 and 2, so note 9 does not exist. The formant settings keep their
// defaults, which leaves the target as the fault.
void break_formant(Project& p) { lead_clip(p).note_formants.push_back({{9}, {}}); }
// Ends the chord one frame past the 96000-frame recording. Voice 0 of the fixture must be in chord
// mode with at least one progression entry, since std::get throws for another alternative.
void break_guide(Project& p) {
    std::get<pitch::VoiceMode::Chord>(lead_clip(p).voices[0].mode.value).progression[0].span.end = 96001;
}
// Both voices keep their asset, so the repeated id is the only fault behind the shared voice
// message.
void break_voices(Project& p) { lead_clip(p).voices[1].id = lead_clip(p).voices[0].id; }
void break_regions(Project& p) { lead_clip(p).target_regions[0].end = 96001; }
// Maps source frames 0..1000 onto 5000 frames, 5 times the duration and so over the limit of 4.
// The rest maps 95000 frames onto 91000, about 0.96 times, which is allowed. The map still ends at
// 96000, so the earlier check of the warp against the recording passes and the stretch rule is
// reached.
void break_stretch(Project& p) {
    lead_clip(p).time_map = resample::time_map_from_markers({{0, 0}, {1000, 5000}, {96000, 96000}}).value();
}
void break_layers(Project& p) { lead_clip(p).note_edits[0].id = {9}; }
// Breaks the first rule tried on the second track, to show that everything on the first track is
// checked before it.
void break_later_track(Project& p) { p.tracks[1].name = ""; }

// The other tests rest on this one: a fault in the fixture itself could be reported in place of
// the fault a row sets.
TEST(ProjectValidation, TheFixtureIsValid) { EXPECT_EQ(message_of(full_project()), ""); }

// Each row breaks two rules; the earlier one is reported.
TEST(ProjectValidation, ReportsTheFirstBrokenRule) {
    // A well-formed id that no asset has, so lookups fail because it is missing and not because it
    // is nil. The lambdas hold it by reference, which works because run is called before this
    // scope ends.
    const AssetId unknown{testing::uuid("99999999-0000-4000-8000-000000000009")};
    const Case cases[] = {
        {"an empty name before a bad render rate",
         [](Project& p) {
             p.name = "";
             p.render_settings.sample_rate = 4000;
         },
         kName},
        {"the render rate before the export dither",
         [](Project& p) {
             p.render_settings.sample_rate = 4000;
             // Float output is a fault only in combination with dither, which the fixture's export
             // settings have on.
             p.export_settings.format = codec::ExportFormat::audio(codec::AudioEncoding::WavFloat);
         },
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"the export rate before the correction",
         [](Project& p) {
             // One above the upper limit. The export rate shares its message with the render rate,
             // so the text alone does not tell which of the two failed.
             p.export_settings.sample_rate = 192001;
             p.correction.center = kNaN;
         },
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"dither on float before the correction",
         [](Project& p) {
             p.export_settings.format = codec::ExportFormat::audio(codec::AudioEncoding::WavFloat);
             p.correction.center = kNaN;
         },
         "invalid project: dither applies to integer PCM exports"},
        {"the correction before the formant",
         [](Project& p) {
             // The message ends with the name of the refused field, so this row also checks which
             // setting was blamed.
             p.correction.retune_ms = 2001.0f;
             p.formant.shift_semitones = 13.0f;
         },
         "invalid project: invalid correction setting or edit: retune_ms"},
        {"the formant before the concert pitch",
         [](Project& p) {
             p.formant.shift_semitones = 13.0f;
             p.tuning.concert_pitch_hz = 0.0;
         },
         "invalid project: formant shift, preservation or source envelope movement is outside its supported range"},
        {"the concert pitch before the tuning rules",
         [](Project& p) {
             p.tuning.concert_pitch_hz = -440.0;
             // The rules are optional and reached through the arrow, so the fixture must have them
             // set. 200 lies above the limit of 127 semitones.
             p.tuning.rules->max_shift_semitones = 200.0;
         },
         "invalid project: A4 needs a positive finite frequency"},
        {"the tuning rules before the asset ids",
         [](Project& p) {
             p.tuning.rules->max_shift_semitones = 200.0;
             p.assets[1].id = p.assets[0].id;
         },
         "invalid project: invalid melody targets: maximum shift must be in 0..=127 semitones"},
        {"duplicate assets, both otherwise invalid",
         [](Project& p) {
             // Asset 0 gets a relative path and asset 1 a third channel, either of which would
             // give the general asset message. The duplicate text shows that ids are compared
             // across the whole list before any asset is checked alone.
             p.assets[1].id = p.assets[0].id;
             p.assets[0].path = "takes/lead.wav";
             p.assets[1].channels = 3;
         },
         "invalid project: duplicate asset identifiers"},
        {"an asset before the tracks",
         [](Project& p) {
             // One below the lowest accepted rate; the boundary table shows that 8000 itself
             // passes.
             p.assets[1].sample_rate = 7999;
             p.tracks[0].gain_db = kNaN;
         },
         kAsset},
        {"a track's name before its id",
         [](Project& p) {
             // A name of one space fails just as an empty one does.
             p.tracks[1].name = " ";
             p.tracks[1].id = p.tracks[0].id;
         },
         kName},
        {"a duplicate track with a NaN gain",
         [](Project& p) {
             // Tracks differ from assets here: the track's own gain, pan and id check runs before
             // the search for duplicates, so the NaN is what gets reported.
             p.tracks[1].id = p.tracks[0].id;
             p.tracks[1].gain_db = kNaN;
         },
         kTrack},
        {"a track's correction patch before its id",
         [](Project& p) {
             p.tracks[1].correction.scale = 3.5f;
             p.tracks[1].id = p.tracks[0].id;
         },
         "invalid project: invalid correction setting or edit: scale"},
        {"a duplicate track before its clips",
         [](Project& p) {
             // The duplicate search runs before the track's clips are visited, so the empty clip
             // name is not reached.
             p.tracks[1].id = p.tracks[0].id;
             guide_clip(p).name = "";
         },
         "invalid project: duplicate track identifiers"},
        {"a duplicate clip on another track before its asset",
         [&](Project& p) {
             // The two clips sit on different tracks, so clip ids have to be unique in the whole
             // project and not just within a track.
             guide_clip(p).id = lead_clip(p).id;
             guide_clip(p).asset = unknown;
         },
         "invalid project: duplicate clip identifiers"},
        {"a missing clip asset before the clip's name",
         [&](Project& p) {
             // A failed lookup is another kind of error, hence a text without the "invalid
             // project" prefix that quotes the id instead.
             lead_clip(p).asset = unknown;
             lead_clip(p).name = "";
         },
         "project object does not exist: 99999999-0000-4000-8000-000000000009"},
        {"a missing vocal reference before the clip's name",
         [&](Project& p) {
             // Replaces the MIDI reference by one that names an asset. That asset is looked up
             // together with the clip's own, ahead of the clip's name.
             lead_clip(p).reference->source.value = ReferenceSource::Vocal{unknown};
             lead_clip(p).name = "";
         },
         "project object does not exist: 99999999-0000-4000-8000-000000000009"},
        {"a clip's name before its warp",
         [](Project& p) {
             // DEL is a single byte and so within the length limits; it is refused as a control
             // character. The map of 95999 frames ends one short of the recording.
             lead_clip(p).name = "\x7f";
             lead_clip(p).time_map = resample::identity_time_map(95999);
         },
         kName},
        {"a nil clip id before the note check",
         [](Project& p) {
             // Removing the notes is a fault of its own, because the saved alignment stays behind
             // and needs them.
             lead_clip(p).id = {};
             lead_clip(p).notes.reset();
         },
         kWarp},
        {"a saved alignment without notes, on a wrong clock",
         [](Project& p) {
             // The alignment's rate of 44100 disagrees with the 48000 Hz recording, but the
             // missing notes are noticed first.
             lead_clip(p).notes.reset();
             lead_clip(p).reference_alignment->source_rate = 44100;
         },
         "invalid project: an applied reference needs clip notes"},
        {"the notes' clock before the edits",
         [](Project& p) {
             // The notes carry their own frame count, which must equal the asset's 96000. It is
             // compared before edits are matched to notes.
             lead_clip(p).notes->source_frames = 96001;
             break_layers(p);
         },
         "invalid project: clip notes use a different source clock"},
        {"an edit of an unknown note before the stretch",
         [](Project& p) {
             break_layers(p);
             break_stretch(p);
         },
         "invalid project: invalid correction setting or edit: unknown target note"},
        {"overlapping clip notes before the stretch",
         [](Project& p) {
             // Moves the start of the second note back into the first one, so the clash comes from
             // the notes themselves and not from an edit on top of them.
             lead_clip(p).notes->notes[1].range.start = 20000;
             break_stretch(p);
         },
         "invalid project: vocal notes overlap"},
        {"a selection past the notes before the stretch",
         [](Project& p) {
             lead_clip(p).selections[0].range.end = 96001;
             break_stretch(p);
         },
         "invalid project: invalid correction setting or edit: selection has an invalid source range"},
        {"the stretch before the regions",
         [](Project& p) {
             // The message names the offending segment, 0..1000, and not the whole map.
             break_stretch(p);
             break_regions(p);
         },
         "invalid project: time stretch on source frames 0..1000 exceeds the supported 1/4 to 4 times duration"},
        {"a region past the asset before the voices",
         [](Project& p) {
             break_regions(p);
             break_voices(p);
         },
         kRegions},
        {"a region's rules before the voices",
         [](Project& p) {
             // A region's rules are held to the same limits and text as the project-wide tuning
             // rules.
             lead_clip(p).target_regions[0].rules.max_shift_semitones = kNaN;
             break_voices(p);
         },
         "invalid project: invalid melody targets: maximum shift must be in 0..=127 semitones"},
        {"a voice of another asset before its guide",
         [](Project& p) {
             // The other asset exists in the project, so this fails because a voice must share its
             // clip's recording, not because a lookup finds nothing.
             lead_clip(p).voices[0].asset = p.assets[1].id.uuid;
             break_guide(p);
         },
         kVoices},
        {"a voice's settings before its guide",
         [](Project& p) {
             lead_clip(p).voices[0].settings.fine_cents = 150.0f;
             break_guide(p);
         },
         "invalid project: invalid harmony voice: detune, pitch variation or formant shift outside supported range"},
        {"a guide past the asset before the reference",
         [](Project& p) {
             break_guide(p);
             lead_clip(p).reference->settings.band_notes = 0;
         },
         "invalid project: harmony guide extends past the source audio"},
        {"the reference settings before the evidence",
         [](Project& p) {
             // This also makes the settings differ from those saved with the alignment, which is a
             // fault by itself. The expected text shows that the range of the settings is judged
             // first.
             lead_clip(p).reference->settings.pitch_strength = 2.0f;
             break_formant(p);
         },
         "invalid project: invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW "
         "limits"},
        {"a relative MIDI path before the formants",
         [](Project& p) {
             std::get<ReferenceSource::Midi>(lead_clip(p).reference->source.value).path = "guides/melody.mid";
             break_formant(p);
         },
         kMidi},
        {"a manual match of an unknown note before the formants",
         [](Project& p) {
             lead_clip(p).reference->manual[0].source_id = {9};
             break_formant(p);
         },
         kManual},
        {"evidence without a reference before the formants",
         [](Project& p) {
             // The saved alignment stays in place, so evidence without the reference it was
             // computed for counts as a mismatch. The reverse, a reference without evidence, is
             // valid.
             lead_clip(p).reference.reset();
             break_formant(p);
         },
         kEvidence},
        {"a formant of an unknown note before the placement",
         [](Project& p) {
             break_formant(p);
             break_placement(p);
         },
         kFormant},
        {"a formant's settings before the placement",
         [](Project& p) {
             lead_clip(p).note_formants[0].settings.preserve = 1.5f;
             break_placement(p);
         },
         "invalid project: formant shift, preservation or source envelope movement is outside its supported range"},
        {"the placement before a later track",
         [](Project& p) {
             // Placement is the last rule shown for a clip, and a later track's name the first for
             // that track; together they show that a track is finished before the next one begins.
             break_placement(p);
             break_later_track(p);
         },
         "invalid project: clip placement overflows the render clock"},
    };
    run(cases);
}

// Each row sets one limit or fault, with most limits tried on both sides: the last accepted value
// and one just beyond it.
TEST(ProjectValidation, Boundaries) {
    // The return type is spelled out because plain auto would return a copy, and the rows' edits
    // would never reach the project.
    const auto midi = [](Project& p) -> ReferenceSource::Midi& {
        return std::get<ReferenceSource::Midi>(lead_clip(p).reference->source.value);
    };
    const Case cases[] = {
        {"gain -120 and pan -1",
         [](Project& p) {
             // Both ends of the gain and pan ranges are inclusive: -120 and 24 dB pass while
             // -120.5 and 24.5 fail, and pan passes at -1 and 1.
             p.tracks[0].gain_db = -120.0f;
             p.tracks[0].pan = -1.0f;
         },
         ""},
        {"gain 24 and pan 1",
         [](Project& p) {
             p.tracks[0].gain_db = 24.0f;
             p.tracks[0].pan = 1.0f;
         },
         ""},
        {"gain -120.5", [](Project& p) { p.tracks[0].gain_db = -120.5f; }, kTrack},
        {"gain 24.5", [](Project& p) { p.tracks[0].gain_db = 24.5f; }, kTrack},
        {"gain NaN", [](Project& p) { p.tracks[0].gain_db = kNaN; }, kTrack},
        {"pan 1.01", [](Project& p) { p.tracks[0].pan = 1.01f; }, kTrack},
        {"pan NaN", [](Project& p) { p.tracks[0].pan = kNaN; }, kTrack},
        {"a nil track id", [](Project& p) { p.tracks[1].id = {}; }, kTrack},
        {"a time map ending one frame early",
         [](Project& p) { guide_clip(p).time_map = resample::identity_time_map(88199); }, kWarp},
        {"a region ending at the asset's end", [](Project& p) { lead_clip(p).target_regions[0].end = 96000; }, ""},
        {"a region one frame longer", [](Project& p) { lead_clip(p).target_regions[0].end = 96001; }, kRegions},
        {"two voices with one id and the right asset", break_voices, kVoices},
        {"a guide ending at the asset's end",
         [](Project& p) {
             // The span's end is exclusive, so 96000 still lies within the recording; break_guide
             // uses 96001.
             std::get<pitch::VoiceMode::Chord>(lead_clip(p).voices[0].mode.value).progression[0].span.end = 96000;
         },
         ""},
        {"evidence computed at another pitch strength",
         [](Project& p) {
             // Both strengths are allowed values. The fault is that the saved result was computed
             // with 0.5 while the reference now asks for 0.6.
             lead_clip(p).reference_alignment->config.pitch_strength = 0.5f;
             lead_clip(p).reference->settings.pitch_strength = 0.6f;
         },
         kEvidence},
        {"evidence holding a NaN strength",
         [](Project& p) {
             // With NaN on both sides the two settings would also compare unequal, but the range
             // error is the one expected.
             lead_clip(p).reference_alignment->config.minimum_confidence = kNaN;
             lead_clip(p).reference->settings.minimum_confidence = kNaN;
         },
         "invalid project: invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW "
         "limits"},
        {"evidence of another clock", [](Project& p) { lead_clip(p).reference_alignment->source_frames = 48000; },
         kEvidence},
        {"a reference without evidence", [](Project& p) { lead_clip(p).reference_alignment.reset(); }, ""},
        {"a MIDI reference with a relative path", [&](Project& p) { midi(p).path = "melody.mid"; }, kMidi},
        {"a MIDI reference of 0 bytes", [&](Project& p) { midi(p).fingerprint.encoded_bytes = 0; }, kMidi},
        {"a MIDI reference with an upper-case digest", [&](Project& p) { midi(p).fingerprint.sha256[0] = 'A'; }, kMidi},
        {"two manual matches of one note",
         [](Project& p) {
             lead_clip(p).reference->manual.push_back({{2}, pitch::NoteId{12}});
         },
         kManual},
        {"a manual match to reference note 0",
         [](Project& p) { lead_clip(p).reference->manual[0].reference_id = pitch::NoteId{0}; }, kManual},
        {"two manual matches to one reference note",
         [](Project& p) {
             // Two different clip notes claim reference note 12, so each side of the matches has
             // to be unique.
             lead_clip(p).reference->manual = {{{1}, pitch::NoteId{12}}, {{2}, pitch::NoteId{12}}};
         },
         kManual},
        {"two manual matches without reference notes",
         [](Project& p) {
             // A match without a reference note claims nothing, so it may occur more than once.
             lead_clip(p).reference->manual = {{{1}, std::nullopt}, {{2}, std::nullopt}};
         },
         ""},
        {"a formant for a missing note", break_formant, kFormant},
        {"two formants for one note",
         [](Project& p) {
             // The fixture already has formant settings for note 2, which exists, so this row
             // reaches the duplicate half of the rule and break_formant the missing half.
             lead_clip(p).note_formants.push_back({{2}, {}});
         },
         kFormant},
        {"a concert pitch of 0", [](Project& p) { p.tuning.concert_pitch_hz = 0.0; },
         "invalid project: A4 needs a positive finite frequency"},
        {"a NaN concert pitch", [](Project& p) { p.tuning.concert_pitch_hz = std::nan(""); },
         "invalid project: A4 needs a positive finite frequency"},
        {"an infinite concert pitch",
         [](Project& p) { p.tuning.concert_pitch_hz = std::numeric_limits<double>::infinity(); },
         "invalid project: A4 needs a positive finite frequency"},
        {"a stereo guide at 8000 Hz",
         [](Project& p) {
             // 8000 Hz is the lowest accepted rate. Only the rate changes, so the map still has to
             // span all 88200 frames of the asset.
             p.assets[1].sample_rate = 8000;
             guide_clip(p).time_map = resample::identity_time_map(88200);
         },
         ""},
        {"an asset of 0 frames", [](Project& p) { p.assets[1].source_frames = 0; }, kAsset},
        {"an asset at 192001 Hz", [](Project& p) { p.assets[1].sample_rate = 192001; }, kAsset},
        {"an asset without channels", [](Project& p) { p.assets[1].channels = 0; }, kAsset},
        {"a nil asset id", [](Project& p) { p.assets[1].id = {}; }, kAsset},
        {"an asset digest of 63 digits", [](Project& p) { p.assets[1].fingerprint.sha256.pop_back(); }, kAsset},
    };
    run(cases);
}

// The limit counts bytes, not characters, and the text must be well-formed UTF-8 without control
// characters and with something other than white space in it.
TEST(ProjectValidation, NameText) {
    struct NameCase {
        const char* name;
        std::string text;
        bool valid;
    };
    // Filled with 85 three-byte characters, which is exactly 255 bytes; another one would make
    // 258.
    std::string multi_byte;
    while (multi_byte.size() + 3 <= 255) multi_byte += "\xe2\x82\xac";  // U+20AC, 3 bytes
    // The ideographic space is fine between words but not as the whole name. U+0085 and U+009F are
    // control characters that take two bytes, so a test for bytes below 0x20 would miss them. When
    // adding rows, mind that a hex escape swallows all hex digits after it, so a following letter
    // a to f needs a split literal.
    const NameCase cases[] = {
        {"plain", "Lead vocal", true},
        {"255 bytes", std::string(255, 'a'), true},
        {"255 bytes of 3-byte characters", multi_byte, true},
        {"inner ideographic space", "Lead\xe3\x80\x80vocal", true},
        {"empty", "", false},
        {"256 bytes", std::string(256, 'a'), false},
        {"only spaces", "   ", false},
        {"only no-break and ideographic spaces", "\xc2\xa0\xe3\x80\x80", false},
        {"a tab", "Lead\tvocal", false},
        {"a line feed at the end", "Lead\n", false},
        {"U+0085", "Lead\xc2\x85", false},
        {"U+009F",
         "\xc2\x9f"
         "Lead",
         false},
        {"DEL", "Lead\x7f", false},
        {"a lone continuation byte", "Lead\x80", false},
        {"a truncated sequence", "Lead\xe2\x82", false},
        {"an overlong slash", "Lead\xc0\xaf", false},
        {"a surrogate", "Lead\xed\xa0\x80", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validate_name_text(c.text);
        EXPECT_EQ(result.has_value(), c.valid);
        if (!result) {
            // Length, blank, control and encoding faults are not told apart in the message.
            EXPECT_EQ(result.error().message(), kName);
        }
    }
}

// The asset stays fixed while each row changes the analysis, so a mismatch is always the analysis
// departing from the recording.
TEST(ProjectValidation, AnalysisResult) {
    AudioAsset asset = testing::lead_asset();
    // Shortened to the length of the fixture's analysis; with the lead take's full length even the
    // unchanged row would fail.
    asset.source_frames = 1536;
    struct AnalysisCase {
        const char* name;
        std::function<void(AnalysisResult&)> change;
        std::string_view expected;
    };
    constexpr std::string_view kMismatch = "invalid project: analysis does not match the original audio asset";
    // Identity, rate and length faults share one text, while faults inside the pitch or note data
    // carry the text of their own check. Positions count from 0, so a pitch frame at 1536 is
    // already past the end. A note's end is exclusive, and 1537 is the first value beyond it.
    const AnalysisCase cases[] = {
        {"as analysed", [](AnalysisResult&) {}, ""},
        {"another asset", [](AnalysisResult& a) { a.asset = {testing::uuid("5e5e5e5e-1111-4222-8333-444455556666")}; },
         kMismatch},
        {"another file size", [](AnalysisResult& a) { a.fingerprint.encoded_bytes += 1; }, kMismatch},
        {"an upper-case digest", [](AnalysisResult& a) { a.fingerprint.sha256[1] = 'D'; }, kMismatch},
        {"pitch at another rate",
         [](AnalysisResult& a) {
             // Pitch and notes are changed together so that they agree with each other, which
             // leaves the comparison with the asset to find the fault.
             a.pitch_track.source_rate = 44100;
             a.notes.rate = 44100;
         },
         kMismatch},
        {"notes at another rate", [](AnalysisResult& a) { a.notes.rate = 44100; }, kMismatch},
        {"pitch of another length",
         [](AnalysisResult& a) {
             a.pitch_track.source_frames = 1537;
             a.notes.source_frames = 1537;
         },
         kMismatch},
        {"notes of another length", [](AnalysisResult& a) { a.notes.source_frames = 1537; }, kMismatch},
        {"a pitch frame past the source", [](AnalysisResult& a) { a.pitch_track.frames[1].source_position = 1536; },
         "invalid project: invalid pitch analysis input: invalid pitch frame, level or sample position"},
        {"a note past the source", [](AnalysisResult& a) { a.notes.notes[0].range.end = 1537; },
         "invalid project: invalid vocal note input: invalid note, analysis data or identifier"},
    };
    for (const AnalysisCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since the change edits it in place.
        AnalysisResult analysis = testing::lead_analysis();
        c.change(analysis);
        const auto result = validate_analysis_result(analysis, asset);
        EXPECT_EQ(result ? std::string() : result.error().message(), c.expected);
    }
}

}  // namespace
}  // namespace engine
