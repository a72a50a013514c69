#pragma once
// A hosted plug-in's state: the component and controller blobs as read from
// the plug-in, the text record a project keeps of them, and the transfer
// back into a component and controller. The blobs are opaque here; every
// transfer goes through a fresh HostStream at position 0.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

using StateBytes = std::vector<std::uint8_t>;

struct PluginStateSnapshot {
    std::optional<StateBytes> component_state;
    std::optional<StateBytes> controller_state;
    // Refusals fail a restore (see restore_processor_state).
    bool strict = false;

    friend bool operator==(const PluginStateSnapshot&, const PluginStateSnapshot&) = default;
};

// The record kept with a project.
struct StoredPluginState {
    std::string class_id;                         // 32 hexadecimal digits
    std::string component_state;                  // Base64; empty for no state
    std::optional<std::string> controller_state;  // Base64; absent when no controller bytes were captured

    friend bool operator==(const StoredPluginState&, const StoredPluginState&) = default;
};

// A blob holds at most the HostStream limit (128 MiB); its Base64 text at
// most the text length of that many bytes.
inline constexpr std::uint64_t kMaxStateBytes = 134'217'728;
inline constexpr std::uint64_t kMaxStateTextLength = 178'956'972;

// [main-thread] IComponent::getState. kNotImplemented gives none when
// `lenient`; otherwise every result but kResultOk is kind 7
// "IComponent::getState".
[[nodiscard]] std::expected<std::optional<StateBytes>, Vst3HostError> read_component_state(Vst3IComponent* component,
                                                                                           bool lenient);

// [main-thread] IEditController::getState of a separate controller (none
// without one). kNotImplemented gives none; another failure is kind 7
// "IEditController::getState" when `strict`, else none.
[[nodiscard]] std::expected<std::optional<StateBytes>, Vst3HostError> read_controller_state(
    Vst3IEditController* controller, bool strict);

// [main-thread] Both blobs, the component read leniently and the controller
// strictly, in a strict snapshot.
[[nodiscard]] std::expected<PluginStateSnapshot, Vst3HostError> snapshot_processor_state(
    Vst3IComponent* component, Vst3IEditController* controller);

// [main-thread] The stored record of class `class_id`: the component read
// leniently unless `strict` (no state gives an empty text), the controller
// (pass it only when it is a separate object) read with `strict`.
[[nodiscard]] std::expected<StoredPluginState, Vst3HostError> capture_stored_state(std::string_view class_id,
                                                                                   Vst3IComponent* component,
                                                                                   Vst3IEditController* controller,
                                                                                   bool strict);

// Kind 52 when a text is longer than kMaxStateTextLength; checked before
// anything is decoded.
[[nodiscard]] std::expected<void, Vst3HostError> check_state_text_lengths(
    std::uint64_t component_length, std::optional<std::uint64_t> controller_length);

// The snapshot a stored record gives for class `expected_class_id`. Without
// `strict`, a wholly empty record skips the class check and an empty
// component state becomes none. Errors: kind 6 for a class text that does
// not parse, kind 51 for another class, kind 52 for texts or blobs over the
// limits, kind 50 for text that is not strict Base64.
[[nodiscard]] std::expected<PluginStateSnapshot, Vst3HostError> decode_stored_state(std::string_view expected_class_id,
                                                                                    const StoredPluginState& stored,
                                                                                    bool strict);

// [main-thread] Writes the snapshot into the component, then the controller
// (null when there is none; `controller_is_separate` when it is not the
// component itself). Errors: kind 50 when a strict snapshot carries a
// controller state and there is no separate controller (nothing written);
// kind 7 "IComponent::setState" (kNotImplemented tolerated unless strict),
// "IEditController::setComponentState" (strict only, kResultFalse and
// kNotImplemented tolerated), "IEditController::setState" (strict only).
// Steps already done are not undone.
[[nodiscard]] std::expected<void, Vst3HostError> restore_processor_state(const PluginStateSnapshot& snapshot,
                                                                         Vst3IComponent* component,
                                                                         Vst3IEditController* controller,
                                                                         bool controller_is_separate);

}  // namespace vst3host
