// The dialog's view. Sections: formatted texts; small layout helpers (icon
// square, text, rows of centred items, the framed section); the phase
// section; the body; the footer; the sheet.
#include "update/ui/update_sheet.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "kavri/buttons.hpp"
#include "kavri/components/alert_card.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/components/progress_bar.hpp"
#include "kavri/components/toggle_switch.hpp"
#include "kavri/dialogs/sheet.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"

namespace update {

// ---- formatted texts

std::string version_text(std::string_view version) { return "v" + std::string(version); }

// Decimal megabytes, not units of 1,048,576 bytes: 12,345,678 bytes gives "12.3 MB" and 40,000
// bytes gives "0.0 MB".
std::string size_text(std::uint64_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000.0);
}

// Both figures use the same unit: 1,500,000 of 48,200,000 bytes gives "1.5 / 48.2 MB".
std::string download_progress_text(std::uint64_t received, std::uint64_t total) {
    return fmt::format("{:.1f} / {:.1f} MB", static_cast<double>(received) / 1'000'000.0,
                       static_cast<double>(total) / 1'000'000.0);
}

// Stays between 0 and 1: 30 of 120 gives 0.25, and 130 of 120 is held at 1.
float download_fraction(std::uint64_t received, std::uint64_t total) {
    // An unknown or empty size shows an empty bar instead of dividing by zero.
    if (total == 0) return 0.0f;
    const double f = static_cast<double>(received) / static_cast<double>(total);
    return std::isfinite(f) ? static_cast<float>(std::clamp(f, 0.0, 1.0)) : 0.0f;
}

// Chooses the header icon and tone by the position of the phase in the UpdatePhase variant.
// Reordering its alternatives or inserting one changes the look without a compile error, so these
// numbers must change with it.
PhaseHeader phase_header(const UpdatePhase& phase) {
    using kavri::Tone;
    switch (phase.index()) {
        case 2:  // UpToDate
        case 7:  // Launched
            return {139, Tone::Success};
        case 3:  // Available
        case 4:  // Downloading
        case 5:  // Ready
        case 6:  // Preparing
            return {61, Tone::Accent};
        // Danger here and Warning on the next line are the tones that show_phase_section gives the
        // Failed and Incomplete cards.
        case 8: return {134, Tone::Danger};
        case 9: return {134, Tone::Warning};
        default: return {209, Tone::Accent};  // Idle, Checking
    }
}

namespace {

// ---- layout helpers

constexpr float kSectionSpacing = 14.0f;

// One item of a row: its size, and how it draws itself at the cursor.
struct RowItem {
    // The size must be known before drawing, because show_row needs the tallest item before it can
    // place the first. Width 0 marks a strut, which adds height but no gap.
    float width = 0.0f;
    float height = 0.0f;
    std::function<void()> draw;
};

// The closure captures by value, since it runs in show_row after this function has returned.
RowItem icon_item(kavri::IconId icon, float side, kavri::Color color) {
    return {side, side, [=] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                // Reserves the space and moves the cursor on, which is why the position is read
                // first. The icon is then painted over the reserved square.
                ImGui::Dummy({side, side});
                kavri::draw_icon(icon, kavri::Painter::for_current_window(), {at.x, at.y, at.x + side, at.y + side},
                                 color);
            }};
}

// The text is laid out once. The same result gives the size and is later painted, so the measured
// and the drawn text cannot differ.
RowItem text_item(std::string_view text, float size, kavri::Color color) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, {kavri::FontFamily::Proportional, size});
    const float width = laid.width;
    const float height = laid.height;
    return {width, height, [laid = std::move(laid), color, width, height] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::Dummy({width, height});
                kavri::paint_text_galley(kavri::Painter::for_current_window(), at.x, at.y, laid, color);
            }};
}

// A badge is its 11-point text plus 14 × 6 points.
RowItem badge_item(std::string text, kavri::Tone tone) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Laid out only to measure. show_badge gets no size, so the padding added below has to match
    // what it draws or the row's spacing and centring will be off. Text of 30 × 13 gives an item
    // of 44 × 19.
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, {kavri::FontFamily::Proportional, 11.0f});
    return {laid.width + 14.0f, laid.height + 6.0f,
            [text = std::move(text), tone] { kavri::show_badge({text, tone}); }};
}

// The items side by side, `spacing` apart, each centred on the row's height.
void show_row(const std::vector<RowItem>& items, float spacing) {
    float height = 0.0f;
    // The first pass finds the row height, which an empty list leaves at 0.
    for (const RowItem& item : items) height = std::max(height, item.height);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float x = origin.x;
    ImGui::BeginGroup();
    for (const RowItem& item : items) {
        // Rounding makes the offset a whole number: an icon 15 high in a row 28 high gets 6.5,
        // rounded to 7.
        ImGui::SetCursorScreenPos({x, origin.y + std::round((height - item.height) / 2.0f)});
        item.draw();
        if (item.width > 0.0f) x += item.width + spacing;  // a strut takes no place
    }
    // Claims the whole row as one block from its origin, whatever the items did to the cursor, so
    // the next widget starts below the tallest one. Widths 15 and 90 with spacing 10 move x by
    // 125, and taking off the last gap leaves 115. A row of struts alone would give a negative
    // width, hence the lower limit of 0.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({std::max(x - spacing - origin.x, 0.0f), height});
    ImGui::EndGroup();
}

// Narrows the current window's content region on the right for its scope,
// so that "available width" widgets stop at a frame's inner margin.
class ContentRight {
public:
    // Taking the minimum means the region can only shrink, so a nested use cannot reach past the
    // outer margin.
    explicit ContentRight(float right) : window_(ImGui::GetCurrentWindow()), saved_(window_->ContentRegionRect.Max.x) {
        window_->ContentRegionRect.Max.x = std::min(saved_, right);
    }
    // Restores the edge on every way out of the scope; without it, later widgets in the window
    // would stay narrowed.
    ~ContentRight() { window_->ContentRegionRect.Max.x = saved_; }
    // A copy would restore the saved edge a second time, possibly after the window has moved on,
    // so copying is disabled.
    ContentRight(const ContentRight&) = delete;
    ContentRight& operator=(const ContentRight&) = delete;

private:
    ImGuiWindow* window_;
    float saved_;
};

// The framed section: margins 14 left and right, 13 top and bottom, corners
// 10, filled with the palette's window colour (light) or surface colour
// (dark), outlined in its edge colour.
void show_section_frame(const kavri::ThemePalette& palette, const std::function<void()>& contents) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Two layers reverse the paint order: contents go to channel 1, the background to channel 0,
    // and Merge puts channel 0 underneath. Without them the fill would cover the contents.
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({origin.x + 14.0f, origin.y + 13.0f});
    ImGui::BeginGroup();
    {
        // Starts 14 in and ends 14 before the right edge, so a section 300 wide leaves 272 for its
        // contents. The inner scope restores the region before the frame is measured.
        const ContentRight narrowed(origin.x + width - 14.0f);
        contents();
    }
    ImGui::EndGroup();
    // Must directly follow EndGroup, while the last item is still the inner group. The rectangle's
    // lower edge is the bottom of the contents.
    const float inner_bottom = ImGui::GetItemRectMax().y;
    // Contents 20 high starting at 13 end at 33, so the frame is 46 high. Empty contents still
    // give 26, the two margins together.
    const kavri::Rect frame{origin.x, origin.y, origin.x + width, std::max(inner_bottom, origin.y + 13.0f) + 13.0f};
    // Submits the full frame as an item, so the outer group includes the margins and the next
    // widget starts below the frame instead of below the contents.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({frame.width(), frame.height()});
    ImGui::EndGroup();
    layers.SetCurrentChannel(list, 0);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect(frame, kavri::CornerRadius::same(10), palette.dark ? palette.surface : palette.window);
    painter.stroke_rect(frame, kavri::CornerRadius::same(10), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    layers.Merge(list);
}

void show_bar(std::string id, std::string label, std::optional<std::string> value, float fraction, float size,
              bool indeterminate) {
    kavri::ProgressBar bar;
    bar.id = std::move(id);
    bar.label = std::move(label);
    bar.value_text = std::move(value);
    bar.fraction = fraction;
    bar.indeterminate = indeterminate;
    // The height is applied through a helper that returns an adjusted bar, so the fields above
    // must be set before this call.
    kavri::show_progress_bar(kavri::progress_bar_with_height(bar, size));
}

void show_card(std::string id, std::string_view title, std::string_view body, kavri::Tone tone) {
    kavri::AlertCardSpec card;
    card.id_salt = std::move(id);
    card.title = std::string(title);
    card.body = std::string(body);
    card.close_tooltip = "Dismiss";
    card.icon = kavri::kNoIcon;  // the tone's own icon
    card.tone = tone;
    // The cards follow the phase and are drawn again each frame while it lasts, so they offer no
    // close control and the call's result is not needed.
    card.closable = false;
    (void)kavri::show_alert_card(card);
}

}  // namespace

// ---- the phase section

void show_phase_section(kavri::KitContext& context, std::string_view current_version, const UpdatePhase& phase,
                        const UpdateDialogTexts& texts) {
    using kavri::Tone;
    // Resolved once for the frame and the items within it, so that one section uses a single
    // palette.
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    const auto framed = [&](const std::function<void()>& contents) { show_section_frame(palette, contents); };
    // A phase without a branch draws nothing; that is Idle, which show_update_body does not pass
    // on. The closures may capture by reference because show_section_frame runs them before it
    // returns.
    std::visit(
        [&]<class P>(const P& p) {
            if constexpr (std::is_same_v<P, phase::Checking>) {
                // The length of a check is not known, so the bar is indeterminate and has no value
                // text.
                framed([&] { show_bar("uk-checking-bar", std::string(texts.checking), {}, 0.0f, 6.0f, true); });
            } else if constexpr (std::is_same_v<P, phase::UpToDate>) {
                framed([&] {
                    show_row({icon_item(139, 17.0f, palette.success), text_item(texts.up_to_date, 13.5f, palette.text),
                              badge_item(version_text(current_version), Tone::Success)},
                             10.0f);
                });
            } else if constexpr (std::is_same_v<P, phase::Available>) {
                framed([&] {
                    // Sets the two rows 10 apart instead of the body's 14, so they read as one
                    // block. The pop below must stay paired with this push.
                    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, 10.0f});
                    show_row({text_item(texts.new_version, 13.5f, palette.text),
                              text_item(size_text(p.release.size), 11.5f, palette.weak_text)},
                             8.0f);
                    // Reads from the installed version through the icon to the offered one, for
                    // example v1.2 and then v1.3, with the accent on the new version.
                    show_row({badge_item(version_text(current_version), Tone::Neutral),
                              icon_item(10, 13.0f, palette.weak_text),
                              badge_item(version_text(p.release.version), Tone::Accent)},
                             8.0f);
                    ImGui::PopStyleVar();
                });
            } else if constexpr (std::is_same_v<P, phase::Downloading>) {
                framed([&] {
                    show_bar("uk-download-bar", std::string(texts.downloading),
                             download_progress_text(p.received, p.total), download_fraction(p.received, p.total), 7.0f,
                             false);
                });
            } else if constexpr (std::is_same_v<P, phase::Ready>) {
                // Present after a failed launch or reveal. The card goes above the frame, and the
                // release below it stays available for another try.
                if (p.error) show_card("uk-ready-err", texts.incomplete_title, *p.error, Tone::Danger);
                framed([&] {
                    show_row({icon_item(139, 17.0f, palette.success), text_item(texts.new_version, 13.5f, palette.text),
                              badge_item(version_text(p.release.version), Tone::Success),
                              text_item(size_text(p.release.size), 11.5f, palette.weak_text)},
                             10.0f);
                });
            } else if constexpr (std::is_same_v<P, phase::Preparing>) {
                framed([&] { show_bar("uk-installing-bar", std::string(texts.preparing), {}, 0.0f, 6.0f, true); });
            } else if constexpr (std::is_same_v<P, phase::Launched>) {
                // The notice is the card's title and the body stays empty.
                show_card("uk-done-callout", texts.ready_notice, {}, Tone::Success);
            } else if constexpr (std::is_same_v<P, phase::Failed>) {
                // The message comes from the failed step as it is; only the title is translated.
                show_card("uk-error-callout", texts.incomplete_title, p.message, Tone::Danger);
            } else if constexpr (std::is_same_v<P, phase::Incomplete>) {
                show_card("uk-incomplete-callout", texts.incomplete_title, {}, Tone::Warning);
            }
        },
        phase);
}

// ---- the body

void show_update_body(kavri::KitContext& context, std::string_view current_version, bool automatic,
                      const UpdatePhase& phase, const UpdateDialogTexts& texts, std::vector<DialogAction>& actions) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    // Puts 14 points between the parts of the body and keeps the horizontal spacing of the current
    // style.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kSectionSpacing});
    // Idle has nothing to report, so the divider is left out with the section.
    if (!std::holds_alternative<phase::Idle>(phase)) {
        show_phase_section(context, current_version, phase, texts);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        // Reserves one point of height for the divider, so the body's spacing applies above and
        // below it.
        ImGui::Dummy({width, 1.0f});
        kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f}, {}, palette.edge);
    }

    // The automatic-check row: icon and label at the left, the switch at the right end.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    constexpr float kRowHeight = 28.0f;
    ImGui::BeginGroup();
    // A zero-width strut gives the row its height, so the icon and label centre on it.
    show_row({{0.0f, kRowHeight, [] {}}, icon_item(197, 15.0f, palette.weak_text),
              text_item(texts.automatic_label, 13.0f, palette.text)},
             10.0f);
    const kavri::ToggleMetrics metrics =
        kavri::toggle_switch_metrics(kavri::ButtonSize::Auto, palette.large_controls);
    // The switch starts 38 points before the right end, at 342 in a row 380 wide, and is centred
    // with the same rounding as the items of show_row.
    ImGui::SetCursorScreenPos(
        {origin.x + width - 38.0f, origin.y + std::round((kRowHeight - metrics.height) / 2.0f)});
    // A copy for the widget to write to. The stored setting changes only through the action, and
    // the next frame shows what was actually saved.
    bool value = automatic;
    kavri::ToggleSwitch toggle;
    toggle.label = texts.automatic_label;
    toggle.value = &value;
    // The row already shows the label as text, so the switch does not draw it again.
    toggle.show_label = false;
    if (kavri::show_toggle_switch(toggle).changed) {
        actions.emplace_back(action::SetAutomatic{value});
    }
    // Claims the full width and height of the row, so the layout after it does not depend on where
    // the switch left the cursor.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({width, kRowHeight});
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// ---- the footer

void show_update_footer(const UpdatePhase& phase, const UpdateDialogTexts& texts, std::string_view close_label,
                        std::vector<DialogAction>& actions, bool& closed) {
    const auto button = [](std::string_view label, kavri::ButtonKind kind, kavri::IconId icon) {
        kavri::ButtonSpec spec;
        spec.label = label;
        spec.kind = kind;
        spec.size = kavri::ButtonSize::Medium;
        spec.leading_icon = icon;
        return kavri::show_text_button(spec).clicked;
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, ImGui::GetStyle().ItemSpacing.y});
    bool first = true;
    // Called before each button: puts every button but the first on the same line, whichever
    // buttons the phase shows.
    const auto next = [&] {
        if (!first) ImGui::SameLine();
        first = false;
    };
    if (const auto* ready = std::get_if<phase::Ready>(&phase)) {
        next();
        if (button(texts.show_installer_button, kavri::ButtonKind::Ghost, 50)) {
            // Release and path are copied out of the phase, so the action stays valid when the
            // phase is replaced.
            actions.emplace_back(action::RevealInstaller{ready->installer});
        }
        next();
        if (button(texts.install_button, kavri::ButtonKind::Primary, 61)) {
            actions.emplace_back(action::StartInstall{ready->release, ready->installer});
        }
    } else if (const auto* available = std::get_if<phase::Available>(&phase)) {
        next();
        if (button(texts.download_button, kavri::ButtonKind::Primary, 61)) {
            actions.emplace_back(action::StartDownload{available->release});
        }
    } else if (std::holds_alternative<phase::Idle>(phase) || std::holds_alternative<phase::UpToDate>(phase) ||
               std::holds_alternative<phase::Failed>(phase) || std::holds_alternative<phase::Incomplete>(phase)) {
        next();
        if (button(texts.check_button, kavri::ButtonKind::Primary, 93)) {
            actions.emplace_back(action::Check{});
        }
    }
    next();
    // Its own id: the header's close control carries the same label.
    const std::string close = std::string(close_label) + "##uk-footer-close";
    if (button(close, kavri::ButtonKind::Secondary, kavri::kNoIcon)) {
        closed = true;
    }
    ImGui::PopStyleVar();
}

// ---- the sheet

DialogFrame show_update_sheet(kavri::KitContext& context, kavri::KitId dialog, std::string_view current_version,
                              bool automatic, const UpdatePhase& phase, const UpdateDialogTexts& texts) {
    // Comes from the kit's own catalog, not from UpdateDialogTexts, and serves both the header and
    // the footer.
    const std::string close_label(kavri::translate_text(kavri::kit_text_catalog(context), "window.close"));
    const PhaseHeader look = phase_header(phase);
    kavri::SheetSpec spec;
    spec.dialog_id = dialog;
    spec.header = kavri::TitledSheetHeader{look.icon, look.tone, true, std::string(texts.title),
                                           version_text(current_version)};
    spec.close_label = close_label;
    spec.width = 420.0f;
    // Clicking outside or pressing Escape has the same effect as the Close button, since both ways
    // end in frame.closed.
    spec.dismiss_on_outside_click = true;
    spec.dismiss_on_escape = true;

    DialogFrame frame;
    bool closed = false;
    // The callbacks write to frame and closed by reference, so these are complete only after
    // show_sheet has returned.
    const kavri::SheetOutcome outcome = kavri::show_sheet(
        spec, context,
        [&] {
            show_update_body(context, current_version, automatic, phase, texts, frame.actions);
            return kavri::SheetBodyCodes{};
        },
        [&] { show_update_footer(phase, texts, close_label, frame.actions, closed); });
    // Combines the footer's button with the sheet's own dismissal. The caller closes the dialog;
    // this function leaves the state alone.
    frame.closed = closed || outcome.dismissed;
    return frame;
}

}  // namespace update
