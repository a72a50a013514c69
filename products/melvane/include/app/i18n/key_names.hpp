#pragma once
// The names of pitch classes, keys and scale kinds, in the catalogue's language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "tonality/key_inference.hpp"

namespace app {

// "C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B" for
// `pitch_class` modulo 12.
std::string_view tonic_name(std::uint8_t pitch_class);

// The tonic's name, a space and "scale.major" (mode 0) or "scale.minor"
// (mode 1) from `catalog`; the tonic's name alone for other modes.
std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog);

// The catalogue text of a scale kind tag: 1 "scale.major" .. 13
// "scale.custom"; every other value, 0 included, "scale.chromatic".
std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog);

// The key the window reports for `estimate`: the inferred key, else the
// best-scored candidate; none without candidates.
std::optional<tonality::KeyCandidate> reported_key(const tonality::KeyEstimate& estimate);

// The scale kind tag a key locks to: 2 (minor) for a minor key, else 1 (major).
std::uint16_t key_scale_kind(const tonality::KeyCandidate& key);

// The detected key as the window names it. With an inferred key: "Detected
// Key: C Major (62%)", the confidence (how far the winner stands above the
// runner-up) in percent. Without one, when the candidates were too close to
// call: "No clear key (closest: C Major)". Empty without candidates.
std::string detected_key_text(const tonality::KeyEstimate& estimate, const kavri::TextCatalog& catalog);

}  // namespace app
