#pragma once
// The gallery's frame: the theme switches on top, then its sections.

#include <optional>
#include <span>
#include <string>

#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/persisted_store.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

struct GallerySettings {
    kavri::Appearance appearance = kavri::Appearance::System;
    kavri::AccentColor accent = kavri::AccentColor::Blue;
    bool reduced_motion = false;
    friend bool operator==(const GallerySettings&, const GallerySettings&) = default;
};

// The stored switches, each falling back alone.
GallerySettings load_settings(const kavri::PersistedStore& store);
void store_settings(const GallerySettings& settings, kavri::PersistedStore& store);

struct Section {
    const char* name;   // as --section takes it
    const char* title;
    // Paints the section at `origin`; returns its height.
    float (*draw)(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);
};

// Every section, in the order shown.
std::span<const Section> gallery_sections();
const Section* find_section(std::string_view name);

// Height of the switch bar above the sections, in points.
inline constexpr float kSwitchBarHeight = 56.0f;
// The left margin, and the corner left empty for a background probe.
inline constexpr float kMargin = 24.0f;
inline constexpr float kEmptyCorner = 32.0f;

class Gallery {
public:
    Gallery(kavri::KitContext& kit, GallerySettings settings, const Section* only);

    // One frame inside the kit pass: installs the theme and draws everything
    // into a window filling `width` × `height` points.
    void draw(float width, float height);

    const GallerySettings& settings() const { return settings_; }
    kavri::ThemePalette palette() const;

private:
    void draw_switches();

    kavri::KitContext& kit_;
    GallerySettings settings_;
    const Section* only_;
};

}  // namespace gallery
