/*
 * Paints the modules' OLED screens, both the live one, which can animate and follow the meters,
 * and the still preview used on the rail. Each path sets up a screen spec, and its paint callback
 * fills a shared input with the module's values, the inks, a time and signal levels. A single
 * switch then hands that input to the painter for the module's kind. The live path also gives
 * screens that have a caption an access node and a tooltip.
 */
#include "sorvint/views/screens/effect_screen.hpp"

#include <imgui.h>

#include <array>
#include <cmath>
#include <numbers>

#include "kavri/animation.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_studio/acoustic_screen.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/describe_control.hpp"
#include "views/screens/figure_support.hpp"

namespace sorvint {

namespace {

using kavri::Color;
using rack::ModuleKind;

// Indexed by kind_index, so the entries must stay in the order of the module kinds. A new kind
// needs its colour at the matching place: an entry left out at the end would be filled with zero,
// which is black.
constexpr std::array<std::uint32_t, rack::kModuleCount> kScreenColours{
    0x34D399, 0x22D3EE, 0xF59E0B, 0xC084FC, 0xFB7185, 0xFACC15, 0x38BDF8, 0xA855F7, 0xEC4899, 0x38BDF8, 0xA855F7,
    0x34D399, 0xFBBF24, 0xE879F9, 0x22D3EE, 0xFB923C, 0x60A5FA, 0xC4B5FD, 0x67E8F9, 0xBDADFF, 0x93A8FD};

constexpr float kStillTime = 0.85f;
constexpr float kCyclePeriod = 10.0f;
constexpr float kMinLiveHeight = 60.0f;

// The bass and treble controls are ratios of the middle decay, so they are multiplied by it to get
// decay targets. A bass ratio of 1.2, a middle decay of 2.0 and a treble ratio of 0.5 give 2.4,
// 2.0 and 1.0.
void paint_acoustic(const ScreenPaintInput& in, const kavri::TextCatalog& catalog) {
    const float bass = detail::control(in, ModuleKind::AcousticRoom, "bass_ratio", 1.0f);
    const float mid = detail::control(in, ModuleKind::AcousticRoom, "mid_decay", 1.0f);
    const float treble = detail::control(in, ModuleKind::AcousticRoom, "treble_ratio", 1.0f);
    const kavri_studio::OledScreenCanvas canvas{in.painter, in.rect, in.primary, in.secondary, in.lit};
    kavri_studio::paint_acoustic_oled_screen(
        canvas, {static_cast<double>(bass * mid), static_cast<double>(mid), static_cast<double>(mid * treble)}, catalog,
        [&](std::string_view text) { return localize_text(catalog, std::string(text)); });
}

// Sets just the parts both paths share; the caller must still fill in phase, time, level and
// reduction.
ScreenPaintInput paint_input(const kavri::Painter& painter, const kavri::Rect& rect, const OledScreenColours& inks,
                             const rack::ModuleState& module) {
    return ScreenPaintInput{.painter = painter,
                            .values = module.values,
                            .rect = rect,
                            .primary = inks.primary,
                            .secondary = inks.secondary,
                            .lit = inks.lit};
}

}  // namespace

// The validity test guards the table lookup; an invalid kind gets white.
Color screen_colour_of_kind(ModuleKind kind) {
    return rack::is_valid_kind(kind) ? Color::rgb(kScreenColours[rack::kind_index(kind)]) : Color::rgb(0xFFFFFF);
}

// The captions double as catalogue keys, so a changed wording must be changed in the catalogue
// too. An empty caption means that effect_screen_cycle adds neither access node nor tooltip for
// the kind.
std::string_view screen_caption_of_kind(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::DynamicEq:
            return "Static and maximum dynamic EQ response";
        case ModuleKind::Expander:
            return "Opening and closing attenuation in dB against the sidechain level in dBFS.";
        case ModuleKind::AcousticRoom:
            return "Low, middle and high decay targets";
        case ModuleKind::ResonanceSuppressor:
            return "Detection range and live resonance cuts";
        case ModuleKind::StereoDetune:
            return "Pan, level and delay of both voices";
        default:
            return {};
    }
}

// Maps the meters to 0..1. Level runs from -56 dB at 0 to -8 dB at 1, so -32 dB gives (-32 + 56) /
// 48 = 0.5. Reduction is full at 16 dB, so 4 dB gives 0.25, and a negative reduction counts as
// none.
ScreenSignals screen_meter_signals(const ScreenMeters& meters) {
    return {detail::clampf((meters.level_db + 56.0f) / 48.0f, 0.0f, 1.0f),
            detail::clampf(std::max(meters.reduction_db, 0.0f) / 16.0f, 0.0f, 1.0f)};
}

// A kind without a case paints nothing, so a new module needs its own case here. The peaks matter
// to the resonance suppressor alone, and the sample rate to it and the dynamic EQ.
void paint_module_screen(ModuleKind kind, const ScreenPaintInput& in, std::uint32_t sample_rate,
                         const rack::BandLevels& peaks, const kavri::TextCatalog& catalog) {
    switch (kind) {
        case ModuleKind::Gate:
            paint_gate_screen(in);
            break;
        case ModuleKind::Pitch:
            paint_pitch_screen(in);
            break;
        case ModuleKind::Deesser:
            paint_deesser_screen(in);
            break;
        case ModuleKind::Deharsh:
            paint_deharsh_screen(in);
            break;
        case ModuleKind::Comp:
            paint_compressor_screen(in);
            break;
        case ModuleKind::Preamp:
            paint_preamp_screen(in);
            break;
        case ModuleKind::Eq:
            paint_vocal_eq_screen(in);
            break;
        case ModuleKind::Exciter:
            paint_exciter_screen(in);
            break;
        case ModuleKind::Formant:
            paint_formant_screen(in);
            break;
        case ModuleKind::Harmonizer:
            paint_harmonizer_screen(in);
            break;
        case ModuleKind::Doubler:
            paint_doubler_screen(in);
            break;
        case ModuleKind::Chorus:
            paint_chorus_screen(in);
            break;
        case ModuleKind::Radio:
            paint_radio_screen(in);
            break;
        case ModuleKind::Delay:
            paint_delay_screen(in);
            break;
        case ModuleKind::Reverb:
            paint_reverb_screen(in);
            break;
        case ModuleKind::Limiter:
            paint_limiter_screen(in);
            break;
        case ModuleKind::DynamicEq:
            paint_dynamic_eq_screen(in, detail::control(in, kind, "freq", 20.0f), sample_rate);
            break;
        case ModuleKind::Expander:
            paint_expander_screen(in, detail::control(in, kind, "range", 0.0f), catalog);
            break;
        case ModuleKind::AcousticRoom:
            paint_acoustic(in, catalog);
            break;
        case ModuleKind::ResonanceSuppressor:
            paint_suppressor_screen(in, sample_rate, peaks, catalog);
            break;
        case ModuleKind::StereoDetune:
            // The live screen does not come through here for this kind: effect_screen_cycle calls
            // the same painter itself, with true.
            paint_detune_screen(in, false, catalog);
            break;
    }
}

kavri::KitResponse effect_screen_cycle(kavri::KitContext& kit, ModuleKind kind, const rack::ModuleState& module,
                                       Color accent, float height, bool animate, bool reduced_motion,
                                       const ScreenMeters& meters, std::uint32_t sample_rate) {
    const bool enabled = module.enabled != 0;
    // Stereo detune stays still even when animation is asked for, and so does a module that is
    // switched off. This flag also decides whether the meters and peaks reach the screen.
    const bool animating = kind != ModuleKind::StereoDetune && animate && enabled;
    // Built from the kind alone, so two screens of the same kind share one cycle and run in step.
    const kavri::KitId id =
        kavri::KitId::of("vocal-screen-cycle").with(static_cast<std::uint64_t>(rack::kind_index(kind)));
    const float phase = kavri::cycle_phase(kCyclePeriod, kit, id, reduced_motion, animating);
    // Zeroed while still, so a bypassed module shows no leftover level, either in its picture or
    // in the glow set from it below.
    const ScreenSignals signals = animating ? screen_meter_signals(meters) : ScreenSignals{};
    const rack::BandLevels peaks = animating ? meters.peaks : rack::BandLevels{};

    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(accent);
    spec.second_color = screen_colour_of_kind(kind);
    spec = kavri_studio::oled_screen_with_height(spec, std::max(height, kMinLiveHeight));
    spec = kavri_studio::oled_screen_with_radius(spec, 8.0f);
    spec = kavri_studio::oled_screen_with_glow(spec, signals.level);
    spec.lit = enabled;
    spec.grid_rows = 4;
    spec.grid_columns = 6;

    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    ImGui::PushID(static_cast<int>(rack::kind_index(kind)));
    const kavri::KitResponse response = show_oled_screen(
        spec, kit, [&](const kavri::Painter& painter, const kavri::Rect& rect, const OledScreenColours& inks) {
            ScreenPaintInput in = paint_input(painter, rect, inks, module);
            in.phase = phase;
            // One cycle of the phase is a full turn, so a phase of 0.25 gives about 1.57 and
            // sine-based motion joins up smoothly when the phase wraps. A still screen uses a
            // fixed time instead.
            in.time = animating ? phase * 2.0f * std::numbers::pi_v<float> : kStillTime;
            in.level = signals.level;
            in.reduction = signals.reduction;
            if (kind == ModuleKind::StereoDetune) {
                paint_detune_screen(in, true, catalog);
            } else {
                paint_module_screen(kind, in, sample_rate, peaks, catalog);
            }
        });
    ImGui::PopID();
    if (const std::string_view caption = screen_caption_of_kind(kind); !caption.empty()) {
        const std::string text(kavri::translate_text(catalog, caption));
        const ControlDescription description{DescribedControl::EffectScreen, text, enabled};
        // The screen senses hover only: its node is made here and described by the shell's routine.
        if (kit.find_access_node(response.id) == nullptr) {
            kit.report_access_node({response.id,
                                    kavri::AccessRole::Other,
                                    control_label(kit, description),
                                    {},
                                    false,
                                    enabled,
                                    response.rect});
        }
        // Runs once the node exists, whether it was found or just reported. The returned event is
        // dropped because clicking the screen does nothing here.
        describe_control(kit, response, description);
        if (response.hovered) {
            kavri::show_tooltip_text(text);
        }
    }
    return response;
}

// Paints a fixed picture with no interaction, meters or animation. The caller decides through the
// module's enabled flag whether it is lit.
void paint_rail_screen_preview(const kavri::Painter& painter, const kavri::Rect& rect, ModuleKind kind,
                               const rack::ModuleState& module, Color colour, bool dark, std::uint32_t sample_rate) {
    const bool enabled = module.enabled != 0;
    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(colour);
    spec.second_color = screen_colour_of_kind(kind);
    spec = kavri_studio::oled_screen_with_radius(spec, 7.0f);
    spec = kavri_studio::oled_screen_with_glow(spec, 0.35f);
    spec = kavri_studio::oled_screen_with_padding(spec, 4.0f, 3.0f);
    spec.lit = enabled;
    spec.grid = false;
    // The labels in the running pass's language.
    const kavri::KitContext* kit = kavri::current_kit_context();
    // No kit is passed in, so the language comes from the one currently running; without one the
    // labels are English.
    const kavri::TextCatalog catalog =
        text_catalog_for(kit != nullptr ? kavri::read_active_language(*kit) : kavri::UiLanguage::English);
    paint_oled_screen(painter, rect, spec, dark,
                      [&](const kavri::Painter& p, const kavri::Rect& inner, const OledScreenColours& inks) {
                          ScreenPaintInput in = paint_input(p, inner, inks, module);
                          // Constants instead of a running cycle, so the preview is the same
                          // picture on every pass until the module's values change.
                          in.time = 0.75f;
                          in.phase = 0.25f;
                          // Made-up signals that give a lit preview some life. On the scale of
                          // screen_meter_signals they equal 0.45 * 48 - 56 = -34.4 dB of level and
                          // 0.24 * 16 = 3.84 dB of reduction.
                          in.level = enabled ? 0.45f : 0.0f;
                          in.reduction = enabled ? 0.24f : 0.0f;
                          // The floor of 8000 is applied here too, so it holds for callers that
                          // have not raised the rate themselves. Default peaks are passed, as the
                          // rail has no live ones to show.
                          paint_module_screen(kind, in, std::max(sample_rate, 8000u), rack::BandLevels{}, catalog);
                      });
}

}  // namespace sorvint
