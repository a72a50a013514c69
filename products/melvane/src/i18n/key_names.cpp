#include "app/i18n/key_names.hpp"

#include <array>

namespace app {

std::string_view tonic_name(std::uint8_t pitch_class) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C♯", "D",  "E♭", "E",  "F",
                                                                "F♯", "G",  "A♭", "A",  "B♭", "B"};
    return kNames[pitch_class % 12];
}

std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog) {
    std::string label(tonic_name(tonic));
    if (mode == 0 || mode == 1) {
        label += ' ';
        label += kavri::translate_text(catalog, mode == 0 ? "scale.major" : "scale.minor");
    }
    return label;
}

std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog) {
    static constexpr std::array<std::string_view, 14> kKeys = {
        "scale.chromatic",  "scale.major",    "scale.minor",      "scale.harmonic_minor", "scale.melodic_minor",
        "scale.dorian",     "scale.phrygian", "scale.lydian",     "scale.mixolydian",     "scale.locrian",
        "scale.pentatonic", "scale.minor_pent", "scale.blues",    "scale.custom"};
    return kavri::translate_text(catalog, scale_kind < kKeys.size() ? kKeys[scale_kind] : kKeys[0]);
}

}  // namespace app
