/*
 * Draws a gallery section of notice widgets filled with fixed sample data. draw_notices_section
 * fetches the current kit context, paints the heading and a row of badges, then opens two child
 * windows side by side and calls the small show helpers in turn. These place their widgets at the
 * ImGui cursor, so the order of the calls is the order on the page. The table of tones is shared
 * by the badge row and the status bars, and one id links the shake button to the sample it moves.
 */
#include "notices_section.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/action_tile.hpp"
#include "kavri/components/alert_card.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/components/notice_card.hpp"
#include "kavri/components/progress_bar.hpp"
#include "kavri/components/status_bar.hpp"
#include "kavri/components/toast.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/recent_file_row.hpp"
#include "kavri/dialogs/sheet_surface.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/font_table.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

// From the section's origin the left column spans 0 to 600 and the right one 636 to 1232, which
// leaves a gap of 36.
constexpr float kLeftWidth = 600.0f;
constexpr float kRightX = 636.0f;
constexpr float kRightWidth = 596.0f;

using kavri::KitId;
using kavri::Tone;

// The order matters: show_status_bars pairs entry i with message i of its own table and treats
// index 3, here Warning, specially. A tone added here needs a message there too, because that loop
// runs to this array's size.
constexpr std::array<std::pair<Tone, const char*>, 5> kTones = {{
    {Tone::Neutral, "Neutral"},
    {Tone::Accent, "Accent"},
    {Tone::Success, "Success"},
    {Tone::Warning, "Warning"},
    {Tone::Danger, "Danger"},
}};

// trigger_shake and shake_offset must be given the same id, as it is what ties the click to the
// moving sample.
const KitId kShakeId = KitId::of("gallery-shake");

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point at, const char* text) {
    painter.text(at, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

// Keeps the badges and callouts on one line by calling SameLine after each item; NewLine at the
// end closes the row.
void show_badge_row(kavri::KitContext& kit, const kavri::ThemePalette& palette) {
    for (const auto& [tone, name] : kTones) {
        kavri::show_badge({name, tone});
        ImGui::SameLine(0.0f, 8.0f);
    }
    // A second SameLine does not add to the one before it: ImGui measures again from the end of
    // the last item, so the two groups lie 16 apart, not 24.
    ImGui::SameLine(0.0f, 16.0f);
    const float phase = kavri::cycle_phase(1.6f, kit, KitId::of("gallery-pulse"), palette.reduced_motion, true);
    for (const auto& [tone, name] : kTones) {
        kavri::show_tone_callout(palette, tone == Tone::Neutral ? kavri::kNoIcon : kavri::tone_default_icon(tone), name,
                                 tone, tone == Tone::Accent, phase);
        ImGui::SameLine(0.0f, 8.0f);
    }
    ImGui::NewLine();
}

void show_copy_and_shake(kavri::KitContext& kit, const kavri::ThemePalette& palette, const kavri::Painter& painter) {
    kavri::show_copy_button(KitId::of("gallery-copy"), kavri::hosted_chrome_strings(kit), "Copy Info",
                            "melvane 0.1.0 (linux x86_64)");
    ImGui::SameLine(0.0f, 24.0f);
    // The click is handled before shake_offset is read below, so a shake begun in this frame
    // already counts for this frame's offset.
    if (kavri::show_text_button(kavri::secondary_button("Shake")).clicked) {
        kavri::trigger_shake(kit, kShakeId);
    }
    ImGui::SameLine(0.0f, 12.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The offset goes into both the left and the right edge, so the sample slides without changing
    // width: an offset of 4 makes it span at.x + 4 to at.x + 184. The Dummy reserves the unshifted
    // area, which keeps the layout still while the box moves.
    const float dx = kavri::shake_offset(kit, kShakeId);
    const kavri::Rect sample{at.x + dx, at.y, at.x + dx + 180.0f, at.y + 28.0f};
    ImGui::Dummy({180.0f, 28.0f});
    painter.fill_rect(sample, kavri::CornerRadius::same(6), palette.raised);
    painter.stroke_rect(sample, kavri::CornerRadius::same(6), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    painter.text({sample.left + 12.0f, sample.top + 7.0f}, kavri::FontFamily::Proportional, 12.0f, palette.text,
                 "Type the name to confirm");
}

// Passing std::nullopt as the action leaves the card without an action label, and the body may be
// empty, as in the "saved" card. The strings are taken by value and moved into the spec.
kavri::AlertCardSpec card(std::string salt, Tone tone, std::string title, std::string body,
                          std::optional<std::string> action, bool closable) {
    kavri::AlertCardSpec spec;
    spec.id_salt = std::move(salt);
    spec.tone = tone;
    spec.title = std::move(title);
    spec.body = std::move(body);
    spec.action_label = std::move(action);
    spec.closable = closable;
    spec.tooltip = "Shown by the kit gallery";
    return spec;
}

void show_cards() {
    kavri::show_alert_card(card("update", Tone::Accent, "A new version is available",
                                "Melvane 0.2.0 is ready to download and install.", "Update", true));
    kavri::show_alert_card(card("saved", Tone::Success, "Project saved", "", std::nullopt, false));
    // Read before the first child so that the second can start at the same height; its 182 is the
    // first one's width of 170 plus a gap of 12. Both are 112 high, so whatever follows the second
    // also clears the first.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginChild("narrow-card", {170.0f, 112.0f}, false, ImGuiWindowFlags_NoBackground);
    kavri::show_alert_card(card("narrow", Tone::Danger, "Export failed", "The disk is full.", "Retry", true));
    ImGui::EndChild();
    // Too narrow for the action beside the title: the action gets a row of its own.
    ImGui::SetCursorScreenPos({at.x + 182.0f, at.y});
    ImGui::BeginChild("medium-card", {330.0f, 112.0f}, false, ImGuiWindowFlags_NoBackground);
    kavri::show_alert_card(card("medium", Tone::Warning, "The plug-in answered slowly",
                                "Its editor may lag while the take renders.", "Open Plug-in Settings", false));
    ImGui::EndChild();
}

// The tiles split the column around their gap: (596 - 10) / 2 = 293 each, and 293 + 10 + 293 gives
// 596 again. The 10 in SameLine must match the 10 in the width formula.
void show_tiles(const kavri::ThemePalette& palette) {
    kavri::show_action_tile(palette, KitId::of("gallery-tile").with(std::uint64_t{0}),
                            {"Open Vocal Audio…", std::string("WAV, FLAC, MP3, AIFF, Ogg"), 57, true},
                            (kRightWidth - 10.0f) / 2.0f);
    ImGui::SameLine(0.0f, 10.0f);
    kavri::show_action_tile(palette, KitId::of("gallery-tile").with(std::uint64_t{1}),
                            {"Open Project…", std::nullopt, 51, false}, (kRightWidth - 10.0f) / 2.0f);
}

void show_progress_bars() {
    kavri::ProgressBar download;
    download.id = "download";
    download.label = "Downloading update";
    download.fraction = 0.42f;
    download.show_percent = true;
    kavri::show_progress_bar(kavri::progress_bar_with_height(download, 7.0f));
    kavri::ProgressBar render;
    render.id = "render";
    render.label = "Rendering the lead vocal";
    // The text and the fraction are set separately and have to agree by hand: 12.4 / 30.0 is about
    // 0.41.
    render.value_text = "12.4 s of 30.0 s";
    render.fraction = 0.41f;
    render.tone = Tone::Success;
    kavri::show_progress_bar(render);
    const std::array<std::pair<float, Tone>, 3> plain = {
        {{0.08f, Tone::Neutral}, {0.75f, Tone::Warning}, {1.0f, Tone::Danger}}};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        kavri::ProgressBar bar;
        bar.id = "plain" + std::to_string(i);
        bar.fraction = plain[i].first;
        bar.tone = plain[i].second;
        kavri::show_progress_bar(bar);
    }
    kavri::ProgressBar busy;
    busy.id = "busy";
    busy.label = "Checking for updates…";
    // No fraction is set, as the progress is unknown; show_percent is on as well, so this bar
    // covers the two flags together.
    busy.indeterminate = true;
    busy.show_percent = true;
    kavri::show_progress_bar(busy);
}

void show_status_bars() {
    // Entry i belongs to tone i of kTones. The two arrays must stay the same length, because the
    // loop below is bounded by kTones alone. The last message is a single entry made of two
    // adjacent literals.
    static const std::array<const char*, 5> kMessages = {
        "Ready: 3 tracks, 128 notes, nothing to render right now",
        "Analysing pitch of lead-vocal-take-7.wav with the neural detector (block 12 of 40)",
        "Exported corrected.wav and melody.mid to /home/ana/Exports/ballad/final-mixes",
        "The neural pitch model was not found; the YIN detector analysed this take instead",
        "Could not open /home/ana/Takes/broken.wav: the file ends inside its data chunk, 3.2 s before its stated "
        "length",
    };
    for (std::size_t i = 0; i < kTones.size(); ++i) {
        kavri::StatusBar bar;
        bar.id = KitId::of("gallery-status").with(std::uint64_t{i});
        bar.tone = kTones[i].first;
        bar.message = kMessages[i];
        bar.items = {"48 kHz", "Stereo", "YIN"};
        // Index 3 is the Warning bar about the missing model; the other four leave detail unset.
        if (i == 3) {
            bar.detail = "Set a model path in the settings to use the neural detector.";
        }
        kavri::show_status_bar_panel(bar);
    }
}

void show_sheet_bands(kavri::KitContext& kit, const kavri::ThemePalette& palette, const kavri::Painter& painter) {
    // A sheet stacks its pieces without spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, 0.0f});
    // The callback reads the cursor before the Dummy moves it, then paints both texts over the
    // reserved 300 by 36 area, the second one 21 below the first.
    kavri::show_sheet_header(true, palette, kRightWidth, [&] {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({300.0f, 36.0f});
        painter.text({at.x, at.y}, kavri::FontFamily::Emphasis, 15.5f, palette.text, "Keyboard Shortcuts");
        painter.text({at.x, at.y + 21.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                     "Quick reference for transport, editing, and navigation");
    });
    // A stand-in for the sheet's body between its two bands.
    const ImVec2 body = ImGui::GetCursorScreenPos();
    ImGui::Dummy({kRightWidth, 44.0f});
    painter.fill_rect({body.x, body.y, body.x + kRightWidth, body.y + 44.0f}, {}, palette.raised);
    painter.text({body.x + 22.0f, body.y + 14.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "The sheet's body lies between its header and footer bands.");
    const KitId footer = kavri::footer_height_id(KitId::of("gallery-sheet"));
    // As long as no height is stored under the footer's id, the minimum height stands in for it.
    const float remembered = kavri::read_surface_measure(kit, footer).value_or(kavri::kSheetFooterMinHeight);
    kavri::show_sheet_footer(kit, kRightWidth, kRightWidth - 44.0f, footer, remembered, palette, [&](float width) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Right-aligns the buttons by starting 170 before the end of the given width. That number
        // is a fixed allowance for both buttons and the gap of 8, so longer labels need a larger
        // one.
        ImGui::SetCursorScreenPos({at.x + width - 170.0f, at.y});
        kavri::show_text_button(kavri::secondary_button("Cancel"));
        ImGui::SameLine(0.0f, 8.0f);
        kavri::show_text_button(kavri::primary_button("Continue"));
    });
    ImGui::PopStyleVar();
}

// The floating notice's card, fully shown, with a success tone.
void show_notice_card(const kavri::ThemePalette& palette) {
    ImGui::Dummy({1.0f, 4.0f});
    kavri::NoticeCardLook look;
    look.width = 360.0f;
    // The dark fill has alpha 238 of 255, about 93 percent, so a little of what lies behind shows
    // through.
    look.fill = palette.dark ? kavri::color_from_unmultiplied(0x16, 0x19, 0x22, 238) : kavri::Color::rgb(0xFFFFFF);
    look.border = palette.dark ? kavri::color_from_unmultiplied(255, 255, 255, 28)
                               : kavri::color_from_unmultiplied(0x0F, 0x17, 0x2A, 24);
    look.tone = palette.success;
    (void)kavri::show_notice_card(look, [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, kavri::to_imgui_color(palette.text));
        ImGui::TextUnformatted("Exported lead-vocal.wav");
        ImGui::PopStyleColor();
    });
    ImGui::Dummy({1.0f, 4.0f});
}

void show_recent_rows(const kavri::ThemePalette& palette) {
    static const std::array<const char*, 6> kPaths = {
        "/home/ana/Takes/lead-vocal.wav",
        "/home/ana/Projects/ballad.melvane",
        "/Users/bo/Guides/chorus.mid",
        "/take.flac",
        "/home/ana/Takes/second-verse-double-take-with-the-breathy-ending-final-final-v3.aiff",
        "/srv/shared/sessions/2026/december/harmonies/alto-and-tenor/alto.ogg",
    };
    // Zero spacing makes the rows touch like a list. The pop after the loop must stay paired with
    // this push, or later widgets would lose their spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
        kavri::show_recent_file_row(palette, KitId::of("gallery-recent").with("recent").with(std::uint64_t{i}),
                                    kPaths[i]);
    }
    ImGui::PopStyleVar();
}

}  // namespace

// The numbers are written by hand, not measured: the row is placed 41 below the origin, one inside
// this top edge, and the bottom edge at 64 stays 12 above the columns at 76. Moving the row in
// draw_notices_section means changing them here.
kavri::Rect notices_badge_row_rect(kavri::Point origin) {
    return {origin.x, origin.y + 40.0f, origin.x + 1230.0f, origin.y + 64.0f};
}

// Returns the height the section takes up, or 0 with nothing drawn when there is no current kit
// context.
float draw_notices_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Notices");
    caption(painter, palette, {origin.x, origin.y + 22.0f}, "Badges and tone callouts");
    ImGui::SetCursorScreenPos({origin.x, origin.y + 41.0f});
    show_badge_row(*kit, palette);

    const float left_top = origin.y + 76.0f;
    ImGui::SetCursorScreenPos({origin.x, left_top});
    // The child has a fixed size, so samples that outgrow 640 are clipped instead of making the
    // section taller.
    ImGui::BeginChild("notices-left", {kLeftWidth, 640.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_copy_and_shake(*kit, palette, painter);
    show_cards();
    const ImVec2 toast_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({kLeftWidth, 96.0f});
    kavri::paint_toast(kavri::Painter::for_current_window(),
                       {toast_at.x, toast_at.y, toast_at.x + kLeftWidth, toast_at.y + 96.0f}, 12, palette.dark,
                       palette.accent, "Take saved to ballad.melvane");
    show_notice_card(palette);
    show_recent_rows(palette);
    ImGui::EndChild();

    // After EndChild the cursor lies below the left column, so it is set back to left_top to place
    // the right one beside it.
    ImGui::SetCursorScreenPos({origin.x + kRightX, left_top});
    ImGui::BeginChild("notices-right", {kRightWidth, 640.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_tiles(palette);
    show_progress_bars();
    show_status_bars();
    ImGui::Dummy({1.0f, 4.0f});
    show_sheet_bands(*kit, palette, kavri::Painter::for_current_window());
    ImGui::EndChild();
    // 76 for the heading and badge row plus 640 for the columns gives 716, whatever the columns
    // hold. A change to the children's height has to be repeated here.
    return 76.0f + 640.0f;
}

}  // namespace gallery
