/*
 * Turns editor actions into the begin, perform and end edits that a host expects around a
 * parameter change. gestures_for_action picks an address and value out of the action and hands
 * them to the one-shot, drag start or drag end function, which returns a list for the caller to
 * send. The shared GestureState remembers the one drag that may be open, so lists must be sent in
 * the order they were made. An address without a host id gives an empty list and leaves that state
 * alone.
 */
#include "sorvint/state/editor/edit_gesture.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rack/domain/parameter/host_parameters.hpp"

namespace sorvint {

namespace {

using rack::ParamAddress;
using rack::ParamOperation;

// Appends gestures in order; the rest of the list stays EndOfList.
class GestureWriter {
public:
    // There is no bounds check; the longest list built here has four entries, the End of another
    // drag plus Begin, Perform and End.
    void add(GestureKind kind, std::uint16_t id, float value = 0.0f) { list_[count_++] = {kind, id, value}; }
    GestureList list() const { return list_; }

private:
    GestureList list_{};
    std::size_t count_ = 0;
};

std::optional<std::uint16_t> host_id(const ParamAddress& address) {
    const auto id = rack::param_index_of(address);
    if (!id) return std::nullopt;
    return static_cast<std::uint16_t>(*id);
}

// Ends the open drag unless it is `id`'s.
void end_other_drag(GestureState& state, std::uint16_t id, GestureWriter& out) {
    if (!state.dragging || state.id == id) return;
    out.add(GestureKind::End, state.id);
    state.dragging = false;
}

GestureList one_shot_plain(GestureState& state, const ParamAddress& address, float plain) {
    return one_shot_gesture(state, address, rack::param_plain_to_normalized(address, plain));
}

}  // namespace

GestureList one_shot_gesture(GestureState& state, const ParamAddress& address, float normalized) {
    GestureWriter out;
    const auto id = host_id(address);
    if (!id) return out.list();
    // NaN and both infinities become 0, while a finite 1.3 is clamped to 1.
    const float value = std::isfinite(normalized) ? std::clamp(normalized, 0.0f, 1.0f) : 0.0f;
    // The open drag has already sent its Begin, so a value alone is enough and the drag stays
    // open.
    if (state.dragging && state.id == *id) {
        out.add(GestureKind::Perform, *id, value);
        return out.list();
    }
    // With id 3 being dragged, a one-shot on id 5 gives End 3, Begin 5, Perform 5, End 5.
    end_other_drag(state, *id, out);
    out.add(GestureKind::Begin, *id);
    out.add(GestureKind::Perform, *id, value);
    out.add(GestureKind::End, *id);
    return out.list();
}

GestureList begin_drag_gesture(GestureState& state, const ParamAddress& address) {
    GestureWriter out;
    const auto id = host_id(address);
    // A repeated begin for the dragged parameter adds nothing, which keeps Begin and End paired.
    if (!id || (state.dragging && state.id == *id)) return out.list();
    end_other_drag(state, *id, out);
    out.add(GestureKind::Begin, *id);
    state.dragging = true;
    state.id = *id;
    return out.list();
}

GestureList end_drag_gesture(GestureState& state, const ParamAddress& address) {
    GestureWriter out;
    const auto id = host_id(address);
    // Another parameter's gesture may have closed this drag already; a late end then sends no
    // second End.
    if (!id || !state.dragging || state.id != *id) return out.list();
    out.add(GestureKind::End, *id);
    state.dragging = false;
    return out.list();
}

GestureList gestures_for_action(GestureState& state, const EditorAction& action) {
    const auto kind_byte = [](rack::ModuleKind kind) { return static_cast<std::uint8_t>(kind); };
    if (const auto* a = std::get_if<action::SetModuleEnabled>(&action)) {
        return one_shot_plain(state, {ParamOperation::ModuleSwitch, kind_byte(a->kind), 0}, a->enabled ? 1.0f : 0.0f);
    }
    if (const auto* a = std::get_if<action::SetModuleControl>(&action)) {
        return one_shot_plain(state, {ParamOperation::ModuleControl, kind_byte(a->kind), a->control}, a->value);
    }
    if (const auto* a = std::get_if<action::SetMasterLevel>(&action)) {
        return one_shot_plain(state, {ParamOperation::MasterLevel, 0, 0}, a->level_db);
    }
    if (const auto* a = std::get_if<action::SetMasterEnabled>(&action)) {
        return one_shot_plain(state, {ParamOperation::MasterSwitch, 0, 0}, a->on ? 1.0f : 0.0f);
    }
    if (const auto* a = std::get_if<action::SetGuardControl>(&action)) {
        // Guard controls arrive already normalized, so they skip the plain-value conversion used
        // by the module and master actions.
        return one_shot_gesture(state, {ParamOperation::PeakGuardControl, static_cast<std::uint8_t>(a->index), 0},
                                a->normalized);
    }
    if (const auto* a = std::get_if<action::BeginParamEdit>(&action)) return begin_drag_gesture(state, a->address);
    if (const auto* a = std::get_if<action::EndParamEdit>(&action)) return end_drag_gesture(state, a->address);
    return GestureList{};
}

}  // namespace sorvint
