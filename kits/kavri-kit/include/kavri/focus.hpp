#pragma once
// The kit's own keyboard focus. ImGui's keyboard navigation stays off; Tab
// and Shift+Tab move through kit focusables in drawing order, and Enter or
// Space on the focused control is the simulated primary click.
//
// [UI thread]

#include <optional>
#include <vector>

#include "kavri/kit_id.hpp"

namespace kavri {

class InputEventList;

class KitFocus {
public:
    void request(KitId id) { focused_ = id; }
    bool has(KitId id) const { return focused_ == id; }
    // Gives focus up when `id` holds it.
    void surrender(KitId id);
    std::optional<KitId> focused() const { return focused_; }

    // Registers `id` as focusable at this point of the frame's drawing order;
    // returns whether it holds the focus.
    bool add_focusable(KitId id);

    // Called by the context: forgets the last frame's order, and at the end
    // of a frame moves the focus for an unconsumed Tab or Shift+Tab.
    void begin_frame() { order_.clear(); }
    void end_frame(InputEventList& events);

private:
    std::optional<KitId> focused_;
    std::vector<KitId> order_;
};

}  // namespace kavri
