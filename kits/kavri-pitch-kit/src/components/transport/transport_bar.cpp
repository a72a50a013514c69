// The transport bar.
//   1. Tooltips and the readout boxes
//   2. The level meter
//   3. show_transport_bar
#include "kavri_pitch/transport_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "components/canvas/canvas_colours.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/ab_switch.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_pitch/minutes_seconds.hpp"

namespace kavri_pitch {

namespace {

using canvas::Themed;

// Height of the readout and of the meter, which both get their box from readout_box.
constexpr float kRowHeight = 28.0f;
constexpr kavri::IconId kPlayIcon = 104;
constexpr kavri::IconId kPauseIcon = 105;
constexpr kavri::IconId kStopIcon = 106;
constexpr kavri::IconId kLoopIcon = 112;
constexpr kavri::IconId kRecordIcon = 119;
constexpr float kReadoutTextSize = 11.5f;

// ---- 1. Tooltips and the readout boxes -----------------------------------

// A text button's tooltip while hovered; screen readers get it as the node's hint.
void attach_tooltip(kavri::KitContext& ui, const kavri::KitResponse& r, const std::string& tip) {
    // Call this after the button has been added, since the node is looked up by the response's id.
    // Without a node only the visible tooltip remains.
    if (kavri::AccessNode* node = ui.find_access_node(r.id)) {
        node->hint = tip;
    }
    if (r.hovered) {
        kavri::show_tooltip_text(tip);
    }
}

// A control's reason for being disabled (its own tooltip while enabled).
// Disabled widgets report no hover, so the pointer is tested here.
void attach_hint(kavri::KitContext& ui, const kavri::KitResponse& r, const std::string& hint) {
    // Overwrites the hint on the node, so screen readers hear the reason for the disabled state in
    // its place.
    if (kavri::AccessNode* node = ui.find_access_node(r.id)) {
        node->hint = hint;
    }
    // The flag keeps the window counted as hovered while another item is held down. The window
    // test comes first, so a rectangle covered by another window shows no hint.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
        ImGui::IsMouseHoveringRect({r.rect.left, r.rect.top}, {r.rect.right, r.rect.bottom})) {
        kavri::show_tooltip_text(hint);
    }
}

// Reserves a width × 28 box at the cursor, filled and outlined like the readout.
kavri::Rect readout_box(const kavri::Painter& painter, const kavri::ThemePalette& palette, float width) {
    // The position is read before Dummy, which moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, kRowHeight});
    const kavri::Rect box{at.x, at.y, at.x + width, at.y + kRowHeight};
    painter.fill_rect(box, kavri::CornerRadius::same(6), kavri::detail::faded(palette.window));
    painter.stroke_rect(box, kavri::CornerRadius::same(6), {1.0f, kavri::detail::faded(palette.edge)},
                        kavri::StrokeSide::Inside);
    return box;
}

// Centres the text vertically in the box; x is the text's left edge, so horizontal placement is up
// to the caller.
void paint_text(const kavri::Painter& painter, float x, const kavri::Rect& box, const kavri::LaidOutText& text,
                kavri::Color colour) {
    kavri::paint_text_galley(painter, x, (box.top + box.bottom - text.height) / 2.0f, text,
                             kavri::detail::faded(colour));
}

// The width of `text` with each of its digits the font's widest.
float widest_digits_width(const kavri::Painter& painter, const std::string& text, kavri::TextFont font) {
    // In a proportional font the digits can differ in width, so each is measured. If 8 is the
    // widest, "01:23.45" is measured as "88:88.88". The colon and the point stay as they are, and
    // the result holds as long as the number of digits does.
    char widest = '0';
    float most = 0.0f;
    for (char d = '0'; d <= '9'; ++d) {
        const float w = kavri::measure_text_width(painter, std::string_view(&d, 1), font);
        if (w > most) {
            most = w;
            widest = d;
        }
    }
    std::string wide = text;
    for (char& c : wide) {
        if (c >= '0' && c <= '9') c = widest;
    }
    return kavri::measure_text_width(painter, wide, font);
}

// Compact mode shows the position alone, centred in a fixed box of 64. Otherwise the box is sized
// from its texts and shows position, slash and duration. The text for screen readers is built
// alongside, so it says what is on screen.
void show_readout(kavri::KitContext& ui, const kavri::ThemePalette& palette, const TransportSnapshot& s, bool compact) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::TextFont font{kavri::FontFamily::Proportional, kReadoutTextSize};
    const kavri::LaidOutText position = kavri::layout_plain_text(painter, format_minutes_seconds(s.playhead), font);
    std::string spoken = position.text;
    kavri::Rect box;
    if (compact) {
        box = readout_box(painter, palette, 64.0f);
        paint_text(painter, (box.left + box.right - position.width) / 2.0f, box, position, palette.text);
    } else {
        const kavri::LaidOutText slash = kavri::layout_plain_text(painter, "/", font);
        const kavri::LaidOutText duration = kavri::layout_plain_text(painter, format_minutes_seconds(s.duration), font);
        // The running position gets the room of its widest digits, so that
        // neither the box nor what follows it moves while it counts.
        const float slot = std::max(position.width, widest_digits_width(painter, position.text, font));
        // The 24 is 8 of padding at each end plus 4 on either side of the slash.
        box = readout_box(painter, palette, slot + slash.width + duration.width + 24.0f);
        float x = box.left + 8.0f;
        paint_text(painter, x, box, position, s.playing ? palette.accent_text : palette.text);
        // Advances by the slot, not by the position's own width; otherwise the slash and the
        // duration would shift as the digits change.
        x += slot + 4.0f;
        paint_text(painter, x, box, slash, palette.weak_text);
        x += slash.width + 4.0f;
        paint_text(painter, x, box, duration, palette.weak_text);
        spoken += " / " + duration.text;
    }
    // Reported last, when both the box and the spoken text are final. The text is moved out here
    // and must not be used afterwards.
    ui.report_access_node({kavri::detail::widget_ids("##transport-readout").kit, kavri::AccessRole::Label,
                           std::move(spoken), "", false, s.enabled, box});
}

// The texts the record button can show: "Record", and the stop text with
// every running time it may reach (each digit the widest), so that it keeps
// one width and the readout beside it stays put.
class RecordWidthLabels {
public:
    // Entry 0 is the record text, and entries 1 to 10 are the stop text with one digit repeated:
    // '7' gives "77:77.77" at index 8. Whichever digit is widest in the font, one of the ten has
    // it in all places, so nothing needs measuring here.
    RecordWidthLabels(const std::string& record, const std::string& stop) {
        labels_[0] = record;
        for (char digit = '0'; digit <= '9'; ++digit) {
            std::string time = "00:00.00";
            for (char& c : time) {
                if (c == '0') c = digit;
            }
            labels_[static_cast<std::size_t>(digit - '0') + 1] = stop + " " + time;
        }
    }
    // Passes the spec through one call for each label, every call starting from the previous
    // result, so that all eleven texts count towards the width.
    kavri::ButtonSpec applied(kavri::ButtonSpec spec) const {
        for (const std::string& label : labels_) spec = kavri::keep_width_for_labels(spec, {label});
        return spec;
    }

private:
    std::array<std::string, 11> labels_;
};

// ---- 2. The level meter ---------------------------------------------------

float meter_level(float level) { return std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f); }

// Draws two bars, one above the other, for the left and right output. While recording, both show
// the single input level instead.
void show_meter(const kavri::ThemePalette& palette, const TransportSnapshot& s) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::Rect box = readout_box(painter, palette, 58.0f);
    const float cy = (box.top + box.bottom) / 2.0f;
    // The box is 58 wide, so a track is 46 long with 6 free on each side.
    const float length = std::max(16.0f, box.width() - 12.0f);
    const float levels[2] = {s.recording ? s.recording->input_level : s.output_left,
                             s.recording ? s.recording->input_level : s.output_right};
    // Each bar is 4.5 high, so they cover cy - 6 to cy - 1.5 and cy + 1.5 to cy + 6: even about
    // the centre, with a gap of 3.
    const float tops[2] = {cy - 6.0f, cy + 1.5f};
    static constexpr Themed<std::uint32_t> kTrack{0xFF1E222C, 0xFFE0E4EC};
    for (int i = 0; i < 2; ++i) {
        const kavri::Rect track{box.left + 6.0f, tops[i], box.left + 6.0f + length, tops[i] + 4.5f};
        painter.fill_rect(track, kavri::CornerRadius::same(2),
                          kavri::detail::faded(canvas::argb(kTrack.in(palette.dark))));
        // The level is held within 0..1, with NaN as 0, so the fill cannot run past its track.
        const float level = meter_level(levels[i]);
        const float fill = level * length;
        // Less than half a unit of fill is skipped, which at a length of 46 means levels below
        // about 0.011. The empty track is already painted by then.
        if (fill < 0.5f) {
            continue;
        }
        // The red comes first in the choice, so a level above 0.92 shows it during recording too;
        // exactly 0.92 keeps the normal colour.
        const kavri::Color colour = level > 0.92f ? kavri::Color::rgb(0xEF4444)
                                    : s.recording ? palette.danger
                                                  : palette.accent;
        painter.fill_rect({track.left, track.top, track.left + fill, track.bottom}, kavri::CornerRadius::same(2),
                          kavri::detail::faded(colour));
    }
}

}  // namespace

// ---- 3. show_transport_bar ------------------------------------------------

void show_transport_bar(const TransportSnapshot& snapshot, TransportBarOptions options,
                        const kavri::TextCatalog& catalog, std::vector<TransportRequest>& requests) {
    // Without a current kit context nothing is drawn and requests stays as it was. Otherwise
    // clicks are only appended to requests: this function neither clears the vector nor carries
    // the requests out.
    kavri::KitContext* ui = kavri::current_kit_context();
    if (ui == nullptr) {
        return;
    }
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(*ui);
    // A copy, so that the times can be cleaned up for display without touching the caller's
    // snapshot. A negative, infinite or NaN time shows as 00:00.00; left alone, an infinite one
    // would be formatted as the largest time.
    TransportSnapshot s = snapshot;
    s.playhead = std::isfinite(s.playhead) ? std::max(s.playhead, 0.0) : 0.0;
    s.duration = std::isfinite(s.duration) ? std::max(s.duration, 0.0) : 0.0;
    const bool compact = options.compact;
    const auto text = [&catalog](std::string_view key) { return std::string(kavri::translate_text(catalog, key)); };
    // Paired with the PopID at the end. A return added in between would leave the id stack
    // unbalanced.
    ImGui::PushID("kavri-pitch-transport");

    // Play or pause.
    // Button specs borrow their labels: each label lives in a local.
    const std::string play_text = text("transport.play");
    const std::string pause_text = text("transport.pause");
    const std::string& play_label = s.playing ? pause_text : play_text;
    // The part from "###" on stays the same while the label switches between play and pause, so it
    // remains one button to the id system.
    const std::string play_id = play_label + "###transport-play";
    kavri::ButtonSpec play = kavri::set_button_width(kavri::primary_button(play_id), compact ? 68.0f : 78.0f);
    play.leading_icon = s.playing ? kPauseIcon : kPlayIcon;
    play.size = kavri::ButtonSize::Medium;
    // As wide as the wider of its two texts, so that stop and loop stay put.
    play = kavri::keep_width_for_labels(play, {play_text, pause_text});
    // retry_play keeps this one button usable while the other transport controls are disabled.
    const kavri::KitResponse play_response = kavri::add_text_button_enabled(s.enabled || s.retry_play, play);
    // True only when the transport is disabled and a reason exists. Each later dereference of
    // disabled_hint relies on this flag, so keep the two conditions together.
    const bool hinted = !s.enabled && s.disabled_hint;
    if (hinted) {
        attach_hint(*ui, play_response, *s.disabled_hint);
    } else {
        attach_tooltip(*ui, play_response, play_label + " (Space)");
    }
    if (play_response.clicked) {
        // Chosen from the snapshot, which is not changed here: the button shows its other face
        // once the caller passes a snapshot with playing flipped.
        requests.push_back(s.playing ? TransportRequest::TransportPause : TransportRequest::TransportPlay);
    }

    // Stop and loop.
    const std::string stop_tip = text("transport.stop") + " (Enter)";
    ImGui::SameLine();
    const kavri::KitResponse stop = kavri::add_icon_button_enabled(
        s.enabled, {stop_tip, kStopIcon, kavri::Tone::None, kavri::ButtonKind::Ghost, kavri::IconButtonSize::Medium,
                    false});
    // The icon button already received its tip in its spec, so only the reason for being disabled
    // is attached.
    if (hinted) {
        attach_hint(*ui, stop, *s.disabled_hint);
    }
    if (stop.clicked) {
        requests.push_back(TransportRequest::TransportStop);
    }
    const std::string loop_tip = text("transport.loop") + " (L)";
    ImGui::SameLine();
    const kavri::KitResponse loop = kavri::add_icon_button_enabled(
        s.enabled, {loop_tip, kLoopIcon, kavri::Tone::None, kavri::ButtonKind::Ghost, kavri::IconButtonSize::Medium,
                    s.loop_on});
    if (hinted) {
        attach_hint(*ui, loop, *s.disabled_hint);
    }
    if (loop.clicked) {
        requests.push_back(TransportRequest::TransportToggleLoop);
    }

    // Record, or stop recording.
    ImGui::SameLine();
    // Set by whichever of the three record buttons is shown; one toggle request below serves both
    // starting and stopping.
    bool record_clicked = false;
    const std::string record_text = text("transport.record");
    // Built before the branches because the wide record button and the wide stop button must
    // reserve the same width.
    const RecordWidthLabels record_widths(record_text, text("transport.stop_record"));
    // None of these buttons looks at s.enabled, so a recording can be started or stopped while the
    // transport is disabled.
    if (s.recording) {
        // "###": the id leaves out the running time, so a click spans its frames.
        const std::string label = text("transport.stop_record") + " " +
                                  format_minutes_seconds(s.recording->elapsed_seconds) + "###transport-record";
        kavri::ButtonSpec spec = kavri::danger_button(label);
        spec.leading_icon = kStopIcon;
        spec.size = kavri::ButtonSize::Medium;
        // In compact mode no width is reserved, so the button follows its running time.
        if (!compact) spec = record_widths.applied(spec);
        record_clicked = kavri::add_text_button(spec).clicked;
    } else if (compact) {
        const std::string tip = text("transport.record");
        record_clicked = kavri::add_icon_button({tip, kRecordIcon, kavri::Tone::None, kavri::ButtonKind::Ghost,
                                                 kavri::IconButtonSize::Medium, false})
                             .clicked;
    } else {
        const std::string label = record_text + "###transport-record";
        kavri::ButtonSpec spec = kavri::secondary_button(label);
        spec.leading_icon = kRecordIcon;
        spec.size = kavri::ButtonSize::Medium;
        const kavri::KitResponse r = kavri::add_text_button(record_widths.applied(spec));
        attach_tooltip(*ui, r, text("export.mic_hint"));
        record_clicked = r.clicked;
    }
    if (record_clicked) {
        requests.push_back(TransportRequest::ToggleRecording);
    }

    ImGui::SameLine();
    // Gets the cleaned copy, not the caller's snapshot.
    show_readout(*ui, palette, s, compact);

    ImGui::SameLine();
    // Rebuilt from the snapshot on every call, so a value the switch writes here does not outlast
    // it. A change reaches the caller as a request.
    std::size_t side = s.monitoring_original ? kavri::kAbOriginal : kavri::kAbEdited;
    const kavri::SegmentedResponse monitor = kavri::show_ab_switch(s.enabled, compact ? 108.0f : 130.0f, side, catalog);
    if (hinted) {
        attach_hint(*ui, monitor.response, *s.disabled_hint);
    }
    if (monitor.changed) {
        // Names no side: the receiver has to flip its monitoring state, so handling one request
        // twice would undo it.
        requests.push_back(TransportRequest::TransportToggleMonitor);
    }

    // Last in the row, so showing or hiding the meter does not move the other controls.
    if (options.show_meter) {
        ImGui::SameLine();
        show_meter(palette, s);
    }
    ImGui::PopID();
}

}  // namespace kavri_pitch
