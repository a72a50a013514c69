/*
 * Turns a tonic and mode into a key label: 9 and 1 give "A" and the translated word for minor.
 */
#include "app/views/shell/key_label.hpp"

#include <array>

namespace app {

std::string_view tonic_name(std::uint8_t pitch_class) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C♯", "D",  "E♭", "E",  "F",
                                                                "F♯", "G",  "A♭", "A",  "B♭", "B"};
    // Wraps by octave, so 13 gives C♯.
    return kNames[pitch_class % 12];
}

std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog) {
    std::string label(tonic_name(tonic));
    // Other modes show the tonic alone.
    if (mode == 0 || mode == 1) {
        label += ' ';
        label += kavri::translate_text(catalog, mode == 0 ? "scale.major" : "scale.minor");
    }
    return label;
}

}  // namespace app
