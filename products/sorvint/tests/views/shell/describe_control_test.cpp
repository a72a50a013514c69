/*
 * Checks how describe_control turns a control's response into an event and an access node, how
 * labels read in another language, and the language lock and reset report of closures.hpp.
 * ControlFrames draws a single control and records what happened to it; the table test runs one
 * frame to place the control, clears the events, performs the case's steps and then compares
 * events and node. The other tests use plain ViewFrames.
 */
#include "sorvint/views/shell/describe_control.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/views/shell/closures.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// One self-drawn 120 x 40 control described every frame, with or without a
// node of its own reported first; the events it decided, in order.
struct ControlFrames : ViewFrames {
    // own_node is copied into the callback, while the description is read through this in each
    // frame, so the object has to stay where it was built.
    ControlFrames(ControlDescription d, bool own_node) : description(d) {
        draw = [this, own_node] {
            const auto i = kavri::detail::interact(kit(), kavri::detail::widget_ids("control"), 120.0f, 40.0f,
                                                   kavri::ButtonSense::ClickAndFocus);
            // The steps aim at this rectangle and own() searches by this id, so neither is of use
            // until a frame has run.
            rect = i.response.rect;
            id = i.response.id;
            // The plain node must be reported before describe_control runs, which is then expected
            // to describe that node: "plain" turns into "Reset Breath Gate".
            if (own_node) {
                kit().report_access_node(
                    {i.response.id, AccessRole::Button, "plain", {}, false, true, i.response.rect});
            }
            const ControlEvent e = describe_control(kit(), i.response, description);
            if (e != ControlEvent::None) events.push_back(e);
        };
    }
    ControlDescription description;
    kavri::Rect rect;
    kavri::KitId id;
    std::vector<ControlEvent> events;
    const kavri::AccessNode* own() { return kit().find_access_node(id); }
};

// The click count is given outright, so a double click does not depend on the time between frames.
kavri::InputEvent press_with_clicks(kavri::Point p, std::uint8_t clicks) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y, kavri::Modifiers::None, clicks};
}

// A click whose last pass is the release, so that its node is this pass's.
void click_here(ControlFrames& f) {
    const kavri::Point p = centre(f.rect);
    f.frame({move_to(p)});
    f.frame({press_at(p)});
    f.frame({release_at(p)});
}

TEST(DescribeControl, EventsAndNodesOfEachMember) {
    using Steps = void (*)(ControlFrames&);
    struct Case {
        const char* name;
        ControlDescription description;
        bool own_node;
        Steps steps;
        std::vector<ControlEvent> events;
        bool node;  // a node of the control after the steps
        AccessRole role;
        std::string label;
        bool enabled;
    };
    // A hover relabels a node that is already there but adds none, while a click yields a node
    // even when the control reported none itself. The flag in a description is read by kind: for
    // CardTitle true gives "collapse" in the label, for EffectScreen it is the node's enabled
    // state, and CardReset and VoiceDelete stay enabled with false. In the rail tile case the
    // press counted 1 gives Clicked and the one counted 2 gives DoubleClicked alone.
    const Case cases[] = {
        {"hovering the reset button emits nothing and still describes its node",
         {DescribedControl::CardReset, "Breath Gate", false},
         true,
         [](ControlFrames& f) { f.frame({move_to(centre(f.rect))}); },
         {},
         true,
         AccessRole::Button,
         "Reset Breath Gate",
         true},
        {"hovering a control without a node adds none",
         {DescribedControl::CardReset, "Breath Gate", false},
         false,
         [](ControlFrames& f) { f.frame({move_to(centre(f.rect))}); },
         {},
         false,
         AccessRole::Button,
         "",
         true},
        {"a double click on a rail tile is a click, then one double click",
         {DescribedControl::RailTile, "Breath Gate — Click to insert into chain", true},
         false,
         [](ControlFrames& f) {
             const kavri::Point p = centre(f.rect);
             f.frame({move_to(p)});
             f.frame({press_with_clicks(p, 1)});
             f.frame({release_at(p)});
             f.frame({press_with_clicks(p, 2)});
             f.frame({release_at(p)});
         },
         {ControlEvent::Clicked, ControlEvent::DoubleClicked},
         true,
         AccessRole::Button,
         "Breath Gate — Click to insert into chain",
         true},
        {"an expanded card's title announces collapse",
         {DescribedControl::CardTitle, "Breath Gate", true},
         false,
         [](ControlFrames& f) { click_here(f); },
         {ControlEvent::Clicked},
         true,
         AccessRole::Button,
         "Breath Gate collapse",
         true},
        {"the effect screen is role other with its enabled flag",
         {DescribedControl::EffectScreen, "Gate", false},
         false,
         [](ControlFrames& f) { click_here(f); },
         {ControlEvent::Clicked},
         true,
         AccessRole::Other,
         "Gate",
         false},
        {"a voice's delete icon",
         {DescribedControl::VoiceDelete, "Warm Lead", false},
         false,
         [](ControlFrames& f) { click_here(f); },
         {ControlEvent::Clicked},
         true,
         AccessRole::Button,
         "Delete Warm Lead",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFrames f(c.description, c.own_node);
        f.frame();
        // Drops anything emitted while the control was first laid out, so the list holds the
        // events of the steps alone.
        f.events.clear();
        c.steps(f);
        EXPECT_EQ(f.events, c.events);
        const kavri::AccessNode* n = f.own();
        ASSERT_EQ(n != nullptr, c.node);
        // Where no node is expected, the role, label and enabled values of the case are fillers
        // and are not compared.
        if (n == nullptr) continue;
        EXPECT_EQ(n->role, c.role);
        EXPECT_EQ(n->label, c.label);
        EXPECT_EQ(n->enabled, c.enabled);
    }
}

TEST(DescribeControl, CardLabelsUseTheLocalisedModuleName) {
    ViewFrames f;
    kavri::set_active_language(f.kit(), kavri::UiLanguage::German);
    std::string label;
    f.draw = [&] { label = control_label(f.kit(), {DescribedControl::CardTitle, "Breath Gate", true}); };
    f.frame();
    // The German wording is not fixed here: the label must be non-empty and free of the English
    // text, so a translation can change without touching this test.
    EXPECT_NE(label, "Breath Gate collapse");
    EXPECT_EQ(label.find("Breath Gate collapse"), std::string::npos);
    EXPECT_FALSE(label.empty());
}

TEST(ShellClosures, TheLanguageLockWrittenTwiceReadsTrue) {
    ViewFrames f;
    EXPECT_FALSE(kavri::host_language_locked(f.kit()));
    write_language_locked(f.kit());
    // The second write must leave the lock set, so writing it cannot be a toggle.
    write_language_locked(f.kit());
    EXPECT_TRUE(kavri::host_language_locked(f.kit()));
    // Reading the stored bool under its id as well ties the helper to the place where the lock is
    // kept.
    EXPECT_EQ(kavri::read_ui_state<bool>(f.kit(), kavri::host_language_lock_id()), true);
}

TEST(ShellClosures, TheResetReportFindsOnlyACardDrawnThisFrame) {
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        ViewFrames f;
        const kavri::KitId reset = kavri::KitId::of("reset-gate");
        bool found = false;
        f.draw = [&] {
            // The node has to be reported earlier in the same frame, since the report looks for an
            // existing one. With a node it returns true and changes the label "x"; without one it
            // returns false and must not add any.
            if (drawn) f.kit().report_access_node({reset, AccessRole::Button, "x", {}, false, true, {0, 0, 20, 20}});
            found = report_reset_button(f.kit(), reset, "Breath Gate");
        };
        f.frame();
        EXPECT_EQ(found, drawn);
        const kavri::AccessNode* n = f.kit().find_access_node(reset);
        ASSERT_EQ(n != nullptr, drawn);
        if (n != nullptr) {
            EXPECT_EQ(n->label, "Reset Breath Gate");
        }
    }
}

}  // namespace
}  // namespace sorvint::testing
