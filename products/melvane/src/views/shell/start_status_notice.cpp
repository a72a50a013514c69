/*
 * The view context and the view state are turned here into a start dialog, a strip along the
 * bottom edge and a notice card that fades with age. Wording is kept apart from drawing: the text
 * functions only read their arguments, and the drawing functions call them on each pass. Choices
 * in the start dialog are not carried out here but become actions pushed onto the caller's list.
 * The notice depends on the pass before it, since its hover flag is stored in the view state after
 * drawing and read at the next drawing to set the opacity.
 */
#include "app/views/shell/start_status_notice.hpp"

// Sections: start screen, status bar texts, status bar, floating notice.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/i18n/app_texts.hpp"
#include "app/i18n/key_names.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "engine/correction/clip_correction.hpp"
#include "json/writer.hpp"
#include "kavri/components/notice_card.hpp"
#include "kavri/components/status_bar.hpp"
#include "kavri/dialogs/startup_dialog.hpp"
#include "kavri/percent_text.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_pitch/app_mark.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/minutes_seconds.hpp"
#include "views/workspace/notice_chip.hpp"

namespace app::views {

namespace {

// The kit's audio-file icon: icon ids are one byte, so 313 has no icon.
constexpr kavri::IconId kAudioTileIcon = 57;
constexpr kavri::IconId kRecordIcon = 119;

std::string text_of(const kavri::TextCatalog& catalog, std::string_view key) {
    return std::string(kavri::translate_text(catalog, key));
}

// ---- start screen ----------------------------------------------------------

kavri::StartupDialog start_dialog(const ViewContext& view, const kavri::TextCatalog& catalog,
                                  const kavri::ThemePalette& palette) {
    kavri::StartupDialog dialog;
    // The palette is captured by value because the dialog calls this after start_dialog has
    // returned.
    dialog.mark = [palette](const kavri::Painter& painter, const kavri::Rect& rect) {
        kavri_pitch::paint_app_mark(painter, rect, palette);
    };
    dialog.id = kavri::KitId::of("melvane-start");
    dialog.title = "Melvane";
    dialog.subtitle = text_of(catalog, "start.subtitle");
    dialog.version = "0.1.0";
    // The second field of each entry is the id that comes back as the decision's text.
    // start_screen_action compares against these same strings, so a change here needs one there.
    dialog.actions = {{std::nullopt, "audio", text_of(catalog, "file.open_audio"), kAudioTileIcon, 0},
                      {std::nullopt, "project", text_of(catalog, "file.open_project"), 51, 0},
                      {std::nullopt, "mic", text_of(catalog, "file.record_mic"), 119, 0}};
    dialog.recent = start_screen_recent(view);
    dialog.hint = text_of(catalog, "start.hint");
    dialog.demo_label = text_of(catalog, "start.demo");
    dialog.close_label = text_of(catalog, "action.close");
    dialog.width = 588.0f;
    return dialog;
}

}  // namespace

// Keeps the order of the recent paths but leaves out those that are not valid UTF-8, so a position
// in this list need not be the same position in view.recent_paths.
std::vector<std::string> start_screen_recent(const ViewContext& view) {
    std::vector<std::string> recent;
    for (const std::filesystem::path& path : view.recent_paths)
        if (json::is_valid_utf8(path.native())) recent.push_back(path.native());
    return recent;
}

// Translates a dialog decision into an action without touching any state. Nothing is returned for
// an unknown id, for a recent entry no longer in the list, and for kinds that carry no action.
// Closing on Primary is left to show_start_screen.
std::optional<AppAction> start_screen_action(const ViewContext& view, const kavri::StartupDecision& decision) {
    using Kind = kavri::StartupDecision::Kind;
    switch (decision.kind) {
        case Kind::Action:
            if (decision.text == "audio") return action::ChooseFile{FileDialogKind::VocalAudio};
            if (decision.text == "project") return action::ChooseFile{FileDialogKind::Project};
            if (decision.text == "mic") return action::ToggleRecording{};
            return std::nullopt;
        case Kind::Recent:
            // The entry is looked up by its text rather than by position, because
            // start_screen_recent may have skipped paths.
            for (const std::filesystem::path& path : view.recent_paths) {
                if (path.native() != decision.text) continue;
                // The extension alone decides: a .melvane path is opened as a project, and other
                // paths are imported as audio.
                if (path.extension() == ".melvane") return action::RunFileCommand{OpenProject{path}};
                return action::RunFileCommand{ImportAudio{path}};
            }
            return std::nullopt;
        case Kind::Secondary: return action::RunFileCommand{LoadDemo{}};
        case Kind::None:
        case Kind::ClearRecent:
        case Kind::Primary: break;
    }
    return std::nullopt;
}

namespace {

// ---- status bar texts -------------------------------------------------------

constexpr std::string_view kStatusKeys[] = {"status.loading_demo", "status.importing", "status.analyzing",
                                            "status.rendering",    "status.exporting", "status.aligning"};

// The clamp comes before the cast, so the result lies between 0 and 100. For example, 0.426 gives
// 43.
std::uint32_t rounded_percent(double fraction) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

std::optional<std::string> busy_text(const ViewContext& view, const kavri::TextCatalog& catalog,
                                     kavri::UiLanguage language) {
    // The status value is used directly as an index, so the order of kStatusKeys must follow the
    // values of AppStatus. A value past the end of the array means there is no busy text.
    const auto index = static_cast<std::size_t>(view.status);
    if (index >= std::size(kStatusKeys)) return std::nullopt;
    std::string text = text_of(catalog, kStatusKeys[index]);
    // The percentage appears only once there is measurable progress. A NaN fails this comparison
    // too and so does not reach the rounding.
    if (view.progress > 0.001f) text += " · " + kavri::format_percent(language, rounded_percent(view.progress));
    return text;
}

std::optional<std::string> note_summary(const ViewContext& view, const ViewState& state) {
    // The canvas panel sets focused_note to the note under the pointer, so this line describes the
    // hovered note, not the selection.
    if (!state.focused_note || !view.clip) return std::nullopt;
    const auto& notes = view.clip->notes;
    const auto it = std::ranges::find_if(notes, [&](const engine::NoteView& n) { return n.id == *state.focused_note; });
    // The id can outlast its note when the clip changes. The caller then falls back to the scale
    // and key text.
    if (it == notes.end()) return std::nullopt;
    const double concert = view.project ? view.project->tuning.concert_pitch_hz : 440.0;
    const kavri_pitch::PitchLabel label = kavri_pitch::format_pitch_label(it->target_pitch);
    // Equal temperament around note 69, which sounds at the concert pitch. With 440 Hz, a target
    // of 57 is twelve semitones lower and gives 220 Hz, and 60 gives about 261.6 Hz.
    const double hz = concert * std::exp2((static_cast<double>(it->target_pitch) - 69.0) / 12.0);
    // Rounded to whole milliseconds, 0.2504 s becoming 250. The clamp keeps the later cast in
    // range and shows 0 when the end lies before the start.
    const double ms = std::clamp(std::round((it->end_seconds - it->start_seconds) * 1000.0), 0.0, 4294967295.0);
    // The two gains are summed before the clamp, so 8 dB of leveling and 6 dB of gain read as
    // +12.0 dB, not 14.
    const float gain = std::clamp(it->leveling_db + it->gain_db, -24.0f, 12.0f);
    return fmt::format("{} {:+}¢ · {:.1f} Hz · {} ms · {} dB · {} st", label.name, label.cents, hz,
                       static_cast<std::uint32_t>(ms), signed_number_text(gain, 1),
                       signed_number_text(it->formant_semitones, 1));
}

std::optional<harmony::Scale> project_scale(const ViewContext& view) {
    return view.project ? project_scale_of(*view.project) : std::nullopt;
}

std::string scale_and_key_text(const ViewContext& view, const kavri::TextCatalog& catalog) {
    const std::optional<harmony::Scale> scale = project_scale(view);
    // A chromatic scale restricts nothing, so it is worded like having no scale at all.
    const bool locked = scale && scale->kind.tag != harmony::ScaleKind::Tag::Chromatic;
    const std::string key_text = view.clip ? detected_key_text(view.clip->key, catalog) : std::string();
    if (locked) {
        std::string text = text_of(catalog, "scale.label") + ": " +
                           std::string(tonic_name(static_cast<std::uint8_t>(scale->tonic))) + " " +
                           std::string(scale_kind_label(static_cast<std::uint16_t>(scale->kind.tag), catalog));
        if (!key_text.empty()) text += " · " + key_text;
        return text;
    }
    // Without a restricting scale the detected key is still shown, after the chromatic label. With
    // neither scale nor key, the plain ready text remains.
    if (!key_text.empty()) return text_of(catalog, "scale.chromatic") + " · " + key_text;
    return text_of(catalog, "status.ready");
}

}  // namespace

// ---- start screen ----------------------------------------------------------

void show_start_screen(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                       AppActionList& actions) {
    if (!state.start_screen_open) return;
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    const kavri::StartupDecision decision = kavri::show_startup_dialog(start_dialog(view, catalog, kavri::resolve_context_theme(context)), context);
    // A decision that yields an action closes the screen after queueing it. Primary closes it
    // without an action, and any other decision leaves it open for the next pass.
    if (std::optional<AppAction> queued = start_screen_action(view, decision)) {
        actions.push_back(std::move(*queued));
        state.start_screen_open = false;
    } else if (decision.kind == kavri::StartupDecision::Kind::Primary) {
        state.start_screen_open = false;
    }
}

// ---- status bar texts -------------------------------------------------------

std::string status_left_text(const ViewContext& view, const ViewState& state, kavri::UiLanguage language) {
    // The checks below run from most to least urgent and the first that applies supplies the whole
    // message. A running take hides busy work, busy work hides an audio error, and a hovered note
    // is described only when none of these holds and no span is stale.
    const kavri::TextCatalog catalog = app_text_catalog(language);
    if (view.recording)
        return text_of(catalog, "status.recording") + " · " + kavri_pitch::format_minutes_seconds(view.recording_seconds);
    if (std::optional<std::string> busy = busy_text(view, catalog, language)) return *busy;
    if (view.audio_error) return *view.audio_error;
    // An edit is being rendered: what plays is the audio before it.
    if (!view.stale_spans.empty()) return text_of(catalog, "status.rendering");
    if (std::optional<std::string> note = note_summary(view, state)) return *note;
    return scale_and_key_text(view, catalog);
}

std::string status_right_text(const ViewContext& view, const ViewState& state, kavri::UiLanguage language) {
    const kavri::TextCatalog catalog = app_text_catalog(language);
    // The clip's rate comes first, then the project's. With neither the rate is 0 and reads "0.0
    // kHz"; a rate of 44100 reads "44.1 kHz".
    const std::uint32_t rate =
        view.clip ? view.clip->project_rate : (view.project ? view.project->render_settings.sample_rate : 0);
    const std::size_t notes = view.clip ? view.clip->notes.size() : 0;
    const std::array<kavri::MessageArg, 1> count = {{{"count", std::to_string(notes)}}};
    const double zoom = std::isfinite(state.canvas_viewport.time_zoom) ? state.canvas_viewport.time_zoom : 1.0;
    // A zoom of 1.35 reads as 135 percent. Values under 100 are shown as 100, and the upper limit
    // keeps the cast in range.
    const auto zoom_percent = static_cast<std::uint32_t>(std::clamp(std::round(zoom * 100.0), 100.0, 4294967295.0));
    return fmt::format("{} · {:.1f} kHz · {} · {}", view.detector_fallback ? "Vocal YIN" : "SwiftF0",
                       static_cast<double>(rate) / 1000.0, kavri::translate_and_format(catalog, "status.notes_count", count),
                       kavri::format_percent(language, zoom_percent));
}

kavri::Tone status_tone(const ViewContext& view) {
    if (view.recording) return kavri::Tone::Accent;
    // An error colours the bar only in the Ready status. While other work runs, status_left_text
    // may be showing the busy text in its place, which should not look like an error.
    if (view.status == AppStatus::Ready && view.audio_error) return kavri::Tone::Danger;
    return kavri::Tone::Neutral;
}

// ---- status bar -------------------------------------------------------------

void show_status_bar(const ViewContext& view, const ViewState& state) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Placed against the bottom edge, but never above the top when the display is lower than the
    // bar.
    ImGui::SetNextWindowPos({0.0f, std::max(display.y - kStatusBarHeight, 0.0f)});
    ImGui::SetNextWindowSize({display.x, kStatusBarHeight});
    // These three pushes are matched by the PopStyleVar(3) after End. A push added here needs that
    // count raised, or the style leaks into later windows.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // Not NoBringToFrontOnFocus: such a window is created behind the others,
    // here behind the main window.
    ImGui::Begin("melvane-status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground);
    kavri::StatusBar bar;
    bar.id = kavri::KitId::of("melvane-status");
    bar.message = status_left_text(view, state, state.ui_language);
    bar.tone = status_tone(view);
    // A running take shows the record mark, not the error mark.
    if (view.recording) bar.icon = kRecordIcon;
    bar.readout = status_right_text(view, state, state.ui_language);
    (void)kavri::show_status_bar_panel(bar);
    ImGui::End();
    ImGui::PopStyleVar(3);
}

// ---- floating notice ---------------------------------------------------------

std::string notice_card_text(std::string_view text, float wrap_width) {
    // Counts lines by dividing the wrapped height by the height of one line. A line height of zero
    // counts as one line, which avoids the division.
    const auto lines_of = [&](std::string_view t) {
        const float line = ImGui::GetTextLineHeight();
        const ImVec2 size = ImGui::CalcTextSize(t.data(), t.data() + t.size(), false, wrap_width);
        return line > 0.0f ? static_cast<int>(std::lround(size.y / line)) : 1;
    };
    if (lines_of(text) <= kNoticeMaxLines) return std::string(text);
    // The longest head (cut at a character boundary) that fits with the ellipsis.
    std::size_t low = 0;
    // From here on, low is the longest cut found to fit and high is a length taken as too long.
    // The full text has just failed the line check, so it can start as high.
    std::size_t high = text.size();
    // The ellipsis is measured together with the head, since it can itself push the last word onto
    // a new line.
    const auto fits = [&](std::size_t n) { return lines_of(std::string(text.substr(0, n)) + "\u2026") <= kNoticeMaxLines; };
    while (high - low > 1) {
        std::size_t mid = (low + high) / 2;
        while (mid > low && (static_cast<unsigned char>(text[mid]) & 0xC0) == 0x80) --mid;
        // Stepping back to a character boundary has arrived at low again. Another round would
        // choose the same middle, so the search ends here.
        if (mid == low) break;
        (fits(mid) ? low : high) = mid;
    }
    std::string head(text.substr(0, low));
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + "\u2026";
}

// Full opacity lasts until an age of 4.65 s, then falls over 0.35 s: 4.825 s gives 0.5. It stops
// at 0.15 rather than 0, so the card stays faintly visible for as long as the notice is present.
// Hovering restores full opacity, and an age that is not finite counts as new.
float notice_opacity(float age_seconds, bool hovered) {
    if (hovered) return 1.0f;
    const float age = std::isfinite(age_seconds) ? std::max(age_seconds, 0.0f) : 0.0f;
    return std::clamp((5.0f - age) / 0.35f, 0.15f, 1.0f);
}

void show_floating_notice(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                          AppActionList& actions) {
    if (view.notice == nullptr || !view.notice->has_value()) {
        // Cleared so that the next notice does not start out as hovered because of the last one.
        state.notice_hovered = false;
        return;
    }
    const Notice& notice = **view.notice;
    const kavri::ThemePalette palette = kavri::resolve_context_theme(context);
    // The hover flag is the one stored by the pass before, as the card of this pass has not been
    // laid out yet.
    const float a = notice_opacity(view.notice_age_seconds, state.notice_hovered);
    // Scales an alpha by the fade: at an opacity of 0.5, 238 becomes 119.
    const auto alpha = [&](float full) { return static_cast<std::uint8_t>(std::lround(full * a)); };
    kavri::NoticeCardLook look;
    look.fade = a;
    look.fill = palette.dark ? kavri::color_from_unmultiplied(0x16, 0x19, 0x22, alpha(238))
                             : kavri::color_from_unmultiplied(255, 255, 255, alpha(246));
    look.border = palette.dark ? kavri::color_from_unmultiplied(255, 255, 255, alpha(28))
                               : kavri::color_from_unmultiplied(0x0F, 0x17, 0x2A, alpha(24));
    switch (notice.kind) {
        case NoticeKind::Info: look.tone = palette.accent; break;
        case NoticeKind::Success: look.tone = kavri::Color::rgb(0x34D399); break;
        case NoticeKind::Warning: look.tone = kavri::Color::rgb(0xFBBF24); break;
        case NoticeKind::Error: look.tone = kavri::Color::rgb(0xF87171); break;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // On a 1280 px display with a 300 px inspector, 932 px remain and the card takes its maximum
    // of 520. On narrow displays it keeps 240 even if less is free.
    look.width = std::clamp(display.x - state.inspector_width - 48.0f, 240.0f, 520.0f);
    // Moves the card left by half the inspector's width. For 1280 and 300 px that puts its centre
    // at 490, the middle of the first 980 px. The shift is limited to a quarter of the display, so
    // a very wide inspector cannot push it further.
    const float shift = std::min(display.x * 0.25f, std::max(state.inspector_width * 0.5f, 0.0f));
    // An open lane panel lifts the card by the panel's height plus 38 px, with the height first
    // held to 132 to 200. A height of 160 thus raises it by 198 px, against 42 px without the
    // panel.
    const float raise =
        state.lane_panel_shown ? std::clamp(state.lane_panel_height, 132.0f, 200.0f) + 38.0f : 42.0f;

    // The pivot makes this point the bottom centre of the window, so a taller notice grows upward
    // and its lower edge stays put.
    ImGui::SetNextWindowPos({display.x * 0.5f - shift, display.y - raise}, ImGuiCond_Always, {0.5f, 1.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("pitch-floating-toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground);
    // Above the start screen and the sheets, so that a notice is read wherever it is raised.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Read before the card is drawn, so it is the height this pass really has. It is compared with
    // the card's own height further down.
    const float window_height = ImGui::GetWindowHeight();
    const kavri::Color text = kavri::scale_opacity(palette.text, a);
    bool cut = false;
    const kavri::KitResponse card = kavri::show_notice_card(look, [&] {
        // The row reports whether it had to shorten the text, which later decides if a tooltip is
        // needed. It also receives the action list.
        cut = show_notice_chip_row(look.tone, a, notice.text, text, app_text_catalog(state.ui_language), actions);
    });
    // Over the close button too, which takes the card's item hover.
    state.notice_hovered = card.hovered || ImGui::IsWindowHovered();
    // The hover text: the whole text when the card cuts it, and the technical detail.
    if (card.hovered && (cut || !notice.detail.empty()))
        kavri::show_tooltip_text(notice.detail.empty() ? notice.text : notice.text + "\n" + notice.detail);
    // The window takes its new size a pass late: ask for that pass, or the card stays cut.
    if (std::abs(window_height - card.rect.height()) > 0.5f) context.request_repaint();
    // The whole notice text is reported for accessibility, even when the card shows a shortened
    // one.
    context.report_access_node(
        {kavri::KitId::of("pitch-floating-toast"), kavri::AccessRole::Label, notice.text, "", false, true, card.rect});
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace app::views
