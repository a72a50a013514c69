/*
 * Draws the widgets that surround the note canvas twice, on a dark and a light panel, over a
 * single session held in a function-local static. In each frame the transport bars, lanes and
 * ribbon are given the session's current values and hand back requests, actions or a click, which
 * draw_panel then applies to the session. Because the panels share it, a change made on one shows
 * on both, and the light panel, drawn second, already sees what the dark one changed in the same
 * frame. Without a current kit context just the heading is painted.
 */
#include "canvas_widgets_section.hpp"

#include <imgui.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/app_mark.hpp"
#include "kavri_pitch/expression_lanes.hpp"
#include "kavri_pitch/scale_ribbon.hpp"
#include "kavri_pitch/transport_bar.hpp"

namespace gallery {

namespace {

// Two keys share the word "Stop" because the bar looks texts up by key. The array size is spelled
// out, so a new row needs the 9 raised with it.
constexpr std::array<kavri::CatalogEntry, 9> kTransportTexts{{
    {"transport.play", "Play"},
    {"transport.pause", "Pause"},
    {"transport.stop", "Stop"},
    {"transport.loop", "Loop"},
    {"transport.record", "Record"},
    {"transport.stop_record", "Stop"},
    {"export.mic_hint", "Record a vocal take from the microphone"},
    {"transport.original", "Original"},
    {"transport.edited", "Edited"},
}};

// The section's session: a take of eight notes, a transport and a scale,
// changed by what the widgets ask for.
struct WidgetsState {
    std::vector<kavri_pitch::NoteBlob> notes;
    kavri_pitch::NoteSelection selection{3, 4};
    kavri_pitch::LaneKind lane = kavri_pitch::LaneKind::Gain;
    kavri_pitch::TransportSnapshot transport;
    // Indexed by semitone above C: entries 0, 2, 4, 5, 7, 9 and 11 are on, which is C major.
    std::array<bool, 12> scale{true, false, true, false, true, true, false, true, false, true, false, true};

    // Ids run from 1 to 8, one above the index. Each note lasts 0.5 and starts 0.7 after the one
    // before, leaving gaps of 0.2; the last runs from 5.3 to 5.8, so the whole take fits the
    // lanes' window of 0 to 6. The other values are spread over the notes so that bars differ, for
    // example formant from -5.0 to 5.5 and fine from -40 to 44.
    WidgetsState() {
        constexpr std::array<float, 8> kGains = {-3.0f, 2.5f, 6.0f, 4.0f, -8.0f, 0.0f, 9.5f, -1.5f};
        for (std::size_t i = 0; i < kGains.size(); ++i) {
            kavri_pitch::NoteBlob note;
            note.id = i + 1;
            note.start = 0.4 + 0.7 * static_cast<double>(i);
            note.end = note.start + 0.5;
            note.gain = kGains[i];
            note.formant = 1.5f * static_cast<float>(i) - 5.0f;
            note.vibrato = 0.4f + 0.2f * static_cast<float>(i);
            note.drift = 0.1f * static_cast<float>(i);
            note.fine = 12.0f * static_cast<float>(i) - 40.0f;
            notes.push_back(note);
        }
        transport.enabled = true;
        transport.duration = 75.5;
        // Falls in the gap between the third note, which ends at 2.3, and the fourth, which starts
        // at 2.5.
        transport.playhead = 2.35;
        transport.loop_on = true;
        transport.output_left = 0.62f;
        transport.output_right = 0.48f;
    }
};

// Built on the first call and kept until the program ends, so the session outlives the frame and
// the pointer to its selection given to the lanes stays valid.
WidgetsState& state() {
    static WidgetsState s;
    return s;
}

// Applies the actions in the order they came, so a later value for the same note and lane wins. An
// id that matches no note changes nothing.
void apply_lane_actions(WidgetsState& s, const std::vector<kavri_pitch::LaneAction>& actions) {
    for (const kavri_pitch::LaneAction& action : actions) {
        if (const auto* select = std::get_if<kavri_pitch::SelectLane>(&action)) {
            s.lane = select->lane;
            continue;
        }
        // An action that is not SelectLane has to be SetLaneValues: std::get throws on another
        // alternative, so a new kind of action needs its own branch above.
        const auto& set = std::get<kavri_pitch::SetLaneValues>(action);
        for (const kavri_pitch::NoteValue& v : set.values) {
            for (kavri_pitch::NoteBlob& note : s.notes) {
                if (note.id == v.id) {
                    // The lane comes from the action, not from s.lane, so a lane switch in the
                    // same batch cannot redirect the values.
                    kavri_pitch::lane_value(note, set.lane) = v.value;
                }
            }
        }
    }
}

// Works through the requests in order. The toggles flip the current state, so two of the same kind
// in one batch cancel out. Pause leaves the playhead where it is, while stop also rewinds it to 0.
void apply_requests(WidgetsState& s, const std::vector<kavri_pitch::TransportRequest>& requests) {
    using R = kavri_pitch::TransportRequest;
    for (const R r : requests) {
        switch (r) {
            case R::TransportPlay:
                s.transport.playing = true;
                break;
            case R::TransportPause:
                s.transport.playing = false;
                break;
            case R::TransportStop:
                s.transport.playing = false;
                s.transport.playhead = 0.0;
                break;
            case R::TransportToggleLoop:
                s.transport.loop_on = !s.transport.loop_on;
                break;
            case R::TransportToggleMonitor:
                s.transport.monitoring_original = !s.transport.monitoring_original;
                break;
            case R::ToggleRecording:
                // The explicit std::optional gives both branches a common type; nullopt and a bare
                // TransportRecording have none.
                s.transport.recording =
                    s.transport.recording ? std::nullopt : std::optional(kavri_pitch::TransportRecording{12.5, 0.93f});
                break;
        }
    }
}

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, float x, float y, const char* text) {
    painter.text({x, y}, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

// One panel: its widgets in `palette`, drawn from the panel's top-left corner.
void draw_panel(kavri::KitContext& kit, const kavri::ThemePalette& palette, const kavri::Rect& panel,
                const char* title) {
    WidgetsState& s = state();
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect(panel, kavri::CornerRadius::same(10), palette.window);
    painter.stroke_rect(panel, kavri::CornerRadius::same(10), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    const float x = panel.left + 12.0f;
    // Running top edge of the next widget, advanced by hand after each one. The steps add up to
    // 358 at the marks, whose tallest is 48, so the content ends at 406 of the panel's 420 points;
    // a new row needs kWidgetPanelHeight raised.
    float y = panel.top + 10.0f;
    painter.text({x, y}, kavri::FontFamily::Emphasis, 13.0f, palette.text, title);
    y += 24.0f;

    const kavri::TextCatalog catalog{kTransportTexts, {}, kavri::UiLanguage::English};
    std::vector<kavri_pitch::TransportRequest> requests;
    caption(painter, palette, x, y, "Transport bar, full with meter, then compact");
    y += 16.0f;
    ImGui::SetCursorScreenPos({x, y});
    kavri_pitch::show_transport_bar(s.transport, {false, true}, catalog, requests);
    y += 36.0f;
    // The second bar is to show its recording look at all times, so it draws a copy with a
    // recording filled in when the session has none. Requests still act on the session: a
    // ToggleRecording from this bar while the session is idle starts a recording there.
    kavri_pitch::TransportSnapshot recording = s.transport;
    if (!recording.recording) {
        recording.recording = kavri_pitch::TransportRecording{12.5, 0.93f};
    }
    ImGui::SetCursorScreenPos({x, y});
    kavri_pitch::show_transport_bar(recording, {true, true}, catalog, requests);
    // Applied once both bars are drawn and before the lanes, so a stop moves the lanes' playhead
    // to 0 in the same frame.
    apply_requests(s, requests);
    y += 40.0f;

    caption(painter, palette, x, y, "Expression lanes (drag a bar; the tabs switch lanes)");
    y += 16.0f;
    kavri_pitch::ExpressionLanes lanes;
    // Both panels show the same widgets in one frame; the title keeps their ids apart, here and in
    // the child window names.
    lanes.id = kavri::KitId::of("gallery-lanes").with(title);
    lanes.window = {0.0, 6.0};
    lanes.notes = s.notes;
    lanes.selection = &s.selection;
    lanes.active = s.lane;
    lanes = kavri_pitch::with_playhead(std::move(lanes), s.transport.playhead);
    ImGui::SetCursorScreenPos({x, y});
    ImGui::BeginChild((std::string("lanes-") + title).c_str(), {panel.width() - 24.0f, 132.0f}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    apply_lane_actions(s, kavri_pitch::show_expression_lanes(lanes, kit));
    // ImGui requires EndChild after every BeginChild, whatever BeginChild returned, so its result
    // is not tested.
    ImGui::EndChild();
    y += 142.0f;

    caption(painter, palette, x, y, "Scale ribbon (C major, tonic G; a click toggles a class)");
    y += 16.0f;
    kavri_pitch::ScaleRibbon ribbon{kavri::KitId::of("gallery-ribbon").with(title), 28.0f, s.scale, 7};
    ribbon = kavri_pitch::ribbon_with_key_size(ribbon, 30.0f);
    ImGui::SetCursorScreenPos({x, y});
    ImGui::BeginChild((std::string("ribbon-") + title).c_str(), {panel.width() - 24.0f, 32.0f}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    const kavri_pitch::RibbonClick click = kavri_pitch::show_scale_ribbon(ribbon, kit);
    ImGui::EndChild();
    // The index is used only when a click is reported, and it must be below 12, the size of the
    // scale.
    if (click.clicked) {
        s.scale[click.index] = !s.scale[click.index];
    }
    y += 40.0f;

    caption(painter, palette, x, y, "Application mark: 20, 40, 10 and 160 x 48 points");
    y += 18.0f;
    kavri_pitch::paint_app_mark(painter, {x, y, x + 20.0f, y + 20.0f}, palette);
    kavri_pitch::paint_app_mark(painter, {x + 32.0f, y, x + 72.0f, y + 40.0f}, palette);
    kavri_pitch::paint_app_mark(painter, {x + 84.0f, y, x + 94.0f, y + 10.0f}, palette);
    kavri_pitch::paint_app_mark(painter, {x + 108.0f, y, x + 268.0f, y + 48.0f}, palette);
}

}  // namespace

float draw_canvas_widgets_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                  kavri::Point origin) {
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Around the canvas");
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        // The same height as with a kit, 28 for the heading plus 420 for the panel, so the
        // caller's layout does not shift.
        return kWidgetPanelHeight + 28.0f;
    }
    const float top = origin.y + 28.0f;
    const kavri::Rect dark{origin.x, top, origin.x + kWidgetPanelWidth, top + kWidgetPanelHeight};
    const kavri::Rect light = dark.translated(kWidgetPanelWidth + kWidgetPanelGap, 0.0f);
    // The transport bar, lanes and ribbon take no palette argument, so the kit's palette is
    // switched around the call, while draw_panel paints its own parts with the palette passed in.
    // Both must name the same base or the panel would mix themes.
    kavri::scoped_palette(*kit, kavri::dark_palette_base(),
                          [&] { draw_panel(*kit, kavri::dark_palette_base(), dark, "Dark"); });
    kavri::scoped_palette(*kit, kavri::light_palette_base(),
                          [&] { draw_panel(*kit, kavri::light_palette_base(), light, "Light"); });
    return kWidgetPanelHeight + 28.0f;
}

}  // namespace gallery
