/*
 * Pins the texts and the numeric values of the host's error kinds. Errors are built through the
 * named factories, or through plain for kinds that carry no details, and their messages are
 * compared character for character. Automation errors form a type of their own, with a message and
 * a debug text, and travel inside a host error that must hand back both the text and the original.
 * A new kind needs a row in the first table, or the count at its end no longer matches.
 */
#include "vst3host/host_error.hpp"

#include <gtest/gtest.h>

#include <set>

#include "vst3/base.h"

namespace vst3host {
namespace {

using E = Vst3HostError;
using K = Vst3HostErrorKind;

// Goes through one table twice over, in effect: each row checks its message, and the kinds
// gathered on the way check that the table is complete. The values in the rows are arbitrary but
// differ within a row where they could be confused, so swapped arguments show in the text.
TEST(Vst3HostError, EveryKindPrintsItsExactText) {
    struct Case {
        E error;
        const char* text;
    };
    // One lane over the limit. It is built ahead of the table because the automation factory takes
    // a finished AutomationError instead of single values.
    const AutomationError lanes{.kind = AutomationError::Kind::LaneLimit, .lanes = 129, .maximum = 128};
    // Some rows also fix how values are printed. The UID keeps its surrounding spaces, so the user
    // sees exactly what was given. Status codes are signed decimals, as in -2147467263. Sample
    // rates show decimals only when they have them: 44100 and 48000.5. Bus directions appear as
    // the words Input and Output. The ABI call failure has two rows, one with a named status and
    // one with a raw negative one.
    const Case cases[] = {
        {E::bundle_not_found("/p/Echo.vst3"), "VST3 bundle not found at /p/Echo.vst3"},
        {E::library_load_failed("/p/x.so", "no such file"), "failed to load VST3 library /p/x.so: no such file"},
        {E::factory_export_missing("/p/x.so"), "VST3 module does not export GetPluginFactory: /p/x.so"},
        {E::unsupported_class_count(-1), "VST3 factory reported an unsupported class count of -1"},
        {E::unsupported_program_count(70000), "VST3 controller reported an unsupported program count of 70000"},
        {E::class_not_found("000102030405060708090a0b0c0d0e0f"),
         "VST3 class 000102030405060708090a0b0c0d0e0f was not found in module"},
        {E::invalid_uid("  xyz "), "invalid VST3 UID string:   xyz "},
        {E::abi_call_failed("IComponent::getState", VST3_NOT_IMPLEMENTED),
         "VST3 ABI call `IComponent::getState` failed with status 3"},
        {E::abi_call_failed("IAudioProcessor::process", -2147467263),
         "VST3 ABI call `IAudioProcessor::process` failed with status -2147467263"},
        {E::invalid_audio_configuration("zero channels"), "invalid audio configuration: zero channels"},
        {E::plain(K::UsePlanarEntryPoint), "use the planar audio bus entry point for this VST3 instance"},
        {E::plain(K::PreparedForStereo), "the VST3 instance was prepared for stereo audio"},
        {E::plain(K::BounceNeedsOffline), "prepare the VST3 processor in offline mode before bouncing audio"},
        {E::plain(K::BounceLayoutChanged), "the VST3 processor changed its latency or audio layout during the bounce"},
        {E::plain(K::BounceExceedsCapacity), "the requested VST3 bounce exceeds the audio buffer capacity"},
        {E::plain(K::InvalidOutputCapture), "invalid VST3 output capture configuration"},
        {E::plain(K::OutputCaptureReserve), "could not reserve VST3 output capture storage"},
        {E::event_output_bus_unavailable(2), "VST3 event output bus 2 is unavailable"},
        {E::plain(K::EventOutputsNeedPreparation), "the VST3 event outputs need preparation after an I/O change"},
        {E::plain(K::NoCompletedEventOutput), "there is no completed VST3 event output block"},
        {E::event_input_bus_unavailable(3), "VST3 event input bus 3 is unavailable"},
        {E::plain(K::EventInputsNeedPreparation), "the VST3 event inputs need preparation"},
        {E::event_input_bus_repeated(1), "VST3 event input bus 1 is selected more than once"},
        {E::plain(K::EventInputExceedsStorage), "VST3 event input exceeds its prepared storage"},
        {E::invalid_input_event(0, 512), "invalid VST3 event for input bus 0 at block offset 512"},
        {E::midi_output_unrepresentable(7), "VST3 MIDI output message 7 has no processor input representation"},
        {E::plain(K::SourceRejectedEventWrites), "the VST3 source processor rejected one or more event writes"},
        {E::event_routing_rate_mismatch(44100, 48000.5),
         "VST3 event routing needs matching rates, but the source is 44100 Hz and the destination is 48000.5 Hz"},
        {E::event_routing_frame_mismatch(256, 128),
         "VST3 event routing expected 256 frames for the destination block, found 128"},
        {E::plain(K::MidiMappingNotPrepared), "prepare the VST3 MIDI controller mapping before delivering controllers"},
        {E::plain(K::MidiMappingChanged), "the VST3 MIDI controller mapping changed and needs preparation"},
        {E::plain(K::MidiMappingInvalid), "the VST3 MIDI controller mapping configuration or assignment is invalid"},
        {E::midi_mapping_limit(2048), "VST3 MIDI controller mappings exceed the configured limit of 2048"},
        {E::controller_event_invalid(4), "VST3 controller event 4 has an invalid address, value or block offset"},
        {E::controller_block_limit(512), "the VST3 MIDI controller block exceeds its limit of 512 mapped changes"},
        {E::plain(K::AudioLayoutNeedsPreparation), "the VST3 audio layout needs preparation after an I/O change"},
        {E::plain(K::RestoreThroughReplacement), "restore state for this VST3 layout through a replacement instance"},
        {E::bus_unavailable(BusDirection::Input, 1), "VST3 Input bus 1 is unavailable for audio"},
        {E::bus_bound_twice(BusDirection::Output, 0), "VST3 Output bus 0 is bound more than once"},
        {E::bus_channel_mismatch(BusDirection::Input, 0, 1, 2), "VST3 Input bus 0 has 1 channels, expected 2"},
        {E::bus_frame_mismatch(BusDirection::Output, 1, 0, 100, 128),
         "VST3 Output bus 1, channel 0 has 100 frames, expected 128"},
        {E::plain(K::NoMainBusPair), "the plugin has no mono or stereo main input and output pair"},
        {E::stereo_input_frame_mismatch(512, 480), "stereo insert input has 512 left frames and 480 right frames"},
        {E::sidechain_channel_mismatch(1, 2), "sidechain has 1 channels, expected 2"},
        {E::sidechain_frame_mismatch(1, 63, 64), "sidechain channel 1 has 63 frames, expected 64"},
        {E::invalid_clock_position(96), "invalid VST3 process clock position at block offset 96"},
        {E::clock_frames_exceed(300, 64, 256), "VST3 process clock supplied 300 frames at offset 64, maximum 256"},
        {E::automation(lanes), "129 parameter lanes exceed the prepared limit of 128"},
        {E::plain(K::SharedProcessorUnavailable), "the shared VST3 processor is unavailable"},
        {E::note_event_reserve(4096), "could not reserve 4096 VST3 note events"},
        {E::editor_unavailable("no X11 display"), "plugin editor unavailable: no X11 display"},
        {E::state_encoding("invalid Base64"), "state encoding error: invalid Base64"},
        {E::state_class_mismatch("00", "11"), "VST3 state belongs to class 00, expected 11"},
        {E::plain(K::StateExceedsCapacity), "VST3 state exceeds the state stream capacity"},
        {E::plain(K::ReplacementRetired), "the VST3 replacement source has been retired"},
        {E::io("No space left on device"), "I/O error: No space left on device"},
    };
    // A set, because a kind may have more than one row: abi_call_failed appears twice but must
    // count once.
    std::set<K> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // EXPECT rather than ASSERT, so one wrong text does not hide the others or leave kinds out
        // of the set, which would make the count below fail as well.
        EXPECT_EQ(c.error.message(), c.text);
        kinds.insert(c.error.kind());
    }
    // Compares distinct kinds with the declared number of kinds. The table has 56 rows, and with
    // the second ABI row taken off 55 kinds remain. Adding a kind and raising the constant without
    // adding a row fails here.
    EXPECT_EQ(kinds.size(), kVst3HostErrorKindCount) << "every kind has a row";
    EXPECT_EQ(E::bundle_not_found("/x").kind(), K::BundleNotFound);
    // Fixes the number itself, which none of the texts depend on. Counting from zero, 54 is the
    // last of 55 kinds, so a kind put in ahead of this one, or a changed order, is noticed even if
    // all the messages still match.
    EXPECT_EQ(static_cast<int>(E::io("x").kind()), 54);
}

// A path on Linux is a string of bytes and need not be valid UTF-8, but the message has to be. The
// byte 0xFF can never occur in UTF-8, so it becomes the replacement character U+FFFD, written here
// as its three bytes EF BF BD. The text on both sides of it stays as it was.
TEST(Vst3HostError, PathsAreShownWithInvalidUtf8Replaced) {
    EXPECT_EQ(E::bundle_not_found("/p/\xff.vst3").message(), "VST3 bundle not found at /p/\xEF\xBF\xBD.vst3");
}

// Checks an AutomationError alone and then wrapped in a host error. Wrapping must add no prefix to
// the message, unlike kinds such as editor_unavailable, which put their own words in front of the
// detail.
TEST(AutomationError, KindFortySixShowsOnlyTheWrappedText) {
    using A = AutomationError;
    struct Case {
        // One error with its two renderings: text is the sentence for people, and debug names the
        // kind and its fields.
        A error;
        const char* text;
        const char* debug;
    };
    // Each row sets just the fields that its kind reports, in declaration order as designated
    // initializers require. The debug text prints those fields alone, shows parameter_id as id,
    // and has no braces when there are none, as for QueueUnavailable. The Offset row is the
    // boundary case: a 256-frame block has samples 0 to 255, so a point at 256 is the first one
    // outside.
    const Case cases[] = {
        {{.kind = A::Kind::LaneLimit, .lanes = 129, .maximum = 128},
         "129 parameter lanes exceed the prepared limit of 128", "LaneLimit { lanes: 129, maximum: 128 }"},
        {{.kind = A::Kind::Allocation, .lanes = 300}, "could not reserve 300 VST3 automation lanes",
         "Allocation { lanes: 300 }"},
        {{.kind = A::Kind::LaneOrder, .parameter_id = 5},
         "automation parameter 5 must follow the preceding parameter ID", "LaneOrder { id: 5 }"},
        {{.kind = A::Kind::MissingStart, .parameter_id = 6},
         "automation parameter 6 needs an initial point at sample zero", "MissingStart { id: 6 }"},
        {{.kind = A::Kind::PointSlice, .parameter_id = 7},
         "automation parameter 7 has a point range outside the supplied buffer", "PointSlice { id: 7 }"},
        {{.kind = A::Kind::Offset, .parameter_id = 8, .offset = 256, .frames = 256},
         "automation parameter 8 has a point at sample 256 outside its 256-frame block",
         "Offset { id: 8, offset: 256, frames: 256 }"},
        {{.kind = A::Kind::PointOrder, .parameter_id = 9, .offset = 40},
         "automation parameter 9 repeats or reverses sample 40", "PointOrder { id: 9, offset: 40 }"},
        {{.kind = A::Kind::Value, .parameter_id = 10, .offset = 3},
         "automation parameter 10 needs a finite normalized value at sample 3", "Value { id: 10, offset: 3 }"},
        {{.kind = A::Kind::QueueUnavailable}, "the prepared VST3 parameter queue is unavailable", "QueueUnavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(c.error.debug_text(), c.debug);
        // From here on the same error is seen through the host's type. Its message has to equal
        // the inner one, and automation_error must return an equal value, so that a caller can
        // still read the kind and the fields instead of parsing text.
        const E wrapped = E::automation(c.error);
        EXPECT_EQ(wrapped.message(), c.text);
        EXPECT_EQ(wrapped.automation_error(), c.error);
        // The number is the same for every wrapped error, whichever automation kind is inside.
        // Like the 54 above it is written out, so renumbering the kinds fails here.
        EXPECT_EQ(static_cast<int>(wrapped.kind()), 46);
    }
}

}  // namespace
}  // namespace vst3host
