#include "sorvint/views/rack/card.hpp"

namespace sorvint {

bool module_card_is_wide(rack::ModuleKind kind, float available_width) {
    const bool wide_kind = kind == rack::ModuleKind::Expander || kind == rack::ModuleKind::StereoDetune;
    return available_width >= (wide_kind ? kCardWideFromWideKinds : kCardWideFrom);
}

ModuleCardResult module_card_show(kavri::KitContext&, const ModuleCardInput&, EditorActionList&) { return {}; }

ModuleCardResult module_card_content(kavri::KitContext&, const ModuleCardInput&, float, EditorActionList&) {
    return {};
}

ModuleCardResult module_card_header(kavri::KitContext&, const ModuleCardInput&, EditorActionList&) { return {}; }

ModuleCardResult module_card_header_row(kavri::KitContext&, const ModuleCardInput&, const CardHeaderTexts&,
                                        EditorActionList&) {
    return {};
}

void module_card_body(kavri::KitContext&, const ModuleCardInput&, float, EditorActionList&) {}

}  // namespace sorvint
