/*
 * Works out which enum variant a JSON value names, for two layouts. With an external tag the value
 * is either a bare string or a map whose single key is the name and whose value is the data; with
 * an internal tag the name sits in a string field of a map. Both readers return an index into the
 * caller's list, so callers must map it back using that same order.
 */
#include "json/enum_tags.hpp"

#include <fmt/format.h>

#include "json/read.hpp"

namespace json {

namespace {

// Takes the names through name_of, so one function serves both VariantName entries and plain
// string views.
template <class Names, class NameOf>
Error unknown_variant(std::string_view name, const Names& names, NameOf name_of) {
    std::vector<std::string> expected;
    for (const auto& n : names) expected.emplace_back(name_of(n));
    return Error{Error::UnknownVariant{std::string(name), std::move(expected)}};
}

std::optional<std::size_t> find_variant(std::span<const VariantName> variants, std::string_view name) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (variants[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace

std::expected<Tagged, Error> read_external_tag(Value v, std::span<const VariantName> variants) {
    const auto name_of = [](const VariantName& n) { return n.name; };
    if (v.kind() == Kind::String) {
        const auto index = find_variant(variants, v.text());
        if (!index) return std::unexpected(unknown_variant(v.text(), variants, name_of));
        // A bare string cannot carry data: if A has none and B has some, "A" gives index 0 with no
        // value, while "B" is a type error.
        if (variants[*index].has_data) {
            return std::unexpected(invalid_type(v, fmt::format("the data of variant `{}`", v.text())));
        }
        return Tagged{*index, std::nullopt};
    }
    if (v.kind() != Kind::Object) return std::unexpected(invalid_type(v, "a variant name or a map with a single key"));
    if (v.size() != 1) {
        return std::unexpected(
            Error{Error::InvalidType{fmt::format("map with {} keys", v.size()), "a map with a single key"}});
    }
    const Value::Member m = *v.members().begin();
    const auto index = find_variant(variants, m.key);
    if (!index) return std::unexpected(unknown_variant(m.key, variants, name_of));
    // A variant without data may also be written as a map, provided the value is null, as in {"A":
    // null}. The result then holds that null value, not nullopt.
    if (!variants[*index].has_data && !m.value.is_null()) {
        return std::unexpected(invalid_type(m.value, fmt::format("null for variant `{}`", m.key)));
    }
    return Tagged{*index, m.value};
}

std::expected<std::size_t, Error> read_internal_tag(Value v, std::string_view tag_key,
                                                    std::span<const std::string_view> names) {
    if (v.kind() != Kind::Object) return std::unexpected(invalid_type(v, "a map"));
    const auto tag = v.find(tag_key);
    if (!tag) return std::unexpected(Error{Error::MissingField{std::string(tag_key)}});
    if (tag->kind() != Kind::String) return std::unexpected(invalid_type(*tag, "a variant name"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == tag->text()) return i;
    }
    return std::unexpected(unknown_variant(tag->text(), names, [](std::string_view n) { return n; }));
}

}  // namespace json
