/*
 * Builds a modal's settings step by step: a spec is taken by value, changed and returned, so calls
 * can be chained and a copied original stays as it was. Nothing is drawn here, and the sizes are
 * fitted to the display only when the modal is shown.
 */
#include <algorithm>
#include <cmath>

#include "components/finite_setter.hpp"
#include "kavri/components/modal.hpp"

namespace kavri {

ModalSpec new_modal_spec(KitId id, std::string title) {
    ModalSpec spec;
    spec.id = id;
    spec.title = std::move(title);
    return spec;
}

ModalSpec modal_with_width(ModalSpec spec, float w) {
    // 120 becomes 200, while NaN or infinity keeps the earlier width.
    detail::set_finite_at_least(spec.width, w, 200.0f);
    return spec;
}

ModalSpec modal_with_max_height(ModalSpec spec, float h) {
    // 100 becomes 140. A non-finite height leaves an unset limit unset, which lets the modal use
    // the whole screen area.
    detail::set_finite_at_least(spec.max_height, h, 140.0f);
    return spec;
}

ModalSpec modal_with_subtitle(ModalSpec spec, std::string subtitle) {
    spec.subtitle = std::move(subtitle);
    return spec;
}

ModalSpec modal_with_close_label(ModalSpec spec, std::string label) {
    spec.close_label = std::move(label);
    return spec;
}

ModalSpec modal_with_icon(ModalSpec spec, IconId icon, Tone tone) {
    spec.icon = icon;
    // The header shows the icon only when the tone is not None.
    spec.icon_tone = tone;
    return spec;
}

ModalSpec modal_with_show_close(ModalSpec spec, bool show) {
    spec.show_close = show;
    return spec;
}

ModalSpec modal_with_dismiss_on_backdrop(ModalSpec spec, bool dismiss) {
    spec.dismiss_on_backdrop = dismiss;
    return spec;
}

ModalSpec modal_with_close_on_escape(ModalSpec spec, bool close) {
    spec.close_on_escape = close;
    return spec;
}

}  // namespace kavri
