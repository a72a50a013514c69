/*
 * Draws caption rows: a control caption with a reset button, a caption with trailing content, an
 * inspector row header and a section caption with a rule. Most rows go through RowCursor, which
 * hands out rectangles from left to right and finally leaves the row to ImGui as one item. The
 * right edge and the left start are read before anything is placed, because placing moves ImGui's
 * cursor. Reset clicks are passed back through the caller's flag.
 */
#include "kavri/components/row_captions.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "components/modal/surface_frame.hpp"
#include "kavri/accessibility.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

constexpr float kItemGap = 5.0f;
constexpr float kResetSize = 16.0f;
// Taken off each side of the 16-point reset box, which leaves an 11-point icon.
constexpr float kResetIconInset = 2.5f;
constexpr float kResetHoverFill = 0.22f;
constexpr float kControlCaptionSize = 11.0f;
constexpr float kRowCaptionSize = 11.5f;
constexpr float kSectionCaptionSize = 10.5f;
constexpr float kRuleGap = 6.0f;
constexpr float kRuleMinRoom = 16.0f;  // the rule needs more room than this
constexpr float kRuleShade = 0.75f;

// Items placed left to right on a row of a fixed height, each centred on it.
class RowCursor {
public:
    // The row starts wherever the cursor stands at construction, so construct it before drawing
    // any of its items.
    RowCursor(float height, float gap) : height_(height), gap_(gap) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        left_ = x_ = at.x;
        top_ = at.y;
    }
    // Moves the cursor to where an item `width` x `height` goes; returns its rectangle.
    Rect place(float width, float height) {
        // The gap goes before each item but the first. With a gap of 5, items 16 and 40 wide take
        // 0 to 16 and 21 to 61.
        if (placed_) x_ += gap_;
        placed_ = true;
        // Centred on the row: an item 12 high in a row of 20 starts 4 points down.
        const Rect r{x_, top_ + (height_ - height) / 2.0f, x_ + width, top_ + (height_ + height) / 2.0f};
        ImGui::SetCursorScreenPos({r.left, r.top});
        x_ += width;
        return r;
    }
    // The rest of the row after the items so far, up to `right`.
    Rect rest(float right) const {
        // Leaves out the gap the next item would need. The min keeps the rectangle from turning
        // negative once the items have passed `right`; its width is then 0.
        const float from = x_ + (placed_ ? gap_ : 0.0f);
        return {std::min(from, right), top_, right, top_ + height_};
    }
    // Leaves the row as one item `width` wide.
    void finish(float width) const {
        // Items may have left the cursor anywhere, so it returns to the row's start and a dummy of
        // the full row moves the layout below it.
        ImGui::SetCursorScreenPos({left_, top_});
        ImGui::Dummy({std::max(width, 1.0f), height_});
    }

private:
    float height_, gap_;
    float left_ = 0.0f, x_ = 0.0f, top_ = 0.0f;
    bool placed_ = false;
};

// A line of text as a placed item of `row`, painted in `color`.
void place_text(RowCursor& row, const Painter& painter, std::string_view text, float size, Color color) {
    const LaidOutText line = layout_plain_text(painter, text, {FontFamily::Proportional, size});
    const Rect r = row.place(line.width, line.height);
    paint_text_galley(painter, r.left, r.top, line, detail::faded(color));
    // Painting alone takes no room in ImGui; the dummy registers the text's area at the position
    // place() set.
    ImGui::Dummy({line.width, line.height});
}

// The control caption's text and the size of its row.
struct CaptionLayout {
    LaidOutText text;
    float width = 0.0f;
    float height = 0.0f;
};
// Must agree with what show_control_caption places, as the inspector header aligns by this width
// before drawing. A changed caption with 50-point text is 50 + 16 + 5 = 71 wide and at least 16
// high; an unchanged one is the size of its text.
CaptionLayout layout_control_caption(const Painter& painter, const ControlCaption& caption) {
    CaptionLayout l;
    l.text = layout_plain_text(painter, caption.caption, {FontFamily::Proportional, kControlCaptionSize});
    l.width = l.text.width + (caption.changed ? kResetSize + kItemGap : 0.0f);
    l.height = std::max(caption.changed ? kResetSize : 0.0f, l.text.height);
    return l;
}

// The right end of the available width in screen points. It depends on the cursor, so callers read
// it before placing items.
float row_right() { return ImGui::GetCursorScreenPos().x + std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

}  // namespace

// The reset button appears only while the caption is marked changed, ahead of the text, which then
// takes the highlight colour.
void show_control_caption(KitContext& context, const ControlCaption& caption, bool& reset_request) {
    const Painter painter = Painter::for_current_window();
    const CaptionLayout layout = layout_control_caption(painter, caption);
    const LaidOutText& text = layout.text;
    RowCursor row(layout.height, kItemGap);
    if (caption.changed) {
        const Rect box = row.place(kResetSize, kResetSize);
        // The salt is the same for each caption, so the inspector header puts its own id on the
        // stack around this call.
        const detail::Interaction hit =
            detail::interact_at(context, detail::widget_ids("caption-reset"), box, ButtonSense::Click);
        const bool hovered = hit.response.hovered;
        if (hovered) {
            painter.fill_rect(box, CornerRadius::same(4),
                              detail::faded(scale_channels(caption.hover_fill, kResetHoverFill)));
        }
        const Rect icon{box.left + kResetIconInset, box.top + kResetIconInset, box.right - kResetIconInset,
                        box.bottom - kResetIconInset};
        draw_icon(caption.reset_icon, painter, icon, detail::faded(hovered ? caption.highlight : caption.reset_color));
        if (hovered) show_tooltip_text(caption.reset_hint);
        context.report_access_node({hit.response.id,
                                    AccessRole::Button,
                                    std::string(caption.reset_hint),
                                    {},
                                    false,
                                    hit.response.enabled,
                                    box});
        // Set on a click and never cleared here; resetting the flag is up to the caller.
        if (hit.response.clicked) reset_request = true;
    }
    const Rect r = row.place(text.width, text.height);
    paint_text_galley(painter, r.left, r.top, text,
                      detail::faded(caption.changed ? caption.highlight : caption.caption_color));
    row.finish(layout.width);
}

void show_caption_with_trailing(KitContext& context, std::string_view id, std::string_view caption, Color color,
                                float height, const std::function<void()>& trailing) {
    const float right = row_right();
    const float left = ImGui::GetCursorScreenPos().x;
    RowCursor row(height, kItemGap);
    place_text(row, Painter::for_current_window(), caption, kRowCaptionSize, color);
    if (trailing) {
        // The trailing content gets the room left after the caption, under an id derived from the
        // caller's `id`.
        detail::show_placed_group(context, KitId{ImGui::GetID(std::string(id).c_str())}.with("trailing"),
                                  row.rest(right), true, trailing);
    }
    row.finish(right - left);
}

// Mode 1 shows a dot and the first caption colour. Other modes use the second colour, and mode 0
// also shows the chip if one is given. The trailing control caption is drawn in each mode.
void show_inspector_row_header(KitContext& context, const InspectorRowHeader& header, const ThemePalette& palette,
                               const std::function<void()>& chip, const ControlCaption& trailing, bool& reset_request) {
    const Painter painter = Painter::for_current_window();
    const float right = row_right();
    const float left = ImGui::GetCursorScreenPos().x;
    const KitId key = KitId{ImGui::GetID(std::string(header.id).c_str())};
    RowCursor row(header.height, kItemGap);
    if (header.mode == 1) {
        const Rect cell = row.place(6.0f, 12.0f);
        ImGui::Dummy({6.0f, 12.0f});
        painter.fill_circle({(cell.left + cell.right) / 2.0f, (cell.top + cell.bottom) / 2.0f}, 2.8f,
                            detail::faded(header.dot));
    }
    place_text(row, painter, header.caption, kRowCaptionSize,
               header.mode == 1 ? header.first_caption : header.second_caption);
    if (header.mode == 0 && chip) {
        const Rect rest = row.rest(right);
        // The chip's frame has no width of its own and takes that of its contents, so its size is
        // known only from the returned rectangle.
        const Rect placed = detail::show_placed_group(context, key.with("chip"), rest, false, [&] {
            detail::show_margin_frame(std::nullopt, {4.0f, 4.0f, 2.0f, 2.0f}, palette.surface, CornerRadius::same(4),
                                      chip);
        });
        // Claims the chip's room in the row after it was drawn, so the rest computed below begins
        // behind it.
        row.place(placed.width(), placed.height());
    }
    // Its size is known before it is drawn: placed at the row's end in every pass.
    const CaptionLayout caption = layout_control_caption(painter, trailing);
    const Rect rest = row.rest(right);
    // Right-aligned: in a rest from 100 to 300 a 71-point caption starts at 229. If it doesn't
    // fit, it starts at the left of the rest and runs past the right edge, not over the items
    // before it.
    ImGui::SetCursorScreenPos(
        {std::max(rest.right - caption.width, rest.left), rest.top + (rest.height() - caption.height) / 2.0f});
    ImGui::PushID(std::string(header.id).c_str());
    show_control_caption(context, trailing, reset_request);
    ImGui::PopID();
    // Spans the full width whatever was shown, so rows take the same room in each mode.
    row.finish(right - left);
}

void show_section_caption(std::string_view caption, Color caption_color, Color rule) {
    const Painter painter = Painter::for_current_window();
    const float right = row_right();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const LaidOutText text = layout_plain_text(painter, caption, {FontFamily::Proportional, kSectionCaptionSize});
    paint_text_galley(painter, at.x, at.y, text, detail::faded(caption_color));
    const float rest = right - (at.x + text.width);
    // In a 200-point row with 60-point text, 140 remain and the rule runs from 66 to 200 at half
    // the text's height. With 190-point text the 10 left are too few and the rule is dropped.
    if (rest > kRuleMinRoom) {
        const float y = at.y + text.height / 2.0f;
        painter.line({at.x + text.width + kRuleGap, y}, {right, y},
                     {1.0f, detail::faded(scale_channels(rule, kRuleShade))});
    }
    // Takes up the whole row's width, at the height of the text.
    ImGui::Dummy({std::max(right - at.x, 1.0f), text.height});
}

}  // namespace kavri
