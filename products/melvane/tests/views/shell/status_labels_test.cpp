/*
 * Checks the status bar's texts and tone, and the formatters for keys, scales, times and signed
 * numbers. The status tests fill a StatusFixture's view, state, project and clip by hand, then
 * compare the whole string built from them. Several facts are often set at once to show which one
 * wins on the left: recording, a busy status, an audio failure, an edit not heard yet, the focused
 * note, then scale and key. The formatter tests call their functions directly with tables of edge
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/i18n/app_texts.hpp"
#include "app/i18n/key_names.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "app/views/shell/start_status_notice.hpp"
#include "engine/correction/clip_correction.hpp"
#include "language_case.hpp"

namespace {

using kavri::UiLanguage;

std::string text(UiLanguage language, std::string_view key) {
    return std::string(kavri::translate_text(app::app_text_catalog(language), key));
}

// A snapshot with a project (A4 = 440 Hz, optionally a scale lock) and a
// clip of one note.
struct StatusFixture {
    app::ViewContext view;
    app::ViewState state = app::init_view_state();
    std::shared_ptr<engine::Project> project = std::make_shared<engine::Project>();
    engine::ClipCorrection clip;

    StatusFixture() {
        // The numbers behind "A4 +25¢ · 446.4 Hz · 500 ms · -0.5 dB · +1.3 st": pitch 69.25 is A4
        // (69) plus a quarter semitone, 440 × 2^(0.25/12) is 446.4, 1.5 - 1.0 s is 500 ms, and the
        // level is the sum of -2.0 and 1.5.
        engine::NoteView note;
        note.id = 7;
        note.start_seconds = 1.0;
        note.end_seconds = 1.5;
        note.target_pitch = 69.25f;
        note.leveling_db = -2.0f;
        note.gain_db = 1.5f;
        note.formant_semitones = 1.3f;
        clip.notes = {note};
        clip.project_rate = 48000;
        view.project = project;
        // A raw pointer to a member: a copy of the fixture would go on pointing at the original's
        // clip, so build it in place.
        view.clip = &clip;
    }
    void lock_scale(harmony::Note tonic, harmony::ScaleKind::Tag tag) {
        project->tuning.rules = harmony::TargetRules{};
        project->tuning.rules->scale = {tonic, {tag, 0}};
    }
    void detect(std::uint8_t tonic, tonality::KeyMode mode, float confidence) {
        // Leaves the candidates empty, so the text has just key.key to name. Tonics count
        // semitones from C: 9 is A, 0 is C.
        clip.key.key = tonality::KeyCandidate{1.0f, tonic, mode};
        clip.key.confidence = confidence;
    }
    std::string left(UiLanguage language = UiLanguage::English) {
        return app::views::status_left_text(view, state, language);
    }
};

TEST(StatusBar, ProgressShowsAPercentageOnlyAboveATenthOfAPerCent) {
    struct Case {
        const char* name;
        float progress;
        UiLanguage language;
        std::string suffix;
    };
    // 0.0005 is 0.05%, under the limit of 0.1%, so the whole suffix is missing, not shown as "0%".
    // 0.254 is rounded to 25%. The space before the sign depends on the language.
    const Case cases[] = {{"0.0005 shows none", 0.0005f, UiLanguage::English, ""},
                          {"half", 0.5f, UiLanguage::English, " · 50%"},
                          {"French puts a no-break space", 0.5f, UiLanguage::French, " · 50\u00a0%"},
                          {"German too", 0.254f, UiLanguage::German, " · 25\u00a0%"},
                          {"Japanese does not", 1.0f, UiLanguage::Japanese, " · 100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        f.view.status = app::AppStatus::Rendering;
        f.view.progress = c.progress;
        EXPECT_EQ(f.left(c.language), text(c.language, "status.rendering") + c.suffix);
    }
}

TEST(StatusBar, LeftTextShowsTheNoteThenTheScaleAndKey) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> focused;
        bool lock;
        bool key;
        std::string expected;
    };
    // The first row sets lock and key too, to show that a focused note hides both. Id 8 matches no
    // note and falls through to the text without a focus. A key without a lock is preceded by
    // "Chromatic"; with neither, "Ready" stands alone.
    const Case cases[] = {
        {"a focused note's five parts", 7, true, true, "A4 +25¢ · 446.4 Hz · 500 ms · -0.5 dB · +1.3 st"},
        {"a focused note that is gone", 8, false, false, "Ready"},
        {"lock and key", std::nullopt, true, true, "Scale Lock: D Dorian · Detected Key: A Minor (83%)"},
        {"lock only", std::nullopt, true, false, "Scale Lock: D Dorian"},
        {"key only", std::nullopt, false, true, "Chromatic · Detected Key: A Minor (83%)"},
        {"neither", std::nullopt, false, false, "Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        f.state.focused_note = c.focused;
        if (c.lock) f.lock_scale(harmony::Note::D, harmony::ScaleKind::Tag::Dorian);
        if (c.key) f.detect(9, tonality::KeyMode::Minor, 0.826f);
        EXPECT_EQ(f.left(), c.expected);
    }
}

TEST(StatusBar, ARecordingThenTheOutputsFailureComeBeforeTheNote) {
    struct Case {
        const char* name;
        bool recording;
        app::AppStatus status;
        bool failure;
        std::string expected;
        kavri::Tone tone;
        bool edit_pending = false;  // an edit's audio is still being rendered
    };
    const std::string lost = "audio output device is no longer available";
    // Note 7 is focused in every row, so the rows differ in what outranks it. An edit not heard
    // yet borrows the Rendering text though the status is Ready, and a failure hides that edit but
    // not a program that is really rendering.
    const Case cases[] = {
        {"an edit not heard yet, before the focused note", false, app::AppStatus::Ready, false,
         "Rendering corrected vocal…", kavri::Tone::Neutral, true},
        {"the failure before an edit not heard yet", false, app::AppStatus::Ready, true, lost, kavri::Tone::Danger,
         true},
        {"recording, whatever else holds", true, app::AppStatus::Rendering, true, "Recording microphone… · 01:05.25",
         kavri::Tone::Accent},
        {"busy before the failure", false, app::AppStatus::Rendering, true, "Rendering corrected vocal…",
         kavri::Tone::Neutral},
        {"the failure before the focused note", false, app::AppStatus::Ready, true, lost, kavri::Tone::Danger},
        {"no failure: the focused note", false, app::AppStatus::Ready, false,
         "A4 +25¢ · 446.4 Hz · 500 ms · -0.5 dB · +1.3 st", kavri::Tone::Neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        f.state.focused_note = 7;
        f.view.status = c.status;
        f.view.recording = c.recording;
        f.view.recording_seconds = 65.25;
        if (c.failure) f.view.audio_error = lost;
        // Declared outside the if so that the array outlives the checks below, should stale_spans
        // merely refer to it. At 48000 frames a second the numbers are 1.0 and 1.5 s.
        const pcm::FrameRange pending[] = {{48000, 72000}};
        if (c.edit_pending) f.view.stale_spans = pending;
        EXPECT_EQ(f.left(), c.expected);
        EXPECT_EQ(app::views::status_tone(f.view), c.tone);
    }
    StatusFixture f;
    f.view.recording = true;
    f.view.recording_seconds = 2.0;
    EXPECT_EQ(f.left(UiLanguage::German), text(UiLanguage::German, "status.recording") + " · 00:02.00");
}

// Without an inferred key the candidates were too close to call: the status
// says so and names the closest, instead of a percentage that reads as a fault.
TEST(StatusBar, AChromaticScaleIsNoLockAndAMissingKeyReadsAsNoClearKey) {
    const app::testing::LanguageCase cases[] = {
        {"English", UiLanguage::English, "Chromatic · No clear key (closest: G Major)"},
        {"German", UiLanguage::German, "Chromatisch · Keine eindeutige Tonart (am nächsten: G Dur)"},
    };
    for (const app::testing::LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        // An explicit chromatic lock must read as "Chromatic", without the words "Scale Lock".
        f.lock_scale(harmony::Note::C, harmony::ScaleKind::Tag::Chromatic);
        // key.key stays unset, which makes the key unclear. Tonic 7 is G, listed first and with
        // the higher score, so G major is the closest. The confidence of 0.03 must not surface as
        // "3%".
        f.clip.key.candidates = {{2.0f, 7, tonality::KeyMode::Major}, {1.0f, 2, tonality::KeyMode::Minor}};
        f.clip.key.confidence = 0.03f;
        EXPECT_EQ(f.left(c.language), c.text);
    }
    // An inferred key keeps its confidence, in the language's percent form.
    StatusFixture f;
    f.detect(0, tonality::KeyMode::Major, 0.15f);
    EXPECT_EQ(f.left(UiLanguage::German), "Chromatisch · Erkannte Tonart: C Dur (15\u00a0%)");
}

// The zoom has no ceiling of its own: a long take zooms far past 24 times.
TEST(StatusBar, RightTextShowsTheZoomFromOneHundredPercent) {
    struct Case {
        double zoom;
        std::string expected;
    };
    // A zoom below 1 still reads 100%. Above it the factor times 100 is rounded: 2.345 gives 235%.
    // The count keeps its plural, as in "1 notes".
    const Case cases[] = {{0.5, "SwiftF0 · 48.0 kHz · 1 notes · 100%"},
                          {30.0, "SwiftF0 · 48.0 kHz · 1 notes · 3000%"},
                          {2.345, "SwiftF0 · 48.0 kHz · 1 notes · 235%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        StatusFixture f;
        f.state.canvas_viewport.time_zoom = c.zoom;
        EXPECT_EQ(app::views::status_right_text(f.view, f.state, UiLanguage::English), c.expected);
    }
    // Without a clip the count is 0 and the rate comes from the project's render settings: 44100
    // reads as 44.1 kHz.
    StatusFixture yin;
    yin.view.detector_fallback = true;
    yin.view.clip = nullptr;
    yin.project->render_settings.sample_rate = 44100;
    EXPECT_EQ(app::views::status_right_text(yin.view, yin.state, UiLanguage::English),
              "Vocal YIN · 44.1 kHz · 0 notes · 100%");
}

TEST(SharedLabels, KeyAndScaleNames) {
    const kavri::TextCatalog english = app::app_text_catalog(UiLanguage::English);
    struct KeyCase {
        std::uint8_t tonic;
        std::uint8_t mode;
        std::string expected;
    };
    // Tonics wrap at twelve, so 13 is read as 1, C♯. Modes 0 and 1 are major and minor; 2 and 3
    // leave the bare note name.
    const KeyCase keys[] = {{0, 0, "C Major"}, {13, 1, "C♯ Minor"}, {4, 2, "E"}, {10, 3, "B♭"}};
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(app::format_key_label(c.tonic, c.mode, english), c.expected);
    }
    struct ScaleCase {
        std::uint16_t kind;
        std::string_view expected;
    };
    const ScaleCase scales[] = {{0, "Chromatic"}, {1, "Major"}, {3, "Harmonic Minor"},
                                {11, "Minor Pentatonic"}, {13, "Custom"}, {14, "Chromatic"}};
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(app::scale_kind_label(c.kind, english), c.expected);
    }
}

TEST(SharedLabels, MinutesAndSeconds) {
    struct Case {
        double seconds;
        std::string expected;
    };
    // Negative and NaN input give zero. Minutes are not carried into hours and may outgrow two
    // digits: 6000 s is 100:00.00.
    const Case cases[] = {{-3.0, "00:00.00"},
                          {125.5, "02:05.50"},
                          {65.25, "01:05.25"},
                          {0.004, "00:00.00"},
                          {6000.0, "100:00.00"},
                          {std::numeric_limits<double>::quiet_NaN(), "00:00.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(app::views::format_minutes_seconds(c.seconds), c.expected);
    }
}

TEST(SharedLabels, SignedNumbersNeverShowANegativeZero) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // The sign follows the rounded value: -0.004 to two places is zero and gets a plus. -0.005 as
    // a double lies just beyond the half and goes to -0.01, while -6.25 is an exact tie and goes
    // to the even digit, -6.2.
    const Case cases[] = {{-0.0, 2, "+0.00"},  {-0.004, 2, "+0.00"}, {-0.005, 2, "-0.01"}, {0.0, 1, "+0.0"},
                          {-6.25, 1, "-6.2"},  {3.5, 1, "+3.5"},     {-0.04, 1, "+0.0"},   {std::nan(""), 1, "+0.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(app::views::signed_number_text(c.value, c.decimals), c.expected);
    }
}

}  // namespace
