/*
 * Builds the host's errors and turns them into text. Each factory stores a kind and only the raw
 * values its message needs; no text is formatted until message() is called. message() uses the
 * kind as an index into a table of patterns and fills in the placeholders by name. The table, the
 * factories and message() must therefore agree on which slot holds which value, and a compile-time
 * check guards the order of the rows.
 */
#include "vst3host/host_error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

#include "platform/process.hpp"

namespace vst3host {

namespace {

using Kind = Vst3HostErrorKind;

// Ties a kind to its pattern. The letters {a} to {d} stand for numbers_[0] to numbers_[3], so a
// factory must store its values in the order in which the pattern's letters expect them. A
// placeholder name that message() does not supply fails only at run time, when that message is
// formatted.
struct MessageRow {
    Kind kind;
    // Placeholders: {text} {detail} {call} {direction} {a} {b} {c} {d} {rate_a} {rate_b} {automation}.
    std::string_view pattern;
};

// Every kind's text, in kind order.
constexpr std::array<MessageRow, kVst3HostErrorKindCount> kMessages{{
    {Kind::BundleNotFound, "VST3 bundle not found at {text}"},
    {Kind::LibraryLoadFailed, "failed to load VST3 library {text}: {detail}"},
    {Kind::FactoryExportMissing, "VST3 module does not export GetPluginFactory: {text}"},
    {Kind::UnsupportedClassCount, "VST3 factory reported an unsupported class count of {a}"},
    {Kind::UnsupportedProgramCount, "VST3 controller reported an unsupported program count of {a}"},
    {Kind::ClassNotFound, "VST3 class {text} was not found in module"},
    {Kind::InvalidUid, "invalid VST3 UID string: {text}"},
    {Kind::AbiCallFailed, "VST3 ABI call `{call}` failed with status {a}"},
    {Kind::InvalidAudioConfiguration, "invalid audio configuration: {text}"},
    {Kind::UsePlanarEntryPoint, "use the planar audio bus entry point for this VST3 instance"},
    {Kind::PreparedForStereo, "the VST3 instance was prepared for stereo audio"},
    {Kind::BounceNeedsOffline, "prepare the VST3 processor in offline mode before bouncing audio"},
    {Kind::BounceLayoutChanged, "the VST3 processor changed its latency or audio layout during the bounce"},
    {Kind::BounceExceedsCapacity, "the requested VST3 bounce exceeds the audio buffer capacity"},
    {Kind::InvalidOutputCapture, "invalid VST3 output capture configuration"},
    {Kind::OutputCaptureReserve, "could not reserve VST3 output capture storage"},
    {Kind::EventOutputBusUnavailable, "VST3 event output bus {a} is unavailable"},
    {Kind::EventOutputsNeedPreparation, "the VST3 event outputs need preparation after an I/O change"},
    {Kind::NoCompletedEventOutput, "there is no completed VST3 event output block"},
    {Kind::EventInputBusUnavailable, "VST3 event input bus {a} is unavailable"},
    {Kind::EventInputsNeedPreparation, "the VST3 event inputs need preparation"},
    {Kind::EventInputBusRepeated, "VST3 event input bus {a} is selected more than once"},
    {Kind::EventInputExceedsStorage, "VST3 event input exceeds its prepared storage"},
    {Kind::InvalidInputEvent, "invalid VST3 event for input bus {a} at block offset {b}"},
    {Kind::MidiOutputUnrepresentable, "VST3 MIDI output message {a} has no processor input representation"},
    {Kind::SourceRejectedEventWrites, "the VST3 source processor rejected one or more event writes"},
    {Kind::EventRoutingRateMismatch,
     "VST3 event routing needs matching rates, but the source is {rate_a} Hz and the destination is {rate_b} Hz"},
    {Kind::EventRoutingFrameMismatch, "VST3 event routing expected {a} frames for the destination block, found {b}"},
    {Kind::MidiMappingNotPrepared, "prepare the VST3 MIDI controller mapping before delivering controllers"},
    {Kind::MidiMappingChanged, "the VST3 MIDI controller mapping changed and needs preparation"},
    {Kind::MidiMappingInvalid, "the VST3 MIDI controller mapping configuration or assignment is invalid"},
    {Kind::MidiMappingLimit, "VST3 MIDI controller mappings exceed the configured limit of {a}"},
    {Kind::ControllerEventInvalid, "VST3 controller event {a} has an invalid address, value or block offset"},
    {Kind::ControllerBlockLimit, "the VST3 MIDI controller block exceeds its limit of {a} mapped changes"},
    {Kind::AudioLayoutNeedsPreparation, "the VST3 audio layout needs preparation after an I/O change"},
    {Kind::RestoreThroughReplacement, "restore state for this VST3 layout through a replacement instance"},
    {Kind::BusUnavailable, "VST3 {direction} bus {a} is unavailable for audio"},
    {Kind::BusBoundTwice, "VST3 {direction} bus {a} is bound more than once"},
    {Kind::BusChannelMismatch, "VST3 {direction} bus {a} has {b} channels, expected {c}"},
    {Kind::BusFrameMismatch, "VST3 {direction} bus {a}, channel {b} has {c} frames, expected {d}"},
    {Kind::NoMainBusPair, "the plugin has no mono or stereo main input and output pair"},
    {Kind::StereoInputFrameMismatch, "stereo insert input has {a} left frames and {b} right frames"},
    {Kind::SidechainChannelMismatch, "sidechain has {a} channels, expected {b}"},
    {Kind::SidechainFrameMismatch, "sidechain channel {a} has {b} frames, expected {c}"},
    {Kind::InvalidClockPosition, "invalid VST3 process clock position at block offset {a}"},
    {Kind::ClockFramesExceed, "VST3 process clock supplied {a} frames at offset {b}, maximum {c}"},
    {Kind::Automation, "{automation}"},
    {Kind::SharedProcessorUnavailable, "the shared VST3 processor is unavailable"},
    {Kind::NoteEventReserve, "could not reserve {a} VST3 note events"},
    {Kind::EditorUnavailable, "plugin editor unavailable: {text}"},
    {Kind::StateEncoding, "state encoding error: {text}"},
    {Kind::StateClassMismatch, "VST3 state belongs to class {text}, expected {detail}"},
    {Kind::StateExceedsCapacity, "VST3 state exceeds the state stream capacity"},
    {Kind::ReplacementRetired, "the VST3 replacement source has been retired"},
    {Kind::Io, "I/O error: {text}"},
}};

// Compares each row's kind with its position, so that a swapped, repeated or missing row is found
// during compilation.
constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].kind) != i) return false;
    }
    return true;
}
// message() indexes the table by kind without searching, so a misplaced row would give an error
// the wrong text. A row left out leaves a value-initialized entry at the end, whose kind of zero
// does not match its index and stops the build.
static_assert(rows_in_kind_order(), "one message row per kind, in kind order");

// Native path characters need not form valid UTF-8, so each path is converted here before it
// enters a message.
std::string display(const std::filesystem::path& path) { return platform::utf8_lossy(path.native()); }

// Limits the value while it is still unsigned, then casts. A count of 2^63 is therefore shown as
// 9223372036854775807 and not as a negative number.
std::int64_t as_number(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, static_cast<std::uint64_t>(INT64_MAX)));
}

}  // namespace

// The words are capitalized as they appear in bus messages, for example "VST3 Input bus 1 is
// unavailable for audio". Any value other than Input reads as Output.
std::string_view direction_text(BusDirection direction) {
    return direction == BusDirection::Input ? "Input" : "Output";
}

// For kinds whose pattern is fixed text. The assertion catches a kind that needs values; in builds
// with NDEBUG it is gone, and such a message would show whatever the unset fields hold.
Vst3HostError Vst3HostError::plain(Kind kind) {
    assert(kMessages[static_cast<std::size_t>(kind)].pattern.find('{') == std::string_view::npos);
    return Vst3HostError(kind);
}

// Generates a factory that stores a single string, for kinds whose pattern uses {text} and no
// other placeholder. The string is taken by value and moved in, so a caller can hand over a
// temporary without a copy.
#define VST3HOST_TEXT_ERROR(name, kind_name)               \
    Vst3HostError Vst3HostError::name(std::string text) {  \
        Vst3HostError e(Kind::kind_name);                   \
        e.text_ = std::move(text);                          \
        return e;                                           \
    }
VST3HOST_TEXT_ERROR(class_not_found, ClassNotFound)
VST3HOST_TEXT_ERROR(invalid_uid, InvalidUid)
VST3HOST_TEXT_ERROR(invalid_audio_configuration, InvalidAudioConfiguration)
VST3HOST_TEXT_ERROR(editor_unavailable, EditorUnavailable)
VST3HOST_TEXT_ERROR(state_encoding, StateEncoding)
VST3HOST_TEXT_ERROR(io, Io)
#undef VST3HOST_TEXT_ERROR

#define VST3HOST_NUMBER_ERROR(name, kind_name, type)  \
    Vst3HostError Vst3HostError::name(type value) {   \
        Vst3HostError e(Kind::kind_name);              \
        e.numbers_[0] = as_number(value);              \
        return e;                                      \
    }
VST3HOST_NUMBER_ERROR(event_output_bus_unavailable, EventOutputBusUnavailable, std::uint64_t)
VST3HOST_NUMBER_ERROR(event_input_bus_unavailable, EventInputBusUnavailable, std::uint64_t)
VST3HOST_NUMBER_ERROR(event_input_bus_repeated, EventInputBusRepeated, std::uint64_t)
VST3HOST_NUMBER_ERROR(midi_output_unrepresentable, MidiOutputUnrepresentable, std::uint64_t)
VST3HOST_NUMBER_ERROR(midi_mapping_limit, MidiMappingLimit, std::uint64_t)
VST3HOST_NUMBER_ERROR(controller_event_invalid, ControllerEventInvalid, std::uint64_t)
VST3HOST_NUMBER_ERROR(controller_block_limit, ControllerBlockLimit, std::uint64_t)
VST3HOST_NUMBER_ERROR(note_event_reserve, NoteEventReserve, std::uint64_t)
#undef VST3HOST_NUMBER_ERROR

Vst3HostError Vst3HostError::bundle_not_found(const std::filesystem::path& path) {
    Vst3HostError e(Kind::BundleNotFound);
    e.text_ = display(path);
    return e;
}

// The path fills {text} and the reason fills {detail}, giving "failed to load VST3 library <path>:
// <reason>".
Vst3HostError Vst3HostError::library_load_failed(const std::filesystem::path& path, std::string reason) {
    Vst3HostError e(Kind::LibraryLoadFailed);
    e.text_ = display(path);
    e.detail_ = std::move(reason);
    return e;
}

Vst3HostError Vst3HostError::factory_export_missing(const std::filesystem::path& path) {
    Vst3HostError e(Kind::FactoryExportMissing);
    e.text_ = display(path);
    return e;
}

Vst3HostError Vst3HostError::unsupported_class_count(std::int32_t count) {
    Vst3HostError e(Kind::UnsupportedClassCount);
    // Stored with its sign, without as_number, so a plug-in that reports -1 classes is shown as
    // -1.
    e.numbers_[0] = count;
    return e;
}

Vst3HostError Vst3HostError::unsupported_program_count(std::int32_t count) {
    Vst3HostError e(Kind::UnsupportedProgramCount);
    e.numbers_[0] = count;
    return e;
}

// The status is kept as the signed result code: a call named "IPlugView::attached" with status 1
// reads "VST3 ABI call `IPlugView::attached` failed with status 1".
Vst3HostError Vst3HostError::abi_call_failed(std::string_view call, std::int32_t status) {
    Vst3HostError e(Kind::AbiCallFailed);
    e.call_ = call;
    e.numbers_[0] = status;
    return e;
}

Vst3HostError Vst3HostError::invalid_input_event(std::uint64_t bus, std::int64_t offset) {
    Vst3HostError e(Kind::InvalidInputEvent);
    // The offset keeps its sign, since a negative offset can be the very thing that is wrong: bus
    // 2 and offset -5 read "input bus 2 at block offset -5".
    e.numbers_ = {as_number(bus), offset, 0, 0};
    return e;
}

// Rates have their own pair of doubles because the integer slots would cut off a fractional rate
// such as 44100.5. The source comes first, matching {rate_a}.
Vst3HostError Vst3HostError::event_routing_rate_mismatch(double source_hz, double destination_hz) {
    Vst3HostError e(Kind::EventRoutingRateMismatch);
    e.rates_ = {source_hz, destination_hz};
    return e;
}

// The expected count comes first here, unlike in the bus and sidechain mismatches, because this
// pattern names it first.
Vst3HostError Vst3HostError::event_routing_frame_mismatch(std::uint64_t expected, std::uint64_t found) {
    Vst3HostError e(Kind::EventRoutingFrameMismatch);
    e.numbers_ = {as_number(expected), as_number(found), 0, 0};
    return e;
}

Vst3HostError Vst3HostError::bus_unavailable(BusDirection direction, std::uint64_t bus) {
    Vst3HostError e(Kind::BusUnavailable);
    e.direction_ = direction;
    e.numbers_[0] = as_number(bus);
    return e;
}

// Takes the same values as bus_unavailable; only the kind, and with it the sentence, differs.
Vst3HostError Vst3HostError::bus_bound_twice(BusDirection direction, std::uint64_t bus) {
    Vst3HostError e(Kind::BusBoundTwice);
    e.direction_ = direction;
    e.numbers_[0] = as_number(bus);
    return e;
}

// The found count goes before the expected one: Input, 1, 6, 2 reads "VST3 Input bus 1 has 6
// channels, expected 2".
Vst3HostError Vst3HostError::bus_channel_mismatch(BusDirection direction, std::uint64_t bus, std::uint64_t channels,
                                                  std::uint64_t expected) {
    Vst3HostError e(Kind::BusChannelMismatch);
    e.direction_ = direction;
    e.numbers_ = {as_number(bus), as_number(channels), as_number(expected), 0};
    return e;
}

// Uses all four number slots: Output, 0, 1, 256, 512 reads "VST3 Output bus 0, channel 1 has 256
// frames, expected 512".
Vst3HostError Vst3HostError::bus_frame_mismatch(BusDirection direction, std::uint64_t bus, std::uint64_t channel,
                                                std::uint64_t frames, std::uint64_t expected) {
    Vst3HostError e(Kind::BusFrameMismatch);
    e.direction_ = direction;
    e.numbers_ = {as_number(bus), as_number(channel), as_number(frames), as_number(expected)};
    return e;
}

// Neither side is the expected one; both lengths are shown because the fault is that they differ.
Vst3HostError Vst3HostError::stereo_input_frame_mismatch(std::uint64_t left, std::uint64_t right) {
    Vst3HostError e(Kind::StereoInputFrameMismatch);
    e.numbers_ = {as_number(left), as_number(right), 0, 0};
    return e;
}

Vst3HostError Vst3HostError::sidechain_channel_mismatch(std::uint64_t channels, std::uint64_t expected) {
    Vst3HostError e(Kind::SidechainChannelMismatch);
    e.numbers_ = {as_number(channels), as_number(expected), 0, 0};
    return e;
}

// The channel index takes {a}, which moves the found and expected counts to {b} and {c}, one slot
// later than in sidechain_channel_mismatch.
Vst3HostError Vst3HostError::sidechain_frame_mismatch(std::uint64_t channel, std::uint64_t frames,
                                                      std::uint64_t expected) {
    Vst3HostError e(Kind::SidechainFrameMismatch);
    e.numbers_ = {as_number(channel), as_number(frames), as_number(expected), 0};
    return e;
}

Vst3HostError Vst3HostError::invalid_clock_position(std::int64_t offset) {
    Vst3HostError e(Kind::InvalidClockPosition);
    e.numbers_[0] = offset;
    return e;
}

// The offset sits between the two counts, as in the pattern: 600, 64, 512 reads "supplied 600
// frames at offset 64, maximum 512".
Vst3HostError Vst3HostError::clock_frames_exceed(std::uint64_t frames, std::int64_t offset, std::uint64_t maximum) {
    Vst3HostError e(Kind::ClockFramesExceed);
    e.numbers_ = {as_number(frames), offset, as_number(maximum), 0};
    return e;
}

// Keeps the automation error itself, and its own message() supplies the whole text, as the pattern
// is just {automation}.
Vst3HostError Vst3HostError::automation(const AutomationError& error) {
    Vst3HostError e(Kind::Automation);
    e.automation_ = error;
    return e;
}

// Both arguments are strings, so swapping them would compile and reverse the message: the class
// found in the state comes first, the expected one second.
Vst3HostError Vst3HostError::state_class_mismatch(std::string stored_uid, std::string expected_uid) {
    Vst3HostError e(Kind::StateClassMismatch);
    e.text_ = std::move(stored_uid);
    e.detail_ = std::move(expected_uid);
    return e;
}

std::string Vst3HostError::message() const {
    const std::string_view pattern = kMessages[static_cast<std::size_t>(kind_)].pattern;
    // All values are passed every time and the pattern picks those it names, so unused slots do no
    // harm. fmt::runtime is needed because the pattern is chosen at run time. Braces inside a
    // stored path or reason are printed as they are, since arguments are not parsed as patterns.
    // The automation text is built only for its own kind.
    return fmt::format(fmt::runtime(pattern), fmt::arg("text", text_), fmt::arg("detail", detail_),
                       fmt::arg("call", call_),
                       fmt::arg("direction", direction_text(direction_)),
                       fmt::arg("a", numbers_[0]), fmt::arg("b", numbers_[1]), fmt::arg("c", numbers_[2]),
                       fmt::arg("d", numbers_[3]), fmt::arg("rate_a", rates_[0]), fmt::arg("rate_b", rates_[1]),
                       fmt::arg("automation", kind_ == Kind::Automation ? automation_.message() : std::string()));
}

}  // namespace vst3host
