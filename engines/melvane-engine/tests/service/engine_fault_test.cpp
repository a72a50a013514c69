/*
 * Pins how the errors of the engine's parts become an EngineFault: which variant alternative each
 * lands in, and what message() then says. index_of() turns an alternative's type into its
 * position, which the tables compare with value.index(). converts() pairs a wrapped error with the
 * text it had before wrapping, read through inner_text(), so those rows need no literal texts;
 * failure_of() takes errors out of calls that fail. A pitch analysis cancelled on its own is
 * treated apart, as it becomes the engine's Cancelled case and takes that case's text.
 */
#include "engine/service/engine_fault.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "codec/decode_limits.hpp"
#include "fx/formant_shift.hpp"
#include "json/uuid.hpp"
#include "midi/parsed_midi_file.hpp"
#include "resample/time_map.hpp"
#include "sync/render_block_guard.hpp"

namespace engine {
namespace {

using E = EngineFault;
using Variant = decltype(EngineFault::value);

// The position of `Case` among the alternatives; fails to compile when absent.
template <class Case, std::size_t I = 0>
constexpr std::size_t index_of() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Variant>, Case>) {
        return I;
    } else {
        // Has to stay in the else branch: a match then discards this call, which is what ends the
        // recursion.
        return index_of<Case, I + 1>();
    }
}

// The numbers are written out by hand, so reordering the alternatives fails under the name of the
// case that moved. If Io and Json changed places, Io would have index 5 against its number 4.
TEST(EngineFault, AlternativeIndexIsTheCaseNumber) {
    // An alternative appended after PreviewTooLong would shift no index and leave all rows
    // passing, so the size is pinned as well.
    static_assert(std::variant_size_v<Variant> == 30);
    const struct Case {
        const char* name;
        std::size_t index;
        std::size_t number;
    } cases[] = {
        {"InvalidInput", index_of<E::InvalidInput>(), 0},
        {"Codec", index_of<E::Codec>(), 1},
        {"Audio", index_of<E::Audio>(), 2},
        {"Spectrum", index_of<E::Spectrum>(), 3},
        {"Io", index_of<E::Io>(), 4},
        {"Json", index_of<E::Json>(), 5},
        {"Analysis", index_of<E::Analysis>(), 6},
        {"Notes", index_of<E::Notes>(), 7},
        {"Correction", index_of<E::Correction>(), 8},
        {"Synthesis", index_of<E::Synthesis>(), 9},
        {"Theory", index_of<E::Theory>(), 10},
        {"Tonality", index_of<E::Tonality>(), 11},
        {"Formant", index_of<E::Formant>(), 12},
        {"Stretch", index_of<E::Stretch>(), 13},
        {"Resample", index_of<E::Resample>(), 14},
        {"ResampleWindow", index_of<E::ResampleWindow>(), 15},
        {"Alignment", index_of<E::Alignment>(), 16},
        {"MidiRead", index_of<E::MidiRead>(), 17},
        {"MidiWrite", index_of<E::MidiWrite>(), 18},
        {"Mix", index_of<E::Mix>(), 19},
        {"Quality", index_of<E::Quality>(), 20},
        {"Harmony", index_of<E::Harmony>(), 21},
        {"Project", index_of<E::Project>(), 22},
        {"Playback", index_of<E::Playback>(), 23},
        {"Device", index_of<E::Device>(), 24},
        {"Cancelled", index_of<E::Cancelled>(), 25},
        {"ImportLimit", index_of<E::ImportLimit>(), 26},
        {"ImportAllocation", index_of<E::ImportAllocation>(), 27},
        {"JobResultLimit", index_of<E::JobResultLimit>(), 28},
        {"PreviewTooLong", index_of<E::PreviewTooLong>(), 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, c.number);
    }
}

// Full texts, including the values put into them. A Json fault adds the line and column only when
// it has a position. The preview row splits seconds into hours, minutes and seconds: 5701 = 3600 +
// 35 * 60 + 1 and 5586 = 3600 + 33 * 60 + 6. The import row with UINT64_MAX * 4 needs the 128-bit
// cast before the multiplication; in 64 bits the product would wrap to 18446744073709551612 and
// the text would show that instead.
TEST(EngineFault, Messages) {
    const struct Case {
        // Most rows fill the fault in place, the outer braces being the EngineFault and the next
        // its variant. The others get it from a factory such as invalid_input() or from
        // to_engine_fault().
        EngineFault fault;
        const char* text;
    } cases[] = {
        {E::invalid_input("source has no audio frames"), "invalid input: source has no audio frames"},
        {{E::Codec{codec::AudioError::decode("audio has no samples")}}, "decode failed: audio has no samples"},
        {to_engine_fault(pcm::PcmError::OutOfRange), "range is outside the PCM buffer"},
        {{E::Spectrum{fft::StftError::geometry()}}, "invalid STFT geometry"},
        {to_engine_fault(concurrency::RenderWorkerFailed{}), "audio rendering worker failed"},
        {{E::Json{{json::Error::MissingField{"name"}}, std::nullopt}}, "missing field `name`"},
        {{E::Json{{json::Error::MissingField{"name"}}, E::Json::Position{3, 7}}},
         "missing field `name` at line 3 column 7"},
        {{E::Analysis{pitch::PitchAnalysisError::invalid_input("empty take")}},
         "invalid pitch analysis input: empty take"},
        {{E::Notes{pitch::NoteAnalysisError::of(pitch::NoteAnalysisError::Kind::Overlap)}}, "vocal notes overlap"},
        {{E::Correction{pitch::CorrectionError::invalid("retune_ms")}},
         "invalid correction setting or edit: retune_ms"},
        {{E::Synthesis{pitch::SynthesisError::of(pitch::SynthesisError::Kind::Capacity)}},
         "synthesis result is too large to allocate"},
        {{E::Theory{{harmony::HarmonyError::Kind::InvalidRoot, "H"}}}, "invalid root: H"},
        {{E::Tonality{tonality::KeyInferenceError::InvalidThreshold}}, "key confidence threshold must be in 0..=1"},
        {{E::Formant{{fx::FormantError::Range{}}}}, "formant selection extends past the source PCM"},
        {{E::Stretch{resample::StretchError::of(resample::StretchError::Kind::Cancelled)}}, "time stretch cancelled"},
        {{E::Resample{{resample::ConversionError::UnsupportedSampleRate{0}}}}, "unsupported sample rate: 0"},
        {{E::ResampleWindow{{resample::ConversionError::Cancelled{}}}}, "sample rate conversion cancelled"},
        {{E::Alignment{{pitch::AlignmentError::Budget{1000000}}}},
         "reference alignment exceeds the 1000000-cell DTW budget"},
        {{E::MidiRead{{midi::MidiReadError::Parse{"missing MThd header"}}}}, "midi parse failed: missing MThd header"},
        {{E::MidiWrite{{midi::MidiWriteError::TooLarge{}}}}, "SMF export exceeds its supported size bounds"},
        {{E::Mix{mix::MixdownError::Controls}}, "stem fader must be in 0..=16 and pan in -1..=1"},
        {{E::Quality{"x"}}, "invalid evaluation observations: x"},
        {{E::Harmony{pitch::HarmonyVoiceError::no_eligible_target(pitch::NoteId{7})}},
         "harmony note NoteId(7) has no eligible target in range"},
        {{E::Project{{SessionError::Revision{4, 5}}}}, "project edit expected revision 4, current revision is 5"},
        {{E::Playback{{playback::PlaybackError::StreamStartTimeout{5000}}}},
         "audio stream start timed out after 5000 ms"},
        {{E::Device{{audio_device::AudioDeviceError::DeviceError{"no default output device"}}}},
         "audio device error: no default output device"},
        {E::cancelled(), "operation cancelled"},
        {{E::ImportLimit{4294967296u, 1073741824u}},
         "decoded audio needs 4294967296 PCM bytes, configured import limit is 1073741824"},
        {{E::ImportLimit{static_cast<unsigned __int128>(UINT64_MAX) * 4, 1073741824u}},
         "decoded audio needs 73786976294838206460 PCM bytes, configured import limit is 1073741824"},
        {{E::ImportAllocation{268435456u}}, "cannot allocate 268435456 PCM samples"},
        {{E::JobResultLimit{9, 8}}, "job result needs 9 retained bytes, configured result limit is 8"},
        {{E::PreviewTooLong{5701, 5586, 48000}},
         "this take lasts 1 h 35 min 1 s, longer than the 1 h 33 min 6 s that play at the project's sample rate of "
         "48000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fault.message(), c.text);
    }
}

// The inner error's own text, whether it has a member or a free message().
template <class Inner>
std::string inner_text(const Inner& inner) {
    // Some errors are classes with a message() member, others are enums such as pcm::PcmError,
    // which can't have one. Because inner's type is a template parameter, the requires test turns
    // false for those instead of failing to compile.
    if constexpr (requires { inner.message(); }) {
        return std::string(inner.message());
    } else {
        // Found through the namespace of the error's own type, so a new error enum needs its free
        // message() declared beside it.
        return std::string(message(inner));
    }
}

// KeyError is a variant over two error types and so has no text of its own. Being no template,
// this overload is preferred to the one above for a KeyError; it then calls inner_text() again on
// whichever error is held.
std::string inner_text(const tonality::KeyError& error) {
    return std::visit([](const auto& inner) { return inner_text(inner); }, error);
}

// One row of the wrapping test: a fault already converted, with the index and text expected of it.
// The name serves only the failure trace.
struct Conversion {
    std::string name;
    EngineFault fault;
    std::size_t index;
    std::string text;
};

// A converted value of one core's error, expected in case `Case` with the inner text.
template <class Case, class Inner>
Conversion converts(std::string name, Inner inner) {
    // Read before inner is moved into the fault on the next line, since a moved-from error may
    // have lost its strings. Taking it from the unwrapped error also makes this the reference the
    // fault's text is held against.
    std::string text = inner_text(inner);
    return {std::move(name), to_engine_fault(std::move(inner)), index_of<Case>(), std::move(text)};
}

// Takes the error out of a call that is expected to fail, so the rows can use errors the parts
// really return. The call passed in has to fail, because error() is read next.
template <class T, class Error>
Error failure_of(std::expected<T, Error> result) {
    // EXPECT rather than ASSERT, as ASSERT returns without a value and can't be used in a function
    // that returns one.
    EXPECT_FALSE(result.has_value());
    return std::move(result.error());
}

// Wrapping must neither reword an error nor put it in the wrong case. The case doesn't always
// follow from the error's type: a KeyError goes to Theory when it holds a harmony error and to
// Tonality when it holds an inference error. Cancellation is not pulled out in general either: a
// cancelled sample rate conversion stays in Resample, and a cancelled analysis inside a harmony
// error stays in Harmony. Only a pitch analysis error that is itself the cancellation becomes
// Cancelled.
TEST(EngineFault, EveryWrappedErrorKeepsItsText) {
    using Kind = pitch::PitchAnalysisError::Kind;
    // The NaN takes the place of the note's pitch, and infer_key_from_notes() is expected to
    // refuse it with the harmony side of KeyError.
    const pitch::Note unpitched{pitch::NoteId{1}, {0, 100}, std::nanf(""), 1.0f, {}, {}};
    // A Standard MIDI File begins with the bytes MThd, so these four make the parser fail at the
    // header.
    const std::vector<std::uint8_t> not_midi = {'R', 'I', 'F', 'F'};
    pitch::CorrectionParams slow_retune;
    // Chosen to be refused by validate_correction_params(); the other settings keep their
    // defaults, so the error is about this one.
    slow_retune.retune_ms = 5000.0f;

    // Rows made by converts() expect the inner error's own text. The last ones are spelled out,
    // because there the text is fixed as a literal, and for the cancelled analysis it differs from
    // the inner one: "operation cancelled" instead of "pitch analysis cancelled".
    const Conversion cases[] = {
        converts<E::Codec>("decode limits", failure_of(codec::check_decode_limits(codec::DecodeLimits{0})) ),
        converts<E::Audio>("pcm check", failure_of(pcm::validate_pcm(pcm::AudioBuffer{}))),
        converts<E::Spectrum>("stft", fft::StftError::non_finite()),
        converts<E::Io>("io", platform::IoError::from_errno(ENOENT, "opening the take")),
        converts<E::Json>("json", failure_of(json::parse_uuid("not-a-uuid"))),
        converts<E::Analysis>("analysis", pitch::PitchAnalysisError{Kind::ModelIdentity, {}}),
        converts<E::Notes>("notes", failure_of(pitch::fresh_note_id(0))),
        converts<E::Correction>("correction", failure_of(pitch::validate_correction_params(slow_retune))),
        converts<E::Synthesis>("synthesis", pitch::SynthesisError::from(pcm::PcmError::NonfiniteSample)),
        converts<E::Theory>("theory", harmony::HarmonyError{harmony::HarmonyError::Kind::InvalidScale, "x"}),
        converts<E::Tonality>("tonality", failure_of(tonality::infer_key({}, 2.0f))),
        converts<E::Theory>("key error, harmony side", failure_of(tonality::infer_key_from_notes({&unpitched, 1}, 440.0))),
        converts<E::Tonality>("key error, inference side", tonality::KeyError{tonality::KeyInferenceError::InvalidEvidence}),
        converts<E::Formant>("formant", failure_of(fx::formant_frame_geometry(1000))),
        converts<E::Stretch>("stretch", failure_of(resample::time_map_from_markers({{5, 0}}))),
        converts<E::Resample>("resample", resample::ConversionError{resample::ConversionError::UnsupportedSampleRate{7}}),
        converts<E::Resample>("resample cancelled", resample::ConversionError{resample::ConversionError::Cancelled{}}),
        converts<E::Alignment>("alignment budget", pitch::AlignmentError{pitch::AlignmentError::Budget{1000000}}),
        converts<E::MidiRead>("midi read", failure_of(midi::parse_midi_file(not_midi))),
        converts<E::MidiWrite>("midi write", midi::MidiWriteError{midi::MidiWriteError::Encode{"x"}}),
        converts<E::Mix>("mix", mix::MixdownError::Capacity),
        converts<E::Harmony>("harmony", pitch::HarmonyVoiceError::invalid("voice id must be nonzero")),
        converts<E::Project>("project", SessionError{SessionError::NothingToUndo{}}),
        converts<E::Playback>("playback", playback::PlaybackError{playback::PlaybackError::UnsupportedSampleRate{0}}),
        converts<E::Device>("device", audio_device::AudioDeviceError{audio_device::AudioDeviceError::StreamError{"x"}}),
        // Nested cancellations keep the stage's own text.
        {"harmony over correction over a cancelled analysis",
         to_engine_fault(pitch::HarmonyVoiceError{pitch::HarmonyVoiceError::Correction{
             pitch::CorrectionError{pitch::PitchAnalysisError::cancelled()}}}),
         index_of<E::Harmony>(), "pitch analysis cancelled"},
        {"no eligible target", to_engine_fault(pitch::HarmonyVoiceError::no_eligible_target(pitch::NoteId{7})),
         index_of<E::Harmony>(), "harmony note NoteId(7) has no eligible target in range"},
        {"alignment budget text", to_engine_fault(pitch::AlignmentError{pitch::AlignmentError::Budget{1000000}}),
         index_of<E::Alignment>(), "reference alignment exceeds the 1000000-cell DTW budget"},
        // A cancelled analysis is final for the engine.
        {"cancelled analysis", to_engine_fault(pitch::PitchAnalysisError::cancelled()), index_of<E::Cancelled>(),
         "operation cancelled"},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked beside the text, because a fault in the wrong case could still pass the inner
        // text through unchanged.
        EXPECT_EQ(c.fault.value.index(), c.index);
        EXPECT_EQ(c.fault.message(), c.text);
        // An error with no text at all would satisfy the comparison above, with both sides empty.
        EXPECT_FALSE(c.text.empty());
    }
}

// An export error is taken apart, not wrapped whole: each of its alternatives goes to the fault
// case of the same name. Its cancellation therefore becomes the engine's Cancelled, while a
// cancelled conversion handed over directly stays in Resample.
TEST(EngineFault, ExportErrorLandsInItsNamesake) {
    using X = codec::ExportError;
    const struct Case {
        std::string name;
        X error;
        std::size_t index;
    } cases[] = {
        {"invalid input", {X::InvalidInput{"export rate must be between 8000 and 192000 Hz"}}, index_of<E::InvalidInput>()},
        {"codec", {X::Codec{codec::AudioError::decode("x")}}, index_of<E::Codec>()},
        {"audio", {X::Audio{pcm::PcmError::NonfiniteSample}}, index_of<E::Audio>()},
        {"io", {X::Io{platform::IoError::from_errno(ENOSPC, "writing the export")}}, index_of<E::Io>()},
        {"resample", {X::Resample{{resample::ConversionError::ResampleFailed{"x"}}}}, index_of<E::Resample>()},
        {"cancelled", {X::Cancelled{}}, index_of<E::Cancelled>()},
        {"import limit", {X::ImportLimit{4294967296u, 1073741824u}}, index_of<E::ImportLimit>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is const, so the conversion can't move out of the error and its message() can still be
        // read below.
        const EngineFault fault = to_engine_fault(c.error);
        EXPECT_EQ(fault.value.index(), c.index);
        EXPECT_EQ(fault.message(), c.error.message());
    }
}

// An exception in a render block must come back as an error value. The guard catches the bad_alloc
// and returns a failed result, which converts to the Io case with the text used for
// RenderWorkerFailed; the exception's own text is not passed on.
TEST(EngineFault, ThrowingRenderBlockBecomesIoCase) {
    // The return type is spelled out because the body only throws; left to deduction it would be
    // void and not int.
    auto guarded = concurrency::run_render_block_guarded([]() -> int { throw std::bad_alloc(); });
    ASSERT_FALSE(guarded);
    const EngineFault fault = to_engine_fault(guarded.error());
    EXPECT_TRUE(std::holds_alternative<EngineFault::Io>(fault.value));
    EXPECT_EQ(fault.message(), "audio rendering worker failed");
}

}  // namespace
}  // namespace engine
