/*
 * Turns the command line into a GalleryOptions in one pass from left to right, stopping at the
 * first argument it can't accept and returning a message that names it. Flags stand alone, while
 * the other options consume the argument after them. A repeated option overwrites the earlier
 * value.
 */
#include "gallery_options.hpp"

#include <charconv>

#include <fmt/format.h>

#include "kavri/i18n/language_choice.hpp"

namespace gallery {

namespace {

// Accepts a whole string of decimal digits. "12x" fails because parsing stops before the end, "-1"
// because the type is unsigned, and a number beyond 64 bits through the error code.
std::optional<std::uint64_t> count_of(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::expected<GalleryOptions, std::string> parse_gallery_options(std::span<const std::string> arguments) {
    GalleryOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--reduced-motion") {
            options.reduced_motion = true;
            continue;
        }
        if (name == "--borderless") {
            options.borderless = true;
            continue;
        }
        const bool takes_value = name == "--appearance" || name == "--accent" || name == "--section" || name == "--language" ||
                                 name == "--frames" || name == "--ready-after";
        // Checked before looking for a value, so an unknown option in last place is reported as
        // unknown and not as lacking a value.
        if (!takes_value) {
            return std::unexpected(fmt::format("unknown option '{}'", name));
        }
        if (i + 1 >= arguments.size()) {
            return std::unexpected(fmt::format("option '{}' needs a value", name));
        }
        // Steps past the value whatever it looks like: "--section --borderless" asks for a section
        // named "--borderless".
        const std::string& value = arguments[++i];
        const auto bad = [&] { return std::unexpected(fmt::format("bad value '{}' for option '{}'", value, name)); };
        if (name == "--appearance") {
            if (value == "system") options.appearance = kavri::Appearance::System;
            else if (value == "light") options.appearance = kavri::Appearance::Light;
            else if (value == "dark") options.appearance = kavri::Appearance::Dark;
            else return bad();
        } else if (name == "--accent") {
            if (value == "blue") options.accent = kavri::AccentColor::Blue;
            else if (value == "teal") options.accent = kavri::AccentColor::Teal;
            else if (value == "orange") options.accent = kavri::AccentColor::Orange;
            else if (value == "graphite") options.accent = kavri::AccentColor::Graphite;
            else return bad();
        } else if (name == "--language") {
            const kavri::UiLanguage language = kavri::language_from_locale_tag(value);
            if (language == kavri::UiLanguage::Unset) return bad();
            options.language = language;
        } else if (name == "--section") {
            // Just emptiness is checked here; whether such a section exists is left to the caller.
            if (value.empty()) return bad();
            options.section = value;
        } else {
            const auto count = count_of(value);
            if (!count) return bad();
            // Zero is valid for "--ready-after", where it equals the default, but is refused for
            // "--frames".
            if (name == "--ready-after") {
                options.ready_after = *count;
            } else if (*count == 0) {
                return bad();
            } else {
                options.frames = *count;
            }
        }
    }
    return options;
}

}  // namespace gallery
