/*
 * Measures, shortens, wraps and paints text with ImGui fonts. Every layout goes through
 * layout_plain_text, which pairs a string with its font and measured size; the eliding functions
 * search for the longest string that fits, and the wrapping function cuts the text into such
 * lines. The show functions place those lines at the ImGui cursor and then submit a dummy item, so
 * that later widgets flow below them. Text is handled as UTF-8 and is cut only between code
 * points.
 */
#include "kavri/text_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

const ImFont& font_of(const Painter& painter, TextFont font) {
    // Without a font set, or without a match in it, ImGui's current font is used, so an ImGui font
    // must be active by then.
    const ImFont* f = painter.fonts() != nullptr ? painter.fonts()->font_for(font.family, font.size) : nullptr;
    return f != nullptr ? *f : *ImGui::GetFont();
}

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a code point.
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
        // The count is compared before it is raised, so the scan stops at the start of the
        // character after the prefix. For "aéb" and a count of 2 it returns 3, as é takes two
        // bytes.
        if (starts_character(text[i]) && seen++ == count) {
            return i;
        }
    }
    return text.size();
}

}  // namespace

LaidOutText layout_plain_text(const Painter& painter, std::string_view text, TextFont font) {
    // FLT_MAX and a wrap width of 0 switch off clipping and wrapping, so only newlines in the text
    // add height.
    const ImVec2 size =
        font_of(painter, font).CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {std::string(text), font, size.x, size.y};
}

float measure_text_width(const Painter& painter, std::string_view text, TextFont font) {
    return layout_plain_text(painter, text, font).width;
}

float measure_label_row_width(const Painter& painter, std::span<const std::string_view> labels) {
    // An empty list must leave here, since size() - 1 below would wrap around.
    if (labels.empty()) {
        return 0.0f;
    }
    constexpr TextFont kLabelFont{FontFamily::Button, 14.0f};
    float width = 0.0f;
    for (const std::string_view label : labels) {
        width += measure_text_width(painter, label, kLabelFont) + 14.0f;
    }
    // One point separates neighbours: labels 30 and 40 wide give 44 + 54 + 1 = 99.
    return width + static_cast<float>(labels.size() - 1);
}

namespace {

// The candidate with the most characters (0..count) that fits `limit`, by
// halving; `fallback` when none with at least one character does.
template <class Candidate>
LaidOutText longest_fitting(const Painter& painter, TextFont font, std::size_t count, float limit, LaidOutText fallback,
                            Candidate&& candidate) {
    LaidOutText best = std::move(fallback);
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        // Rounding up guarantees progress: with low 3 and high 4 it tries 4, whereas rounding down
        // would try 3 again and never end. The search relies on longer candidates being wider.
        const std::size_t mid = (low + high + 1) / 2;
        LaidOutText laid = layout_plain_text(painter, candidate(mid), font);
        if (laid.width <= limit) {
            best = std::move(laid);
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return best;
}

}  // namespace

ElidedText layout_elided_text(const Painter& painter, std::string_view text, TextFont font, float max_width) {
    // Half a point of tolerance keeps rounding in the measured width from eliding text that just
    // fits.
    const float limit = max_width + 0.5f;
    LaidOutText whole = layout_plain_text(painter, text, font);
    if (whole.width <= limit) {
        return {std::move(whole), false};
    }
    LaidOutText ellipsis = layout_plain_text(painter, kEllipsis, font);
    // Even the ellipsis is too wide here; it is returned all the same, so the result can exceed
    // max_width.
    if (ellipsis.width > max_width) {
        return {std::move(ellipsis), true};
    }
    return {longest_fitting(painter, font, character_count(text), limit, std::move(ellipsis),
                            [&](std::size_t n) {
                                // Whole characters are kept from the start, never part of a UTF-8
                                // sequence.
                                std::string candidate(text.substr(0, prefix_bytes(text, n)));
                                candidate += kEllipsis;
                                return candidate;
                            }),
            true};
}

ElidedText layout_front_elided_text(const Painter& painter, std::string_view text, TextFont font, float max_width) {
    LaidOutText whole = layout_plain_text(painter, text, font);
    if (whole.width <= max_width + 0.5f) {
        return {std::move(whole), false};
    }
    const std::size_t count = character_count(text);
    return {longest_fitting(painter, font, count, max_width, layout_plain_text(painter, kEllipsis, font),
                            [&](std::size_t n) {
                                std::string candidate(kEllipsis);
                                // The tail is kept: for "abcdef" and n = 2 the first four
                                // characters are skipped, giving "…ef".
                                candidate += text.substr(prefix_bytes(text, count - n));
                                return candidate;
                            }),
            true};
}

std::vector<LaidOutText> detail::layout_wrapped_text(const Painter& painter, std::string_view text, TextFont font,
                                                     float width) {
    std::vector<LaidOutText> lines;
    const ImFont& f = font_of(painter, font);
    const float scale = font.size / f.FontSize;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const char* cut = f.CalcWordWrapPositionA(scale, at, end, std::max(width, 1.0f));
        // A zero-length cut would loop forever, so one whole character is taken, continuation
        // bytes included.
        if (cut == at) {
            cut = at + 1;  // always progress, even through a word wider than the line
            while (cut < end && !starts_character(*cut)) {
                ++cut;
            }
        }
        std::string_view line(at, static_cast<std::size_t>(cut - at));
        const std::size_t newline = line.find('\n');
        // ImGui's wrap search runs on past newlines, so the line is ended at the first one here.
        // "a\n\nb" gives three lines with an empty one in the middle, but a newline at the very
        // end adds none.
        if (newline != std::string_view::npos) {
            line = line.substr(0, newline);
            cut = at + newline + 1;
        }
        while (!line.empty() && line.back() == ' ') {
            line.remove_suffix(1);
        }
        lines.push_back(layout_plain_text(painter, line, font));
        at = cut;
        // Spaces at the break are swallowed so the next line starts flush left; this also removes
        // indentation after a newline.
        while (at < end && *at == ' ') {
            ++at;
        }
    }
    return lines;
}

Rect detail::show_wrapped_text(std::string_view text, TextFont font, float width, Color color) {
    const Painter painter = Painter::for_current_window();
    const std::vector<LaidOutText> lines = layout_wrapped_text(painter, text, font, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float y = at.y;
    for (const LaidOutText& line : lines) {
        paint_text_galley(painter, at.x, y, line, color);
        // The font size is the least step, so a line never advances less than that.
        y += std::max(line.height, font.size);
    }
    // The painted text is not an ImGui item; the dummy reserves its area and moves the cursor on.
    ImGui::Dummy({std::max(width, 1.0f), std::max(y - at.y, 1.0f)});
    return {at.x, at.y, at.x + width, std::max(y, at.y + 1.0f)};
}

Rect detail::show_text_block(float width, float spacing, const TextBlockLine& first,
                             std::optional<std::string_view> second_text, TextFont second_font, Color second_color) {
    const float w = std::max(width, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, spacing});
    // The empty item fixes the group's width even when the text is narrower. Putting the cursor
    // back afterwards keeps its item spacing from pushing the first text down.
    ImGui::Dummy({w, 0.0f});
    ImGui::SetCursorScreenPos(at);
    show_wrapped_text(first.text, first.font, w, faded(first.color));
    if (second_text) {
        show_wrapped_text(*second_text, second_font, w, faded(second_color));
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The bottom comes from the group just closed, so this must follow EndGroup directly.
    return {at.x, at.y, at.x + w, ImGui::GetItemRectMax().y};
}

void paint_text_galley(const Painter& painter, float x, float y, const LaidOutText& text, Color color) {
    painter.text({x, y}, text.font.family, text.font.size, color, text.text);
}

Rect show_wrapped_label(std::string_view text, TextFont font, float width, Color color) {
    return detail::show_wrapped_text(text, font, width, color);
}

}  // namespace kavri
