/*
 * Turns a knob kind and a caller's value into a kit knob. The named functions each fix the kind
 * and pass through show_knob_of_kind to knob_spec, which reads label, unit, range, decimals and
 * reset value from the table. A change to a knob's behaviour therefore belongs in its table row.
 */
#include "views/workspace/knobs.hpp"

namespace app::views {

kavri::KnobSpec knob_spec(KnobKind kind, float& value, const kavri::TextCatalog& texts,
                          std::optional<float> diameter) {
    // The kind is used as the row number, so the table must stay in enum order.
    const KnobRow& row = kKnobTable[static_cast<std::size_t>(kind)];
    // The id comes from the untranslated key, so a knob keeps its identity when the interface
    // language changes.
    kavri::KnobSpec spec{.value = value,
                         .label = kavri::translate_text(texts, row.label_key),
                         .unit = row.unit,
                         .id_salt = row.label_key,
                         .min = row.min,
                         .max = row.max};
    // These helpers return the altered spec, so each result has to be stored or returned.
    spec = kavri::knob_decimals(spec, row.decimals);
    // Retune and humanize have no reset value in the table and skip this step.
    if (row.reset_value) spec = kavri::knob_reset_value(spec, *row.reset_value);
    return kavri::knob_diameter(spec, diameter.value_or(kDefaultKnobDiameter));
}

kavri::KitResponse show_knob_of_kind(KnobKind kind, float& value, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter) {
    return kavri::show_knob(knob_spec(kind, value, texts, diameter));
}

// Takes the shown percent, not the stored fraction: a centre of 0.5 is passed as 50.
kavri::KitResponse show_center_knob(float& percent, const kavri::TextCatalog& texts, std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Center, percent, texts, diameter);
}
kavri::KitResponse show_retune_knob(float& ms, const kavri::TextCatalog& texts, std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Retune, ms, texts, diameter);
}
kavri::KitResponse show_drift_knob(float& percent, const kavri::TextCatalog& texts, std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Drift, percent, texts, diameter);
}
kavri::KitResponse show_flex_knob(float& cents, const kavri::TextCatalog& texts, std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Flex, cents, texts, diameter);
}
kavri::KitResponse show_vibrato_knob(float& percent, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Vibrato, percent, texts, diameter);
}
kavri::KitResponse show_humanize_knob(float& percent, const kavri::TextCatalog& texts,
                                      std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Humanize, percent, texts, diameter);
}
kavri::KitResponse show_leveling_knob(float& percent, const kavri::TextCatalog& texts,
                                      std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Leveling, percent, texts, diameter);
}
// The one knob whose range goes below zero, from -12 to 12 semitones.
kavri::KitResponse show_formant_knob(float& semitones, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter) {
    return show_knob_of_kind(KnobKind::Formant, semitones, texts, diameter);
}

}  // namespace app::views
