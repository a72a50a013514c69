/*
 * Compares parameter addresses by the fields their operation uses, and queues editor actions
 * without duplicates.
 */
#include "sorvint/state/editor/editor_action.hpp"

#include <algorithm>
#include <utility>

namespace sorvint {

bool param_address_same(const rack::ParamAddress& a, const rack::ParamAddress& b) noexcept {
    if (a.operation != b.operation) return false;
    switch (a.operation) {
        case rack::ParamOperation::ModuleSwitch:
        case rack::ParamOperation::PeakGuardControl:
            // The control field is ignored, so two switch addresses differing just there are the
            // same.
            return a.kind == b.kind;
        case rack::ParamOperation::ModuleControl:
            return a.kind == b.kind && a.control == b.control;
        case rack::ParamOperation::MasterLevel:
        case rack::ParamOperation::MasterSwitch:
        case rack::ParamOperation::None:
            return true;
    }
    return false;
}

void push_editor_action(EditorActionList& list, EditorAction action) {
    // The whole list is searched and the first position kept: queuing A, B, A leaves A, B.
    if (std::find(list.begin(), list.end(), action) != list.end()) return;
    list.push_back(std::move(action));
}

}  // namespace sorvint
