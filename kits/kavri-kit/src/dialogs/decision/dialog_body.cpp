/*
 * Stacks a dialog's inside from top to bottom: the caller's column, the decision buttons when
 * offered, and a spinner with a status text while busy. Column and buttons are callbacks, and the
 * buttons' code becomes the return value of show_dialog_body. The spinner takes its phase from the
 * kit context, and the status text is also reported to accessibility.
 */
#include "kavri/dialogs/dialog_body.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/animation.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/icons/icon_plaques.hpp"

namespace kavri {

namespace {

constexpr float kColumnInset = 42.0f + 14.0f + 32.0f;  // badge, its gap and the slack on the right
constexpr float kSpinnerSide = 14.0f;
constexpr float kSpinnerPeriod = 0.9f;
constexpr TextFont kStatusFont{FontFamily::Proportional, 12.0f};

// A turning arc in a `kSpinnerSide` square at the cursor; it stands still
// under reduced motion.
void show_spinner(KitContext& context, KitId id, Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({kSpinnerSide, kSpinnerSide});
    const bool reduced = resolve_ui_theme(context).reduced_motion;
    const float phase = cycle_phase(kSpinnerPeriod, context, id.with("spinner"), reduced, true);
    const float start = detail::badge_spinner_start(phase);
    const ImVec2 centre{at.x + kSpinnerSide / 2.0f, at.y + kSpinnerSide / 2.0f};
    // The radius is 6.16 points; with half of the 1.5-point stroke the ring reaches 6.91, just
    // inside the 7 points from centre to edge.
    const float radius = 0.44f * kSpinnerSide;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    // A faint track under the turning arc, so that the spinner reads as a ring.
    list.AddCircle(centre, radius, to_imgui_color(detail::faded(scale_opacity(color, 0.25f))), 24, 1.5f);
    // PathArcTo only collects points on the draw list; PathStroke draws them and clears the path
    // for the next user.
    list.PathArcTo(centre, radius, start, start + detail::kBadgeSpinnerSweep, 16);
    list.PathStroke(to_imgui_color(detail::faded(color)), 0, 1.5f);
}

}  // namespace

// Danger has its own icon, and all other tones share one.
IconId dialog_body_icon(Tone tone) { return tone == Tone::Danger ? IconId{134} : IconId{133}; }

std::uint8_t show_dialog_body(const DialogBodySpec& spec, const DialogColumn& column,
                              const DialogDecisions& decisions) {
    // With 500 points available the column gets 412. Below 248 available the floor of 160 takes
    // over.
    const float width = std::max(ImGui::GetContentRegionAvail().x - kColumnInset, 160.0f);
    if (column) column(width, dialog_body_icon(spec.tone));
    std::uint8_t decision = 0;
    // Needs both an offered button and a callback; otherwise the result stays 0, as it does for a
    // caller that passes nullptr and puts its buttons elsewhere.
    if ((spec.offers_confirm || spec.offers_cancel) && decisions) {
        ImGui::Dummy({1.0f, 14.0f});
        decision = decisions();
    }
    // Without a current kit context the busy row is left out altogether, because the spinner and
    // the access node both need one.
    KitContext* kit = current_kit_context();
    if (spec.busy && kit != nullptr) {
        ImGui::Dummy({1.0f, 12.0f});
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, ImGui::GetStyle().ItemSpacing.y});
        show_spinner(*kit, spec.id, spec.spinner_color);
        ImGui::SameLine();
        const Painter painter = Painter::for_current_window();
        const LaidOutText text = layout_plain_text(painter, spec.status, kStatusFont);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The row is at least as high as the spinner, and a lower text is centred in it so that
        // both line up.
        const float height = std::max(text.height, kSpinnerSide);
        ImGui::Dummy({std::max(text.width, 1.0f), height});
        paint_text_galley(painter, at.x, at.y + (height - text.height) / 2.0f, text, detail::faded(spec.status_color));
        kit->report_access_node({spec.id.with("status"), AccessRole::Label, std::string(spec.status), {}, false, true,
                                 Rect{at.x, at.y, at.x + text.width, at.y + height}});
        ImGui::PopStyleVar();
    }
    return decision;
}

}  // namespace kavri
