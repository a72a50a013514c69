/*
 * Pins the JSON form of voice specs, modes, settings and reference pitch by feeding literal text
 * to the readers and comparing the value, the rewritten text or the error message. Text goes
 * through read, which keeps the error for inspection, and values go back through compact, which
 * yields a string. The tables pair a text with a fragment of its expected error. Comparisons of
 * whole written strings also fix key order and number format, so a change to either breaks
 * saved-text compatibility here first.
 */
#include "pitch/harmony/harmony_voice_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/json.hpp"

namespace pitch {
namespace {

// Kept in lower case with hyphens because the tests compare it exactly with the output of
// format_uuid and of the spec writer.
constexpr const char* kAsset = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// Adapts a writer function of the form write(writer, value) to a string. Compact style matters:
// the expected texts contain no whitespace between tokens and are compared whole.
template <class Write, class T>
std::string compact(Write write, const T& value) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write(w, value); }).value();
}

// Returns the result unopened, so a test can take the value or look at the error.
template <class Read>
auto read(std::string_view text, Read reader) {
    return json::read_text(text, reader);
}

// Both arguments are pasted in as raw JSON, so a mode given as a string must bring its own quotes,
// while spec_text("null") produces "mode":null. The default settings are an empty object, not a
// missing key.
std::string spec_text(std::string_view mode, std::string_view settings = "{}") {
    return std::string(R"({"id":1,"asset":")") + kAsset + R"(","mode":)" + std::string(mode) +
           R"(,"settings":)" + std::string(settings) + "}";
}

// An empty settings object reads as the defaults, and writing fills in each key instead of leaving
// defaults out. The expected text also shows that float fields keep a ".0" while frame counts and
// the seed do not.
TEST(HarmonyVoiceJson, DefaultSettingsAreWrittenInFull) {
    const VoiceSpec spec = read(spec_text(R"("double-track")"), read_voice_spec).value();
    EXPECT_EQ(spec.id, 1u);
    EXPECT_EQ(json::format_uuid(spec.asset), kAsset);
    EXPECT_TRUE(std::holds_alternative<VoiceMode::DoubleTrack>(spec.mode.value));
    EXPECT_EQ(spec.settings, VoiceSettings{});
    EXPECT_EQ(compact(write_voice_spec, spec),
              spec_text(R"("double-track")",
                        R"({"fine_cents":0.0,"offset_frames":0,"pitch_jitter_cents":0.0,"timing_jitter_frames":0,)"
                        R"("seed":0,"formant_semitones":0.0,"mix":{"gain":1.0,"pan":0.0,"mute":false,"solo":false}})"));
}

// Covers the shape of a mode: a mode without data is a plain string, and a mode with data is an
// object with exactly one key.
TEST(HarmonyVoiceJson, ModesReadAndFail) {
    struct Case {
        const char* name;
        const char* text;
        std::string error;  // empty: reads
    };
    // Neighbouring rows separate the stages of a check. Pivot 127 reads, 128 is refused by the
    // MIDI note range, and 256 fails earlier as an invalid integer value. Reading is more lenient
    // than validation: an empty span and a chord without intervals read here, although
    // validate_voice_spec refuses both. Unknown keys are ignored in the fixed payload but refused
    // in a guide note.
    const Case cases[] = {
        {"double-track with null", R"({"double-track":null})", ""},
        {"double-track with payload", R"({"double-track":{}})", "invalid type"},
        {"data variant as string", R"("fixed")", "invalid type"},
        {"fixed", R"({"fixed":{"semitones":7}})", ""},
        {"fixed payload is open", R"({"fixed":{"semitones":7,"comment":"x"}})", ""},
        {"fixed without semitones", R"({"fixed":{}})", "missing field `semitones`"},
        {"two keys", R"({"fixed":{"semitones":7},"midi":{"notes":[]}})", "a map with a single key"},
        {"no key", R"({})", "a map with a single key"},
        {"semitones beyond i8", R"({"fixed":{"semitones":128}})", "invalid value"},
        {"null payload", R"({"chord":null})", "invalid type"},
        {"unknown variant", R"("harmonic")",
         "unknown variant `harmonic`, expected one of `fixed`, `diatonic`, `chord`, `midi`, `contrary`, `double-track`"},
        {"empty progression", R"({"chord":{"progression":[],"preferred_semitones":3}})", ""},
        {"chord without intervals",
         R"({"chord":{"progression":[{"span":[0,10],"chord":{"name":"C","root":"C","quality":"Major","intervals":[]}}],"preferred_semitones":3}})",
         ""},
        {"pivot 127", R"({"contrary":{"scale":{"tonic":"C","kind":"major"},"pivot":127}})", ""},
        {"pivot 128", R"({"contrary":{"scale":{"tonic":"C","kind":"major"},"pivot":128}})", "MIDI note must be in 0..=127"},
        {"pivot 256", R"({"contrary":{"scale":{"tonic":"C","kind":"major"},"pivot":256}})", "invalid value"},
        {"pitch 127", R"({"midi":{"notes":[{"span":[0,1],"pitch":127}]}})", ""},
        {"pitch 128", R"({"midi":{"notes":[{"span":[0,1],"pitch":128}]}})", "MIDI note must be in 0..=127"},
        {"pitch -1", R"({"midi":{"notes":[{"span":[0,1],"pitch":-1}]}})", "invalid value"},
        {"empty span", R"({"midi":{"notes":[{"span":[100,100],"pitch":60}]}})", ""},
        {"reversed span", R"({"midi":{"notes":[{"span":[100,99],"pitch":60}]}})", "sample span is reversed"},
        {"three-element span", R"({"midi":{"notes":[{"span":[1,2,3],"pitch":60}]}})", "invalid length"},
        {"guide note is closed", R"({"midi":{"notes":[{"span":[0,1],"pitch":60,"velocity":9}]}})", "unknown field `velocity`"},
        {"lower-case quality",
         R"({"chord":{"progression":[{"span":[0,10],"chord":{"name":"C","root":"C","quality":"major","intervals":[0]}}],"preferred_semitones":3}})",
         "unknown variant `major`"},
        {"negative interval",
         R"({"chord":{"progression":[{"span":[0,10],"chord":{"name":"C","root":"C","quality":"Major","intervals":[-3]}}],"preferred_semitones":3}})",
         "invalid value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mode = read(c.text, read_voice_mode);
        if (c.error.empty()) {
            EXPECT_TRUE(mode) << mode.error().message();
        } else {
            // The assertion has to precede the access to the error. It leaves the whole test when
            // it fails, so later rows are then not run.
            ASSERT_FALSE(mode);
            // Matching a fragment leaves the rest of the message free to change.
            EXPECT_NE(mode.error().message().find(c.error), std::string::npos) << mode.error().message();
        }
    }
}

// The texts must already be in the writer's own form, with its key order and no spaces, because
// the output is compared with the input itself. The rows include both forms of a scale kind, a
// name and a custom object, and a chord with its optional bass.
TEST(HarmonyVoiceJson, EveryModeRoundTrips) {
    const char* modes[] = {
        R"({"fixed":{"semitones":-3}})",
        R"({"diatonic":{"scale":{"tonic":"Fs","kind":"dorian"},"degrees":2}})",
        R"({"chord":{"progression":[{"span":[0,480],"chord":{"name":"Am/E","root":"A","quality":"Minor","intervals":[0,3,7],"bass":"E"}}],"preferred_semitones":-4}})",
        R"({"midi":{"notes":[{"span":[10,20],"pitch":64},{"span":[20,30],"pitch":0}]}})",
        R"({"contrary":{"scale":{"tonic":"B","kind":{"custom":[0,2,7]}},"pivot":62}})",
        R"("double-track")",
    };
    for (const char* text : modes) {
        SCOPED_TRACE(text);
        const VoiceMode mode = read(text, read_voice_mode).value();
        EXPECT_EQ(compact(write_voice_mode, mode), text);
    }
}

TEST(HarmonyVoiceJson, SettingsAndSpecChecks) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: reads
    };
    // Settings keys may be left out but not invented, while the settings object itself is
    // required. The seed row is 2^64 - 1, the largest unsigned 64-bit value, which would lose
    // digits if it passed through a double. A spec may also be an array in field order, but then
    // it needs all four elements.
    const Case cases[] = {
        {"negative offset", spec_text(R"("double-track")", R"({"offset_frames":-48000})"), ""},
        {"negative timing jitter", spec_text(R"("double-track")", R"({"timing_jitter_frames":-1})"), "invalid value"},
        {"largest seed", spec_text(R"("double-track")", R"({"seed":18446744073709551615})"), ""},
        {"extra settings key", spec_text(R"("double-track")", R"({"detune":1})"), "unknown field `detune`"},
        {"extra mix key", spec_text(R"("double-track")", R"({"mix":{"width":1}})"), "unknown field `width`"},
        {"null mode", spec_text("null"), "invalid type"},
        {"id 0", std::string(R"({"id":0,"asset":")") + kAsset + R"(","mode":"double-track","settings":{}})", "invalid value"},
        {"missing settings", std::string(R"({"id":1,"asset":")") + kAsset + R"(","mode":"double-track"})",
         "missing field `settings`"},
        {"extra spec key", std::string(R"({"id":1,"asset":")") + kAsset + R"(","mode":"double-track","settings":{},"x":0})",
         "unknown field `x`"},
        {"positional", std::string(R"([1,")") + kAsset + R"(","double-track",{}])", ""},
        {"short positional", std::string(R"([1,")") + kAsset + R"(","double-track"])", "struct VoiceSpec with 4 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spec = read(c.text, read_voice_spec);
        if (c.error.empty()) {
            EXPECT_TRUE(spec) << spec.error().message();
        } else {
            ASSERT_FALSE(spec);
            EXPECT_NE(spec.error().message().find(c.error), std::string::npos) << spec.error().message();
        }
    }
    // An integer reads as a float and is written back as one.
    const VoiceSettings fine = read(R"({"fine_cents":5})", read_voice_settings).value();
    EXPECT_EQ(fine.fine_cents, 5.0f);
    // The prefix {"fine_cents":5.0, is 18 characters long, so the check covers the first field and
    // its separator only.
    EXPECT_EQ(compact(write_voice_settings, fine).substr(0, 18), R"({"fine_cents":5.0,)");
}

// Zero, negative, null and overflowing input all end in the same message, so callers see one error
// for an unusable reference pitch.
TEST(HarmonyVoiceJson, ReferencePitch) {
    EXPECT_EQ(read("442", read_reference_pitch).value(), 442.0);
    EXPECT_EQ(read("432.5", read_reference_pitch).value(), 432.5);
    // 1e400 is valid JSON number syntax but lies beyond the double range.
    for (const char* bad : {"0", "-440", "null", "1e400"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(read(bad, read_reference_pitch).error().message(), "A4 needs a positive finite frequency");
    }
    // JSON has no infinity, so it is written as null. That does not round-trip, since the loop
    // above shows null being refused on reading.
    EXPECT_EQ(compact(write_reference_pitch, std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(compact(write_reference_pitch, 440.0), "440.0");
}

}  // namespace
}  // namespace pitch
