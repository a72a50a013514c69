/*
 * Reads the KEY=VALUE settings of one processor and remembers which ones it asked for. parse fills
 * two maps with the same keys, the take calls look values up through claim, and problem, called
 * once all takes are done, tells whether a value was malformed or a key was left over.
 */
#include "tools/render_options.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace fx::render {

// The first '=' splits, so "a=b=c" gives key "a" and value "b=c"; "a=" passes here with an empty
// value, which the number readers then refuse.
std::optional<RenderOptions> RenderOptions::parse(std::span<const std::string> arguments) {
    RenderOptions options;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) return std::nullopt;
        const std::string key = argument.substr(0, equals);
        if (!options.values_.emplace(key, argument.substr(equals + 1)).second) return std::nullopt;
        options.taken_.emplace(key, false);
    }
    return options;
}

std::optional<std::string> RenderOptions::claim(std::string_view key) {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Marked before the value is read, so a malformed value is not also reported as an unknown
    // key. The find cannot miss, because parse adds each key to both maps.
    taken_.find(key)->second = true;
    return found->second;
}

void RenderOptions::fault(std::string_view key) {
    if (!fault_) fault_ = "malformed value of " + std::string(key);
}

namespace {

// The whole text as a finite number, or nothing.
template <class T>
std::optional<T> read_number(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" has to be caught by
    // comparing stop with end.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars also accepts "inf" and "nan".
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

}  // namespace

// `out` keeps the caller's default when the key is absent or its value malformed.
template <class T>
void RenderOptions::take_number(std::string_view key, T& out) {
    const std::optional<std::string> text = claim(key);
    if (!text) return;
    if (const auto value = read_number<T>(*text)) {
        out = *value;
    } else {
        fault(key);
    }
}

void RenderOptions::take(std::string_view key, float& out) { take_number(key, out); }
void RenderOptions::take(std::string_view key, double& out) { take_number(key, out); }
void RenderOptions::take_count(std::string_view key, std::uint64_t& out) { take_number(key, out); }

void RenderOptions::take_flag(std::string_view key, bool& out) {
    static constexpr std::pair<std::string_view, bool> kFlags[] = {
        {"0", false}, {"1", true}, {"false", false}, {"true", true}};
    take_choice(key, out, kFlags);
}

std::optional<std::string> RenderOptions::problem() const {
    if (fault_) return fault_;
    // The map is sorted, so with several unknown keys the alphabetically first is named, not the
    // first one given.
    for (const auto& [key, taken] : taken_) {
        if (!taken) return "unknown key " + key;
    }
    return std::nullopt;
}

}  // namespace fx::render
