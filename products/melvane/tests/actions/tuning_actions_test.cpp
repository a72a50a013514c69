/*
 * Checks the actions behind the tuning controls: snapping to a scale, built-in and saved presets,
 * the choice of scale, harmony voices and the track mix. Most tests apply an action to the
 * fixture's session and read the resulting project back, and the preset tests also read the file
 * in which presets are kept. Scales and voices are tested together where they depend on each
 * other, since a voice that moves in scale steps carries its own copy of the scale.
 */
#include "app/actions/action_handler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/handler_fixtures.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "app/state/edits/note_commands.hpp"

namespace app {
namespace {

using testing::HandlerFixture;

// Fields not set here keep their defaults, so comparing a whole scale with this result also checks
// that the action left those fields at their defaults.
harmony::Scale scale_of(harmony::ScaleKind::Tag tag, harmony::Note tonic = harmony::Note::C) {
    harmony::Scale scale;
    scale.tonic = tonic;
    scale.kind.tag = tag;
    return scale;
}

TEST(SnapPitchToScale, TheNearestAllowedPitchTheLowerOnATie) {
    struct Case {
        const char* name;
        float pitch;
        harmony::ScaleKind::Tag kind;
        float expected;
    };
    // The fallback values are in the scales used with them: 60 is C, the tonic of both, and 127 is
    // a G, which C major contains. They come back unchanged, so these rows test the fallback
    // alone.
    const Case cases[] = {
        {"61.5 in C major: 62 is nearer than 60", 61.5f, harmony::ScaleKind::Tag::Major, 62.0f},
        {"61.5 chromatic: the tie keeps 61", 61.5f, harmony::ScaleKind::Tag::Chromatic, 61.0f},
        {"64.5 in C major: 64 and 65 tie, the lower wins", 64.5f, harmony::ScaleKind::Tag::Major, 64.0f},
        {"not a number snaps from 60", std::nanf(""), harmony::ScaleKind::Tag::Major, 60.0f},
        {"infinity snaps from 60", INFINITY, harmony::ScaleKind::Tag::Minor, 60.0f},
        {"above the range from 127", 140.0f, harmony::ScaleKind::Tag::Major, 127.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snap_pitch_to_scale(c.pitch, scale_of(c.kind)), c.expected);
    }
}

class TuningActions : public HandlerFixture {};

// The presets are applied one after another to the same session, so a knob that a preset failed to
// set would still show the previous row's value. Clean and LevelingOnly agree in these four knobs,
// and only the active preset tells them apart.
TEST_F(TuningActions, BuiltinPresetsSetTheKnobsAndTheTransition) {
    struct Case {
        BuiltinPreset preset;
        float center, retune_ms, vibrato, transition_ms;
    };
    // The transition is not a plain multiple of the retune time: 0.55 x 26 gives Natural's 14.3,
    // but HardTune has 2 where the same factor would give 1.1.
    const Case cases[] = {
        {BuiltinPreset::HardTune, 1.0f, 2.0f, 0.0f, 2.0f},
        {BuiltinPreset::Natural, 0.72f, 26.0f, 0.95f, 14.3f},
        {BuiltinPreset::Clean, 0.0f, 0.0f, 1.0f, 0.0f},
        {BuiltinPreset::LevelingOnly, 0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        apply(action::ApplyBuiltinPreset{c.preset});
        const pitch::CorrectionParams& p = project().correction;
        EXPECT_FLOAT_EQ(p.center, c.center);
        EXPECT_FLOAT_EQ(p.retune_ms, c.retune_ms);
        EXPECT_FLOAT_EQ(p.vibrato_preserve, c.vibrato);
        EXPECT_NEAR(p.transition_ms, c.transition_ms, 1e-5f);  // 0.55 x 26 in single precision
        EXPECT_EQ(state_->ui.active_preset, PresetChoice(c.preset));
    }
}

// Returns the whole file as one string, or an empty string if it cannot be opened.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The outer spaces are trimmed and the inner tab becomes a space. A tab ends the name in the
// stored row, so one inside the name would split it in two.
TEST_F(TuningActions, SavedPresetsAreCleanedReplacedAndSeenByTheNextAction) {
    const std::filesystem::path file = folder_ / "config" / "Quelor Software" / "Melvane" / "custom-presets.tsv";
    const std::size_t before = state_->custom_presets.size();
    KnobValues knobs = builtin_preset_knobs(BuiltinPreset::Tight);
    apply(action::SaveCustomPreset{"  Warm\tLead  ", knobs});
    ASSERT_EQ(state_->custom_presets.size(), before + 1);
    EXPECT_EQ(state_->custom_presets.back().name, "Warm Lead");
    EXPECT_EQ(state_->notice.notice->text, "Saved preset \"Warm Lead\"");
    EXPECT_EQ(state_->ui.active_preset, PresetChoice(std::string("Warm Lead")));
    EXPECT_NE(file_text(file).find("Warm Lead\t"), std::string::npos);

    // The apply action deliberately carries these outdated knobs. The centre of 0.5 expected below
    // shows that the handler takes the values saved under the name, not those in the action.
    const KnobValues old_knobs = knobs;
    knobs.center = 0.5f;
    // Saved and applied in one queue: the apply sees the saved values.
    state_->actions = {action::SaveCustomPreset{"Warm Lead", knobs}, action::ApplyCustomPreset{"Warm Lead", old_knobs}};
    frame(*state_);
    EXPECT_EQ(state_->custom_presets.size(), before + 1);
    EXPECT_EQ(state_->custom_presets.back().knobs, knobs);
    EXPECT_FLOAT_EQ(project().correction.center, 0.5f);
}

// Deleting a name that is not stored must not even create the file. Deleting the active preset, in
// the second half, makes Clean the active one.
TEST_F(TuningActions, DeletingAMissingPresetWritesNothing) {
    const std::filesystem::path file = folder_ / "config" / "Quelor Software" / "Melvane" / "custom-presets.tsv";
    apply(action::DeleteCustomPreset{"Nowhere"});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(state_->notice.notice);

    apply(action::SaveCustomPreset{"Gone", {}});
    apply(action::DeleteCustomPreset{"Gone"});
    EXPECT_EQ(state_->notice.notice->text, "Deleted preset \"Gone\"");
    EXPECT_EQ(state_->ui.active_preset, PresetChoice(BuiltinPreset::Clean));
    EXPECT_EQ(file_text(file).find("Gone"), std::string::npos);
}

TEST_F(TuningActions, UnlockingTheScaleStoresNoScale) {
    apply(action::SetScale{2, 1, 0});
    ASSERT_TRUE(project().tuning.rules);
    EXPECT_EQ(project().tuning.rules->scale, scale_of(harmony::ScaleKind::Tag::Major, harmony::Note::D));
    apply(action::SetScale{0, 0, 0});
    ASSERT_TRUE(project().tuning.rules);
    EXPECT_EQ(project().tuning.rules->scale.kind.tag, harmony::ScaleKind::Tag::Chromatic);
    EXPECT_DOUBLE_EQ(project().tuning.rules->max_shift_semitones, 0.55);
}

// Degree 1 is bit 1 of the mask, hence the 0b10 flipped against the major mask. The voice must
// receive the changed scale in the same undo step, or undoing once would leave tuning and voice
// with different scales.
TEST_F(TuningActions, TogglingADegreeMakesACustomScaleAndMovesScaleStepVoices) {
    apply(action::SetScale{0, 1, 0});
    apply(action::AddHarmonyRecipe{0});
    ASSERT_EQ(clip().voices.size(), 1u);
    const std::size_t steps = undo_steps();
    apply(action::ToggleScaleDegree{1});
    EXPECT_EQ(undo_steps(), steps + 1);  // tuning and voices in one batch
    const harmony::Scale& scale = project().tuning.rules->scale;
    EXPECT_EQ(scale.kind.tag, harmony::ScaleKind::Tag::Custom);
    EXPECT_EQ(scale.kind.custom_mask, harmony::scale_mask({harmony::ScaleKind::Tag::Major, 0}) ^ 0b10u);
    const auto& voice = std::get<pitch::VoiceMode::Diatonic>(clip().voices[0].mode.value);
    EXPECT_EQ(voice.scale, scale);
}

// No key was settled on, so the first candidate counts. Its tonic 9 is nine semitones above C,
// which is A.
TEST_F(TuningActions, TheDetectedKeyFallsBackToTheFirstCandidate) {
    state_->clip_correction->key.key.reset();
    state_->clip_correction->key.candidates = {{0.9f, 9, tonality::KeyMode::Minor},
                                               {0.8f, 0, tonality::KeyMode::Major}};
    apply(action::ApplyDetectedKey{});
    EXPECT_EQ(project().tuning.rules->scale, scale_of(harmony::ScaleKind::Tag::Minor, harmony::Note::A));
}

TEST_F(TuningActions, HarmonyRecipeThreeAndVoiceEdits) {
    apply(action::AddHarmonyRecipe{3});
    const std::vector<pitch::VoiceSpec>& voices = clip().voices;
    ASSERT_EQ(voices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(voices[i].id, i + 1);
        // The seeds are 34, 51 and 68, so no two voices share one.
        EXPECT_EQ(voices[i].settings.seed, 17u * (i + 2));
        EXPECT_EQ(voices[i].settings.offset_frames, 749);          // floor(17 x 44100 / 1000)
        EXPECT_EQ(voices[i].settings.timing_jitter_frames, 396u);  // floor(9 x 44100 / 1000)
    }
    EXPECT_TRUE(std::holds_alternative<pitch::VoiceMode::DoubleTrack>(voices[2].mode.value));

    // Looks the voice up afresh at each call, so the value read is the one after the latest edit.
    const auto steps = [&] { return std::get<pitch::VoiceMode::Diatonic>(clip().voices[0].mode.value).degrees; };
    EXPECT_EQ(steps(), 2);
    // Zero scale steps are skipped in the direction of the move: coming down from 2 the voice
    // lands on -1, and the same request from -1 lands on 1.
    apply(action::EditVoice{{1, 0, 0, 1.0f, 0.0f, 0.0f}});
    EXPECT_EQ(steps(), -1);
    // Gain, pan and formant are outside their ranges and end at the limits 2, -1 and 12.
    apply(action::EditVoice{{1, 0, 0, 5.0f, -3.0f, 20.0f}});
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(clip().voices[0].settings.mix.gain, 2.0f);
    EXPECT_EQ(clip().voices[0].settings.mix.pan, -1.0f);
    EXPECT_EQ(clip().voices[0].settings.formant_semitones, 12.0f);

    // Voices are addressed by id, which starts at 1, so id 2 is the element at index 1.
    apply(action::ToggleVoiceMute{2});
    EXPECT_TRUE(clip().voices[1].settings.mix.mute);
    apply(action::RemoveVoice{2});
    EXPECT_EQ(clip().voices.size(), 2u);
}

// Both values are out of range: -70 dB stops at the lowest gain of -60, and a pan of 3 stops at 1.
TEST_F(TuningActions, TrackMixIsClamped) {
    apply(action::SetTrackMix{-70.0f, 3.0f});
    const engine::Track* track = engine::find_track(project(), state_->selected_track);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->gain_db, -60.0f);
    EXPECT_EQ(track->pan, 1.0f);
}

}  // namespace
}  // namespace app
