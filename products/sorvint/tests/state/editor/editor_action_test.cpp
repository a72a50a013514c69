/*
 * Checks when two queued editor actions count as the same. Each case pushes a pair into an empty
 * list through push_editor_action and looks at the length and order that result. Equality is
 * decided by the payload's meaning: fields that an action's operation does not use are left out of
 * the comparison.
 */
#include "sorvint/state/editor/editor_action.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace sorvint {
namespace {

using rack::ModuleKind;
using rack::ParamAddress;
using rack::ParamOperation;

TEST(PushEditorAction, AnEqualActionIsQueuedOnceAndDifferentOnesInOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        EditorAction first;
        EditorAction second;
        bool equal;
    };
    // Numbers compare as floats do, so NaN differs from itself and 0.0 equals -0.0. The theme
    // values 0x03020001 and 0x03020101 differ in a single byte, which has to be enough. For
    // parameter edits the operation decides which fields count: the master level uses neither
    // number, a switch uses the first alone, a module control needs both, and a guard control is
    // told apart by the first.
    const Case cases[] = {
        {"same control value", action::SetModuleControl{2, 0.5f, ModuleKind::Comp},
         action::SetModuleControl{2, 0.5f, ModuleKind::Comp}, true},
        {"another value", action::SetModuleControl{2, 0.5f, ModuleKind::Comp},
         action::SetModuleControl{2, 0.6f, ModuleKind::Comp}, false},
        {"another control", action::SetModuleControl{2, 0.5f, ModuleKind::Comp},
         action::SetModuleControl{3, 0.5f, ModuleKind::Comp}, false},
        {"a NaN equals nothing", action::SetMasterLevel{nan}, action::SetMasterLevel{nan}, false},
        {"plus and minus zero are one number", action::SetMasterLevel{0.0f}, action::SetMasterLevel{-0.0f}, true},
        {"texts by content", action::SaveVoiceAs{"Lead"}, action::SaveVoiceAs{std::string("Le") + "ad"}, true},
        {"voice bank differs", action::LoadVoice{{"Lead", "user"}}, action::LoadVoice{{"Lead", "factory"}}, false},
        {"no bank on both", action::LoadVoice{{"Lead", std::nullopt}}, action::LoadVoice{{"Lead", std::nullopt}},
         true},
        {"payload-free variants", action::ToggleAbSlot{}, action::ToggleAbSlot{}, true},
        {"different variants", action::Undo{}, action::Redo{}, false},
        {"all four theme bytes", action::SetTheme{ThemeChoice{0x03020001}}, action::SetTheme{ThemeChoice{0x03020101}},
         false},
        {"master level ignores the unused bytes", action::BeginParamEdit{{ParamOperation::MasterLevel, 0, 0}},
         action::BeginParamEdit{{ParamOperation::MasterLevel, 7, 9}}, true},
        {"a switch ignores the control index", action::EndParamEdit{{ParamOperation::ModuleSwitch, 4, 0}},
         action::EndParamEdit{{ParamOperation::ModuleSwitch, 4, 3}}, true},
        {"a control uses its index", action::BeginParamEdit{{ParamOperation::ModuleControl, 4, 1}},
         action::BeginParamEdit{{ParamOperation::ModuleControl, 4, 2}}, false},
        {"guard controls by index", action::BeginParamEdit{{ParamOperation::PeakGuardControl, 1, 0}},
         action::BeginParamEdit{{ParamOperation::PeakGuardControl, 2, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorActionList list;
        push_editor_action(list, c.first);
        push_editor_action(list, c.second);
        // A wrong length ends the case before the list's ends are read.
        ASSERT_EQ(list.size(), c.equal ? 1u : 2u);
        // index() is the position of the held alternative, so the order shows where the two
        // differ, as with Undo followed by Redo.
        EXPECT_EQ(list.front().index(), c.first.index());
        if (!c.equal) {
            EXPECT_EQ(list.back().index(), c.second.index());
        }
    }
}

}  // namespace
}  // namespace sorvint
