#pragma once
// The gallery's command line.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "kavri/theme_palette.hpp"
#include "kavri/ui_language.hpp"

namespace gallery {

struct GalleryOptions {
    std::optional<kavri::Appearance> appearance;  // none: the stored choice
    std::optional<kavri::AccentColor> accent;
    bool reduced_motion = false;
    std::optional<kavri::UiLanguage> language;   // none: the start-up choice
    std::optional<std::string> section;           // show this section alone
    std::optional<std::uint64_t> frames;          // end after this many frames
    std::uint64_t ready_after = 0;                // frames drawn without waiting before "kit-gallery: ready"
    bool borderless = false;                      // no system frame: the kit's window edges resize
};

inline constexpr const char* kUsage =
    "usage: kit-gallery [--appearance system|light|dark] [--accent blue|teal|orange|graphite] "
    "[--reduced-motion] [--language TAG] [--section NAME] [--frames N] [--ready-after K] [--borderless]";

// The options of `arguments` (after the program name); the error text names the bad argument.
std::expected<GalleryOptions, std::string> parse_gallery_options(std::span<const std::string> arguments);

}  // namespace gallery
