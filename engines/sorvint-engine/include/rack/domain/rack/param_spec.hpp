#pragma once
// One control of a rack module: its stable id, label, value form (a number in
// a unit and range, or a choice among named options), default and flags. The
// records are constant data of the program image, shared by every thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace rack {

enum class Unit : std::uint8_t {
    Db = 0,
    Hz = 1,
    Ms = 2,
    S = 3,
    Percent = 4,  // a fraction shown as a percentage
    Ratio = 5,    // x shown as "x:1"
    Semitones = 6,
    Cents = 7,
    None = 8,
    Degrees = 9,
};

enum class ValueKind : std::uint8_t { Continuous = 0, Choice = 1 };

struct ParamSpec {
    std::string_view id;     // unique within its module; the key in preset documents
    std::string_view label;  // joined to the module's display name in host titles
    ValueKind value_kind = ValueKind::Continuous;
    // Continuous controls only.
    Unit unit = Unit::None;
    bool logarithmic = false;  // host normalisation on a log scale (min > 0)
    bool centred = false;      // range centred on zero; no behaviour attached
    float min = 0.0f;
    float max = 0.0f;
    // Choice controls only: the option labels in index order.
    std::span<const std::string_view> options;
    float default_value = 0.0f;   // a choice default is an option index
    bool off_at_default = false;  // the default means "off" ("Off" text, "off" parses to it)
};

}  // namespace rack
