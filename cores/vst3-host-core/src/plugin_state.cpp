/*
 * Moves plug-in state between live component and controller objects, in-memory snapshots and
 * base64 text for storage. Reading runs each getState call through a stream of its own. Stored
 * text passes a class check, a length check and decoding before it becomes a snapshot, which
 * restore then applies to the component first and the controller second. A strict flag runs
 * through these paths and decides which plug-in failures are errors and which are passed over, and
 * a snapshot carries it on to the restore.
 */
#include "vst3host/plugin_state.hpp"

#include <utility>

#include "vst3host/base64.hpp"
#include "vst3host/com/host_stream.hpp"
#include "vst3host/model/class_uid.hpp"

namespace vst3host {

namespace {

struct StreamRead {
    vst3_tresult result;
    StateBytes bytes;  // the whole stream after a successful call
};

// Runs one getState-like call on a fresh empty stream.
template <class Call>
StreamRead read_through_stream(Call&& call) {
    const HostRef<HostStream> stream = empty_stream();
    if (!stream) return {VST3_OUT_OF_MEMORY, {}};
    const vst3_tresult result = std::forward<Call>(call)(stream->stream());
    // Whatever the plug-in wrote before failing is dropped, so partial state never reaches a
    // caller.
    if (result != VST3_RESULT_OK) return {result, {}};
    return {result, stream_bytes(*stream)};
}

// Runs one setState-like call on a fresh stream over a copy of `bytes`.
template <class Call>
vst3_tresult write_through_stream(const StateBytes& bytes, Call&& call) {
    // Each call gets a new stream, so the same bytes can be given to the component and then to the
    // controller without one reader's position affecting the other.
    const HostRef<HostStream> stream = stream_from_bytes(bytes);
    if (!stream) return VST3_OUT_OF_MEMORY;
    return std::forward<Call>(call)(stream->stream());
}

std::expected<StateBytes, Vst3HostError> decode_blob(const std::string& text) {
    auto bytes = base64_decode(text);
    if (!bytes) return std::unexpected(Vst3HostError::state_encoding(bytes.error().message()));
    // Limits the decoded size, in addition to the limit on text length that decode_stored_state
    // applies beforehand.
    if (bytes->size() > kMaxStateBytes)
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::StateExceedsCapacity));
    return std::move(*bytes);
}

}  // namespace

std::expected<std::optional<StateBytes>, Vst3HostError> read_component_state(Vst3IComponent* component, bool lenient) {
    StreamRead read =
        read_through_stream([&](Vst3IBStream* stream) { return component->vtbl->get_state(component, stream); });
    if (read.result == VST3_RESULT_OK) return std::optional<StateBytes>(std::move(read.bytes));
    // An empty optional means that the component has no state support, which is different from a
    // successful read of zero bytes. Only lenient callers accept it, and other failures are errors
    // for them too.
    if (read.result == VST3_NOT_IMPLEMENTED && lenient) return std::optional<StateBytes>();
    return std::unexpected(Vst3HostError::abi_call_failed("IComponent::getState", read.result));
}

std::expected<std::optional<StateBytes>, Vst3HostError> read_controller_state(Vst3IEditController* controller,
                                                                              bool strict) {
    if (controller == nullptr) return std::optional<StateBytes>();
    StreamRead read =
        read_through_stream([&](Vst3IBStream* stream) { return controller->vtbl->get_state(controller, stream); });
    if (read.result == VST3_RESULT_OK) return std::optional<StateBytes>(std::move(read.bytes));
    // Controller state is more optional than component state: a missing implementation is accepted
    // even in strict mode, and without strict any failure counts as no state.
    if (read.result == VST3_NOT_IMPLEMENTED || !strict) return std::optional<StateBytes>();
    return std::unexpected(Vst3HostError::abi_call_failed("IEditController::getState", read.result));
}

std::expected<PluginStateSnapshot, Vst3HostError> snapshot_processor_state(Vst3IComponent* component,
                                                                           Vst3IEditController* controller) {
    // Lenient for the component but strict for the controller: either may lack getState, yet a
    // real failure of either one fails the snapshot.
    auto component_state = read_component_state(component, true);
    if (!component_state) return std::unexpected(component_state.error());
    auto controller_state = read_controller_state(controller, true);
    if (!controller_state) return std::unexpected(controller_state.error());
    // The snapshot is marked strict, so restoring it reports failures that a lenient restore would
    // ignore.
    return PluginStateSnapshot{std::move(*component_state), std::move(*controller_state), true};
}

std::expected<StoredPluginState, Vst3HostError> capture_stored_state(std::string_view class_id,
                                                                     Vst3IComponent* component,
                                                                     Vst3IEditController* controller, bool strict) {
    // The helpers take opposite flags: strict here means not lenient for the component, which then
    // must implement getState.
    auto component_state = read_component_state(component, !strict);
    if (!component_state) return std::unexpected(component_state.error());
    auto controller_state = read_controller_state(controller, strict);
    if (!controller_state) return std::unexpected(controller_state.error());
    StoredPluginState stored;
    stored.class_id = class_id;
    // A component without state leaves its text as it was constructed, while a controller without
    // state leaves its optional unset.
    if (*component_state) stored.component_state = base64_encode(**component_state);
    if (*controller_state) stored.controller_state = base64_encode(**controller_state);
    return stored;
}

std::expected<void, Vst3HostError> check_state_text_lengths(std::uint64_t component_length,
                                                            std::optional<std::uint64_t> controller_length) {
    // A missing controller text counts as length 0 and passes. A length equal to the limit is
    // still accepted.
    if (component_length > kMaxStateTextLength || controller_length.value_or(0) > kMaxStateTextLength) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::StateExceedsCapacity));
    }
    return {};
}

std::expected<PluginStateSnapshot, Vst3HostError> decode_stored_state(std::string_view expected_class_id,
                                                                      const StoredPluginState& stored, bool strict) {
    // A stored state with nothing in it, not even a class ID, means that nothing was saved.
    // Outside strict mode it skips the class check and yields a snapshot with no state to apply.
    // An empty controller text counts the same as an absent one.
    const bool wholly_empty =
        stored.class_id.empty() && stored.component_state.empty() && stored.controller_state.value_or("").empty();
    if (strict || !wholly_empty) {
        auto stored_uid = parse_uid_text(stored.class_id);
        if (!stored_uid) return std::unexpected(stored_uid.error());
        auto expected_uid = parse_uid_text(expected_class_id);
        if (!expected_uid) return std::unexpected(expected_uid.error());
        // Compares the parsed IDs, so a stored ID in different letter case still matches. State of
        // another class is refused before any of it is decoded.
        if (*stored_uid != *expected_uid) {
            return std::unexpected(
                Vst3HostError::state_class_mismatch(stored.class_id, std::string(expected_class_id)));
        }
    }
    const std::optional<std::uint64_t> controller_length =
        stored.controller_state ? std::optional<std::uint64_t>(stored.controller_state->size()) : std::nullopt;
    // Checked before decoding, so that oversized text costs no decoding work or memory.
    if (auto checked = check_state_text_lengths(stored.component_state.size(), controller_length); !checked) {
        return std::unexpected(checked.error());
    }

    PluginStateSnapshot snapshot;
    snapshot.strict = strict;
    auto component_bytes = decode_blob(stored.component_state);
    if (!component_bytes) return std::unexpected(component_bytes.error());
    // An empty text is treated as no controller state, so the restore makes no setState call on
    // the controller for it.
    if (stored.controller_state && !stored.controller_state->empty()) {
        auto controller_bytes = decode_blob(*stored.controller_state);
        if (!controller_bytes) return std::unexpected(controller_bytes.error());
        snapshot.controller_state = std::move(*controller_bytes);
    }
    // In strict mode an empty component state is kept and will be passed to setState as an empty
    // stream. Otherwise it stays unset, and the restore leaves the component as it is.
    if (strict || !component_bytes->empty()) snapshot.component_state = std::move(*component_bytes);
    return snapshot;
}

std::expected<void, Vst3HostError> restore_processor_state(const PluginStateSnapshot& snapshot,
                                                           Vst3IComponent* component, Vst3IEditController* controller,
                                                           bool controller_is_separate) {
    const bool separate = controller != nullptr && controller_is_separate;
    // Tested before the first call into the plug-in, so this refusal leaves both objects
    // unchanged. Without strict, the controller state is simply not applied.
    if (snapshot.strict && snapshot.controller_state && !separate) {
        return std::unexpected(
            Vst3HostError::state_encoding("saved controller state requires a separate edit controller"));
    }
    if (snapshot.component_state) {
        const StateBytes& bytes = *snapshot.component_state;
        const vst3_tresult set = write_through_stream(
            bytes, [&](Vst3IBStream* stream) { return component->vtbl->set_state(component, stream); });
        // Only a missing setState can be forgiven, and only outside strict mode. Any other failure
        // ends the restore before the controller is touched.
        if (set != VST3_RESULT_OK && (set != VST3_NOT_IMPLEMENTED || snapshot.strict)) {
            return std::unexpected(Vst3HostError::abi_call_failed("IComponent::setState", set));
        }
        // The controller also receives the component's bytes, so that its parameters follow the
        // state the processor just took. This happens for a controller that is part of the
        // component as well.
        if (controller != nullptr) {
            const vst3_tresult handed = write_through_stream(
                bytes, [&](Vst3IBStream* stream) { return controller->vtbl->set_component_state(controller, stream); });
            // Even strict mode accepts a controller that answers false or does not implement this
            // call. Outside strict mode the result is ignored.
            if (snapshot.strict && handed != VST3_RESULT_OK && handed != VST3_RESULT_FALSE &&
                handed != VST3_NOT_IMPLEMENTED) {
                return std::unexpected(Vst3HostError::abi_call_failed("IEditController::setComponentState", handed));
            }
        }
    }
    // Comes after setComponentState, so that the controller's own saved state is applied on top of
    // what it derived from the component.
    if (separate && snapshot.controller_state) {
        const vst3_tresult set = write_through_stream(*snapshot.controller_state, [&](Vst3IBStream* stream) {
            return controller->vtbl->set_state(controller, stream);
        });
        // Stricter than the step above: with strict set, a result of false or not implemented is
        // an error here, because saved controller data would be lost.
        if (snapshot.strict && set != VST3_RESULT_OK) {
            return std::unexpected(Vst3HostError::abi_call_failed("IEditController::setState", set));
        }
    }
    return {};
}

}  // namespace vst3host
