/*
 * Lays out the pieces found inside the kit's dialogs in two child windows side by side, without
 * opening a dialog. Inside a column everything flows from the ImGui cursor, with captions and gaps
 * as ordinary items between the widgets. Whatever a control answers is turned into a short text in
 * one shared string. The heading prints that string before the widgets run, so a click shows up
 * there in the next frame.
 */
#include "stage_section.hpp"

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/dialogs/about_content.hpp"
#include "kavri/dialogs/action_tile_grid.hpp"
#include "kavri/dialogs/decision_footer.hpp"
#include "kavri/dialogs/notice_row.hpp"
#include "kavri/dialogs/stage_text.hpp"
#include "kavri/dialogs/subject_file.hpp"
#include "kavri/font_table.hpp"
#include "kavri/hosted/hosted_chrome_pieces.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

constexpr float kLeftWidth = 600.0f;
// The left column ends at 600, so 36 points separate the two; the right one ends at 636 + 596 =
// 1232.
constexpr float kRightX = 636.0f;
constexpr float kRightWidth = 596.0f;

using kavri::KitId;
using kavri::Tone;

// What the section's controls answered last.
std::string& last_answer() {
    // Created on the first call and kept for the life of the program. Callers get a reference and
    // assign through it.
    static std::string s = "none";
    return s;
}

void caption(const kavri::ThemePalette& palette, const char* text) {
    // The position is taken before Dummy moves the cursor down. The text is painted directly and
    // not laid out, so a caption wider than the reserved 200 points still shows without affecting
    // the layout.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({200.0f, 18.0f});
    kavri::Painter::for_current_window().text({at.x, at.y}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                                              text);
}

// An invisible item of the given height. ImGui adds its own item spacing around it, so the visible
// distance is larger than the number.
void gap(float points) { ImGui::Dummy({1.0f, points}); }

void show_tile_grids(const kavri::ThemePalette& palette) {
    const std::vector<kavri::ActionTile> tiles = {
        {{"Open Vocal Audio…", std::string("WAV, FLAC, MP3, AIFF, Ogg"), 57, true}, {1, 0}},
        {{"Open Project…", std::string("A saved .melvane session"), 51, false}, {2, 0}},
        {{"Record a Take", std::string("From the default microphone"), 63, false}, {3, 0}},
    };
    // One grid per pass, over the first one, two and then three tiles. The count is mixed into the
    // id, because the same tiles appear in several grids and would otherwise share one id.
    for (std::size_t count = 1; count <= tiles.size(); ++count) {
        std::optional<kavri::ActionPayload> chosen;
        kavri::show_action_tile_grid(palette, KitId::of("gallery-stage-tiles").with(std::uint64_t{count}),
                                     std::span(tiles).first(count), chosen);
        // Stays empty in frames where nothing was chosen, so the last answer is kept. A chosen
        // payload of {2, 0} is recorded as "tile 2".
        if (chosen) {
            last_answer() = "tile " + std::to_string(chosen->first);
        }
        gap(6.0f);
    }
}

void show_notice_rows(const kavri::ThemePalette& palette) {
    // Built anew in every frame, so dismissing a notice only records the answer and the row stays
    // on the page.
    const std::array<kavri::Notice, 2> notices = {{
        {Tone::Warning, kavri::kNoIcon, "The plug-in answered slowly", "Its editor may lag while the take renders.",
         true, "Dismiss"},
        {Tone::None, kavri::kNoIcon, "Without a tone the title starts at the edge",
         "The title block takes the chip's room.", true, "Dismiss"},
    }};
    for (const kavri::Notice& notice : notices) {
        bool dismissed = false;
        // The frame runs the callback that draws the row, and the row reports through the captured
        // flag. Frame and row get the same width.
        kavri::show_surface_frame(palette, kLeftWidth,
                                  [&] { kavri::show_notice_row(palette, kLeftWidth, notice, dismissed); });
        if (dismissed) {
            last_answer() = "dismissed";
        }
        gap(6.0f);
    }
}

void show_subject_files(const kavri::ThemePalette& palette) {
    const kavri::SubjectFileColors colors{palette.accent, palette.text, palette.weak_text};
    kavri::show_subject_file_block(
        {"ballad.melvane", {"Unsaved", Tone::Warning}, "Changed 2 minutes ago", colors});
    gap(8.0f);
    kavri::show_subject_file_block({"lead-vocal-take-07-with-doubled-chorus-harmonies-and-the-second-bridge-retimed-by-hand-final-master.wav",
                                    {"Imported", Tone::Success},
                                    "Hover the name to read it whole.",
                                    colors});
    gap(8.0f);
    // The case without a file: name and detail line are both absent, and only the badge has
    // something to say.
    kavri::show_subject_file_block({std::nullopt, {"No file", Tone::Neutral}, std::nullopt, colors});
}

void fact_row(const kavri::ThemePalette& palette, const char* label, const char* value, float width = kRightWidth) {
    // Label and value sit in fixed columns, the value 180 points in. A label longer than that
    // would run into its value.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, 26.0f});
    const kavri::Painter p = kavri::Painter::for_current_window();
    p.text({at.x, at.y + 6.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text, label);
    p.text({at.x + 180.0f, at.y + 6.0f}, kavri::FontFamily::Emphasis, 12.0f, palette.text, value);
}

void show_about_pieces(const kavri::ThemePalette& palette) {
    static const std::array<std::pair<const char*, const char*>, 3> facts = {{
        {"Pitch Analysis", "SwiftF0 Neural ONNX + Vocal YIN"},
        {"Vocal Companion", "Sorvint.vst3"},
        {"Audio Engine", "48 kHz, 64-bit mix"},
    }};
    kavri::AboutFactsList list;
    // The list is driven by callbacks: it has to be told the count, and it asks for each fact by
    // index. The callbacks capture locals by reference, so the list must not be kept beyond this
    // function.
    list.count = facts.size();
    list.fact_row = [&](std::size_t i, KitId) { fact_row(palette, facts[i].first, facts[i].second); };
    list.separator = [&] {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({kRightWidth, 1.0f});
        kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + kRightWidth, at.y + 1.0f}, {},
                                                       palette.edge);
    };
    list.closing_row = [&] {
        bool clicked = false;
        // This row is narrowed from 596 to 480 points, which leaves 116 for the Reveal button.
        kavri::show_about_path_row([&] { fact_row(palette, "Data Folder", "~/.local/share/Melvane", 480.0f); }, "Reveal",
                                   clicked);
        // The click leaves the closing row as its return value; the function then reads the
        // outcome from the flag passed to the list.
        return clicked;
    };
    bool reveal = false;
    kavri::show_about_facts_list(KitId::of("gallery-stage-facts"), list, reveal);
    if (reveal) {
        last_answer() = "reveal";
    }
    gap(10.0f);
    kavri::show_about_version_line(palette, 120.0f, "v0.1.0", Tone::Accent, "build 2026-12-17 · Linux x86-64",
                                   palette.weak_text);
}

void show_footer_and_chrome() {
    bool keep = false;
    const std::uint8_t code = kavri::show_decision_footer_buttons({"Don't Save", "Cancel", "Save"}, keep);
    // Cancel arrives through its own flag and not as a code, so both are tested. The flag wins;
    // after that, code 2 is "don't save" and any other code but zero is "save".
    if (code != 0 || keep) {
        last_answer() = keep ? "cancel" : code == 2 ? "don't save" : "save";
    }
    gap(10.0f);
    // Limits the label to 220 points and is popped right after it, so the controls beside it do
    // not inherit the width.
    ImGui::PushItemWidth(220.0f);
    kavri::show_hosted_window_label("Sorvint — Lead Vocal insert 1 (a label cut to its width)");
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 16.0f);
    const auto chrome_button = [](kavri::IconId icon, const char* label) {
        // The inner lambda outlives this call, so it has to copy the icon and the label; captured
        // by reference they would dangle.
        return [icon, label] {
            kavri::IconButtonSpec spec;
            spec.icon = icon;
            spec.label = label;
            return kavri::draw_icon_button(spec).clicked;
        };
    };
    const kavri::HostedControlFlags flags = kavri::show_hosted_window_controls(
        {chrome_button(76, "Close"), chrome_button(23, "Reset to default size"), chrome_button(36, "Toggle bypass"),
         0});
    if (flags.close || flags.second || flags.third) {
        // One answer per frame: close goes before reset, and reset before bypass.
        last_answer() = flags.close ? "close" : flags.second ? "reset" : "bypass";
    }
}

}  // namespace

float draw_stage_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    if (kavri::current_kit_context() == nullptr) {
        return 0.0f;
    }
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Dialog stage widgets");
    painter.text({origin.x + 200.0f, origin.y + 2.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "last answer: " + last_answer());
    const float top = origin.y + 28.0f;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar;

    ImGui::SetCursorScreenPos({origin.x, top});
    // Both columns have a fixed height of 660, and the section reports 28 + 660 whatever they
    // contain. Content that grows past this is cut off at the window's edge, so the three places
    // that use 660 have to be raised together.
    ImGui::BeginChild("stage-left", {kLeftWidth, 660.0f}, false, flags);
    caption(palette, "Action tiles: one, two and three");
    show_tile_grids(palette);
    gap(6.0f);
    caption(palette, "Notice rows in surface frames: with and without tone");
    show_notice_rows(palette);
    gap(6.0f);
    caption(palette, "Stage text block and hero text column");
    kavri::show_stage_text_block(kLeftWidth, "Start a new vocal session",
                                 "Open a take, record one, or continue where you left off.", palette.text,
                                 palette.weak_text);
    gap(8.0f);
    // The caption here stands in for the hero's own texts; the column calls it back while it is
    // being laid out.
    kavri::show_startup_hero_text_column(
        kLeftWidth, [&] { caption(palette, "(the hero's own texts)"); },
        "Everything runs locally on your machine — zero cloud uploads.", palette.weak_text);
    ImGui::EndChild();

    ImGui::SetCursorScreenPos({origin.x + kRightX, top});
    ImGui::BeginChild("stage-right", {kRightWidth, 660.0f}, false, flags);
    caption(palette, "Subject files: a short name, a long name, none");
    show_subject_files(palette);
    gap(10.0f);
    caption(palette, "About facts with the path row, and the version line");
    show_about_pieces(palette);
    gap(10.0f);
    caption(palette, "Decision footer with an extra button; hosted window label and controls");
    show_footer_and_chrome();
    ImGui::EndChild();
    return 28.0f + 660.0f;
}

}  // namespace gallery
