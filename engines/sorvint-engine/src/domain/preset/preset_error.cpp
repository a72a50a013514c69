/*
 * Turns a preset failure into the text a person reads. PresetError::message() visits the variant
 * held in value and formats a sentence from the alternative it finds; for an Io failure it takes
 * the verb from io_operation_word().
 */
#include "rack/domain/preset/preset_error.hpp"

#include <fmt/format.h>

namespace rack {

namespace {

// Joins one lambda per error type into a single visitor. There is no catch-all, so std::visit
// stops the build when an alternative has no lambda that accepts it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string_view io_operation_word(IoOperation operation) noexcept {
    switch (operation) {
        case IoOperation::Read: return "read";
        case IoOperation::Create: return "create";
        case IoOperation::Encode: return "encode";
        case IoOperation::Save: return "save";
        case IoOperation::Open: return "open";
        case IoOperation::Lock: return "lock";
        case IoOperation::Delete: return "delete";
        case IoOperation::List: return "list";
    }
    // Reached only by a value outside the enumerators above; without it such a value would run off
    // the end.
    return "read";
}

// Each lambda must return std::string, because std::visit needs one result type; the fixed
// FactoryName text is therefore wrapped explicitly.
std::string PresetError::message() const {
    return std::visit(
        Overloaded{
            [](const UnknownModule& e) { return fmt::format("unknown rack module `{}`", e.module_id); },
            [](const UnknownControl& e) {
                return fmt::format("module `{}` declares no control `{}`", e.module_id, e.control_id);
            },
            [](const UnsupportedPresetSchema& e) {
                return fmt::format("rack preset schema version {} is not supported (expected {})", e.found,
                                   e.expected);
            },
            [](const UnsupportedSettingsSchema& e) {
                return fmt::format("settings schema version {} is not supported (expected {})", e.found, e.expected);
            },
            [](const InvalidRackJson& e) {
                return fmt::format("the file is not valid rack JSON: `{}`: {}", e.path, e.message);
            },
            [](const FactoryName&) { return std::string("Choose a name other than a factory preset name."); },
            [](const Io& e) {
                return fmt::format("could not {} `{}`: {}", io_operation_word(e.operation), e.path, e.message);
            },
        },
        value);
}

}  // namespace rack
