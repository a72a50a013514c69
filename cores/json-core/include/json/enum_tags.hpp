#pragma once
// Enumerations in JSON. Externally tagged: a variant without data is its name
// as a string (or {"name": null}); one with data is {"name": payload}.
// Internally tagged: the variant's name sits under a key of its own inside
// the object, next to the variant's fields. Names compare exactly.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "json/document.hpp"
#include "json/error.hpp"

namespace json {

struct VariantName {
    std::string_view name;
    bool has_data = false;
};

struct Tagged {
    std::size_t index = 0;         // into the variant list
    std::optional<Value> payload;  // the value under the name; none for a bare string
};

// Externally tagged. A string must name a variant without data; an object must
// hold exactly one key, whose value is null for a variant without data.
// Unknown names fail with Error::UnknownVariant listing every name; other
// shapes with Error::InvalidType. A payload record reads with Form::ObjectOnly.
[[nodiscard]] std::expected<Tagged, Error> read_external_tag(Value v, std::span<const VariantName> variants);

// Internally tagged: `v` must be an object (else Error::InvalidType) holding
// `tag_key` (else Error::MissingField) with a string value naming one of
// `names` (else Error::InvalidType or Error::UnknownVariant). The tag may stand
// anywhere; the caller then reads the variant's fields from `v` with a
// RecordShape whose keys include `tag_key`.
[[nodiscard]] std::expected<std::size_t, Error> read_internal_tag(Value v, std::string_view tag_key,
                                                                  std::span<const std::string_view> names);

template <class E>
struct EnumName {
    std::string_view name;
    E value;
};

// An enumeration whose variants carry no data, through its table of names.
template <class E, std::size_t N>
[[nodiscard]] std::expected<E, Error> read_enum(Value v, const std::array<EnumName<E>, N>& names) {
    std::array<VariantName, N> variants;
    for (std::size_t i = 0; i < N; ++i) variants[i] = {names[i].name, false};
    auto tagged = read_external_tag(v, variants);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    return names[tagged->index].value;
}

// The name of `value`; the table must hold it.
template <class E, std::size_t N>
std::string_view enum_name(E value, const std::array<EnumName<E>, N>& names) {
    for (const auto& n : names) {
        if (n.value == value) return n.name;
    }
    return {};
}

}  // namespace json
