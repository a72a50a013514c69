/*
 * Pins down the rules and text forms of render and export settings: which combinations validate,
 * what a new project starts with, and how both records travel to and from JSON. Most checks loop
 * over a table whose case name is attached to failures. Error texts are compared in full, so a
 * change of wording, key order or variant spelling shows up here.
 */
#include "codec/export_settings.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace codec {
namespace {

// Flattens success and failure into one string, so that a table can hold either in a single
// column.
std::string outcome(std::expected<void, SettingsError> result) { return result ? "ok" : message(result.error()); }

TEST(ExportSettings, Validation) {
    const auto audio = [](AudioEncoding e) { return ExportFormat::audio(e); };
    struct Case {
        const char* name;
        ExportSettings settings;
        const char* outcome;
    };
    // The range is inclusive: 8000 and 192000 pass while 7999 and 192001 fail. Dither is accepted
    // on the integer encodings tried and refused on float and MIDI. The last row breaks both rules
    // and expects the rate error, which fixes the order of the checks. Seeds of zero and of all
    // ones are both valid.
    const Case cases[] = {
        {"lowest rate", {8000, audio(AudioEncoding::Wav16), NoDither{}}, "ok"},
        {"highest rate", {192000, audio(AudioEncoding::Wav16), NoDither{}}, "ok"},
        {"rate 0", {0, audio(AudioEncoding::Wav16), NoDither{}},
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"rate 7999", {7999, audio(AudioEncoding::Wav16), NoDither{}},
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"rate 192001", {192001, audio(AudioEncoding::Wav16), NoDither{}},
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"dither on flac24", {48000, audio(AudioEncoding::Flac24), TpdfDither{0}}, "ok"},
        {"dither on wav16", {48000, audio(AudioEncoding::Wav16), TpdfDither{~0ULL}}, "ok"},
        {"dither on float", {48000, audio(AudioEncoding::WavFloat), TpdfDither{0}},
         "invalid project: dither applies to integer PCM exports"},
        {"dither on MIDI", {48000, ExportFormat::midi(), TpdfDither{0}},
         "invalid project: dither applies to integer PCM exports"},
        {"rate decides first", {1, audio(AudioEncoding::WavFloat), TpdfDither{0}},
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(validate_export_settings(c.settings)), c.outcome);
    }
    EXPECT_EQ(outcome(validate_project_sample_rate(44100)), "ok");
    // The bare text carries no "invalid project: " prefix; that is added only in the full message
    // compared above.
    EXPECT_EQ(text(SettingsError::SampleRate), "project sample rate must be between 8000 and 192000 Hz");
}

TEST(ExportSettings, NewProjectDefaults) {
    EXPECT_EQ(new_render_settings(44100), (RenderSettings{44100, RenderQuality::Final, RenderEngine::Natural}));
    // The default pair has to stay valid together: float output is allowed only without dither.
    EXPECT_EQ(new_export_settings(44100),
              (ExportSettings{44100, ExportFormat::audio(AudioEncoding::WavFloat), NoDither{}}));
    // The codes are compared as literal numbers, so renumbering the formats fails here even when
    // their names stay the same.
    EXPECT_EQ(ExportFormat::midi().code(), 5);
    EXPECT_EQ(ExportFormat::audio(AudioEncoding::Flac24).code(), 4);
}

// The writer is passed in, so one helper serves both kinds of record. If writing fails, value()
// throws and the running test fails.
template <class T, class Write>
std::string compact(const T& value, Write write) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write(w, value); }).value();
}

TEST(ExportSettings, JsonFormsRoundTrip) {
    struct Case {
        const char* name;
        ExportSettings settings;
        const char* text;
    };
    // The texts fix key order and spelling as well as values. MIDI has no encoding key, and dither
    // is either a plain string or a map with one key. The seed 18446744073709551615 is 2^64 - 1; a
    // number path through double would change it, since double holds every integer only up to
    // 2^53.
    const Case cases[] = {
        {"flac16 without dither", {44100, ExportFormat::audio(AudioEncoding::Flac16), NoDither{}},
         R"({"sampleRate":44100,"format":{"format":"audio","encoding":"flac16"},"dither":"none"})"},
        {"midi", {44100, ExportFormat::midi(), NoDither{}},
         R"({"sampleRate":44100,"format":{"format":"midi"},"dither":"none"})"},
        {"wav-float", {48000, ExportFormat::audio(AudioEncoding::WavFloat), NoDither{}},
         R"({"sampleRate":48000,"format":{"format":"audio","encoding":"wav-float"},"dither":"none"})"},
        {"tpdf with the largest seed", {96000, ExportFormat::audio(AudioEncoding::Wav24), TpdfDither{~0ULL}},
         R"({"sampleRate":96000,"format":{"format":"audio","encoding":"wav24"},"dither":{"tpdf":{"seed":18446744073709551615}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact(c.settings, write_export_settings), c.text);
        // Reading the literal instead of the text just written keeps the two directions
        // independent, so matching mistakes in writer and reader cannot cancel out.
        const auto read = json::read_text(c.text, read_export_settings);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(*read, c.settings);
    }
    const RenderSettings render{48000, RenderQuality::Preview, RenderEngine::Classic};
    const std::string text = compact(render, write_render_settings);
    EXPECT_EQ(text, R"({"sampleRate":48000,"quality":"preview","engine":"classic"})");
    // Comparing the whole result with a plain record also requires that the read succeeded.
    EXPECT_EQ(json::read_text(text, read_render_settings), render);
}

TEST(ExportSettings, ReadingRefusals) {
    struct Case {
        const char* name;
        const char* text;
        bool render;  // read as RenderSettings, else ExportSettings
        const char* error;
    };
    // An extra key is an error and is not silently ignored. Unknown variants are answered with the
    // accepted spellings in a fixed order. A missing format tag is reported even though an
    // encoding is present, and -1 fails because it does not fit u32, not through the 8000 Hz rule.
    const Case cases[] = {
        {"unknown engine", R"({"sampleRate":48000,"quality":"final","engine":"hybrid"})", true,
         "unknown variant `hybrid`, expected one of `natural`, `classic`"},
        {"unknown quality", R"({"sampleRate":48000,"quality":"draft","engine":"natural"})", true,
         "unknown variant `draft`, expected one of `preview`, `final`"},
        {"unknown key", R"({"sampleRate":48000,"quality":"final","engine":"natural","gain":1})", true,
         "unknown field `gain`, expected one of `sampleRate`, `quality`, `engine`"},
        {"missing format tag", R"({"sampleRate":48000,"format":{"encoding":"wav16"},"dither":"none"})", false,
         "missing field `format`"},
        {"unknown format tag", R"({"sampleRate":48000,"format":{"format":"video"},"dither":"none"})", false,
         "unknown variant `video`, expected one of `audio`, `midi`"},
        {"unknown encoding", R"({"sampleRate":48000,"format":{"format":"audio","encoding":"mp3"},"dither":"none"})",
         false, "unknown variant `mp3`, expected one of `wav16`, `wav24`, `wav-float`, `flac16`, `flac24`"},
        {"dither as a number", R"({"sampleRate":48000,"format":{"format":"midi"},"dither":7})", false,
         "invalid type: integer `7`, expected a variant name or a map with a single key"},
        {"tpdf without seed", R"({"sampleRate":48000,"format":{"format":"midi"},"dither":{"tpdf":{}}})", false,
         "missing field `seed`"},
        {"negative rate", R"({"sampleRate":-1,"format":{"format":"midi"},"dither":"none"})", false,
         "invalid value: integer `-1`, expected u32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two readers yield different result types, so each branch goes down to the message
        // string before they meet. The error is taken without asking whether the read failed, so
        // each row must be a refusal.
        const std::string error = c.render ? json::read_text(c.text, read_render_settings).error().message()
                                           : json::read_text(c.text, read_export_settings).error().message();
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace codec
