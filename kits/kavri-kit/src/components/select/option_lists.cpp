/*
 * Builds the entries of a select from one leading label followed by a list of texts, and maps a
 * value to its place among them.
 */
#include "kavri/components/select.hpp"

#include <algorithm>

namespace kavri {

std::vector<SelectOption> build_select_options(std::string_view label, std::optional<std::string_view> detail,
                                               std::span<const std::string> texts) {
    std::vector<SelectOption> options;
    options.reserve(texts.size() + 1);
    options.push_back({detail, label});
    for (const std::string& text : texts) {
        options.push_back({std::nullopt, text});
    }
    return options;
}

// Indices match the built list: the first text is 1, and 0, the leading entry, also stands for a
// value not found.
std::uint64_t find_option_index(std::span<const std::string> texts, std::string_view value) {
    const auto it = std::find(texts.begin(), texts.end(), value);
    return it == texts.end() ? 0 : static_cast<std::uint64_t>(it - texts.begin()) + 1;
}

}  // namespace kavri
