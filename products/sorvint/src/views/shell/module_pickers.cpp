/*
 * Draws two ways of choosing a rack module: a grid of tiles, two to a row, and a list of text
 * buttons under group headings. The grid leaves the look and the clicks of a tile to the caller's
 * callback, while the list writes the clicked kind into an optional. Neither changes the rack
 * itself.
 */
#include "sorvint/views/shell/module_pickers.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint {

namespace {

// The position in this array is the group number passed to module_kinds_in_group, so reordering
// the names would put modules under the wrong heading. The texts are also the keys for
// translation.
constexpr std::array<std::string_view, 4> kGroupNames{"Pitch & Clean", "Dynamics & Tone", "Harmony & Width",
                                                      "Space & Master"};
constexpr kavri::TextFont kHeadingFont{kavri::FontFamily::Emphasis, 9.5f};

void heading(kavri::KitContext& kit, std::string_view text) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, kHeadingFont);
    // Saved before Dummy moves the cursor on; the text and the reported rectangle both use it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({laid.width, laid.height});
    kavri::paint_text_galley(painter, at.x, at.y, laid, kavri::detail::faded(kavri::resolve_ui_theme(kit).weak_text));
    kit.report_access_node({kavri::detail::widget_ids(text).kit,
                            kavri::AccessRole::Label,
                            std::string(text),
                            {},
                            false,
                            true,
                            {at.x, at.y, at.x + laid.width, at.y + laid.height}});
}

}  // namespace

void show_modules_grid(kavri::KitContext&, const ModuleTile& tile) {
    constexpr float kGap = 6.0f;
    // A width of 306 gives two tiles of 150. Below 154 the tiles stop shrinking at 74 and the row
    // becomes wider than its space.
    const float width = std::max((ImGui::GetContentRegionAvail().x - kGap) * 0.5f, 74.0f);
    // The spacing between items is set to the gap used in the width, so two tiles and the gap fill
    // the row exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, ImGui::GetStyle().ItemSpacing.y});
    for (std::size_t i = 0; i < rack::kModuleCount; i += 2) {
        ImGui::BeginGroup();
        tile(static_cast<rack::ModuleKind>(i), width, 58.0f);
        // With an odd number of modules the last tile stands alone at half width, and no kind past
        // the end is made.
        if (i + 1 < rack::kModuleCount) {
            ImGui::SameLine();
            tile(static_cast<rack::ModuleKind>(i + 1), width, 58.0f);
        }
        ImGui::EndGroup();
        ImGui::Dummy({1.0f, kGap});
    }
    ImGui::PopStyleVar();
}

// chosen is written only on a click, so the caller's earlier value survives a frame without one.
void show_grouped_module_picker(kavri::KitContext& kit, std::span<const rack::ModuleKind> offered,
                                std::optional<rack::ModuleKind>& chosen) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    for (std::uint8_t group = 0; group < kGroupNames.size(); ++group) {
        rack::KindsInGroup kinds = rack::module_kinds_in_group(offered, group);
        std::optional<rack::ModuleKind> kind = kinds.next();
        // The first kind is fetched before the heading is drawn, so a group with nothing on offer
        // leaves neither heading nor gap.
        if (!kind) continue;
        heading(kit, kavri::translate_text(catalog, kGroupNames[group]));
        for (; kind; kind = kinds.next()) {
            const rack::ModuleSpec& spec = rack::module_spec_of(*kind);
            // The id comes from the kind, so two modules whose names translate to the same text
            // remain separate buttons.
            ImGui::PushID(static_cast<int>(rack::kind_index(*kind)));
            const kavri::KitResponse r =
                kavri::show_text_button(kavri::ghost_button(kavri::translate_text(catalog, spec.name)));
            ImGui::PopID();
            if (r.hovered) kavri::show_tooltip_text(kavri::translate_text(catalog, spec.description));
            if (r.clicked) chosen = *kind;
        }
        ImGui::Dummy({1.0f, 4.0f});
    }
}

}  // namespace sorvint
