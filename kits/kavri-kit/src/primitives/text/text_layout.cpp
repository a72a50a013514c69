#include "kavri/text_layout.hpp"

#include <imgui.h>

#include <cfloat>
#include <cstddef>

namespace kavri {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

const ImFont& font_of(const Painter& painter, TextFont font) {
    const ImFont* f = painter.fonts() != nullptr ? painter.fonts()->font_for(font.family, font.size) : nullptr;
    return f != nullptr ? *f : *ImGui::GetFont();
}

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        n += starts_character(c) ? 1 : 0;
    }
    return n;
}

// The byte length of the first `count` characters.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_character(text[i]) && seen++ == count) {
            return i;
        }
    }
    return text.size();
}

}  // namespace

LaidOutText layout_plain_text(const Painter& painter, std::string_view text, TextFont font) {
    const ImVec2 size =
        font_of(painter, font).CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {std::string(text), font, size.x, size.y};
}

float measure_text_width(const Painter& painter, std::string_view text, TextFont font) {
    return layout_plain_text(painter, text, font).width;
}

ElidedText layout_elided_text(const Painter& painter, std::string_view text, TextFont font, float max_width) {
    const float limit = max_width + 0.5f;
    LaidOutText whole = layout_plain_text(painter, text, font);
    if (whole.width <= limit) {
        return {std::move(whole), false};
    }
    LaidOutText best = layout_plain_text(painter, kEllipsis, font);
    if (best.width > max_width) {
        return {std::move(best), true};
    }
    std::size_t low = 0;
    std::size_t high = character_count(text);
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        std::string candidate(text.substr(0, prefix_bytes(text, mid)));
        candidate += kEllipsis;
        LaidOutText laid = layout_plain_text(painter, candidate, font);
        if (laid.width <= limit) {
            best = std::move(laid);
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return {std::move(best), true};
}

void paint_text_galley(const Painter& painter, float x, float y, const LaidOutText& text, Color color) {
    painter.text({x, y}, text.font.family, text.font.size, color, text.text);
}

}  // namespace kavri
