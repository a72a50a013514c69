/*
 * Turns detected keys and scale numbers into the words shown to the user. A key estimate is first
 * reduced to one candidate, whose tonic and mode become a label; that label then goes into a text
 * that depends on whether the estimate settled on a key. Translated words come from the catalog
 * passed in, while the tonic names are fixed.
 */
#include "app/i18n/key_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/i18n/message_template.hpp"
#include "kavri/percent_text.hpp"

namespace app {

std::string_view tonic_name(std::uint8_t pitch_class) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C♯", "D",  "E♭", "E",  "F",
                                                                "F♯", "G",  "A♭", "A",  "B♭", "B"};
    // The remainder keeps the index inside the table: 14 gives 2, "D".
    return kNames[pitch_class % 12];
}

std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog) {
    std::string label(tonic_name(tonic));
    // A mode other than 0 or 1 leaves the bare tonic as the label.
    if (mode == 0 || mode == 1) {
        label += ' ';
        label += kavri::translate_text(catalog, mode == 0 ? "scale.major" : "scale.minor");
    }
    return label;
}

std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog) {
    // The position in this table is the scale number, so the order must not change; key_scale_kind
    // relies on places 1 and 2.
    static constexpr std::array<std::string_view, 14> kKeys = {
        "scale.chromatic",  "scale.major",    "scale.minor",      "scale.harmonic_minor", "scale.melodic_minor",
        "scale.dorian",     "scale.phrygian", "scale.lydian",     "scale.mixolydian",     "scale.locrian",
        "scale.pentatonic", "scale.minor_pent", "scale.blues",    "scale.custom"};
    // A number past the end, 14 or more, reads as chromatic.
    return kavri::translate_text(catalog, scale_kind < kKeys.size() ? kKeys[scale_kind] : kKeys[0]);
}

// The settled key wins; without one the first candidate stands in, and an estimate with neither
// gives nothing.
std::optional<tonality::KeyCandidate> reported_key(const tonality::KeyEstimate& estimate) {
    if (estimate.key) return estimate.key;
    if (!estimate.candidates.empty()) return estimate.candidates.front();
    return std::nullopt;
}

std::uint16_t key_scale_kind(const tonality::KeyCandidate& key) {
    return key.mode == tonality::KeyMode::Minor ? 2 : 1;
}

std::string detected_key_text(const tonality::KeyEstimate& estimate, const kavri::TextCatalog& catalog) {
    const std::optional<tonality::KeyCandidate> key = reported_key(estimate);
    if (!key) return {};
    const std::string label = format_key_label(key->tonic, static_cast<std::uint8_t>(key->mode), catalog);
    // The label then comes from a mere candidate, so the text says the key is unclear and gives no
    // percentage.
    if (!estimate.key) {
        const std::array<kavri::MessageArg, 1> args = {{{"key", label}}};
        return kavri::translate_and_format(catalog, "scale.key_unclear", args);
    }
    // std::clamp would let a NaN through to lround, so a value that is not finite counts as 0;
    // 0.874 becomes 87 percent.
    const float confidence = std::isfinite(estimate.confidence) ? std::clamp(estimate.confidence, 0.0f, 1.0f) : 0.0f;
    const auto percent = static_cast<std::uint32_t>(std::lround(confidence * 100.0f));
    return std::string(kavri::translate_text(catalog, "scale.detected")) + ": " + label + " (" +
           kavri::format_percent(catalog.active, percent) + ")";
}

}  // namespace app

