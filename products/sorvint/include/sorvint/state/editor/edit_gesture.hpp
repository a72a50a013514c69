#pragma once
// VST3 edit gestures of single-parameter changes: a click is begin, perform
// and end at once; a drag is one begin, a perform per changed frame and one
// end. At most one drag is open; a gesture on another parameter ends it
// first. [editor-thread]

#include <array>
#include <cstddef>
#include <cstdint>

#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

enum class GestureKind : std::uint16_t { Begin = 0, Perform = 1, End = 2, EndOfList = 3 };

struct EditGesture {
    GestureKind kind = GestureKind::EndOfList;
    std::uint16_t id = 0;  // host parameter id 0..224
    float value = 0.0f;    // normalised, perform only

    friend bool operator==(const EditGesture&, const EditGesture&) = default;
};

// The gestures of one step, in sending order, ended by the first EndOfList.
inline constexpr std::size_t kMaxGestures = 5;
using GestureList = std::array<EditGesture, kMaxGestures>;

// The open drag.
struct GestureState {
    bool dragging = false;
    std::uint16_t id = 0;  // the dragged host parameter
};

// The gesture step of an action: a one-shot edit for the switch, control,
// master and peak-guard setters (values on 0..1 through the address's
// ranges; peak-guard values as carried), drag begin and end for the
// BeginParamEdit and EndParamEdit actions, nothing for the others.
GestureList gestures_for_action(GestureState& state, const EditorAction& action);

// `normalized` clamped to 0..1 (non-finite: 0). Within the open drag of this
// id only a perform; otherwise that drag ends first, then begin, perform and
// end. Nothing for an address without a host id.
GestureList one_shot_gesture(GestureState& state, const rack::ParamAddress& address, float normalized);

// Opens a drag of the address's id, ending another open one first; nothing
// when that drag is open already or the address has no host id.
GestureList begin_drag_gesture(GestureState& state, const rack::ParamAddress& address);

// Ends the open drag when it is this address's; otherwise nothing.
GestureList end_drag_gesture(GestureState& state, const rack::ParamAddress& address);

}  // namespace sorvint
