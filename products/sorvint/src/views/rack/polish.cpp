/*
 * Draws the console strip with four macro dials, an animated curve screen and four scene chips,
 * and turns the user's input on it into editor actions. The dials have no stored positions: each
 * frame polish_macro_positions works them out from the rack's module controls, and
 * queue_polish_macro applies the opposite formulas when a dial moves. The constants in these two
 * functions must therefore be changed together, or a dial would jump after being set. The drawing
 * functions pass clicks and dial changes back as results, and polish_console_show queues the
 * actions after the strip is finished.
 */
#include "sorvint/views/rack/polish.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_studio/macro_dials.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "sorvint/views/panels/side.hpp"
#include "sorvint/views/rack/rail.hpp"
#include "sorvint/views/screens/screen_header.hpp"
#include "views/rack/polish_macros.hpp"
#include "views/rack/polish_text_tables.hpp"

namespace sorvint {

namespace {

using kavri::Color;
using rack::ModuleKind;

constexpr Color kPolishAccent = Color::rgb(0xA855F7);
constexpr Color kPolishSecondColour = Color::rgb(0x22D3EE);
constexpr Color kPolishDeessInk = Color::rgb(0xEC4899);
constexpr float kPolishPhasePeriod = 9.0f;  // seconds
constexpr float kPolishScreenWidth = 204.0f;
constexpr float kPolishScreenHeight = 68.0f;
constexpr float kPolishDialDiameter = 36.0f;
constexpr float kPolishGap = 12.0f;       // between the screen and the dials
constexpr float kPolishDialSpacing = 6.0f;

// One dial's texts, its colour, and in `reference` the default position on the 0 to 1 scale.
struct PolishMacroLook {
    std::string_view label_key;
    std::string_view help_key;
    std::uint32_t colour;
    float reference;
};
// The row order is a contract: the same index selects the position in polish_macro_positions, the
// case in queue_polish_macro and the dial on the strip.
constexpr std::array<PolishMacroLook, detail::kPolishMacroCount> kPolishMacros{{
    {"warmth", "warmth-help", 0xFB923C, 0.45f},
    {"clarity", "clarity-help", 0x34D399, 0.55f},
    {"deess", "deess-help", 0xEC4899, 0.5f},
    {"air", "air-help", 0x22D3EE, 0.42f},
}};

struct PolishScene {
    std::string_view label_key;
    std::string_view help_key;
    std::string_view voice;  // a factory voice
};
// The voice name serves twice, as the name LoadVoice is given and as the text compared with the
// current voice to light a chip, so both need the exact spelling.
constexpr std::array<PolishScene, 4> kPolishScenes{{
    {"lead", "lead-help", "Studio Lead"},
    {"pop", "pop-help", "Modern Pop Gloss"},
    {"velvet", "velvet-help", "Velvet R&B"},
    {"podcast", "podcast-help", "Podcast Broadcast"},
}};

// NaN and both infinities give 0, so a bad meter or control value rests at the bottom instead of
// spreading through the formulas.
float polish_clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The plain value of a control; 0 for an id the kind does not list.
float polish_control(const rack::RackState& rack, ModuleKind kind, std::string_view id) {
    const auto position = rack::spec_control_position(rack::module_spec_of(kind), id);
    return position ? rack::rack_module_values(rack, kind)[*position] : 0.0f;
}

bool polish_enabled(const rack::RackState& rack, ModuleKind kind) { return rack::rack_module_enabled(rack, kind) != 0; }

// Queues the switch only when it would change something, judged by the rack as it stands this
// frame and not by actions already queued.
void polish_enable_if_off(EditorActionList& actions, const rack::RackState& rack, ModuleKind kind) {
    if (!polish_enabled(rack, kind)) push_editor_action(actions, action::SetModuleEnabled{true, kind});
}

// De-Ess and Air switch their module with the dial: on above 0.005, off at or below.
void polish_follow_switch(EditorActionList& actions, const rack::RackState& rack, ModuleKind kind, float v) {
    const bool on = v > 0.005f;
    if (on != polish_enabled(rack, kind)) push_editor_action(actions, action::SetModuleEnabled{on, kind});
}

}  // namespace

// An invalid kind is turned away before its spec is looked up, and an id the kind lacks queues
// nothing. The value goes out as given, with no clamping here.
void set_control_by_id(EditorActionList& actions, ModuleKind kind, std::string_view id, float value) {
    if (!rack::is_valid_kind(kind)) return;
    if (const auto position = rack::spec_control_position(rack::module_spec_of(kind), id)) {
        push_editor_action(actions, action::SetModuleControl{*position, value, kind});
    }
}

namespace detail {

// Reads the dials back from the modules. Warmth and clarity are each the mean of two controls, so
// changing one by hand moves the dial by half its share. With "body" at 1.0 and the preamp's
// "warmth" at 0.51, both shares are 0.5 and so is the dial.
std::array<float, kPolishMacroCount> polish_macro_positions(const rack::RackState& rack) {
    const float warmth = 0.5f * polish_clamp01((polish_control(rack, ModuleKind::Eq, "body") + 2.5f) / 7.0f) +
                         0.5f * polish_clamp01((polish_control(rack, ModuleKind::Preamp, "warmth") - 0.12f) / 0.78f);
    // The mud control is a cut, hence the minus sign: mud at -3 gives (3 - 0.5) / 5 = 0.5, and
    // presence at 2 gives (2 + 1) / 6 = 0.5.
    const float clarity = 0.5f * polish_clamp01((-polish_control(rack, ModuleKind::Eq, "mud") - 0.5f) / 5.0f) +
                          0.5f * polish_clamp01((polish_control(rack, ModuleKind::Eq, "presence") + 1.0f) / 6.0f);
    // A module that is off reads as 0 whatever its threshold says, which agrees with the dial
    // switching the module off at the bottom. When on, a threshold of -24 gives (24 - 10) / 28 =
    // 0.5.
    const float deess = polish_enabled(rack, ModuleKind::Deesser)
                            ? polish_clamp01((-polish_control(rack, ModuleKind::Deesser, "threshold") - 10.0f) / 28.0f)
                            : 0.0f;
    const float air = polish_enabled(rack, ModuleKind::Exciter)
                          ? polish_clamp01(polish_control(rack, ModuleKind::Exciter, "mix") / 0.65f)
                          : 0.0f;
    return {polish_clamp01(warmth), polish_clamp01(clarity), deess, air};
}

// Spreads one dial position over several controls as separate actions. The rack is only read, so
// the dials show the new values once the actions have been applied and a later frame reads them
// back. Some controls written here, such as the preamp's gain, have no part in the position read
// back.
void queue_polish_macro(EditorActionList& actions, const rack::RackState& rack, std::size_t index, float position) {
    const float v = polish_clamp01(position);
    switch (index) {
        // At 0.5 this sends warmth 0.51, gain 3.5 and body 1.0. Only the preamp is switched on;
        // the Eq gets its value but keeps its switch.
        case 0:
            polish_enable_if_off(actions, rack, ModuleKind::Preamp);
            set_control_by_id(actions, ModuleKind::Preamp, "warmth", 0.78f * v + 0.12f);
            set_control_by_id(actions, ModuleKind::Preamp, "gain", 9.0f * v - 1.0f);
            set_control_by_id(actions, ModuleKind::Eq, "body", 7.0f * v - 2.5f);
            break;
        // At 0.5 this sends hpf 92.5, mud -3 and presence 2.
        case 1:
            polish_enable_if_off(actions, rack, ModuleKind::Eq);
            set_control_by_id(actions, ModuleKind::Eq, "hpf", 55.0f * v + 65.0f);
            set_control_by_id(actions, ModuleKind::Eq, "mud", -5.0f * v - 0.5f);
            set_control_by_id(actions, ModuleKind::Eq, "presence", 6.0f * v - 1.0f);
            break;
        // At 0.5 this sends threshold -24, range 9.5 and a Comp threshold of -21. At 0 the De-Ess
        // module goes off, yet its controls are still written, as is the Comp threshold.
        case 2:
            polish_follow_switch(actions, rack, ModuleKind::Deesser, v);
            set_control_by_id(actions, ModuleKind::Deesser, "threshold", -28.0f * v - 10.0f);
            set_control_by_id(actions, ModuleKind::Deesser, "range", 11.0f * v + 4.0f);
            set_control_by_id(actions, ModuleKind::Comp, "threshold", -14.0f * v - 14.0f);
            break;
        case 3: {
            polish_follow_switch(actions, rack, ModuleKind::Exciter, v);
            // The exciter's amount stays 0.15 above its mix: at 0.5 they are 0.475 and 0.325.
            const float p = 0.65f * v;
            set_control_by_id(actions, ModuleKind::Exciter, "amount", p + 0.15f);
            set_control_by_id(actions, ModuleKind::Exciter, "mix", p);
            set_control_by_id(actions, ModuleKind::Eq, "air", 5.5f * v - 0.5f);
            // The reverb is adjusted only if it is already on; this dial does not switch it.
            if (polish_enabled(rack, ModuleKind::Reverb)) {
                set_control_by_id(actions, ModuleKind::Reverb, "mix", 0.32f * v + 0.06f);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace detail

// Draws a stylised response curve from the dial positions, not a measured spectrum, and beside it
// a bar for the gain reduction. Each dial bends its own stretch of the curve, while level and
// phase add the movement.
void paint_polish_curve(const kavri::Painter& painter, const kavri::Rect& inner, const OledScreenColours& inks,
                        const PolishCurveInput& input) {
    const float left = inner.left;
    const float top = inner.top;
    const float right = inner.right;
    const float bottom = inner.bottom;
    const float w = right - left;
    const float h = bottom - top;
    // Written as negated tests so that NaN sizes also leave here. The height test keeps the lower
    // bound of the clamp below from exceeding its upper one, which std::clamp does not allow.
    if (!(top + 5.0f <= bottom - 4.0f) || !(w > 14.0f)) return;

    const float y0 = (top + bottom) * 0.5f + 3.0f;
    // Stops 14 short of the right edge, the strip that is kept for the reduction bar.
    painter.line({left, y0}, {left + w - 14.0f, y0}, {0.8f, Color{26, 26, 26, 26}});

    const float W = input.warmth;
    const float C = input.clarity;
    const float D = input.deess;
    const float A = input.air;
    const float L = input.level;
    const float P = input.phase;
    // A bell curve: 1 at the centre c, about 0.37 at a distance of s, and near 0 beyond twice
    // that.
    const auto g = [](float x, float c, float s) {
        const float d = (x - c) / s;
        return std::exp(-d * d);
    };
    // Swings between 0.28 and 0.5 at full level. At level 0 it rests at 0.28, so the notch stands
    // still in silence.
    const float deess_depth = 0.28f + 0.22f * L * std::abs(std::sin(2.4f * P));
    std::array<kavri::Point, 54> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Divided by 53, one less than the number of points, so the last point lies exactly at x =
        // 1.
        const float x = static_cast<float>(i) / 53.0f;
        // A fixed drop at the left end that eases out as a square: -0.55 at x = 0, about -0.14 at
        // 0.04 and 0 from 0.08 on.
        const float roll = x < 0.08f ? -0.55f * (1.0f - x / 0.08f) * (1.0f - x / 0.08f) : 0.0f;
        // Positive terms lift the curve. Warmth is flat at 0.35 and dips below that, clarity digs
        // at x 0.35 while its lift at 0.57 starts above 0.25, and de-ess cuts a narrow notch at
        // 0.76. The air shelf begins at x 0.72; the max keeps the base of std::pow from going
        // negative, which with an exponent of 1.3 would give NaN. The last term is a small ripple
        // that grows with the level.
        const float v = roll + (W - 0.35f) * 0.42f * g(x, 0.2f, 0.11f) - C * 0.36f * g(x, 0.35f, 0.09f) +
                        (C - 0.25f) * 0.38f * g(x, 0.57f, 0.13f) - deess_depth * D * g(x, 0.76f, 0.065f) +
                        (A - 0.2f) * 0.45f * std::pow(std::max(x - 0.72f, 0.0f) / 0.28f, 1.3f) +
                        0.03f * L * std::sin(14.0f * x + 1.5f * P);
        // Screen y grows downwards, so v is subtracted: v = 0.5 on a height of 68 raises the point
        // by about 23. The clamp keeps strong settings inside the screen.
        const float y = std::clamp(y0 - 0.68f * h * v, top + 5.0f, bottom - 4.0f);
        points[i] = {left + (w - 14.0f) * x, y};
    }

    oled_trace(painter, points, bottom, inks.primary, inks.secondary, inks.lit ? 0.3f : 0.09f, 0.02f);
    oled_glow_trace(painter, points, inks.primary, inks.secondary, 1.9f, inks.lit ? 0.96f : 0.42f);
    // Point 40 lies at x = 40 / 53, about 0.755, beside the centre of the de-ess notch at 0.76, so
    // the dot rides in the notch.
    oled_marker_dot(painter, inks, points[40], 2.4f, kPolishDeessInk);

    const kavri::Rect track{right - 9.5f, top + 10.0f, right - 4.5f, bottom - 3.0f};
    const float t = track.bottom - track.top;
    // The clamp of the bar needs a track at least 2 high, its lower bound; NaN leaves here as
    // well.
    if (!(t >= 2.0f)) return;
    painter.fill_rect(track, kavri::CornerRadius::same(2), Color{18, 18, 18, 18});
    // On a lit screen the de-ess dial alone fills up to a quarter of the track: at 0.8 the bar
    // shows 0.2 even without reduction. Measured reduction takes over once it is larger.
    const float share = std::max(polish_clamp01(input.squeeze), inks.lit ? 0.25f * polish_clamp01(D) : 0.0f);
    const float bar = std::clamp(t * share, 2.0f, t);
    // The bar hangs from the top and grows downwards, and it never shrinks below 2.
    painter.fill_rect({track.left, track.top, track.right, track.top + bar}, kavri::CornerRadius::same(2),
                      kavri::scale_opacity(kPolishDeessInk, inks.lit ? 0.92f : 0.35f));
}

namespace {

// The console's texts in the active language, English where one is missing.
struct PolishTexts {
    kavri::TextCatalog catalog;
    std::string text(std::string_view key) const { return std::string(kavri::translate_text(catalog, key)); }
};

// What the strip's content draws from this frame.
struct PolishFrame {
    const PolishTexts& texts;
    const MacroStripDescription& description;
    const PolishCurveInput& curve;
    std::optional<std::size_t> scene;  // the scene whose voice is current and unedited
};

// The screen of the layout's panel, lit in the accent over the console's second colour.
void polish_screen(kavri::KitContext& kit, const PolishCurveInput& curve, kavri_studio::OledScreenSpec spec) {
    // Fills in the second colour only where the layout gave none.
    if (!spec.second_color) spec.second_color = kPolishSecondColour;
    spec.lit = true;
    show_oled_screen(spec, kit,
                     [&](const kavri::Painter& painter, const kavri::Rect& rect, const OledScreenColours& inks) {
                         paint_polish_curve(painter, rect, inks, curve);
                     });
}

std::optional<kavri_studio::MacroDialChange> polish_dials(const kavri::ThemePalette& palette, const PolishFrame& frame,
                                                          float width) {
    // Declared outside the loop so the help texts live until the strip has been shown, even where
    // a dial holds only a view of them.
    std::array<std::string, detail::kPolishMacroCount> helps;
    std::vector<kavri_studio::MacroDial> dials;
    for (std::size_t i = 0; i < kPolishMacros.size(); ++i) {
        // Expects one description item for each macro, in the same order; polish_console_show
        // builds them that way.
        const MacroItem& item = frame.description.items[i];
        helps[i] = frame.texts.text(kPolishMacros[i].help_key);
        dials.push_back({Color::rgb(kPolishMacros[i].colour), item.label, helps[i], item.value,
                         item.default_position});
    }
    kavri_studio::MacroStripSpec spec{kavri::KitId::of("kavri-macro-strip").with("zq-polish-strip"), kPolishAccent,
                                      frame.description.dial_size};
    // A labelled knob's cell: the dial, the one-line label row of 15 and 21 for the value.
    const float cell_height = spec.knob_diameter + 15.0f + 21.0f;
    const float count = static_cast<float>(dials.size());
    // Shares the width after taking out the gaps: 400 for four dials gives (400 - 18) / 4 = 95.5.
    // Below 274 the floor of 64 takes over and the row becomes wider than the space it was given.
    const float cell_width = std::max((width - (count - 1.0f) * kPolishDialSpacing) / count, 64.0f);
    return kavri_studio::show_macro_strip(kPolishDialSpacing, spec, dials, palette, palette.surface, palette.surface,
                                          cell_width, cell_height);
}

// The header row with the scenes as its chips, then the screen beside the
// dials or above them, by the effect screens' layout.
MacroStripResult polish_strip_content(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                                      const PolishFrame& frame) {
    MacroStripResult result;
    const float width = ImGui::GetContentRegionAvail().x;
    const MacroStripDescription& d = frame.description;
    const EffectScreenDef def{kPolishAccent, d.amount, d.width, d.height, true};
    ScreenHeaderRow header{kavri::kNoIcon, frame.texts.text("title"), frame.texts.text("badge"), std::nullopt,
                           kPolishAccent, {}};
    for (std::size_t i = 0; i < kPolishScenes.size(); ++i) {
        // Comparing an empty optional with an index is false, so without a matching scene no chip
        // is lit.
        header.chips.push_back({frame.texts.text(kPolishScenes[i].label_key),
                                frame.texts.text(kPolishScenes[i].help_key), frame.scene == i});
    }
    ChipClick click;
    const ScreenPanel screen = [&](const kavri_studio::OledScreenSpec& spec) { polish_screen(kit, frame.curve, spec); };
    // The callbacks write `click` and `result` by reference, so both are read only after this
    // call. Beside the screen the dials get the width that remains: 600 less a screen of 204 and
    // the gap of 12 leaves 384. Stacked, they get the full width.
    show_effect_screen_layout(
        def, kPolishSecondColour,
        {.title_row = [&] { show_screen_header_row(kit, header, width, click); },
         .wide = [&] {
             show_effect_screen_panel(def, screen,
                                      [&] { result.macro = polish_dials(palette, frame, width - d.width - kPolishGap); });
         },
         .screen = screen,
         .controls = [&] { result.macro = polish_dials(palette, frame, width); }});
    if (click.clicked) result.scene = click.index;
    return result;
}

}  // namespace

// Shows nothing without a rack. Otherwise it takes the frame's values first, draws from them, and
// queues actions last, so the whole strip is drawn from one state.
void polish_console_show(kavri::KitContext& kit, const ShellModel& model, EditorActionList& actions) {
    if (model.rack == nullptr) return;
    const rack::RackState& rack = *model.rack;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const PolishTexts texts{detail::polish_text_tables(kavri::read_active_language(kit))};

    // Maps -54 dB to 0 and -6 dB to 1, so -30 dB gives 0.5.
    const float level = polish_clamp01((model.meters.input_db + 54.0f) / 48.0f);
    // A reduction of 14 dB fills the scale and 7 dB gives half; negative readings count as none.
    const float squeeze = polish_clamp01(std::max(model.meters.reduction_db, 0.0f) / 14.0f);
    // Scales the cycle to radians for the curve's sines. Reduced motion and a still signal are
    // handed to cycle_phase along with the period.
    const float phase = kavri::cycle_phase(kPolishPhasePeriod, kit, kavri::KitId::of("zq-polish-phase"),
                                           palette.reduced_motion, model.signal_moving) *
                        2.0f * std::numbers::pi_v<float>;
    const std::array<float, detail::kPolishMacroCount> positions = detail::polish_macro_positions(rack);

    MacroStripDescription description;
    for (std::size_t i = 0; i < kPolishMacros.size(); ++i) {
        description.items.push_back(
            macro_item_default(macro_item(texts.text(kPolishMacros[i].label_key), positions[i]), kPolishMacros[i].reference));
    }
    // Each helper returns the description it was asked for, so the result has to be assigned back
    // at every step.
    description = macro_strip_amount(description, level);
    description = macro_strip_size(description, kPolishScreenWidth, kPolishScreenHeight);
    description = macro_strip_dial_size(description, kPolishDialDiameter);
    const PolishCurveInput curve{positions[0], positions[1], positions[2], positions[3], level, squeeze, phase};
    std::optional<std::size_t> scene;
    for (std::size_t i = 0; i < kPolishScenes.size(); ++i) {
        // An edited voice lights no chip even if its name still matches, and neither does a voice
        // of the same name from another origin.
        if (model.current.origin == VoiceOrigin::Factory && !model.current.edited &&
            model.current.name == kPolishScenes[i].voice) {
            scene = i;
        }
    }
    const PolishFrame frame{texts, description, curve, scene};

    ImGui::PushID("zq-polish-strip");
    const MacroStripResult result =
        macro_strip_show(kit, palette, {kPolishAccent, true},
                         [&](const kavri::ThemePalette& strip_palette) {
                             return polish_strip_content(kit, strip_palette, frame);
                         });
    ImGui::PopID();

    // The index comes back from the chip row and is checked before it is used on the scene table.
    if (result.scene && *result.scene < kPolishScenes.size()) {
        push_editor_action(actions, action::LoadVoice{{std::string(kPolishScenes[*result.scene].voice), "factory"}});
    }
    // A moved dial is translated with the same rack the strip was drawn from, so its module
    // switches are compared with the state the user saw.
    if (result.macro && result.macro->index < detail::kPolishMacroCount) {
        detail::queue_polish_macro(actions, rack, result.macro->index, result.macro->value);
    }
}

}  // namespace sorvint
