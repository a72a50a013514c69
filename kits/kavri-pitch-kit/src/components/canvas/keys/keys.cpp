// The piano-key column.
#include "components/canvas/keys/keys.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_pitch::canvas {

namespace {

// Rounds a fractional pitch to its row, 60.4 to 60. The clamp keeps lround and the int cast in
// range, and a missing or non-finite pitch gives none, which equals no row in the comparisons
// below.
std::optional<int> whole_row(std::optional<float> pitch) {
    if (!pitch || !std::isfinite(*pitch)) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(std::clamp(*pitch, -1000.0f, 1000.0f)));
}

struct KeyColours {
    kavri::Color background;
    // The two fill values are strengths for scaling the accent colour, just as row_edge scales the
    // palette's edge colour.
    float active_fill;
    float highlighted_fill;
    kavri::Color white_key;
    kavri::Color black_key;
    kavri::Color highlighted_body;
    kavri::Color black_body;
    kavri::Color body_highlight;
    kavri::Color key_label;
    kavri::Color active_name;
    kavri::Color dark_row_name;  // names on C, highlighted or tonic black keys
    float row_edge;
};

const KeyColours& key_colours(bool dark) {
    static const Themed<KeyColours> c{
        {argb(0xFF14161D), 0.72f, 0.3f, argb(0xFFD4D9E4), argb(0xFF161820), argb(0xFF383C4A), argb(0xFF101219),
         rgb_alpha(255, 255, 255, 31), rgb_alpha(148, 163, 184, 255), argb(0xFFFFFFFF), argb(0xFFC4CAD6), 0.55f},
        {argb(0xFFF2F4F8), 0.36f, 0.18f, argb(0xFFFCFDFF), argb(0xFFE2E6EE), argb(0xFF484E5E), argb(0xFF242834),
         rgb_alpha(255, 255, 255, 56), rgb_alpha(100, 116, 139, 255), argb(0xFF1C1917), argb(0xFF343A46), 0.65f}};
    return c.in(dark);
}

// The colour of the row's name, none where the row shows no name.
std::optional<kavri::Color> name_colour(const KeyColours& c, bool active, bool highlighted, bool is_c, bool tonic,
                                        bool black, float row_height) {
    // The tests run from strongest to weakest and the first match decides: the active row, then
    // black keys, then the tonic, then C. A C that is also the tonic therefore takes the tonic's
    // colour.
    if (active) {
        return c.active_name;
    }
    if (black) {
        // Black keys are settled here, so the dark inks further down are used on white keys only.
        return is_c || highlighted || tonic ? std::optional<kavri::Color>(c.dark_row_name) : std::nullopt;
    }
    if (tonic) {
        // This ink and the two below are the same in both themes, because the white keys are light
        // in both.
        return argb(0xFF9A3412);
    }
    if (is_c) {
        return argb(0xFF181C26);
    }
    // Other white keys are named only when highlighted or when the row has room: at a row height
    // of 22 a plain D has no name, at 23 it has one.
    if (highlighted || row_height >= 23.0f) {
        return argb(0xFF4C5260);
    }
    return std::nullopt;
}

}  // namespace

std::optional<float> note_move_target(const CanvasViewport& viewport, const SnapMask& mask) {
    const auto* move = std::get_if<NoteMoveDrag>(&viewport.drag);
    if (move == nullptr) {
        return std::nullopt;
    }
    // The grabbed note is looked up by id among the dragged notes; if it is not there, no target
    // is reported.
    const auto grabbed = std::find_if(move->notes.begin(), move->notes.end(),
                                      [move](const NotePitch& n) { return n.id == move->grabbed; });
    if (grabbed == move->notes.end()) {
        return std::nullopt;
    }
    // The shift starts from the pitch stored in the drag, using the drag's own snap setting and
    // the scale mask.
    return moved_pitch(grabbed->pitch, move->delta, move->snap, mask);
}

// Rows are painted one by one, each from back to front: key fill, black key body, scale bar, name,
// bottom line. Later parts overlap earlier ones, so this order has to stay.
void paint_piano_keys(const kavri::Painter& painter, const KeysScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const kavri::Rect& column = layout.keys_rect;
    const kavri::ThemePalette& p = scene.palette;
    const KeyColours& c = key_colours(p.dark);
    const kavri::Color accent = p.accent;
    const float row = layout.row_height;
    const std::optional<int> highlighted = whole_row(scene.highlighted);
    const std::optional<int> active = whole_row(scene.active);

    painter.fill_rect(column, {}, c.background);
    for (int pitch = layout.pitch_low; pitch <= layout.pitch_high; ++pitch) {
        // This is the same formula as for the grid's rows, so keys and rows line up; a change to
        // one needs the same change in the other.
        const float top = static_cast<float>(layout.pitch_high - pitch) * row + layout.notes_rect.top;
        const float bottom = top + row;
        if (bottom < scene.clip.top || top > scene.clip.bottom) {
            continue;
        }
        const int pc = pitch_class_of(pitch);
        const bool black = is_black_key(pc);
        const bool is_active = active == pitch;
        const bool is_highlighted = highlighted == pitch;
        const bool allowed = scene.mask.allowed[static_cast<std::size_t>(pc)];
        // As in the grid, a tonic outside the allowed classes does not count as the tonic.
        const bool tonic = allowed && pc == scene.mask.tonic;
        const kavri::Rect band{column.left, top, column.right, bottom};

        // Active wins over highlighted, which matters during a note move, when both can be the
        // same row.
        const kavri::Color fill = is_active        ? scaled(accent, c.active_fill)
                                  : is_highlighted ? scaled(accent, c.highlighted_fill)
                                  : black          ? c.black_key
                                                   : c.white_key;
        painter.fill_rect(band, {}, fill);

        if (black) {
            // The body stops 18 points short of the column's right edge but is at least 18 points
            // wide: 46 in a 64-point column, 18 in a 24-point one.
            const float body_right = std::max(column.right - 18.0f, column.left + 18.0f);
            const kavri::Rect body{column.left, top + 0.8f, body_right, bottom - 0.8f};
            const kavri::Color body_fill = is_active ? accent : is_highlighted ? c.highlighted_body : c.black_body;
            painter.fill_rect(body, {0, 2, 0, 2}, body_fill);
            painter.line({body.left + 2.0f, body.top + 1.0f}, {body.right - 2.0f, body.top + 1.0f},
                         {0.8f, c.body_highlight});
        }

        if (allowed) {
            // Radii are whole points: 2 on this 3-point bar draws as 1.5, half its width.
            const kavri::Rect bar{column.right - 4.5f, top + 2.5f, column.right - 1.5f,
                                  top + 2.5f + std::max(row - 5.0f, 2.0f)};
            // The bar marks rows within the scale, with the full accent for the tonic. It leaves
            // 2.5 points free above and below, so a 22-point row has a 17-point bar; in very low
            // rows its height stays at 2.
            painter.fill_rect(bar, kavri::CornerRadius::same(2), tonic ? accent : scaled(c.key_label, 0.7f));
        }

        const bool is_c = pc == 0;
        if (const std::optional<kavri::Color> colour =
                name_colour(c, is_active, is_highlighted, is_c, tonic, black, row)) {
            const kavri::LaidOutText name = kavri::layout_plain_text(
                painter, format_note_name(pitch), {kavri::FontFamily::Monospace, is_c ? 10.0f : 9.0f});
            // Names are right-aligned to end 7.5 points from the column's edge, 3 points clear of
            // the scale bar, and centred vertically by their measured height.
            kavri::paint_text_galley(painter, column.right - 7.5f - name.width, top + (row - name.height) / 2.0f,
                                     name, *colour);
        }

        // The line under C has a fixed colour, which sets off the octaves from the themed row
        // lines.
        const kavri::Color edge = is_c ? argb(0xFF646C7E) : scaled(p.edge, c.row_edge);
        painter.line({column.left, bottom}, {column.right, bottom}, {0.8f, edge});
    }
    // The column's border comes last, so the row fills cannot cover it.
    painter.line({column.right, column.top}, {column.right, column.bottom}, {1.0f, p.edge});
}

}  // namespace kavri_pitch::canvas
