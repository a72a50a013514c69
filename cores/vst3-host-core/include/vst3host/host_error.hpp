/*
 * Carries one failure out of a hosting call as a plain value: a kind chooses the message, and
 * generic fields hold the values that message names. Named constructors pair each kind with its
 * values, and message() turns the kind and the stored fields back into text. The error travels as
 * the error side of std::expected in the editor and probe declarations, and ScanError can wrap one
 * to pass its message on. It can be copied and compared without a reference to the call that
 * failed, except that the call name is only a view of static text.
 */
#pragma once
// Vst3HostError: the one error of VST3 hosting, a kind 0..54 with the values
// its fixed English message names.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vst3host/automation_error.hpp"

namespace vst3host {

// The values run from 0 to 54 without gaps, and the editor and probe headers refer to kinds by
// number (7, 47, 49, 54). Renumbering would make those references wrong, so a new kind belongs
// after the last one.
enum class Vst3HostErrorKind : std::uint8_t {
    BundleNotFound = 0,
    LibraryLoadFailed = 1,
    FactoryExportMissing = 2,
    UnsupportedClassCount = 3,
    UnsupportedProgramCount = 4,
    ClassNotFound = 5,
    InvalidUid = 6,
    AbiCallFailed = 7,
    InvalidAudioConfiguration = 8,
    UsePlanarEntryPoint = 9,
    PreparedForStereo = 10,
    BounceNeedsOffline = 11,
    BounceLayoutChanged = 12,
    BounceExceedsCapacity = 13,
    InvalidOutputCapture = 14,
    OutputCaptureReserve = 15,
    EventOutputBusUnavailable = 16,
    EventOutputsNeedPreparation = 17,
    NoCompletedEventOutput = 18,
    EventInputBusUnavailable = 19,
    EventInputsNeedPreparation = 20,
    EventInputBusRepeated = 21,
    EventInputExceedsStorage = 22,
    InvalidInputEvent = 23,
    MidiOutputUnrepresentable = 24,
    SourceRejectedEventWrites = 25,
    EventRoutingRateMismatch = 26,
    EventRoutingFrameMismatch = 27,
    MidiMappingNotPrepared = 28,
    MidiMappingChanged = 29,
    MidiMappingInvalid = 30,
    MidiMappingLimit = 31,
    ControllerEventInvalid = 32,
    ControllerBlockLimit = 33,
    AudioLayoutNeedsPreparation = 34,
    RestoreThroughReplacement = 35,
    BusUnavailable = 36,
    BusBoundTwice = 37,
    BusChannelMismatch = 38,
    BusFrameMismatch = 39,
    NoMainBusPair = 40,
    StereoInputFrameMismatch = 41,
    SidechainChannelMismatch = 42,
    SidechainFrameMismatch = 43,
    InvalidClockPosition = 44,
    ClockFramesExceed = 45,
    Automation = 46,
    SharedProcessorUnavailable = 47,
    NoteEventReserve = 48,
    EditorUnavailable = 49,
    StateEncoding = 50,
    StateClassMismatch = 51,
    StateExceedsCapacity = 52,
    ReplacementRetired = 53,
    Io = 54,
};

// Last value plus one: Io is 54, so 55. It is written out and not derived from the enum, so adding
// a kind means raising it by hand.
inline constexpr std::size_t kVst3HostErrorKindCount = 55;

// Bus numbers are given per direction, so kinds 36 to 39 carry this next to the index: input bus 0
// and output bus 0 are different buses.
enum class BusDirection : std::uint8_t { Input, Output };

// "Input" or "Output", as every message shows a direction.
std::string_view direction_text(BusDirection direction);

// Made through the named constructors below, one per kind whose message names
// values, and `plain` for the rest. Kinds that carry only numbers (and
// kind 7, whose call name is static text) never allocate.
class Vst3HostError {
public:
    using Kind = Vst3HostErrorKind;

    // A kind whose message names no value (9..15, 17, 18, 20, 22, 25, 28..30,
    // 34, 35, 40, 47, 52, 53).
    static Vst3HostError plain(Kind kind);

    // Paths are shown in display form (invalid UTF-8 replaced).
    static Vst3HostError bundle_not_found(const std::filesystem::path& path);                            // 0
    static Vst3HostError library_load_failed(const std::filesystem::path& path, std::string reason);      // 1
    static Vst3HostError factory_export_missing(const std::filesystem::path& path);                       // 2
    // The count stays signed, as VST3 reports it, so a negative answer from a plug-in can be
    // carried unchanged.
    static Vst3HostError unsupported_class_count(std::int32_t count);                                     // 3
    static Vst3HostError unsupported_program_count(std::int32_t count);                                   // 4
    static Vst3HostError class_not_found(std::string uid_text);                                           // 5
    static Vst3HostError invalid_uid(std::string text);                                                   // 6
    // `call` is static text such as "IComponent::setState"; `status` a VST3 result code.
    static Vst3HostError abi_call_failed(std::string_view call, std::int32_t status);                     // 7
    static Vst3HostError invalid_audio_configuration(std::string explanation);                            // 8
    static Vst3HostError event_output_bus_unavailable(std::uint64_t bus);                                 // 16
    static Vst3HostError event_input_bus_unavailable(std::uint64_t bus);                                  // 19
    static Vst3HostError event_input_bus_repeated(std::uint64_t bus);                                     // 21
    static Vst3HostError invalid_input_event(std::uint64_t bus, std::int64_t offset);                     // 23
    static Vst3HostError midi_output_unrepresentable(std::uint64_t message_index);                        // 24
    static Vst3HostError event_routing_rate_mismatch(double source_hz, double destination_hz);            // 26
    // The expected count comes first here, whereas the channel and frame mismatches below take it
    // last. Both are the same type, so the compiler accepts swapped arguments.
    static Vst3HostError event_routing_frame_mismatch(std::uint64_t expected, std::uint64_t found);       // 27
    static Vst3HostError midi_mapping_limit(std::uint64_t limit);                                         // 31
    static Vst3HostError controller_event_invalid(std::uint64_t event_index);                             // 32
    static Vst3HostError controller_block_limit(std::uint64_t limit);                                     // 33
    static Vst3HostError bus_unavailable(BusDirection direction, std::uint64_t bus);                      // 36
    static Vst3HostError bus_bound_twice(BusDirection direction, std::uint64_t bus);                      // 37
    static Vst3HostError bus_channel_mismatch(BusDirection direction, std::uint64_t bus, std::uint64_t channels,
                                              std::uint64_t expected);                                    // 38
    // Names the most numbers of any kind, four: bus 1, channel 0, 256 frames found and 512
    // expected fill numbers_ completely.
    static Vst3HostError bus_frame_mismatch(BusDirection direction, std::uint64_t bus, std::uint64_t channel,
                                            std::uint64_t frames, std::uint64_t expected);                // 39
    static Vst3HostError stereo_input_frame_mismatch(std::uint64_t left, std::uint64_t right);            // 41
    static Vst3HostError sidechain_channel_mismatch(std::uint64_t channels, std::uint64_t expected);      // 42
    static Vst3HostError sidechain_frame_mismatch(std::uint64_t channel, std::uint64_t frames,
                                                  std::uint64_t expected);                                // 43
    static Vst3HostError invalid_clock_position(std::int64_t offset);                                     // 44
    static Vst3HostError clock_frames_exceed(std::uint64_t frames, std::int64_t offset, std::uint64_t maximum); // 45
    static Vst3HostError automation(const AutomationError& error);                                        // 46
    static Vst3HostError note_event_reserve(std::uint64_t count);                                         // 48
    static Vst3HostError editor_unavailable(std::string reason);                                          // 49
    static Vst3HostError state_encoding(std::string explanation);                                         // 50
    // Both ids are strings, so the order matters: the one found in the state first, then the one
    // of the class it was meant for.
    static Vst3HostError state_class_mismatch(std::string stored_uid, std::string expected_uid);          // 51
    // The text need not come from the system: open_scan_channel uses this kind with its own
    // "missing plug-in scan channel".
    static Vst3HostError io(std::string system_text);                                                     // 54

    Kind kind() const { return kind_; }
    // Only for the automation kind; a default value otherwise.
    const AutomationError& automation_error() const { return automation_; }
    // The kind's fixed text with its values.
    std::string message() const;

    // Compares every field, including those the kind does not use, so a constructor must leave
    // unused fields at their defaults. The call name compares by content, and a NaN rate makes an
    // error unequal even to itself.
    friend bool operator==(const Vst3HostError&, const Vst3HostError&) = default;

private:
    // Private, so outside code has to go through a named constructor; explicit, so a bare kind
    // never turns into an error by conversion.
    explicit Vst3HostError(Kind kind) : kind_(kind) {}

    Kind kind_;
    BusDirection direction_ = BusDirection::Input;
    std::string text_;
    std::string detail_;
    // Does not own its characters: a view of a local string would dangle once the error is
    // returned, hence the demand for static text.
    std::string_view call_;
    // Stored inline, so numbers need no allocation. Unsigned arguments become signed here; the
    // conversion wraps modulo 2^64, and casting back restores the original value.
    std::array<std::int64_t, 4> numbers_{};
    std::array<double, 2> rates_{};
    AutomationError automation_;
};

}  // namespace vst3host
