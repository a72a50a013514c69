/*
 * Works out what happened to a control in this pass and reports its name, role and state for
 * accessibility. describe_control takes the response of a control that has already been shown. It
 * first has decide_event reduce the response to one event, then builds the info from the
 * description and reports it. Click counts and the last focus state are kept in the kit's UI state
 * under ids derived from the control's, so the id must stay the same between passes. control_label
 * can also be used alone to get just the name.
 */
#include "sorvint/views/shell/describe_control.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/input_event.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint {

namespace {

// The clicks of a primary press on the control in this pass, remembered
// until the press's click: 2 for the press that completes a double click.
std::uint8_t press_clicks(kavri::KitContext& kit, const kavri::KitResponse& response) {
    // The press and its click can fall in different passes, so the count is stored under the
    // control's id. If several presses land in one pass the last one counts, and with none on
    // record the answer is 1.
    const kavri::KitId id = response.id.with("press-clicks");
    for (const kavri::InputEvent& event : kit.events().events()) {
        const auto* button = std::get_if<kavri::ButtonEvent>(&event);
        if (button != nullptr && button->pressed && button->button == kavri::PointerButton::Primary &&
            response.rect.contains({button->x, button->y})) {
            kavri::write_ui_state<std::uint8_t>(kit, id, button->clicks);
        }
    }
    return kavri::read_ui_state<std::uint8_t>(kit, id).value_or(1);
}

// Both memories are updated before the first return, or a press or focus change in a quiet pass
// would be lost. One event is returned per pass, with clicks before focus and focus before value
// changes. A click that also brings focus gives Clicked, and no FocusGained follows, as the focus
// is already stored.
ControlEvent decide_event(kavri::KitContext& kit, const kavri::KitResponse& response) {
    const std::uint8_t clicks = press_clicks(kit, response);
    const kavri::KitId focus_id = response.id.with("had-focus");
    const bool had_focus = kavri::read_ui_state<bool>(kit, focus_id).value_or(false);
    kavri::write_ui_state(kit, focus_id, response.focused);
    if (response.clicked) {
        // A simulated click has no press of its own, so a count left from an earlier double click
        // must not apply to it. Counts of 3 and more all become TripleClicked.
        if (response.simulated_click || clicks < 2) return ControlEvent::Clicked;
        return clicks == 2 ? ControlEvent::DoubleClicked : ControlEvent::TripleClicked;
    }
    if (response.focused && !had_focus) return ControlEvent::FocusGained;
    if (response.changed) return ControlEvent::ValueChanged;
    return ControlEvent::None;
}

// The module name is translated first and then put into the translated template, so each language
// can place it where its grammar needs it.
std::string effect_label(const kavri::TextCatalog& catalog, std::string_view key, std::string_view module_name) {
    const std::array<kavri::MessageArg, 1> args{{{"effect", std::string(kavri::translate_text(catalog, module_name))}}};
    return kavri::translate_and_format(catalog, key, args);
}

}  // namespace

std::string control_label(const kavri::KitContext& kit, const ControlDescription& d) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    switch (d.control) {
        case DescribedControl::CardTitle:
            // The title names what a click will do: a set flag gives the collapse text, a clear
            // one the expand text.
            return effect_label(catalog, d.flag ? "{effect} collapse" : "{effect} expand", d.text);
        case DescribedControl::CardReset:
            return effect_label(catalog, "Reset {effect}", d.text);
        case DescribedControl::CardRemove:
            return effect_label(catalog, "Remove {effect}", d.text);
        case DescribedControl::VoiceDelete:
            return "Delete " + std::string(d.text);
        case DescribedControl::AboutLogo:
            return std::string(kavri::translate_text(catalog, "Sorvint · About"));
        // These take the description's text as their name, without looking it up in the catalog.
        case DescribedControl::RailTile:
        case DescribedControl::VoiceRow:
        case DescribedControl::EffectScreen:
            break;
    }
    return std::string(d.text);
}

namespace {

// The flag's meaning depends on the control: enabled for an effect screen, selected for a rail
// tile or voice row. For the others selected stays unset, which tells "cannot be selected" apart
// from "not selected".
kavri::WidgetInfo info_of(const kavri::KitContext& kit, const ControlDescription& d) {
    kavri::WidgetInfo info;
    const bool other = d.control == DescribedControl::EffectScreen || d.control == DescribedControl::AboutLogo;
    info.role = other ? kavri::WidgetRole::Other : kavri::WidgetRole::Button;
    info.enabled = d.control != DescribedControl::EffectScreen || d.flag;
    if (d.control == DescribedControl::RailTile || d.control == DescribedControl::VoiceRow) info.selected = d.flag;
    info.name = control_label(kit, d);
    return info;
}

}  // namespace

ControlEvent describe_control(kavri::KitContext& kit, const kavri::KitResponse& response,
                              const ControlDescription& description) {
    // Runs before the early return below because it must update the stored clicks and focus in
    // every pass.
    const ControlEvent event = decide_event(kit, response);
    const bool has_node = kit.find_access_node(response.id) != nullptr;
    // An idle control without a node stops here, before any label is built. One that has a node
    // goes on, so its name and state stay current without an event.
    if (event == ControlEvent::None && !has_node) return event;
    const kavri::WidgetInfo info = info_of(kit, description);
    // A control that has an event but no node gets one first, so the info below has a node to
    // belong to. Reading info.name without a check is fine because info_of always sets it.
    if (!has_node) {
        kit.report_access_node(
            {response.id,
             info.role == kavri::WidgetRole::Button ? kavri::AccessRole::Button : kavri::AccessRole::Other,
             *info.name,
             {},
             info.selected.value_or(false),
             info.enabled,
             response.rect});
    }
    (void)kavri::report_widget_info(kit, response, info);
    return event;
}

}  // namespace sorvint
