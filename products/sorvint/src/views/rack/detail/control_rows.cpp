// A module control's relevance and value text, and its two rows.
//
// Sections: relevance; texts; rows.

#include "sorvint/views/rack/control_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/knob.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "rack/domain/parameter/control_mapping.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/rack/module_choice.hpp"

namespace sorvint {

namespace {

using rack::ModuleKind;

// ---- relevance ----

// The value of `id`; none when the module has no such control.
std::optional<float> value_of(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view id) {
    // The position comes from the spec and the value from the state. A control that the spec lists
    // but the state has no value for counts as absent here, whereas the grid's row_of shows its
    // default.
    const auto at = rack::spec_control_position(spec, id);
    if (!at || *at >= module.values.size()) return std::nullopt;
    return module.values[*at];
}

// An absent control counts as not positive, so rules built on it switch the dependent control off.
bool value_positive(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view id) {
    const auto v = value_of(spec, module, id);
    return v && *v > 0.0f;
}

// The module has `id` and its value is exactly `target`.
bool value_equals(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view id, float target) {
    const auto v = value_of(spec, module, id);
    return v && *v == target;
}

bool named(std::string_view id, std::initializer_list<std::string_view> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The rule of the first table row naming the kind and the id; none when no row does.
std::optional<bool> relevance_rule(const rack::ModuleSpec& spec, const rack::ModuleState& m, std::string_view id) {
    const auto positive = [&](std::string_view other) { return value_positive(spec, m, other); };
    switch (spec.kind) {
        case ModuleKind::Chorus:
            // Both values must be above zero; either one at zero makes these three irrelevant.
            if (named(id, {"phase", "drift", "wave"})) return positive("depth") && positive("excursion");
            if (id == "tone") return !chorus_studio_engine(spec, m);
            break;
        case ModuleKind::Comp:
            if (id == "rms_time") return positive("rms_mix");
            if (id == "stereo_link") return positive("channels");
            break;
        case ModuleKind::DynamicEq:
            if (id == "rms_time") return positive("rms_mix");
            break;
        case ModuleKind::Expander:
            if (id == "rms_time") return positive("rms_mix");
            // The counterpart of rms_time at the other end of the mix. At rms_mix 0 just
            // peak_decay matters, at 0.4 both do, and at 1 just rms_time does. Without an rms_mix
            // control both are irrelevant.
            if (id == "peak_decay") {
                const auto mix = value_of(spec, m, "rms_mix");
                return mix && *mix < 1.0f;
            }
            // Inverted: the mix stops mattering while listen is above zero.
            if (id == "mix") return !positive("listen");
            break;
        case ModuleKind::Delay:
            if (id == "duck_release") return positive("duck");
            break;
        case ModuleKind::AcousticRoom:
            // Needs a depth to act on and a balance above zero, since mod_depth itself depends on
            // the balance in the next rule.
            if (id == "mod_rate") return positive("mod_depth") && positive("balance");
            if (named(id, {"mod_depth", "diffusion", "tail_width"})) return positive("balance");
            // The opposite end of the balance from the rules above: irrelevant at exactly 1. A
            // module without a balance control keeps it relevant.
            if (id == "early_width") return !value_equals(spec, m, "balance", 1.0f);
            if (id == "duck_release") return positive("duck_db");
            break;
        case ModuleKind::StereoDetune:
            if (id == "drift_rate") return positive("drift");
            if (id == "recovery") return positive("protect");
            break;
        default:
            break;
    }
    // None means that no rule applies, which control_is_relevant reads as relevant. It differs
    // from false, which switches the control off.
    return std::nullopt;
}

// ---- texts ----

// A text of a control id, for one kind or (none) any kind.
struct KindText {
    std::string_view id;
    std::optional<ModuleKind> kind;
    std::string_view text;
};

// These texts are passed through translate_text for the knob label, so changing one also changes
// what is looked up in the catalogue. The room's duck_release has no row here and keeps its spec
// label.
constexpr std::array<KindText, 5> kLabelOverrides{{
    {"key_hp", std::nullopt, "Low Cut"},
    {"key_lp", std::nullopt, "High Cut"},
    {"program", std::nullopt, "Program"},
    {"duck_release", ModuleKind::Delay, "Recovery"},
    {"range", ModuleKind::Comp, "GR Limit"},
}};

// First match wins: the room's "duck_release" comes before every other kind's.
constexpr std::array<KindText, 14> kHelpTexts{{
    {"base", ModuleKind::Chorus, "Base delay is the shortest delay among the voices."},
    {"excursion", ModuleKind::Chorus, "Depth scales the full delay excursion set here."},
    {"lowcut", ModuleKind::Chorus, "A cutoff of 0 Hz bypasses this wet filter."},
    {"highcut", ModuleKind::Chorus, "A cutoff of 0 Hz bypasses this wet filter."},
    {"offset", std::nullopt, "Negative delays the left repeat. Positive delays the right."},
    {"range", ModuleKind::DynamicEq, "Negative cuts, positive boosts, and zero keeps the static band."},
    {"floor", ModuleKind::ResonanceSuppressor, "Minimum peak level in dBFS."},
    {"knee_scale", std::nullopt, "100% uses the standard knee. 0% makes it hard."},
    {"prominence", ModuleKind::ResonanceSuppressor,
     "The peak must rise above its neighboring frequencies by this amount."},
    {"persistence", ModuleKind::ResonanceSuppressor, "How long a peak must persist before attenuation starts."},
    {"protect", ModuleKind::StereoDetune, "Reduces the doubles during consonants and other sharp attacks."},
    {"program", std::nullopt, "Sustained gain reduction increases recovery time."},
    {"duck_release", ModuleKind::AcousticRoom, "Time for the reverb to recover as the input fades."},
    {"duck_release", std::nullopt, "Time for the repeats to recover as the vocal fades."},
}};

// Scans in table order, so a row for any kind hides later rows with the same id. The returned view
// refers to literals in the constant tables and stays valid after the call.
std::optional<std::string_view> text_for(std::span<const KindText> table, ModuleKind kind, std::string_view id) {
    for (const KindText& t : table) {
        if (t.id == id && (!t.kind || *t.kind == kind)) return t.text;
    }
    return std::nullopt;
}

// Begin and end of an edit both build their address here, which keeps the pair on the same
// control. The control is identified by its position in the spec.
rack::ParamAddress control_address(const ControlRow& row) {
    return {rack::ParamOperation::ModuleControl, static_cast<std::uint8_t>(row.kind), row.control};
}

// Looked up on each call, so a change of language shows at the next draw.
kavri::TextCatalog active_catalog(const kavri::KitContext& kit) {
    return text_catalog_for(kavri::read_active_language(kit));
}

}  // namespace

// A module that is off makes its controls irrelevant before a rule is consulted. In a running
// module a control is relevant unless a rule says otherwise.
bool control_is_relevant(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view control_id) {
    if (module.enabled == 0) return false;
    return relevance_rule(spec, module, control_id).value_or(true);
}

// The engine counts as studio from 0.5 upwards: 0.4 does not, 0.5 does. A module without an engine
// control does not either.
bool chorus_studio_engine(const rack::ModuleSpec& spec, const rack::ModuleState& module) {
    const auto engine = value_of(spec, module, "engine");
    return engine && *engine >= 0.5f;
}

bool control_value_positive(const rack::ModuleSpec& spec, const rack::ModuleState& module,
                            std::string_view control_id) {
    return value_positive(spec, module, control_id);
}

// With `normalized` set, the value is a knob position and is turned back into the parameter's own
// unit before formatting. Localization works on the finished text, so number and unit are already
// in it.
std::string module_control_value_text(const kavri::TextCatalog& catalog, const rack::ParamSpec& spec, float value,
                                      bool normalized) {
    const float plain = normalized ? rack::param_spec_denormalize(spec, value) : value;
    return localize_text(catalog, rack::param_value_text(spec, plain));
}

std::string_view control_display_label(ModuleKind kind, const rack::ParamSpec& spec) {
    return text_for(kLabelOverrides, kind, spec.id).value_or(spec.label);
}

// `enabled` is the row's relevance, not merely the module's switch. An enabled control gets its
// help text if the table has one. A disabled one gets none, except for four controls of the
// acoustic room.
std::optional<std::string_view> control_hover_text(ModuleKind kind, std::string_view control_id, bool enabled) {
    const auto help = text_for(kHelpTexts, kind, control_id);
    if (!help) return std::nullopt;
    const bool room_hint =
        kind == ModuleKind::AcousticRoom && named(control_id, {"offset", "knee_scale", "program", "duck_release"});
    if (enabled) return help;
    if (!room_hint) return std::nullopt;
    // Replaces the table's text, because this control is also disabled in a running module when
    // duck_db is not above zero, and the hint names the control to raise.
    if (control_id == "duck_release") return "Raise ducking depth to hear the wet return recover.";
    return help;
}

// ---- rows ----

void queue_control_edit(const ControlRow& row, const ControlEdit& edit, EditorActionList& actions) {
    // Queued in the order begin, set, end, so an edit that starts and finishes within one frame
    // still reads as a complete edit.
    if (edit.started) push_editor_action(actions, action::BeginParamEdit{control_address(row)});
    if (edit.changed) {
        // A logarithmic knob reports its position from 0 to 1, which is converted back here; a
        // linear one already reports the plain value. The action therefore carries the plain value
        // in both cases.
        const float plain = row.spec->logarithmic ? rack::param_spec_denormalize(*row.spec, edit.value) : edit.value;
        push_editor_action(actions, action::SetModuleControl{row.control, plain, row.kind});
    }
    if (edit.stopped) push_editor_action(actions, action::EndParamEdit{control_address(row)});
}

void module_control_row(kavri::KitContext& kit, const ControlRow& row, EditorActionList& actions) {
    const rack::ParamSpec& spec = *row.spec;
    if (spec.value_kind != rack::ValueKind::Continuous) return;
    const kavri::TextCatalog catalog = active_catalog(kit);
    const bool log = spec.logarithmic;
    // A logarithmic parameter runs the whole knob on the normalized scale: value, reset, limits,
    // formatter and parser. These must switch together, or the knob would mix units. The variable
    // is read again after the knob is drawn to get the edited value.
    float shown = log ? rack::param_spec_normalize(spec, row.value) : row.value;
    const float reset = log ? rack::param_spec_normalize(spec, spec.default_value) : spec.default_value;
    kavri::KnobSpec knob{.value = shown};
    knob.label = kavri::translate_text(catalog, control_display_label(row.kind, spec));
    // This callback and the parser capture locals by reference, so the knob spec must not be used
    // after this function returns.
    knob.formatter = [&](double v, unsigned) {
        return module_control_value_text(catalog, spec, static_cast<float>(v), log);
    };
    // A typed value reads by the parameter's own text rule, as the host's does.
    knob.parse_text = [&](std::string_view text) -> std::optional<float> {
        // The parser answers in plain units, so a logarithmic parameter needs the result mapped to
        // the knob's scale. Text that does not parse gives none.
        const std::optional<float> plain = rack::param_spec_parse_text(spec, text);
        if (!plain) return std::nullopt;
        return log ? rack::param_spec_normalize(spec, *plain) : *plain;
    };
    // A linear range of 0 to 24 passes through as it is, while a logarithmic range of 20 to 20000
    // becomes 0 to 1.
    knob.min = log ? 0.0f : spec.min;
    knob.max = log ? 1.0f : spec.max;
    // The texts may use the whole width the row is given (a grid cell's box).
    knob.text_width = std::max(ImGui::GetContentRegionAvail().x, kavri::knob_cell(knob).width);
    const kavri::KitResponse r = show_module_knob(row.enabled, row.kind, row.control, knob, reset);
    const ControlEdit edit{r.edit_started, r.changed, r.edit_ended, shown};
    if (const auto hover = control_hover_text(row.kind, spec.id, row.enabled)) {
        // Asks about the last item, so nothing may be drawn between the knob and this test. The
        // flag is needed because show_module_knob disables irrelevant knobs, and the room's hints
        // for disabled controls would otherwise not appear.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            kavri::show_tooltip_text(kavri::translate_text(catalog, *hover));
        }
    }
    // The module state is not changed here; the edit just goes into the action list.
    queue_control_edit(row, edit, actions);
}

void module_choice_row(kavri::KitContext& kit, const ControlRow& row, EditorActionList& actions) {
    const rack::ParamSpec& spec = *row.spec;
    if (spec.value_kind != rack::ValueKind::Choice) return;
    const kavri::TextCatalog catalog = active_catalog(kit);
    const std::size_t count = spec.options.size();
    // A value that is not finite becomes 0, because converting it to an index below would be
    // undefined.
    const float rounded = std::isfinite(row.value) ? std::round(row.value) : 0.0f;
    // With four options, 1.6 selects index 2, 7 is held at 3 and -1 at 0. The test for an empty
    // list comes first, since count - 1 would wrap around.
    std::size_t index =
        count == 0 ? 0 : static_cast<std::size_t>(std::clamp(rounded, 0.0f, static_cast<float>(count - 1)));
    const ModuleChoice choice{row.enabled, kavri::translate_text(catalog, spec.label), row.kind, row.control};
    // Up to five options are shown as segments and more as chips.
    if (count <= 5) {
        std::vector<std::string_view> options;
        options.reserve(count);
        for (const std::string_view option : spec.options) options.push_back(kavri::translate_text(catalog, option));
        // The index is read again after the call, so it carries the new selection when the
        // response says changed. A choice is set in one step, without the begin and end actions of
        // a knob.
        if (show_module_choice_segments(kit, choice, index, options).changed) {
            push_editor_action(actions, action::SetModuleControl{row.control, static_cast<float>(index), row.kind});
        }
        return;
    }
    // The chips get their colours as a separate bundle. They also receive the catalogue and the
    // action list, so unlike the segments above they are given untranslated options and no edit is
    // queued here.
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const ChoiceChipColors colors{palette.accent, palette.dark, palette.surface,    palette.control,
                                  palette.edge,   palette.text, palette.accent_text};
    show_module_choice_chips(kit, catalog, choice, spec.options, index, colors, actions);
}

}  // namespace sorvint
