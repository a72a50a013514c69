/*
 * Lays out the studio rail: an output section filled by the caller's callback, then a diagram of
 * the signal chain. The chain's modules become diagram nodes keyed by module index, and the keys
 * in the diagram's response are turned back into modules. Selecting, toggling and moving are
 * queued as editor actions rather than applied to the rack, which is read-only here.
 */
#include "sorvint/views/rail/studio_rail.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavri/components/sections.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/numeric_range.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"

namespace sorvint {

namespace {

constexpr kavri::Color kFlowInput = kavri::Color::rgb(0x22D3EE);
constexpr kavri::Color kFlowOutput = kavri::Color::rgb(0xA855F7);

// A response key that names a module kind.
std::optional<rack::ModuleKind> module_kind(std::optional<std::uint64_t> key) {
    // Checked before the cast, so a key equal to kModuleCount or above gives no module instead of
    // an enum value that names none.
    if (!key || *key >= rack::kModuleCount) {
        return std::nullopt;
    }
    return static_cast<rack::ModuleKind>(*key);
}

void section_title(kavri::KitContext& kit, const kavri::TextCatalog& catalog, std::string_view title) {
    kavri::show_section_title(kit, {std::string(kavri::translate_text(catalog, title)), kavri::kNoIcon, std::nullopt, true});
    ImGui::Dummy({1.0f, 6.0f});
}

}  // namespace

// Makes one node per chain entry, in chain order. If the highlighted module, Comp by default, is
// not in the chain, no node is highlighted.
std::vector<kavri_studio::SignalChainNode> build_chain_nodes(std::span<const rack::ModuleKind> chain,
                                                            const rack::RackState& rack,
                                                            const kavri::TextCatalog& catalog,
                                                            std::optional<rack::ModuleKind> selected) {
    const rack::ModuleKind highlighted = selected.value_or(rack::ModuleKind::Comp);
    std::vector<kavri_studio::SignalChainNode> nodes;
    nodes.reserve(chain.size());
    for (const rack::ModuleKind kind : chain) {
        const rack::ModuleSpec& spec = rack::module_spec_of(kind);
        nodes.push_back({std::string(kavri::translate_text(catalog, spec.name)),
                         std::string(kavri::translate_text(catalog, spec.description)), rack::kind_index(kind),
                         parse_hex_colour(spec.colour), rack::rack_module_enabled(rack, kind) != 0, kind == highlighted});
    }
    return nodes;
}

std::string format_master_level_text(double level_db, const kavri::TextCatalog& catalog) {
    return localize_text(catalog, kavri::format_numeric_value(level_db, 1, "dB", true));
}

void show_studio_rail_content(kavri::KitContext& kit, float width, const rack::RackState& rack, bool signal_moving,
                              EditorViewState& view, EditorActionList& actions, const RailSection& master_level) {
    // The sections span the whole rail.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Widens the content size ImGui records for the window without moving the cursor: a cursor at
    // 8 and a width of 240 give at least 248. Taking the maximum keeps wider content already laid
    // out.
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, window->DC.CursorPos.x + width);
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));

    section_title(kit, catalog, "Output");
    // The callback may be empty; the heading and the gap below are shown all the same.
    if (master_level) {
        master_level();
    }
    ImGui::Dummy({1.0f, 12.0f});
    section_title(kit, catalog, "Signal flow");

    kavri_studio::SignalChainSpec spec;
    spec.input_color = kFlowInput;
    spec.output_color = kFlowOutput;
    spec.id_source = kavri::KitId::of("kavri-signal-chain").with("zq-flow");
    spec.input_label = kavri::translate_text(catalog, "MIC IN");
    spec.output_label = kavri::translate_text(catalog, "MASTER OUT");
    spec.pulse_period = 0.85f;
    spec.node_height = 22.0f;
    spec.bypassed_node_height = 18.0f;
    spec.pulse = signal_moving;
    spec.reorderable = true;
    spec.double_pulse = true;
    spec.show_details = true;
    const std::vector<kavri_studio::SignalChainNode> nodes =
        build_chain_nodes(rack::rack_chain_slots(rack), rack, catalog, view.selected_module);
    const kavri_studio::SignalChainResponse response = kavri_studio::show_signal_chain(spec, nodes, catalog);

    // The three answers are tested independently, so one response can queue a selection, a toggle
    // and a move, in that order. The selection is also written to the view at once, so the next
    // pass highlights it without waiting for the queue.
    if (const auto kind = module_kind(response.select)) {
        push_editor_action(actions, action::SelectModule{*kind});
        view.selected_module = *kind;
    }
    if (const auto kind = module_kind(response.toggle)) {
        // Asks for the opposite of the present state: a module whose flag is 0 is switched on.
        push_editor_action(actions, action::SetModuleEnabled{rack::rack_module_enabled(rack, *kind) == 0, *kind});
    }
    if (response.move) {
        if (const auto kind = module_kind(response.move->key)) {
            push_editor_action(actions, action::MoveModule{response.move->index, *kind});
        }
    }
}

}  // namespace sorvint
