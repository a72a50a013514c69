// The detail sections on headless frames: the disclosures' scrolling, the
// sections of each kind, their titles and open states, the boundary ids
// and random values over every kind.
#include "sorvint/views/rack/module_detail.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/components/disclosure.hpp"
#include "rack/domain/rack/contract_failure.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "views/rack/detail/module_values.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using rack::ModuleKind;

// ---- the disclosure ----

// One section `body_height` high below `above` points of space in a
// 200-point scroll area; records where things were in the last pass.
struct SectionFrames : ViewFrames {
    // Lays out a spacer, the section and a second spacer in one scroll area. The callback captures
    // `this`, so the object must not move. Positions are in screen coordinates and are overwritten
    // on every pass, so a test reads those of the last one.
    explicit SectionFrames(float above, float body_height) {
        draw = [this, above, body_height] {
            ImGui::BeginChild("scroll", {300.0f, 200.0f});
            // A requested scroll is used once and then cleared. If it stayed set, it would pin the
            // view and hide any scrolling that the section does itself. ImGui applies it at a
            // later Begin, so tests let some frames pass before they look.
            if (scroll_to) {
                ImGui::SetScrollY(*scroll_to);
                scroll_to.reset();
            }
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            view_top = window->InnerRect.Min.y;
            view_bottom = window->InnerRect.Max.y;
            scroll = window->Scroll.y;
            ImGui::Dummy({10.0f, above});
            header_top = ImGui::GetCursorScreenPos().y;
            // Cleared before each pass and set only inside the body's callback, so a value here
            // means that the section was open in the last pass.
            body_bottom.reset();
            show_detail_disclosure(kit(), 7, "Section", [&] {
                ImGui::Dummy({100.0f, body_height});
                body_bottom = ImGui::GetItemRectMax().y;
            });
            // This space below the section gives the area enough to scroll. Without it the scroll
            // limit could stop a short section before it reached its expected position.
            ImGui::Dummy({10.0f, 400.0f});
            ImGui::EndChild();
        };
    }
    // Clicks 10 points below the header's top as seen in the last pass, so at least one frame has
    // to be drawn first.
    void toggle() { click({60.0f, header_top + 10.0f}); }

    // Scroll position to apply in the next pass; empty when the test leaves scrolling alone.
    std::optional<float> scroll_to;
    float view_top = 0.0f;
    float view_bottom = 0.0f;
    float scroll = 0.0f;
    float header_top = 0.0f;
    std::optional<float> body_bottom;
};

TEST(DetailDisclosure, OpeningBringsTheSectionIntoViewOnce) {
    struct Case {
        const char* name;
        float above;
        float body;
    };
    // The view is 200 points high. 140 above plus a body of 60 fill it before the header is
    // counted, so opening must scroll. A body of 400 can never fit, so its top counts instead.
    // With nothing above and a body of 40, all of it is already visible.
    const Case cases[] = {
        {"near the bottom: its bottom edge and 5 points show", 140.0f, 60.0f},
        {"taller than the view: its top aligns", 100.0f, 400.0f},
        {"fully visible: no scrolling", 0.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionFrames f(c.above, c.body);
        f.frame();
        f.frame();
        ASSERT_FALSE(f.body_bottom.has_value()) << "closed by default";
        // Kept from the unscrolled state, to compare with the header's place after scrolling back
        // by hand.
        const float header_top = f.header_top;
        f.toggle();
        // Several frames pass because a scroll set in ImGui shows only in a later frame.
        f.settle(4);
        ASSERT_TRUE(f.body_bottom.has_value());
        // The branches tell the three cases apart by their sizes. A section that is too tall ends
        // with its header 5 points below the view's top, and one that fits ends with its body 5
        // points above the view's bottom.
        if (c.above == 0.0f) {
            EXPECT_EQ(f.scroll, 0.0f);
        } else if (c.body > 200.0f) {
            EXPECT_GT(f.scroll, 0.0f);
            EXPECT_NEAR(f.header_top - 5.0f, f.view_top, 1.0f);
        } else {
            EXPECT_GT(f.scroll, 0.0f);
            EXPECT_NEAR(*f.body_bottom + 5.0f, f.view_bottom, 1.0f);
        }
        // Later manual scrolling stays; closing and reopening scrolls again.
        const float opened_scroll = f.scroll;
        f.scroll_to = 0.0f;
        // If the open section asked for its scroll in every frame, the view would jump back during
        // these frames. It has to stay at 0 with the section still open.
        f.settle(4);
        EXPECT_EQ(f.scroll, 0.0f);
        EXPECT_FLOAT_EQ(f.header_top, header_top);
        // Closing and opening again has to count as a new opening, and it must arrive at the same
        // scroll position as the first time.
        f.toggle();
        f.settle(2);
        EXPECT_FALSE(f.body_bottom.has_value());
        f.toggle();
        f.settle(4);
        EXPECT_FLOAT_EQ(f.scroll, opened_scroll);
    }
}

// ---- the sections ----

std::vector<std::string_view> titles(ModuleKind kind, const rack::ModuleState& module) {
    std::vector<std::string_view> out;
    for (const DetailSection& s : module_detail_sections(rack::module_spec_of(kind), module)) out.push_back(s.title);
    return out;
}

TEST(ModuleDetail, TitlesFollowTheMonitorControls) {
    struct Case {
        const char* name;
        ModuleKind kind;
        rack::ModuleState module;
        std::vector<std::string_view> titles;
    };
    // The two monitor titles switch at different points: the expander's "listen" counts from 0.5
    // up, so 0.49 keeps "Sidechain", while the suppressor's "difference" has to reach 1.0 and
    // 0.999 is not enough. A disabled module keeps the ordinary title whatever the value. The
    // chorus has no sections at all at "Classic".
    const std::vector<Case> cases = {
        {"expander listening",
         ModuleKind::Expander,
         module_with(ModuleKind::Expander, {{"listen", 0.5f}}),
         {"Timing", "Sidechain monitor on", "Parallel Mix"}},
        {"expander below half",
         ModuleKind::Expander,
         module_with(ModuleKind::Expander, {{"listen", 0.49f}}),
         {"Timing", "Sidechain", "Parallel Mix"}},
        {"disabled expander listening",
         ModuleKind::Expander,
         module_with(ModuleKind::Expander, {{"listen", 1.0f}}, false),
         {"Timing", "Sidechain", "Parallel Mix"}},
        {"suppressor difference 1.0",
         ModuleKind::ResonanceSuppressor,
         module_with(ModuleKind::ResonanceSuppressor, {{"difference", 1.0f}}),
         {"Peak Tracking", "Timing", "Difference monitoring on"}},
        {"suppressor difference 0.999",
         ModuleKind::ResonanceSuppressor,
         module_with(ModuleKind::ResonanceSuppressor, {{"difference", 0.999f}}),
         {"Peak Tracking", "Timing", "Blend & Listen"}},
        {"disabled suppressor difference 1.0",
         ModuleKind::ResonanceSuppressor,
         module_with(ModuleKind::ResonanceSuppressor, {{"difference", 1.0f}}, false),
         {"Peak Tracking", "Timing", "Blend & Listen"}},
        {"chorus Classic", ModuleKind::Chorus, module_with(ModuleKind::Chorus, {{"engine", 0.0f}}), {}},
        {"chorus Studio",
         ModuleKind::Chorus,
         module_with(ModuleKind::Chorus, {{"engine", 1.0f}}),
         {"Voice Timing", "Modulation", "Wet Return"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(c.kind, c.module), c.titles);
    }
}

TEST(ModuleDetail, TheSectionsCoverTheControlsAfterTheCardsOnesInOrder) {
    // The number of controls on the card, for the kinds that have a detail page. A kind not listed
    // here is expected to keep all its controls on the card, so a kind that gains details needs an
    // entry.
    std::map<ModuleKind, std::size_t> main_counts = {
        {ModuleKind::Comp, 7},         {ModuleKind::Chorus, 6},
        {ModuleKind::Delay, 6},        {ModuleKind::Reverb, 7},
        {ModuleKind::DynamicEq, 4},    {ModuleKind::Expander, 4},
        {ModuleKind::AcousticRoom, 4}, {ModuleKind::ResonanceSuppressor, 4},
        {ModuleKind::StereoDetune, 4}};
    for (const rack::ModuleSpec& spec : rack::module_catalogue()) {
        SCOPED_TRACE(std::string(spec.id));
        const std::size_t m = module_main_control_count(spec);
        const auto known = main_counts.find(spec.kind);
        EXPECT_EQ(m, known == main_counts.end() ? spec.controls.size() : known->second);
        rack::ModuleState module = rack::module_default_values(spec.kind);
        module.values[*rack::spec_control_position(spec, spec.controls[0].id)] = spec.controls[0].default_value;
        // The chorus starts at "Classic", where the section list is empty, so its coverage can be
        // counted only at "Studio".
        if (spec.kind == ModuleKind::Chorus) module = module_with(ModuleKind::Chorus, {{"engine", 1.0f}});
        // Counts how often the sections show each control. A control after the card's must reach
        // exactly 1, so one left out (0) and one shown twice (2) both fail, and a control of the
        // card must stay at 0.
        std::vector<int> shown(spec.controls.size(), 0);
        for (const DetailSection& s : module_detail_sections(spec, module)) {
            for (const DetailRange& r : s.runs) {
                EXPECT_LT(r.from, r.to) << s.title;
                // Runs are half open: `from` is shown and `to` is not. The second condition keeps
                // the counting inside the array.
                for (std::size_t i = r.from; i < r.to && i < shown.size(); ++i) ++shown[i];
            }
        }
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            // The chorus's engine has index 6, directly after its 6 controls on the card, but it
            // belongs to no section because the page draws it as a row of its own.
            const bool engine = spec.controls[i].id == "engine";
            EXPECT_EQ(shown[i], i < m || engine ? 0 : 1) << spec.controls[i].id;
        }
    }
    // "Wet Tone" is the one checked in detail because its controls are not adjacent: indexes 10
    // and 11, then a second run from 16. The controls from 12 to 15 lie between them and belong to
    // other sections.
    const DetailSection wet = module_detail_sections(rack::module_spec_of(ModuleKind::StereoDetune),
                                                     rack::module_default_values(ModuleKind::StereoDetune))[2];
    EXPECT_EQ(wet.title, "Wet Tone");
    ASSERT_EQ(wet.runs.size(), 2u);
    EXPECT_EQ(wet.runs[0].from, 10u);
    EXPECT_EQ(wet.runs[0].to, 12u);
    EXPECT_EQ(wet.runs[1].from, 16u);
    EXPECT_EQ(wet.gap, 0.0f);
}

TEST(ModuleDetail, EveryBoundaryIdIsInTheCatalogueAndAMissingOneIsAContractFailure) {
    // Lists, for each boundary id, the kinds whose sections are cut at it. Renaming a control in
    // the catalogue has to show up here.
    const std::map<std::string_view, std::vector<ModuleKind>> users = {
        {"phase", {ModuleKind::Chorus}},
        {"lowcut", {ModuleKind::Chorus, ModuleKind::AcousticRoom}},
        {"peak_decay", {ModuleKind::Expander}},
        {"key_hp", {ModuleKind::Expander}},
        {"mix", {ModuleKind::Expander, ModuleKind::ResonanceSuppressor}},
        {"listen", {ModuleKind::Expander}},
        {"mod_rate", {ModuleKind::AcousticRoom}},
        {"bass_ratio", {ModuleKind::AcousticRoom}},
        {"attack", {ModuleKind::ResonanceSuppressor}},
        {"difference", {ModuleKind::ResonanceSuppressor}},
        {"delay_b", {ModuleKind::StereoDetune}},
        {"low_cut", {ModuleKind::StereoDetune}},
        {"drift", {ModuleKind::StereoDetune}},
        {"voice_input", {ModuleKind::StereoDetune}},
        {"rms_mix", {ModuleKind::DynamicEq}},
        {"engine", {ModuleKind::Chorus}},
    };
    // Equal sizes together with the lookup of each id below keep the two lists in step: a boundary
    // id added on one side only fails.
    ASSERT_EQ(users.size(), kDetailBoundaryIds.size());
    for (const std::string_view id : kDetailBoundaryIds) {
        ASSERT_TRUE(users.contains(id)) << id;
        for (const ModuleKind kind : users.at(id)) {
            EXPECT_TRUE(rack::spec_control_position(rack::module_spec_of(kind), id).has_value()) << id;
        }
    }
    // The chorus without its wet controls, at "Studio".
    rack::ModuleSpec cut = rack::module_spec_of(ModuleKind::Chorus);
    // Only the copied spec is narrowed to its first 13 controls; the catalogue's own entry stays
    // whole for the other tests.
    cut.controls = cut.controls.first(13);
    EXPECT_THROW(module_detail_sections(cut, module_with(ModuleKind::Chorus, {{"engine", 1.0f}})),
                 rack::ContractFailure);
}

// The detail page of one module below a probe of the cursor.
struct PageFrames : ViewFrames {
    explicit PageFrames(ModuleKind kind) : kind(kind), module(rack::module_default_values(kind)) {
        module.enabled = 1;
        draw = [this] {
            // `this->kind` is the member, which set_kind changes. The bare name would mean the
            // constructor's parameter, which the callback does not capture.
            const rack::ModuleSpec& spec = rack::module_spec_of(this->kind);
            const kavri::ThemePalette p = palette();
            ImGui::BeginChild("page", {900.0f, 740.0f});
            // The cursor is noted before and after the details, so the difference between `start`
            // and `end` is the height they took, spacing included.
            start = ImGui::GetCursorScreenPos().y;
            module_detail_show(kit(), {spec, module, parse_hex_colour(spec.colour), p, actions});
            end = ImGui::GetCursorScreenPos().y;
            ImGui::EndChild();
        };
    }
    // Replaces the kind and its values but keeps the same kit, so what the kit remembers, such as
    // open sections, survives the change.
    void set_kind(ModuleKind k) {
        kind = k;
        module = rack::module_default_values(k);
        module.enabled = 1;
    }
    bool shows(std::string_view title) { return text_origin(title, 13.0f).has_value(); }
    // Clicks the header titled `title`.
    void open(std::string_view title) {
        const std::optional<kavri::Point> at = text_origin(title, 13.0f);
        // A failed assertion leaves only this helper; the calling test goes on, so its later
        // checks may fail as well.
        ASSERT_TRUE(at.has_value()) << title;
        click({at->x + 4.0f, at->y + 6.0f});
    }

    ModuleKind kind;
    rack::ModuleState module;
    float start = 0.0f;
    float end = 0.0f;
};

TEST(ModuleDetail, AKindWithoutDetailsDrawsNothingAtAll) {
    PageFrames f(ModuleKind::Gate);
    f.frame();
    // The two positions are equal only if no item and no spacing was added, so an exact comparison
    // is right here.
    EXPECT_EQ(f.end, f.start) << "not even the 4 points";
    EXPECT_TRUE(f.kit().access_nodes().empty());
}

TEST(ModuleDetail, TheChorusShowsItsSectionsOnlyAtStudioAndTheEngineOnce) {
    PageFrames f(ModuleKind::Chorus);
    f.frame();
    EXPECT_EQ(f.nodes(AccessRole::RadioButton).size(), 2u) << "the engine row alone";
    EXPECT_FALSE(f.shows("Voice Timing"));
    // Index 6 is the chorus's engine. The draw callback reads the module through the object, so
    // the next frame already uses the new value.
    f.module.values[6] = 1.0f;  // "Studio"
    f.frame();
    for (const std::string_view title : {"Voice Timing", "Modulation", "Wet Return"})
        EXPECT_TRUE(f.shows(title)) << title;
    f.open("Voice Timing");
    f.settle(3);
    EXPECT_NE(f.node(AccessRole::Slider, "Base Delay"), nullptr);
    // The count stays at the two buttons for "Classic" and "Studio". A section that drew the
    // engine again would make it four.
    EXPECT_EQ(f.nodes(AccessRole::RadioButton).size(), 2u) << "Voice Timing does not repeat the engine";
}

TEST(ModuleDetail, WetToneShowsItsCutsThenTheVoiceInput) {
    PageFrames f(ModuleKind::StereoDetune);
    f.frame();
    f.open("Wet Tone");
    f.settle(3);
    const kavri::AccessNode* low = f.node(AccessRole::Slider, "Low Cut");
    const kavri::AccessNode* high = f.node(AccessRole::Slider, "High Cut");
    const kavri::AccessNode* input = f.node(AccessRole::RadioButton, "Left / Right");
    ASSERT_TRUE(low && high && input);
    // The two cuts stand side by side, and the voice input begins below them. Two sliders in total
    // show that the other sections are still closed.
    EXPECT_LT(low->rect.left, high->rect.left);
    EXPECT_GT(input->rect.top, high->rect.bottom);
    EXPECT_EQ(f.nodes(AccessRole::Slider).size(), 2u);
}

TEST(ModuleDetail, OpenStatesAreKeptPerKind) {
    PageFrames f(ModuleKind::Comp);
    f.frame();
    f.open("Sidechain");
    f.settle(3);
    EXPECT_NE(f.node(AccessRole::Slider, "RMS Blend"), nullptr);
    // The other kind has sections at the same positions, so a state stored by position alone would
    // open its first one here.
    f.set_kind(ModuleKind::DynamicEq);
    f.settle(3);
    EXPECT_TRUE(f.shows("Dynamic Response"));
    EXPECT_TRUE(f.nodes(AccessRole::Slider).empty()) << "the equaliser's first section stays closed";
    f.set_kind(ModuleKind::Comp);
    f.settle(3);
    // The section is open again without a click, although the module's values were reset in
    // between: the open state hangs on the kind and not on the module.
    EXPECT_NE(f.node(AccessRole::Slider, "RMS Blend"), nullptr);
}

// Whether `value` is a value of `spec`.
bool within(const rack::ParamSpec& spec, float value) {
    if (spec.value_kind == rack::ValueKind::Choice) {
        return value >= 0.0f && value <= static_cast<float>(spec.options.size() - 1) && value == std::round(value);
    }
    return value >= spec.min && value <= spec.max;
}

TEST(ModuleDetail, RandomValuesAndInputOverEveryKindQueueOnlyValuesInRange) {
    // A fixed seed repeats the same run, and the trace prints it with any failure.
    constexpr unsigned kSeed = 146;
    std::mt19937 random(kSeed);
    SCOPED_TRACE(kSeed);
    std::size_t queued = 0;
    for (const rack::ModuleSpec& spec : rack::module_catalogue()) {
        SCOPED_TRACE(std::string(spec.id));
        PageFrames f(spec.kind);
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            const rack::ParamSpec& c = spec.controls[i];
            const float hi = c.value_kind == rack::ValueKind::Choice ? static_cast<float>(c.options.size() - 1) : c.max;
            const float lo = c.value_kind == rack::ValueKind::Choice ? 0.0f : c.min;
            // Values reach a fifth of the range beyond both ends: a control from 0 to 10 gets
            // anything from -2 to 12. The rows therefore start from values outside the range and
            // still may queue only values inside it.
            f.module.values[i] =
                std::uniform_real_distribution<float>(lo - 0.2f * (hi - lo), hi + 0.2f * (hi - lo))(random);
        }
        // About three modules in four are enabled, so disabled rows are met as well.
        f.module.enabled = random() % 4 != 0;
        // Every section open, the card's main controls above them.
        f.draw = [&f, &spec] {
            const kavri::ThemePalette p = f.palette();
            ImGui::BeginChild("page", {600.0f, 740.0f});
            // Section ids count from 1 under the kind's own id. Opening them on each pass also
            // undoes any section that a random click has closed.
            for (std::uint64_t ordinal = 1; ordinal <= 4; ++ordinal) {
                const kavri::DisclosureHeader h =
                    kavri::disclosure_header(module_detail_id(spec.kind).with(ordinal).value(), "");
                kavri::set_disclosure_open_state(f.kit(), kavri::disclosure_id(h), true);
            }
            const ControlGridContext grid{spec, f.module, parse_hex_colour(spec.colour), p, f.actions};
            control_grid_show(f.kit(), grid, 0, module_main_control_count(spec));
            module_detail_show(f.kit(), grid);
            ImGui::EndChild();
        };
        f.frame();
        for (int step = 0; step < 40; ++step) {
            // The braces fix the order of the two random draws, x before y, so the sequence stays
            // the same for a given seed.
            const kavri::Point at{std::uniform_real_distribution<float>(0.0f, 600.0f)(random),
                                  std::uniform_real_distribution<float>(0.0f, 740.0f)(random)};
            // Each step presses at a random point, drags up to 300 points up or down, then
            // releases at the starting point together with an arrow key, which reaches whatever
            // has the focus.
            f.frame({move_to(at), press_at(at)});
            f.frame({move_to({at.x, at.y - std::uniform_real_distribution<float>(-300.0f, 300.0f)(random)})});
            f.frame({release_at(at), key_press(random() % 2 ? kavri::Key::Up : kavri::Key::Down)});
        }
        // The list has gathered the actions of all frames for this kind. The marks that begin and
        // end an edit carry no value and are passed over.
        for (const EditorAction& a : f.actions) {
            if (const auto* set = std::get_if<action::SetModuleControl>(&a)) {
                ++queued;
                ASSERT_EQ(set->kind, spec.kind);
                // Has to stop the test when it fails, because the next line uses this index on the
                // controls.
                ASSERT_LT(set->control, spec.controls.size());
                EXPECT_TRUE(within(spec.controls[set->control], set->value))
                    << spec.controls[set->control].id << " = " << set->value;
            }
        }
    }
    // Without this the test would pass even if no input ever hit a control, since the checks above
    // run only for queued changes.
    EXPECT_GT(queued, 0u) << "the random input reaches the controls";
}

}  // namespace
}  // namespace sorvint::testing
