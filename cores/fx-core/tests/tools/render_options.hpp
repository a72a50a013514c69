#pragma once
// The KEY=VALUE settings of one fx-render processor. A processor takes the
// keys it knows; a key that no one took, or a value that does not read, is
// a usage error.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fx::render {

class RenderOptions {
public:
    // Nothing when an argument is not KEY=VALUE or names a key twice.
    static std::optional<RenderOptions> parse(std::span<const std::string> arguments);

    // Stores the value of `key` into `out` when given; a malformed value is
    // remembered as the first fault.
    void take(std::string_view key, float& out);
    void take(std::string_view key, double& out);
    void take_count(std::string_view key, std::uint64_t& out);
    void take_flag(std::string_view key, bool& out);  // 0, 1, false, true
    template <class E, std::size_t N>
    void take_choice(std::string_view key, E& out, const std::pair<std::string_view, E> (&names)[N]) {
        const std::optional<std::string> text = claim(key);
        if (!text) return;
        for (const auto& [name, value] : names) {
            if (*text == name) {
                out = value;
                return;
            }
        }
        fault(key);
    }

    // The first malformed value or unknown key, as text for the usage line.
    std::optional<std::string> problem() const;

private:
    template <class T>
    void take_number(std::string_view key, T& out);
    std::optional<std::string> claim(std::string_view key);
    void fault(std::string_view key);

    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, bool, std::less<>> taken_;
    std::optional<std::string> fault_;
};

}  // namespace fx::render
