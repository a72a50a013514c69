/*
 * Shows a small ghost button that puts a text on the clipboard and then reads "Copied" for as long
 * as its feedback runs. The feedback state is kept in the kit context under `feedback_id`, which
 * links the click, the changed label and the pulse ring. Measuring and drawing build the same
 * spec, so the width matches the button when both get the same arguments in the same state.
 */
#include "kavri/components/copy_button.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr IconId kCheckIcon = 131;
constexpr IconId kCopyIcon = 79;

// The button of this pass: "Copied" with a check while the feedback runs.
// The id stays with the caller's label, so the button keeps its focus and
// hover while it reads "Copied".
ButtonSpec copy_button_spec(bool copied, const KitDialogTexts& texts, std::string_view label, std::string& salt) {
    // For the label "Copy" this gives "Copied###Copy" or "Copy###Copy"; ImGui hashes from the
    // "###" on, so both have one id. Both callers keep `salt` until the spec has been used, so the
    // text it was built from is still there.
    salt = std::string(copied ? texts.copied() : label) + "###" + std::string(label);
    ButtonSpec spec = ghost_button(salt);
    spec.size = ButtonSize::Small;
    spec.leading_icon = copied ? kCheckIcon : kCopyIcon;
    spec.active = copied;
    return spec;
}

}  // namespace

float copy_button_width(KitId feedback_id, const KitDialogTexts& texts, std::string_view label) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    std::string salt;
    return text_button_width(copy_button_spec(copy_feedback_active(*kit, feedback_id), texts, label, salt));
}

bool show_copy_button(KitId feedback_id, const KitDialogTexts& texts, std::string_view label, std::string_view text) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return false;
    }
    std::string salt;
    // The feedback is read before the click is handled, so the button changes its look from the
    // next pass on.
    const KitResponse r = show_text_button(copy_button_spec(copy_feedback_active(*kit, feedback_id), texts, label, salt));
    if (const auto p = pulse_active(*kit, feedback_id)) {
        const ThemePalette palette = resolve_ui_theme(*kit);
        // Eases out: at p = 0.5, m is 0.75, so the ring stands 7.5 points outside the button with
        // alpha 35. At p = 1 it is 10 points out and fully transparent.
        const float m = 1.0f - (1.0f - *p) * (1.0f - *p);
        const auto alpha = clamp_byte(std::round(140.0f * (1.0f - m)));
        Painter::for_current_window().stroke_rect(r.rect.expanded(10.0f * m), CornerRadius::same(8),
                                                  {1.5f, detail::faded(with_alpha(palette.success, alpha))},
                                                  StrokeSide::Outside);
    }
    if (!r.clicked) {
        return false;
    }
    kit->set_clipboard_text(std::string(text));
    trigger_copy_feedback(*kit, feedback_id);
    return true;
}

}  // namespace kavri
