/*
 * Puts the studio widgets on one page: painted screens on the left, a signal chain in the middle
 * and smaller controls on the right. The screens are pure painting with fixed sample data, and
 * they share one helper that draws the panel and clips to it. The chain, the audition bar and the
 * macro dials are handed values from one file-wide state; they answer with what the user did, and
 * the functions here write that back. A change therefore reaches the widget's input in the next
 * frame. Switches and tuner pills are drawn from constant tables and keep no state.
 */
#include "studio_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_studio/acoustic_screen.hpp"
#include "kavri_studio/audition_selector.hpp"
#include "kavri_studio/macro_dials.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "kavri_studio/signal_chain.hpp"
#include "kavri_studio/stomp_switch.hpp"
#include "kavri_studio/tuner_button.hpp"

namespace gallery {

namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;

constexpr Color kCyan = Color::rgb(0x22D3EE);
constexpr Color kViolet = Color::rgb(0xA855F7);
constexpr Color kGreen = Color::rgb(0x22C55E);
constexpr Color kAmber = Color::rgb(0xFACC15);
constexpr Color kRed = Color::rgb(0xEF4444);
constexpr Color kPanel = Color::rgb(0x090A0E);

constexpr float kPanelWidth = 540.0f;

// What the page's widgets change, kept like a caller's state.
struct StudioState {
    std::vector<kavri_studio::SignalChainNode> chain = {
        {"Gate", "Noise gate", 0, Color::rgb(0x64748B), true, false},
        {"Pitch", "Pitch correction", 1, kCyan, true, false},
        {"Compressor", "Smooth vocal compression", 4, kViolet, true, true},
        {"Equalizer", "Tone shaping", 6, kGreen, false, false},
        {"Reverb", "Plate reverb", 14, kAmber, true, false},
    };
    std::size_t phrase = 0;
    bool playing = false;
    std::array<float, 3> macros = {0.35f, 0.6f, 0.2f};
};
// One instance for the whole program, so drawing the section twice would show and change the same
// values.
StudioState g_state;

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at, std::string_view text) {
    painter.text(at, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

// A dark screen panel; runs `content` with a canvas clipped to its inside.
template <class Content>
void screen_panel(const kavri::Painter& painter, const Rect& panel, Color accent, Content&& content) {
    painter.fill_rect(panel, kavri::CornerRadius::same(7), kPanel);
    painter.stroke_rect(panel, kavri::CornerRadius::same(7), {1.0f, kavri::scale_linear(accent, 0.44f)},
                        kavri::StrokeSide::Inside);
    // Inset by 7 at the sides and 5 at top and bottom: a panel of 540 by 110 leaves a canvas of
    // 526 by 100.
    const Rect inside{panel.left + 7.0f, panel.top + 5.0f, panel.right - 7.0f, panel.bottom - 5.0f};
    // The last argument intersects the new clip with the current one, so a partly scrolled panel
    // cannot paint outside its window. Each push needs its pop, or everything drawn later would be
    // clipped to this panel.
    painter.draw_list().PushClipRect({inside.left, inside.top}, {inside.right, inside.bottom}, true);
    content(kavri_studio::OledScreenCanvas{painter, inside, accent, kViolet, true});
    painter.draw_list().PopClipRect();
}

void meters_panel(const kavri::Painter& painter, const Rect& panel) {
    screen_panel(painter, panel, kCyan, [&](const kavri_studio::OledScreenCanvas& c) {
        kavri_studio::paint_oled_scanlines(c.painter, c.rect, kCyan);
        kavri_studio::paint_oled_columns(c.painter, {c.rect.left, c.rect.top, c.rect.left + 150.0f, c.rect.bottom}, kCyan);
        // The last level lies above 1 on purpose of range: the meter is also shown with a value
        // past full.
        constexpr float kLevels[] = {0.3f, 0.6f, 0.8f, 0.95f, 1.2f};
        for (std::size_t i = 0; i < std::size(kLevels); ++i) {
            // Meters are 14 wide at a step of 22, starting 20 points after the column strip. The
            // fifth covers 258 to 272 and so stays clear of the horizontal ones at 300.
            const float x = c.rect.left + 170.0f + static_cast<float>(i) * 22.0f;
            kavri_studio::paint_oled_vertical_meter(c.painter, {x, c.rect.top + 4.0f, x + 14.0f, c.rect.bottom - 4.0f},
                                                    kLevels[i], kGreen, kAmber, kRed, 0.9f);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const float y = c.rect.top + 12.0f + static_cast<float>(i) * 28.0f;
            // The three bars get the levels 0.5, 0.72 and 0.94.
            kavri_studio::paint_oled_horizontal_meter(c.painter, {c.rect.left + 300.0f, y, c.rect.right - 8.0f, y + 10.0f},
                                                      0.5f + 0.22f * static_cast<float>(i), kGreen, kAmber, kRed, 0.9f);
        }
    });
}

void glow_panel(const kavri::Painter& painter, const Rect& panel) {
    screen_panel(painter, panel, kCyan, [&](const kavri_studio::OledScreenCanvas& c) {
        std::vector<Point> points;
        // Runs to 48 inclusive, giving 49 points, so that t reaches both 0 and 1.
        for (int i = 0; i <= 48; ++i) {
            const float t = static_cast<float>(i) / 48.0f;
            // A bell-shaped hump around t = 0.35 plus a ripple that grows with t. Screen y points
            // down, so subtracting lifts the line. At t = 0 it lies about 39 points below the
            // canvas top, near the hump's centre about 18, and at t = 1 about 47.
            points.push_back({c.rect.left + 8.0f + t * 300.0f,
                              c.rect.top + 52.0f - 34.0f * std::exp(-8.0f * (t - 0.35f) * (t - 0.35f)) -
                                  10.0f * std::sin(t * 9.0f) * t});
        }
        kavri_studio::paint_oled_trace(c.painter, points, c.rect.bottom - 6.0f, kCyan, kViolet, 0.85f, 0.05f);
        kavri_studio::paint_oled_glow_line(c.painter, c.rect, kCyan, 0.6f);
        kavri_studio::paint_oled_glow_dot(c.painter, {c.rect.left + 370.0f, c.rect.top + 50.0f}, 30.0f, kCyan, 0.9f);
        // Given 2.0 where the first dot gets 0.9, so the painter is also seen with a value above
        // one.
        kavri_studio::paint_oled_glow_dot(c.painter, {c.rect.left + 440.0f, c.rect.top + 40.0f}, 18.0f, kViolet, 2.0f);
        kavri_studio::paint_oled_highlight_bar(c.painter, {c.rect.left + 330.0f, c.rect.bottom - 14.0f, c.rect.right - 30.0f,
                                                           c.rect.bottom},
                                               kAmber, 0.8f);
        kavri_studio::paint_grip_dots(c.painter, {c.rect.right - 20.0f, c.rect.top, c.rect.right, c.rect.bottom},
                                      Color::rgb(0x9CA2B2));
    });
}

void curve_panel(const kavri::Painter& painter, const Rect& panel) {
    screen_panel(painter, panel, kViolet, [&](const kavri_studio::OledScreenCanvas& c) {
        // Out along the top, a U-turn at the right, back along the bottom, and a sharp corner.
        const float top = c.rect.top + 22.0f;
        // On a canvas 100 high the two runs lie at 22 and 78, and the turn's tip halfway between
        // them at 50.
        const float bottom = c.rect.bottom - 22.0f;
        // The order of the points is the path. The seventh is still heading left at x = 120 when
        // the last one jumps back to 470, and that reversal makes the sharp corner.
        const std::vector<Point> band = {{c.rect.left + 20.0f, top},
                                         {c.rect.left + 200.0f, top - 6.0f},
                                         {c.rect.left + 330.0f, top},
                                         {c.rect.left + 380.0f, (top + bottom) * 0.5f},
                                         {c.rect.left + 330.0f, bottom},
                                         {c.rect.left + 200.0f, bottom + 4.0f},
                                         {c.rect.left + 120.0f, bottom},
                                         {c.rect.left + 470.0f, top + 10.0f}};
        kavri_studio::paint_oled_curve_band(c.painter, band, kViolet, kCyan, 2.0f, 5.0f, 0.95f);
    });
}

void acoustic_panel(const kavri::Painter& painter, const Rect& panel) {
    screen_panel(painter, panel, kCyan, [&](const kavri_studio::OledScreenCanvas& c) {
        // Each half gives up 6 points at the middle, so the two screens are 12 apart and equally
        // wide; only their heights differ, 50 against 60.
        const float half = (c.rect.left + c.rect.right) * 0.5f;
        const std::array<double, 3> decays = {2.4, 1.6, 0.7};
        for (const auto& [left, right, height] : {std::tuple{c.rect.left, half - 6.0f, 50.0f},
                                                  std::tuple{half + 6.0f, c.rect.right, 60.0f}}) {
            const Rect area{left, c.rect.top + 4.0f, right, c.rect.top + 4.0f + height};
            painter.stroke_rect(area, kavri::CornerRadius::same(3), {1.0f, Color::rgb(0x1D202A)},
                                kavri::StrokeSide::Outside);
            kavri_studio::paint_acoustic_oled_screen({c.painter, area, kCyan, kViolet, true}, decays, kavri::TextCatalog{},
                                                     {});
        }
    });
}

void show_chain() {
    kavri_studio::SignalChainSpec spec;
    spec.input_color = kCyan;
    spec.output_color = kViolet;
    spec.id_source = kavri::KitId::of("gallery-signal-chain");
    spec.pulse = true;
    spec.double_pulse = true;
    spec.reorderable = true;
    spec.show_details = true;
    // The widget only reports what was asked for. The three answers are applied below, after
    // drawing, and each is optional.
    const kavri_studio::SignalChainResponse r = kavri_studio::show_signal_chain(spec, g_state.chain, kavri::TextCatalog{});
    auto& chain = g_state.chain;
    const auto find = [&](std::uint64_t key) {
        // Looks nodes up by key and not by position, because positions change when the chain is
        // reordered. Keys must be unique, since the first match is taken.
        return std::find_if(chain.begin(), chain.end(), [&](const auto& n) { return n.key == key; });
    };
    if (r.select) {
        // Selects the matching node and clears all others in the same pass, so one node at most
        // stays selected when keys are unique.
        for (auto& node : chain) node.selected = node.key == *r.select;
    }
    if (r.toggle) {
        // A key that is not in the chain is ignored; the end check keeps the iterator from being
        // used.
        if (const auto it = find(*r.toggle); it != chain.end()) it->enabled = !it->enabled;
    }
    if (r.move) {
        if (const auto it = find(r.move->key); it != chain.end()) {
            // Copied before the erase, which invalidates the iterator and destroys the element.
            const kavri_studio::SignalChainNode moved = *it;
            chain.erase(it);
            // The index counts in the list without the moved node and is clamped to its new size.
            // Moving the first of five to index 2 puts it third; an index of 9 becomes 4, which is
            // the end.
            chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(std::min(r.move->index, chain.size())), moved);
        }
    }
}

void show_switches(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at) {
    struct Switch {
        const char* id;
        const char* label;
        bool on;
        bool live;
    };
    // The states are constants and the widget's result is not used, so a click never changes which
    // switch is on.
    static constexpr Switch kSwitches[] = {{"off", "Off", false, false}, {"on", "On", true, false}, {"live", "Live", true, true}};
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        const Switch& s = kSwitches[i];
        const float x = at.x + static_cast<float>(i) * 84.0f;
        ImGui::SetCursorScreenPos({x, at.y});
        kavri_studio::StompSwitchSpec spec;
        spec.led_color = kCyan;
        // One common id, made distinct per switch by its own key.
        spec.id_source = kavri::KitId::of("gallery-stomp").with(s.id);
        spec.label = s.label;
        spec.width = 68.0f;
        spec.height = 40.0f;
        spec.led_width = 34.0f;
        spec.led_height = 9.0f;
        spec.corner_radius = 8;
        spec.on = s.on;
        spec.live = s.live;
        kavri_studio::show_stomp_switch(spec);
        // The switch is 40 high, so the caption starts 6 points below it.
        caption(painter, palette, {x + 20.0f, at.y + 46.0f}, s.label);
    }
}

void show_tuners(Point at) {
    struct Reading {
        const char* id;
        std::optional<std::string_view> note;
        std::optional<float> cents;
        kavri_studio::TuneState state;
    };
    // Slightly off, clearly flat, and no reading at all. The last has no cents to go by, so its
    // state is given outright.
    static constexpr Reading kReadings[] = {{"gallery-tuner-in", "A4", 3.0f, kavri_studio::TuneState::FromCents},
                                            {"gallery-tuner-off", "F#3", -24.5f, kavri_studio::TuneState::FromCents},
                                            {"gallery-tuner-none", std::nullopt, std::nullopt, kavri_studio::TuneState::OffPitch}};
    for (std::size_t i = 0; i < std::size(kReadings); ++i) {
        ImGui::SetCursorScreenPos({at.x, at.y + static_cast<float>(i) * 36.0f});
        kavri_studio::TunerButtonSpec spec;
        spec.title = "Pitch";
        spec.note = kReadings[i].note;
        spec.cents = kReadings[i].cents;
        spec.tune_state = kReadings[i].state;
        spec.id_salt = kReadings[i].id;
        // Only the first pill has an icon and is active; the other two show the plain form.
        spec.icon = i == 0 ? kavri::IconId{119} : kavri::kNoIcon;
        spec.active = i == 0;
        // Pills are 36 points apart, so the third starts 72 down and there is room for 36 more
        // before the audition bar.
        kavri_studio::show_tuner_button(kavri_studio::pitch_button_with_width(spec, 240.0f));
    }
}

void show_audition(Point at) {
    static constexpr kavri_studio::AuditionPhrase kPhrases[] = {{"Soul Lead", "Warm studio neo-soul lead vocal"},
                                                                {"Pop Hook", "Bright modern pop chorus phrase"},
                                                                {"Podcast", "Close-mic broadcast speech"}};
    kavri_studio::AuditionSelectorSpec spec;
    // The table is static, so the phrases stay valid for as long as the spec refers to them.
    spec.phrases = kPhrases;
    spec.play_label = "Demo";
    spec.stop_label = "Stop";
    spec.hover_text = "Audition a built-in studio vocal phrase through the live chain";
    spec.selected = g_state.phrase;
    spec.id_source = kavri::KitId::of("gallery-audition");
    spec.button_width = 70.0f;
    spec.size = kavri::ButtonSize::Medium;
    spec.playing = g_state.playing;
    // The width helpers return a changed spec. The second has to start from the first one's
    // result, or the label width would be lost.
    spec = kavri_studio::audition_bar_with_label_width(spec, 114.0f);
    spec = kavri_studio::audition_bar_with_width(spec, 204.0f);
    ImGui::SetCursorScreenPos({at.x, at.y});
    const kavri_studio::AuditionResponse r = kavri_studio::show_audition_selector(spec);
    // Choosing a phrase and pressing the button are separate answers. A new phrase does not stop
    // playback, and a press flips between playing and stopped.
    if (r.chosen) g_state.phrase = *r.chosen;
    if (r.clicked) g_state.playing = !g_state.playing;
}

void show_macros(const kavri::ThemePalette& palette, Point at) {
    // Rebuilt from the stored values in every frame. The order has to match the state array,
    // because the reported index is used on it directly.
    const std::array<kavri_studio::MacroDial, 3> dials = {
        kavri_studio::MacroDial{std::nullopt, "Drive", "Saturation before the compressor", g_state.macros[0], 0.35f},
        kavri_studio::MacroDial{kViolet, "Space", "", g_state.macros[1], 0.5f},
        kavri_studio::MacroDial{kAmber, "Air", "", g_state.macros[2], 0.0f},
    };
    ImGui::SetCursorScreenPos({at.x, at.y});
    const kavri_studio::MacroStripSpec strip{kavri::KitId::of("gallery-macros"), kCyan, 44.0f};
    // At most one change comes back per frame, and nothing is written when no dial moved.
    if (const auto change =
            kavri_studio::show_macro_strip(6.0f, strip, dials, palette, palette.window, palette.surface, 78.0f, 110.0f)) {
        g_state.macros[change->index] = change->value;
    }
}

}  // namespace

float draw_studio_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point origin) {
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Screen painters, a signal chain to drag, stomp switches, tuner pills, an audition bar and macro dials");
    const float x = origin.x;
    const float y = origin.y + 22.0f;
    // The first three screens are 110 high at a step of 122; the last starts at 366 and is 80
    // high, since its taller area needs only 64 of the 70 points inside.
    meters_panel(painter, {x, y, x + kPanelWidth, y + 110.0f});
    glow_panel(painter, {x, y + 122.0f, x + kPanelWidth, y + 232.0f});
    curve_panel(painter, {x, y + 244.0f, x + kPanelWidth, y + 354.0f});
    acoustic_panel(painter, {x, y + 366.0f, x + kPanelWidth, y + 446.0f});
    caption(painter, palette, {x, y + 452.0f}, "Acoustic screen at 50 points (no text) and 60 points");

    ImGui::SetCursorScreenPos({x + 580.0f, y});
    // The chain has a window of its own, 230 wide, between the screens ending at 540 and the right
    // column starting at 840.
    ImGui::BeginChild("gallery-studio-chain", {230.0f, 440.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_chain();
    ImGui::EndChild();

    // The right column is stacked by fixed offsets from y and not by returned heights, so a
    // control that grows needs the ones below it moved by hand.
    const float right = x + 840.0f;
    show_switches(painter, palette, {right, y});
    show_tuners({right, y + 80.0f});
    show_audition({right, y + 196.0f});
    show_macros(palette, {right, y + 244.0f});
    return 476.0f;
}

}  // namespace gallery
