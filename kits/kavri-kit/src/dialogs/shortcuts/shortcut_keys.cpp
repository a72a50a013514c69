/*
 * Splits a shortcut text such as "Ctrl+S / F2" into keys and measures or paints them as a line of
 * key caps. Both paths split alternatives at " / ", trim them and let split_chord_keys divide each
 * at "+". measure_key_chord repeats the paddings and gaps of paint_key_chord, so the two must
 * change together. Neither rewrites modifier names; a caller that wants that runs
 * format_modifier_label first.
 */
#include "kavri/dialogs/shortcut_keys.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <utility>

#include "kavri/color_mix.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr TextFont kKeyFont{FontFamily::Proportional, 11.0f};
constexpr TextFont kPlusFont{FontFamily::Proportional, 10.5f};
constexpr float kSpacing = 4.0f;
constexpr float kCapHeight = 24.0f;
constexpr std::string_view kAlternativeBreak = " / ";

// Returns a view into the same text, which is empty when the input is all blanks.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// matched again. `from` must not be empty, or the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Gives at least one part, an empty one for empty text. The spaces belong to the break, so a slash
// key as in "Ctrl+/" stays whole. The parts are views and must not outlive the text behind `keys`.
std::vector<std::string_view> split_alternatives(std::string_view keys) {
    std::vector<std::string_view> parts;
    for (std::size_t at = keys.find(kAlternativeBreak); at != std::string_view::npos;
         at = keys.find(kAlternativeBreak)) {
        parts.push_back(keys.substr(0, at));
        keys.remove_prefix(at + kAlternativeBreak.size());
    }
    parts.push_back(keys);
    return parts;
}

void split_pieces(std::string_view s, std::vector<std::string>& out) {
    while (true) {
        const std::size_t at = s.find('+');
        const std::string_view piece = trim(s.substr(0, at));
        // Blank pieces are dropped, so "Ctrl+ +S" gives Ctrl and S. A plus key therefore has to be
        // handled by the caller.
        if (!piece.empty()) out.emplace_back(piece);
        // Must come before the prefix is removed: npos + 1 wraps to 0, which would leave the text
        // unchanged and loop forever.
        if (at == std::string_view::npos) return;
        s.remove_prefix(at + 1);
    }
}

// A cap is its text plus 16 points, at least 26: a letter 7 points wide would give 23 and gets 26.
// paint_key_chord uses the same formula.
float cap_width(const Painter& painter, std::string_view key) {
    return std::max(measure_text_width(painter, key, kKeyFont) + 16.0f, 26.0f);
}

}  // namespace

std::string format_modifier_label(std::string_view keys) {
    // The order matters, as each pair works on the result of the one before. "Ctrl / Cmd+S"
    // becomes "Ctrl+S"; if "Cmd" were replaced first it would turn into "Ctrl / Ctrl+S" and be
    // painted as two alternatives.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReplacements{{
        {"Ctrl / Cmd", "Ctrl"},
        {"Ctrl/Cmd", "Ctrl"},
        {"Cmd+", "Ctrl+"},
        {"Cmd", "Ctrl"},
        {"Option+", "Alt+"},
        {"Option", "Alt"},
    }};
    std::string text(keys);
    for (const auto& [from, to] : kReplacements) replace_all(text, from, to);
    return text;
}

std::vector<std::string> split_chord_keys(std::string_view alternative) {
    const std::string_view s = alternative;
    // A lone plus is a key, not a separator. Empty text comes back as one empty key, so the result
    // always has at least one entry.
    if (s.empty() || s == "+") return {std::string(s)};
    std::vector<std::string> keys;
    // A trailing "++" is a separator followed by the plus key: "Ctrl++" gives Ctrl and +, and "++"
    // alone gives just +.
    if (s.ends_with("++")) {
        split_pieces(s.substr(0, s.size() - 2), keys);
        keys.emplace_back("+");
        return keys;
    }
    split_pieces(s, keys);
    // Reached with only blanks and separators, such as "+ +"; the text is then kept whole as one
    // key.
    if (keys.empty()) keys.emplace_back(s);
    return keys;
}

float measure_key_chord(std::string_view keys) {
    const Painter painter = Painter::for_current_window();
    const float slash = measure_text_width(painter, "/", kKeyFont);
    const float plus = measure_text_width(painter, "+", kPlusFont);
    float total = 0.0f;
    const auto alternatives = split_alternatives(keys);
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        // Each sign brings a 4-point gap on both sides. "Ctrl+S / F2" therefore adds up to three
        // caps, one plus, one slash and 16 points of gaps.
        if (i > 0) total += slash + 2.0f * kSpacing;
        const auto chord = split_chord_keys(trim(alternatives[i]));
        for (std::size_t j = 0; j < chord.size(); ++j) {
            if (j > 0) total += plus + 2.0f * kSpacing;
            total += cap_width(painter, chord[j]);
        }
    }
    return total;
}

void paint_key_chord(std::string_view keys, const ThemePalette& palette, float hover) {
    const float f = std::clamp(hover, 0.0f, 1.0f);
    const Painter painter = Painter::for_current_window();
    const bool dark = palette.dark;
    const Color white = Color::rgb(0xFFFFFF);
    // Base is the darker layer that shows below the key's face; in light themes it comes from the
    // edge colour instead of the window's.
    const Color base = dark ? shade_color(palette.window, true, 0.25f) : mix_color(palette.edge, palette.text, 0.1f);
    // Hover tints the face towards the accent by at most 14% in dark themes and 8% in light ones;
    // the outline and the key text shift with the same f.
    const Color face = dark ? mix_color(mix_color(palette.control, palette.text, 0.07f), palette.accent, 0.14f * f)
                            : mix_color(mix_color(palette.surface, white, 0.72f), palette.accent, 0.08f * f);
    const Color outline = mix_color(mix_color(palette.edge, palette.text, dark ? 0.16f : 0.09f), palette.accent_text,
                                    0.65f * f);
    const Color key_text = mix_color(palette.text, palette.accent_text, 0.45f * f);
    const Color muted = palette.weak_text;

    const auto separator = [&](std::string_view sign, TextFont font, float opacity) {
        const LaidOutText laid = layout_plain_text(painter, sign, font);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Reserving the full cap height keeps the sign centred against the caps. The closing
        // SameLine leaves the line open for the next cap.
        ImGui::Dummy({laid.width, kCapHeight});
        paint_text_galley(painter, at.x, at.y + (kCapHeight - laid.height) / 2.0f, laid,
                          detail::faded(scale_opacity(muted, opacity)));
        ImGui::SameLine(0.0f, kSpacing);
    };

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kSpacing, 0.0f});
    ImGui::BeginGroup();
    const auto alternatives = split_alternatives(keys);
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (i > 0) separator("/", kKeyFont, 0.6f);
        const auto chord = split_chord_keys(trim(alternatives[i]));
        for (std::size_t j = 0; j < chord.size(); ++j) {
            if (j > 0) separator("+", kPlusFont, 0.75f);
            const LaidOutText laid = layout_plain_text(painter, chord[j], kKeyFont);
            const float width = std::max(laid.width + 16.0f, 26.0f);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy({width, kCapHeight});
            const Rect cap{at.x, at.y, at.x + width, at.y + kCapHeight};
            // The face ends 2 points above the cap's bottom, so a strip of the base stays visible
            // as the key's lower edge. The base has to be painted first, and the text is centred
            // in the face, not in the whole cap.
            const Rect top{cap.left, cap.top, cap.right, cap.bottom - 2.0f};
            painter.fill_rect(cap, CornerRadius::same(6), detail::faded(base));
            painter.fill_rect(top, CornerRadius::same(5), detail::faded(face));
            painter.stroke_rect(top, CornerRadius::same(5), Stroke{1.0f, detail::faded(outline)}, StrokeSide::Inside);
            // A highlight just under the top edge, kept 5 points from both ends to clear the
            // face's rounded corners. It is much fainter in dark themes, alpha 24 against 210.
            painter.line({cap.left + 5.0f, cap.top + 1.0f}, {cap.right - 5.0f, cap.top + 1.0f},
                         Stroke{1.0f, detail::faded(color_from_unmultiplied(255, 255, 255, dark ? 24 : 210))});
            paint_text_galley(painter, top.left + (top.width() - laid.width) / 2.0f,
                              top.top + (top.height() - laid.height) / 2.0f, laid, detail::faded(key_text));
            ImGui::SameLine(0.0f, kSpacing);
        }
    }
    // The last cap also ended with SameLine, so the line is still open here. NewLine closes it
    // inside the group, and the zero vertical spacing keeps it from adding a gap.
    ImGui::NewLine();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

}  // namespace kavri
