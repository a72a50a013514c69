// The deck in the whole shell on headless frames: its row by width, the
// voice picker's steps and edited look, the A/B pair and the IN and OUT
// meters; A/B through the editor state on a private data folder.
#include "sorvint/views/shell/deck.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The deck runs from 44 to 84, so its middle is 64, the centre line the row test expects. The
// width is that of the default size; deck_node reads just the top and bottom, which lets it work
// for narrower shells as well.
constexpr kavri::Rect kDeckBand{0.0f, 44.0f, 1180.0f, 84.0f};
// The colour of the edited look. Vertices are counted by exact colour, so a change of this purple
// in the deck has to be made here too.
constexpr kavri::Color kPurple = kavri::Color::rgb(0xA855F7);

// Keeps the order of factory_preset_names, on which the expected indices and the wrapping at both
// ends of the list rest.
std::vector<StoredVoice> factory_voices() {
    std::vector<StoredVoice> voices;
    for (const std::string_view name : rack::factory_preset_names()) {
        voices.push_back({std::string(name), std::string(kFactoryBank)});
    }
    return voices;
}
StoredVoice user_voice(std::string name) { return {std::move(name), std::string(kUserBank)}; }

// The shell with the voices list and current voice of a test.
struct DeckFrames : ShellFrames {
    explicit DeckFrames(float width = 1180.0f) : ShellFrames(width, 760.0f) {}
    // Call this before the first frame that should show the list. host.voices is set from the
    // member and not from the parameter, which has been moved from by then, so the list lives as
    // long as the frames do.
    void show(std::vector<StoredVoice> list, CurrentVoice current) {
        voices = std::move(list);
        host.voices = voices;
        host.current = std::move(current);
    }
    // The last node of `role` and `label` inside the deck's band.
    const kavri::AccessNode* deck_node(AccessRole role, std::string_view label) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role && n.label == label && n.rect.top >= kDeckBand.top &&
                n.rect.bottom <= kDeckBand.bottom) {
                found = &n;
            }
        }
        return found;
    }
    // Counts vertices, not shapes or pixels, so the tests ask just whether the result is zero. The
    // colour must be equal in full: a faded shade has to be looked for by its own scaled colour.
    std::size_t drawn_in(const kavri::Rect& rect, kavri::Color color) {
        const auto in = headless.drawn().vertices_in(rect);
        return static_cast<std::size_t>(
            std::count_if(in.begin(), in.end(), [&](const auto& v) { return v.color == color; }));
    }
    std::vector<StoredVoice> voices;
};

TEST(Deck, ThePanelHoldsOneRowAndBelow820PointsTheMetersAndTheirDividerGo) {
    struct Case {
        const char* name;
        float width;  // the panel; the row has 24 points less
        bool meters;
    } const cases[] = {
        {"a row of 820 points", 844.0f, true},
        {"a row of 819 points", 843.0f, false},
        {"the default size", 1180.0f, true},
    };
    // The limit applies to the row and not to the panel: 844 - 24 = 820 keeps the meters, while
    // 843 - 24 = 819 drops them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFrames f(c.width);
        f.show(factory_voices(), {});
        f.settle(3);
        const kavri::AccessNode* previous = f.deck_node(AccessRole::Button, "Previous voice");
        const kavri::AccessNode* next = f.deck_node(AccessRole::Button, "Next voice");
        const kavri::AccessNode* ab = f.deck_node(AccessRole::Button, "A/B · A");
        const kavri::AccessNode* copy = f.deck_node(AccessRole::Button, "Copy");
        ASSERT_TRUE(previous && next && ab && copy);
        // 12 points in, centred in the 40 points under the title bar.
        EXPECT_FLOAT_EQ(previous->rect.left, 12.0f);
        EXPECT_FLOAT_EQ((previous->rect.top + previous->rect.bottom) / 2.0f, 64.0f);
        EXPECT_FLOAT_EQ((ab->rect.top + ab->rect.bottom) / 2.0f, 64.0f);
        EXPECT_LT(next->rect.right, ab->rect.left);
        const kavri::AccessNode* in = f.deck_node(AccessRole::ProgressBar, "IN");
        const kavri::AccessNode* out = f.deck_node(AccessRole::ProgressBar, "OUT");
        // Each meter is compared on its own, so a row that drops one and keeps the other fails.
        EXPECT_EQ(in != nullptr, c.meters);
        EXPECT_EQ(out != nullptr, c.meters);
        if (in != nullptr && out != nullptr) {
            EXPECT_FLOAT_EQ((in->rect.top + in->rect.bottom) / 2.0f, 64.0f);
            EXPECT_LT(in->rect.right, out->rect.left);
        }
        // The divider's line lies between the A/B pair and the meters, and goes with them.
        const kavri::Rect after_copy{copy->rect.right, kDeckBand.top, in ? in->rect.left : c.width, kDeckBand.bottom};
        EXPECT_EQ(f.drawn_in(after_copy, f.palette().edge) > 0, c.meters);
        // The body starts under the deck's bottom line.
        const kavri::AccessNode* tab = f.node(AccessRole::RadioButton, "Voices");
        ASSERT_NE(tab, nullptr);
        EXPECT_GE(tab->rect.top, kDeckBand.bottom);
        // The bottom line is looked for in the last point of the band, from 83 to 84, in the edge
        // colour at 0.8 opacity; that is a different colour from the divider's full edge.
        EXPECT_GT(f.drawn_in({0.0f, 83.0f, c.width, 84.0f}, kavri::scale_opacity(f.palette().edge, 0.8f)), 0u);
    }
}

TEST(Deck, TheCurrentVoiceIsFoundByNameAndKind) {
    // The 28 factory voices take the indices 0 to 27, so the two user voices land on 28 and 29 and
    // the list has 30 entries.
    std::vector<StoredVoice> voices = factory_voices();
    voices.push_back(user_voice("Studio Lead"));
    voices.push_back(user_voice("My Take"));
    struct Case {
        const char* name;
        CurrentVoice current;
        bool found;
        std::size_t index;
    } const cases[] = {
        {"a factory voice", {VoiceOrigin::Factory, "Studio Lead", false}, true, 0},
        {"the user voice of a factory name", {VoiceOrigin::User, "Studio Lead", false}, true, 28},
        {"a user voice", {VoiceOrigin::User, "My Take", true}, true, 29},
        {"a name in other letter case", {VoiceOrigin::User, "my take", false}, false, 30},
        {"a factory voice of a user name", {VoiceOrigin::Factory, "My Take", false}, false, 30},
        {"no current voice", {}, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Name and origin must both match, letter case included; the edited flag plays no part, as
        // the case "My Take" shows. When nothing matches, the index is the list's size, here 30,
        // one past the last voice, so found has to be checked before the index is used.
        const VoicePlace place = find_current_voice(c.current, voices);
        EXPECT_EQ(place.found, c.found);
        EXPECT_EQ(place.index, c.index);
    }
}

TEST(Deck, PreviousAndNextLoadTheNeighbouringVoiceAndWrap) {
    const std::vector<StoredVoice> factory = factory_voices();
    std::vector<StoredVoice> with_users = factory;
    with_users.push_back(user_voice("Alpha"));
    with_users.push_back(user_voice("Zulu"));
    const StoredVoice lead = factory.front();
    const StoredVoice cassette{"Lo-Fi Cassette", std::string(kFactoryBank)};
    // The first wrap case expects this voice at the end of the factory list. Should the preset
    // order change, the test stops here with a clear cause instead of failing on the action.
    ASSERT_EQ(factory.back(), cassette);
    struct Case {
        const char* name;
        std::vector<StoredVoice> voices;
        CurrentVoice current;
        const char* button;
        StoredVoice loaded;
    } const cases[] = {
        {"previous on the first, empty bank",
         factory,
         {VoiceOrigin::Factory, "Studio Lead", false},
         "Previous voice",
         cassette},
        {"previous on the first, two user voices",
         with_users,
         {VoiceOrigin::Factory, "Studio Lead", true},
         "Previous voice",
         user_voice("Zulu")},
        {"next with no current voice", with_users, {}, "Next voice", lead},
        {"previous with no current voice", with_users, {}, "Previous voice", user_voice("Zulu")},
        {"next on the last user voice", with_users, {VoiceOrigin::User, "Zulu", false}, "Next voice", lead},
        {"next on a user voice", with_users, {VoiceOrigin::User, "Alpha", false}, "Next voice", user_voice("Zulu")},
        {"next on a voice not in the list", factory, {VoiceOrigin::User, "Gone", false}, "Next voice", lead},
    };
    // The list is one ring of factory and user voices: Previous on the first goes to the very
    // last, which is the cassette voice without user voices and Zulu with them. A current voice
    // that is unset or not in the list has no neighbours, so Next loads the first voice and
    // Previous the last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFrames f;
        f.show(c.voices, c.current);
        f.settle(3);
        const kavri::AccessNode* button = f.deck_node(AccessRole::Button, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->enabled);
        f.click(centre(button->rect));
        // One click must give exactly one action. The second case steps away from an edited voice
        // and still expects a plain LoadVoice.
        EXPECT_EQ(f.actions, (EditorActionList{action::LoadVoice{c.loaded}}));
    }
}

TEST(Deck, WithNoVoicesThePickerQueuesNothing) {
    DeckFrames f;
    f.show({}, {});
    f.settle(3);
    for (const char* label : {"Previous voice", "Next voice"}) {
        SCOPED_TRACE(label);
        const kavri::AccessNode* button = f.deck_node(AccessRole::Button, label);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->enabled);
        // The buttons stay in place but disabled, and clicking each shows that the disabled state
        // really holds back the action. The list is checked after both clicks.
        f.click(centre(button->rect));
    }
    EXPECT_TRUE(f.actions.empty());
}

TEST(Deck, AnEditedVoiceShowsTheDotAndThePurpleBorderAndANameElevenPointsNarrower) {
    struct Shown {
        float name_width;
        std::size_t dot;
        std::size_t border;
    };
    const auto shown = [](CurrentVoice current) {
        DeckFrames f;
        f.show(factory_voices(), current);
        f.settle(3);
        const kavri::AccessNode* name = f.deck_node(AccessRole::Label, current.name);
        // A lambda that returns a value cannot use ASSERT_NE, which returns without one. The check
        // for null below therefore leaves by hand with a zeroed Shown, and the comparisons for the
        // edited voice then fail too.
        EXPECT_NE(name, nullptr);
        if (name == nullptr) return Shown{};
        // The pill is measured from its name: 8 points to the left reach its left edge, and since
        // it is 166 wide it ends 158 points right of the name's start. The 180 used here takes in
        // that right edge with some room to spare.
        const kavri::Rect pill{name->rect.left - 8.0f, name->rect.top, name->rect.left + 180.0f, name->rect.bottom};
        // The dot is counted in full purple and the border in purple at 0.68 opacity, so each is
        // found on its own although both lie in the same rectangle.
        return Shown{name->rect.width(), f.drawn_in(pill, kPurple),
                     f.drawn_in(pill, kavri::scale_opacity(kPurple, 0.68f))};
    };
    const Shown plain = shown({VoiceOrigin::Factory, "Studio Lead", false});
    const Shown edited = shown({VoiceOrigin::Factory, "Studio Lead", true});
    EXPECT_EQ(plain.dot, 0u);
    EXPECT_EQ(plain.border, 0u);
    EXPECT_GT(edited.dot, 0u);
    EXPECT_GT(edited.border, 0u);
    EXPECT_FLOAT_EQ(plain.name_width - edited.name_width, 11.0f);
    // At 1180 points the pill is 166 wide: its name gets 150, or 139 when edited.
    EXPECT_FLOAT_EQ(plain.name_width, 150.0f);
}

TEST(Deck, TheAbPairNamesTheLiveSlotAndQueuesItsActions) {
    struct Case {
        bool slot_b;
        const char* label;
        const char* copy_hover;
    } const cases[] = {
        {false, "A/B · A", "Copy Slot A into Slot B"},
        {true, "A/B · B", "Copy Slot B into Slot A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeckFrames f;
        f.show(factory_voices(), {});
        // Set before the frames are drawn, because the label, the tint and the hover text all
        // follow this flag.
        f.host.slot_b_active = c.slot_b;
        f.settle(3);
        const kavri::AccessNode* ab = f.deck_node(AccessRole::Button, c.label);
        const kavri::AccessNode* copy = f.deck_node(AccessRole::Button, "Copy");
        ASSERT_TRUE(ab && copy);
        // B live: the tinted ghost button.
        EXPECT_EQ(ab->selected, c.slot_b);
        EXPECT_FALSE(copy->selected);
        // The expected fill comes from the theme, as the resting colour of a selected ghost
        // button. It is counted before the pointer moves onto the button, since hovering may
        // change the fill.
        const kavri::Color tint = kavri::button_colors(f.palette(), kavri::ButtonKind::Ghost, true).rest;
        EXPECT_EQ(f.drawn_in(ab->rect, tint) > 0, c.slot_b);
        // One frame puts the pointer on the button and two more give the hover text time to
        // appear.
        f.frame({move_to(centre(copy->rect))});
        f.frame();
        f.frame();
        EXPECT_TRUE(f.text_origin(c.copy_hover, 14.0f).has_value());
        f.frame({move_to(centre(ab->rect))});
        f.frame();
        f.frame();
        EXPECT_TRUE(f.text_origin("Toggle instant A/B vocal chain comparison", 14.0f).has_value());
        f.click(centre(ab->rect));
        f.click(centre(copy->rect));
        // Nothing carries out the toggle, so the live slot is the same for both clicks, and the
        // list holds both actions in the order of the clicks. Hovering earlier must have queued
        // nothing.
        EXPECT_EQ(f.actions, (EditorActionList{action::ToggleAbSlot{}, action::CopyActiveSlot{}}));
    }
}

TEST(Deck, TheInMeterLightsFromMinusZeroPointZeroFiveAndTheOutLampFollowsTheClipFlag) {
    // NaN compares false with every number, so it slips past plain range checks and needs a case
    // of its own: the meter must read empty and its lamp stay dark.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float input_db;
        bool clip;  // the model's output clip flag, output at -30 dBFS
        bool in_lit;
        bool in_empty;
    } const cases[] = {
        {"-0.05 dBFS", -0.05f, false, true, false},
        {"-0.06 dBFS", -0.06f, false, false, false},
        {"-60 dBFS", -60.0f, false, false, true},
        {"NaN", kNaN, false, false, true},
        {"the output clip flag", -30.0f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFrames f;
        f.show(factory_voices(), {});
        f.snapshot.input_db = c.input_db;
        // The output level stays at -30 dBFS in all cases, so when the OUT lamp lights, the clip
        // flag is the cause and not the level.
        f.snapshot.output_db = -30.0f;
        f.snapshot.peak_db = -30.0f;
        f.snapshot.clip = c.clip;
        f.settle(3);
        const kavri::ThemePalette p = f.palette();
        // The lamp is looked for in the last 5 points of the meter, so the danger colour farther
        // left on the bar cannot be taken for it.
        const auto lamp_lit = [&](const kavri::AccessNode* meter) {
            return f.drawn_in({meter->rect.right - 5.0f, meter->rect.top, meter->rect.right, meter->rect.bottom},
                              p.danger) > 0;
        };
        const kavri::AccessNode* in = f.deck_node(AccessRole::ProgressBar, "IN");
        const kavri::AccessNode* out = f.deck_node(AccessRole::ProgressBar, "OUT");
        ASSERT_TRUE(in && out);
        EXPECT_EQ(lamp_lit(in), c.in_lit);
        EXPECT_EQ(lamp_lit(out), c.clip);
        // The bar's low zone shows unless the level is empty; the output's always does at -30.
        EXPECT_EQ(f.drawn_in(in->rect, p.success) == 0, c.in_empty);
        EXPECT_GT(f.drawn_in(out->rect, p.success), 0u);
    }
}

// The A/B button pressed through the editor state: each press swaps the
// live rack with the held one.
class DeckAb : public DataHomeTest {};

TEST_F(DeckAb, PressingAbInTwoFramesReturnsToTheFirstSlot) {
    EditorBench bench(true);
    // before_frame runs ahead of the frame and update inside it, while the kit is drawing. Every
    // pass in this test goes through here to keep that order.
    const auto frame = [&](const std::vector<kavri::InputEvent>& events = {}) {
        bench.state.before_frame(bench.headless.kit());
        bench.headless.frame(events, [&] { bench.state.update(bench.headless.kit()); });
    };
    // A press takes three frames of input, then an empty one, so that its result is settled before
    // the state is read. The label names the live slot, so looking up the button also checks that
    // it shows the right one.
    const auto press_ab = [&](const char* label) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : bench.headless.kit().access_nodes()) {
            if (n.role == AccessRole::Button && n.label == label) found = &n;
        }
        ASSERT_NE(found, nullptr) << label;
        const kavri::Point at = centre(found->rect);
        frame({move_to(at)});
        frame({press_at(at)});
        frame({release_at(at)});
        frame();
    };
    // Frames have to run before the first press, because the button is found through nodes that
    // are reported while drawing.
    frame();
    frame();
    // Slot A holds the default rack; an edit makes the live rack another
    // (told apart by their chains: the values come back through the host's
    // parameters, rounded).
    const auto chain = [](const rack::RackState& r) {
        const auto slots = rack::rack_chain_slots(r);
        return std::vector<rack::ModuleKind>(slots.begin(), slots.end());
    };
    const auto held = chain(bench.live());
    rack::RackState edited = bench.live();
    // Removing the gate is the edit. It must succeed and change the chain, or both slots would
    // look alike and a swap could not be seen.
    ASSERT_TRUE(rack::rack_chain_remove(edited, rack::ModuleKind::Gate));
    ASSERT_NE(held, chain(edited));
    bench.publish(edited);
    frame();
    // The first press puts the edited rack aside in slot A and brings up the default chain as slot
    // B; the second must bring the edited chain back, which shows that slot A kept it.
    press_ab("A/B · A");
    // The flag is true while slot B is live and false for slot A.
    EXPECT_TRUE(bench.state.active_slot);
    EXPECT_EQ(chain(bench.live()), held);
    EXPECT_EQ(bench.state.status_line.english(), "Comparing Slot B");
    press_ab("A/B · B");
    EXPECT_FALSE(bench.state.active_slot);
    EXPECT_EQ(chain(bench.live()), chain(edited));
    EXPECT_EQ(bench.state.status_line.english(), "Comparing Slot A");
}

}  // namespace
}  // namespace sorvint::testing
