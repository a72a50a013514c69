/*
 * Shows confirmation dialogs, popovers at different placements and three faders. Buttons store an
 * index in a file-level variable, one for confirmations and one for popovers, and later in the
 * same frame the matching dialog or popover is shown from that index; a result resets it to -1 and
 * is written to the shared last-result text. The buttons must come first, since the popovers are
 * anchored to the rectangles measured from them in this frame. Without a current kit context
 * nothing is drawn and the height is 0.
 */
#include "floating_section.hpp"

#include <imgui.h>

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "kavri/buttons.hpp"
#include "kavri/components/fader.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/dialogs/confirm_dialog.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

using kavri::Point;

struct ConfirmChoice {
    const char* button;
    kavri::ConfirmKind kind;
    // Empty for the plain confirmations; the rows "with name" carry the same text that the dialog
    // gets as its detail.
    std::optional<std::string_view> token;
};
// The row number is the value kept in g_confirm and is also part of the dialog's id.
constexpr std::array<ConfirmChoice, 4> kConfirms{{
    {"Delete voice…", kavri::ConfirmKind::Delete, std::nullopt},
    {"Replace voice…", kavri::ConfirmKind::Replace, std::nullopt},
    {"Delete with name…", kavri::ConfirmKind::Delete, "Lead Vox"},
    {"Reset with name…", kavri::ConfirmKind::Reset, "Lead Vox"},
}};

struct PopoverChoice {
    const char* button;
    kavri::PopoverPlacement placement;
};
constexpr std::array<PopoverChoice, 3> kPopovers{{
    {"Popover below", kavri::PopoverPlacement::Below},
    {"Popover above", kavri::PopoverPlacement::Above},
    {"Popover left", kavri::PopoverPlacement::Left},
}};

int g_confirm = -1;  // the open confirmation, none: -1
int g_popover = -1;  // the open popover; 3 is the one at the right edge
std::string g_last = "none";
float g_level = 0.0f;
float g_mix = 0.5f;
float g_broken = 0.0f;

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at, const std::string& text) {
    painter.text(at, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

// Shows the dialog of the row in g_confirm, and returns at once when that is -1, before it could
// be used as an index. Any decision other than None closes it.
void show_confirmation(kavri::KitContext& kit) {
    if (g_confirm < 0) return;
    const ConfirmChoice& c = kConfirms[static_cast<std::size_t>(g_confirm)];
    kavri::ConfirmDialogSpec spec;
    spec.detail = "Lead Vox";
    spec.token = c.token;
    spec.message = "The voice and its settings are changed for every session on this computer.";
    // The row number in the id keeps the four confirmations distinct from each other.
    spec.id = kavri::KitId::of("gallery-confirm").with(static_cast<std::uint64_t>(g_confirm));
    spec.kind = c.kind;
    const kavri::ConfirmDecision d = kavri::confirm_dialog_default(kit, spec);
    if (d != kavri::ConfirmDecision::None) {
        g_last = d == kavri::ConfirmDecision::Confirm ? "confirmed" : "cancelled";
        g_confirm = -1;
    }
}

// Called every frame for each popover, open or not. It works on a local flag that the preset
// buttons clear, then carries a close back to g_popover.
void show_popover_at(kavri::KitContext& kit, const kavri::Rect& anchor, int index, kavri::PopoverPlacement placement) {
    bool open = g_popover == index;
    const kavri::PopoverSpec spec{kavri::KitId::of("gallery-popover").with(static_cast<std::uint64_t>(index)), anchor,
                                  280.0f, placement, std::nullopt};
    kavri::show_popover(kit, spec, open, [&](float width) {
        ImGui::TextUnformatted("Chain presets");
        for (const char* name : {"Warm lead", "Airy double", "Radio"}) {
            if (kavri::show_text_button(kavri::set_button_width(kavri::ghost_button(name), width)).clicked) {
                g_last = name;
                open = false;
            }
        }
    });
    // Resets the index only if this popover holds it. With g_popover at 2, the call for index 1
    // also has open false, and without the second test it would close popover 2.
    if (!open && g_popover == index) g_popover = -1;
}

}  // namespace

float draw_floating_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    caption(painter, palette, origin, fmt::format("Confirmations and popovers; last: {}", g_last));
    ImGui::SetCursorScreenPos({origin.x, origin.y + 28.0f});
    for (std::size_t i = 0; i < kConfirms.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (kavri::show_text_button(kavri::secondary_button(kConfirms[i].button)).clicked) g_confirm = static_cast<int>(i);
    }
    ImGui::SetCursorScreenPos({origin.x, origin.y + 70.0f});
    // Three for the rows of kPopovers and a fourth, at index 3, for the button at the right edge.
    std::array<kavri::Rect, 4> anchors{};
    for (std::size_t i = 0; i < kPopovers.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (kavri::show_text_button(kavri::secondary_button(kPopovers[i].button)).clicked) g_popover = static_cast<int>(i);
        // GetItemRectMin and GetItemRectMax refer to the last item submitted, so they must be read
        // before another widget follows the button.
        anchors[i] = kavri::Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                                 ImGui::GetItemRectMax().y};
    }
    // An anchor at the screen's right edge: the card is pulled in.
    const float right = ImGui::GetIO().DisplaySize.x - 140.0f;
    // On a display 1920 wide the button starts at 1780, whatever the section's origin.
    ImGui::SetCursorScreenPos({right, origin.y + 70.0f});
    // Index 3 has no row in kPopovers, so its placement is given directly in the call below.
    if (kavri::show_text_button(kavri::secondary_button("Edge popover")).clicked) g_popover = 3;
    anchors[3] = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};

    ImGui::SetCursorScreenPos({origin.x, origin.y + 120.0f});
    ImGui::BeginChild("floating-faders", {420.0f, 170.0f}, false, ImGuiWindowFlags_NoBackground);
    // The default of 0 is not the middle of the range: from -24 to 12 it lies two thirds of the
    // way up.
    kavri::show_fader(*kit, {.default_value = 0.0f, .id_source = "gallery-level", .value = g_level, .label = "Level",
                             .unit = "dB", .decimals = 1, .min = -24.0f, .max = 12.0f, .bipolar = true});
    ImGui::Dummy({1.0f, 8.0f});
    kavri::show_fader(*kit, {.default_value = 0.5f, .id_source = "gallery-mix", .value = g_mix, .label = "Dry / wet mix",
                             .decimals = 2});
    ImGui::Dummy({1.0f, 8.0f});
    // The reversed range is intended, as the label says: it shows how the fader looks when min is
    // above max.
    kavri::show_fader(*kit, {.id_source = "gallery-broken", .value = g_broken, .label = "Invalid range (1 .. -1)",
                             .min = 1.0f, .max = -1.0f});
    ImGui::EndChild();

    for (std::size_t i = 0; i < kPopovers.size(); ++i) {
        show_popover_at(*kit, anchors[i], static_cast<int>(i), kPopovers[i].placement);
    }
    show_popover_at(*kit, anchors[3], 3, kavri::PopoverPlacement::Below);
    show_confirmation(*kit);
    return 300.0f;
}

}  // namespace gallery
