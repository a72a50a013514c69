/*
 * Draws one labelled choice of a rack module's control, either as a segmented control or as a
 * wrapping row of chips. The segmented form returns the widget's response and leaves acting on it
 * to the caller; the chip form queues the SetModuleControl action itself. Both disable their
 * widgets when the choice is not enabled, and both put the module kind and control index on
 * ImGui's id stack, so the same widget names can recur in other choices. The chips take the
 * current index by value, so a click moves the highlight only when the caller passes a new index
 * in a later frame.
 */
#include "sorvint/views/rack/module_choice.hpp"

#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/accessibility.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::TextFont kLabelFont{kavri::FontFamily::Proportional, 10.0f};
constexpr float kChipSpacing = 3.0f;
constexpr kavri::CornerRadius kChipRadius = kavri::CornerRadius::same(5);

// The module kind and the control index on ImGui's id stack for the scope.
class ChoiceIdScope {
public:
    explicit ChoiceIdScope(const ModuleChoice& choice) {
        ImGui::PushID(static_cast<int>(rack::kind_index(choice.module)));
        ImGui::PushID(static_cast<int>(choice.control));
    }
    ~ChoiceIdScope() {
        ImGui::PopID();
        ImGui::PopID();
    }
    // A copy would pop the same two ids a second time and unbalance ImGui's id stack.
    ChoiceIdScope(const ChoiceIdScope&) = delete;
    ChoiceIdScope& operator=(const ChoiceIdScope&) = delete;
};

void show_choice_label(kavri::KitContext& kit, std::string_view label) {
    detail::show_text_line(label, kLabelFont, kavri::resolve_ui_theme(kit).weak_text);
}

// The current state wins over hover, so the selected chip looks the same under the pointer.
void paint_choice_chip(const kavri::Rect& rect, std::string_view text, bool current, bool hovered,
                       const ChoiceChipColors& colors) {
    kavri::Color fill = colors.idle_fill;
    kavri::Color stroke = colors.idle_stroke;
    kavri::Color text_color = colors.idle_text;
    if (current) {
        fill = kavri::scale_linear(colors.accent, colors.dark ? 0.30f : 0.22f);
        stroke = colors.accent;
        text_color = colors.dark ? kavri::Color::rgb(0xffffff) : colors.selected_text_light;
    } else if (hovered) {
        fill = colors.hover_fill;
        stroke = kavri::scale_linear(colors.accent, 0.55f);
    }
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect(rect, kChipRadius, kavri::detail::faded(fill));
    painter.stroke_rect(rect, kChipRadius, {1.0f, kavri::detail::faded(stroke)}, kavri::StrokeSide::Inside);
    const kavri::LaidOutText label = kavri::layout_plain_text(painter, text, kLabelFont);
    // Centres the label by its laid-out size: in a chip from x 100 to 125, a label 11 wide starts
    // at 107.
    kavri::paint_text_galley(painter, (rect.left + rect.right - label.width) / 2.0f,
                             (rect.top + rect.bottom - label.height) / 2.0f, label, kavri::detail::faded(text_color));
}

}  // namespace

// The length is counted in bytes, not characters: "On" gets 25 and "Off" gets 32.
float choice_chip_width(std::string_view option) { return option.size() < 3 ? 25.0f : 32.0f; }

kavri::SegmentedResponse show_module_choice_segments(kavri::KitContext& kit, const ModuleChoice& choice,
                                                     std::size_t& index, std::span<const std::string_view> options) {
    ImGui::BeginDisabled(!choice.enabled);
    // Changes the vertical spacing alone; the horizontal spacing stays as the style has it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 4.0f});
    show_choice_label(kit, choice.label);
    std::vector<kavri::Segment> segments;
    segments.reserve(options.size());
    for (const std::string_view option : options) segments.push_back({option});
    kavri::SegmentedControl control;
    control.id = "module-choice";
    kavri::SegmentedResponse result;
    {
        // The inner block pops the ids as soon as the control is drawn, so the label above stays
        // outside them.
        const ChoiceIdScope ids(choice);
        result = kavri::show_segmented_control(control, index, segments);
    }
    ImGui::PopStyleVar();
    ImGui::EndDisabled();
    return result;
}

void show_module_choice_chips(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const ModuleChoice& choice,
                              std::span<const std::string_view> options, std::size_t index,
                              const ChoiceChipColors& colors, EditorActionList& actions) {
    ImGui::BeginDisabled(!choice.enabled);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kChipSpacing});
    show_choice_label(kit, choice.label);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kChipSpacing, kChipSpacing});
    const ChoiceIdScope ids(choice);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string_view text = kavri::translate_text(catalog, options[i]);
        const float width = choice_chip_width(text);
        detail::place_in_wrapping_row(i == 0, width, kChipSpacing);
        // Every chip uses the same widget name, so the loop index is what keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        const kavri::detail::Interaction chip = kavri::detail::interact(
            kit, kavri::detail::widget_ids("choice-chip"), width, kChoiceChipHeight, kavri::ButtonSense::ClickAndFocus);
        ImGui::PopID();
        const bool current = i == index;
        // Reported before the visibility test, so a chip that is not painted still has its
        // accessibility node.
        kit.report_access_node({chip.response.id, kavri::AccessRole::Button, std::string(text), "", current,
                                chip.response.enabled, chip.response.rect});
        if (chip.visible) paint_choice_chip(chip.response.rect, text, current, chip.response.hovered, colors);
        // Clicking the chip that is already current queues nothing. The value sent is the option's
        // position, so the third option sends 2.0.
        if (chip.response.clicked && chip.response.enabled && choice.enabled && !current) {
            push_editor_action(actions, action::SetModuleControl{choice.control, static_cast<float>(i), choice.module});
        }
    }
    // Pops both spacings, the label's and the chip row's; the count must follow the pushes above.
    ImGui::PopStyleVar(2);
    ImGui::EndGroup();
    ImGui::EndDisabled();
}

}  // namespace sorvint
