/*
 * Runs stereo samples through three equalizer bands, a compressor and a dry/wet blend, while
 * parameter changes glide instead of jumping. Settings are checked before they are stored; an
 * update only moves glide targets, and process_track_effects advances the glides and refreshes
 * coefficients as it consumes frames. Only an Active chain processes: a Neutral one passes its
 * input through until an update brings settings that are not neutral, and an Absent one ignores
 * updates and resets.
 */
#include "playback/effects/track_effects.hpp"

#include <algorithm>
#include <cmath>

namespace playback {

namespace {

using fx::TrackEffectsError;
using fx::TrackEffectsSetting;

struct BandSpec {
    double frequency_hz;
    double q;
    fx::BandKind kind;
};
// Index order ties several arrays together: gains(), kGainSettings, `bands` and `gain_glides` use
// low shelf, middle, high shelf as well, so a reordering has to touch them too.
constexpr std::array<BandSpec, 3> kBands{{
    {120.0, 0.707, fx::BandKind::LowShelf},
    {1000.0, 0.8, fx::BandKind::Peak},
    {8000.0, 0.707, fx::BandKind::HighShelf},
}};
constexpr std::uint64_t kParameterStepFrames = 16;
constexpr double kParameterGlideSeconds = 0.012;
constexpr double kSwitchGlideSeconds = 0.008;

// Smoothing factor for one call of move(): 0.008 s at 48000 Hz is 384 frames, giving about 0.0026,
// and 384 moves cover about 63% of the distance. Vanishing times give 1, a jump to the target,
// which also avoids dividing by zero.
float glide_coefficient(double seconds, float rate_hz) noexcept {
    const double frames = seconds * std::max(static_cast<double>(rate_hz), 1.0);
    return frames <= 0x1p-23 ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / frames));
}

// Moves one step and snaps to the target once within a millionth of it, or
// once a step no longer changes the value: a float glide with a small
// coefficient stalls short of that window near targets of magnitude 1 and
// above (12 dB stops 2.7e-4 dB short, a crossfade at 0.99998). True when the
// value changed.
bool move(Glide& glide) noexcept {
    const float before = glide.current;
    glide.current += (glide.target - glide.current) * glide.coefficient;
    // The window grows with the target: 1e-6 for magnitudes up to 1, 1.2e-5 for 12.
    if (std::isfinite(glide.target) &&
        (glide.current == before ||
         std::fabs(glide.current - glide.target) <= 1e-6f * std::max(std::fabs(glide.target), 1.0f))) {
        glide.current = glide.target;
    }
    return glide.current != before;
}

void rest(Glide& glide, float value) noexcept { glide.current = glide.target = value; }

std::array<float, 3> gains(const TrackEffectsSettings& s) noexcept {
    return {s.low_shelf_gain_db, s.middle_gain_db, s.high_shelf_gain_db};
}

// The order must match current_compressor(), which turns the six glides back into settings by
// index.
std::array<float, 6> compressor_values(const fx::CompressorSettings& c) noexcept {
    return {c.threshold_db, c.ratio, c.attack_ms, c.release_ms, c.knee_db, c.makeup_db};
}

fx::CompressorSettings current_compressor(const std::array<Glide, 6>& g) noexcept {
    return {g[0].current, g[1].current, g[2].current, g[3].current, g[4].current, g[5].current};
}

fx::BandParams band_params(std::size_t band, float gain_db) noexcept {
    return {kBands[band].frequency_hz, gain_db, kBands[band].q, kBands[band].kind};
}

// Bypass is part of the condition: flat gains with the compressor off but bypass false still count
// as not neutral.
bool neutral(const TrackEffectsSettings& s) noexcept {
    return s.low_shelf_gain_db == 0.0f && s.middle_gain_db == 0.0f && s.high_shelf_gain_db == 0.0f && s.bypass &&
           !s.compressor_on;
}

std::expected<void, TrackEffectsError> check(const TrackEffectsSettings& s) noexcept {
    if (s.schema_version != 1) {
        return std::unexpected(
            TrackEffectsError{TrackEffectsSetting::SchemaVersion, static_cast<float>(s.schema_version)});
    }
    constexpr std::array<TrackEffectsSetting, 3> kGainSettings{
        TrackEffectsSetting::LowShelfGain, TrackEffectsSetting::MiddleGain, TrackEffectsSetting::HighShelfGain};
    const std::array<float, 3> g = gains(s);
    for (std::size_t i = 0; i < g.size(); ++i) {
        // The negated comparison refuses NaN too, which `> 12` would let through; 12 and -12
        // themselves pass.
        if (!(std::fabs(g[i]) <= 12.0f)) return std::unexpected(TrackEffectsError{kGainSettings[i], g[i]});
    }
    if (auto compressor = fx::validate_compressor_settings(s.compressor); !compressor) {
        return std::unexpected(compressor.error());
    }
    return {};
}

float on_value(const TrackEffectsSettings& s) noexcept { return s.compressor_on ? 1.0f : 0.0f; }
float wet_value(const TrackEffectsSettings& s) noexcept { return s.bypass ? 0.0f : 1.0f; }

float finite_or_zero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

void parameter_step(TrackEffects& chain) noexcept {
    for (std::size_t i = 0; i < chain.bands.size(); ++i) {
        if (move(chain.gain_glides[i])) fx::set_eq_band(chain.bands[i], band_params(i, chain.gain_glides[i].current));
    }
    bool moved = false;
    // move() must stand left of ||: the other way round, the first glide that moved would
    // short-circuit the later ones and they would miss this step.
    for (Glide& glide : chain.compressor_glides) moved = move(glide) || moved;
    if (moved) fx::set_compressor_settings(chain.compressor, current_compressor(chain.compressor_glides));
}

}  // namespace

std::array<Glide, 6> init_track_fx_smoothing(const fx::CompressorSettings& settings, float rate_hz) noexcept {
    const float c = glide_coefficient(kParameterGlideSeconds, rate_hz);
    std::array<Glide, 6> glides;
    const std::array<float, 6> values = compressor_values(settings);
    for (std::size_t i = 0; i < glides.size(); ++i) glides[i] = {values[i], values[i], c};
    return glides;
}

std::expected<TrackEffects, TrackEffectsError> new_track_effects(float rate_hz,
                                                                 const std::optional<TrackEffectsSettings>& settings) {
    if (settings) {
        if (auto checked = check(*settings); !checked) return std::unexpected(checked.error());
    }
    TrackEffects chain;
    // Without settings the rate is not checked, so this succeeds at any rate.
    if (!settings) return chain;
    if (!(rate_hz >= 8000.0f && rate_hz <= 384000.0f)) {
        return std::unexpected(TrackEffectsError{TrackEffectsSetting::SampleRate, std::fabs(rate_hz)});
    }
    const TrackEffectsSettings& s = *settings;
    const std::array<float, 3> g = gains(s);
    for (std::size_t i = 0; i < chain.bands.size(); ++i) {
        chain.bands[i] = fx::new_track_eq_band(rate_hz, band_params(i, g[i]));
    }
    chain.compressor = fx::compressor_coefficients(rate_hz, s.compressor);
    chain.compressor_glides = init_track_fx_smoothing(s.compressor, rate_hz);
    chain.parameter_countdown = 0;
    chain.rate_hz = rate_hz;
    const float gain_coefficient = glide_coefficient(kParameterGlideSeconds, rate_hz);
    // Current and target start equal, so a new chain opens at its settings without a glide.
    for (std::size_t i = 0; i < g.size(); ++i) chain.gain_glides[i] = {g[i], g[i], gain_coefficient};
    const float switch_coefficient = glide_coefficient(kSwitchGlideSeconds, rate_hz);
    chain.compressor_on = {on_value(s), on_value(s), switch_coefficient};
    chain.wet = {wet_value(s), wet_value(s), switch_coefficient};
    chain.applied = s;
    chain.state = neutral(s) ? TrackEffectsState::Neutral : TrackEffectsState::Active;
    return chain;
}

std::expected<void, TrackEffectsError> update_track_effects(TrackEffects& chain,
                                                            const TrackEffectsSettings& settings) noexcept {
    if (auto checked = check(settings); !checked) return checked;
    if (chain.state == TrackEffectsState::Absent || settings == chain.applied) return {};
    // A Neutral chain stays so only if the new settings are neutral as well, for example when just
    // the compressor threshold changed. Targets are stored either way, but its glides stand still
    // until the chain turns Active.
    if (!(chain.state == TrackEffectsState::Neutral && neutral(settings))) chain.state = TrackEffectsState::Active;
    // Checked settings are finite: every target takes its value.
    const std::array<float, 3> g = gains(settings);
    for (std::size_t i = 0; i < g.size(); ++i) chain.gain_glides[i].target = g[i];
    const std::array<float, 6> c = compressor_values(settings.compressor);
    for (std::size_t i = 0; i < c.size(); ++i) chain.compressor_glides[i].target = c[i];
    chain.compressor_on.target = on_value(settings);
    chain.wet.target = wet_value(settings);
    chain.applied = settings;
    return {};
}

std::pair<float, float> process_track_effects(TrackEffects& chain, float left, float right) noexcept {
    if (chain.state != TrackEffectsState::Active) return {left, right};
    // From a countdown of 0, coefficients are refreshed on processed frames 0, 16, 32 and so on,
    // which spares the rebuild on the 15 frames between.
    if (chain.parameter_countdown == 0) {
        parameter_step(chain);
        chain.parameter_countdown = kParameterStepFrames;
    }
    --chain.parameter_countdown;

    // Non-finite input is zeroed ahead of the bands, because a NaN that entered their running
    // state could stay there.
    const float in_left = finite_or_zero(left);
    const float in_right = finite_or_zero(right);
    std::pair<float, float> eq{in_left, in_right};
    for (fx::EqBand& band : chain.bands) eq = fx::process_eq_band(band, eq.first, eq.second);

    // A NaN channel does not drive the detector.
    const float gain = fx::compressor_step(chain.compressor, std::isnan(eq.first) ? 0.0f : eq.first,
                                           std::isnan(eq.second) ? 0.0f : eq.second);
    move(chain.compressor_on);
    // The compressor step runs even when switched off, so its detector already follows the signal
    // when it comes on. A gain of 0.5 with the switch halfway gives (0.5 - 1) x 0.5 + 1 = 0.75.
    const float applied = (gain - 1.0f) * chain.compressor_on.current + 1.0f;
    const float out_left = finite_or_zero(eq.first * applied);
    const float out_right = finite_or_zero(eq.second * applied);

    move(chain.wet);
    const float wet = chain.wet.current;
    // Exact comparison works because move() snaps onto its target. Full bypass returns the
    // caller's own samples, not the zeroed copies. The stages above have still run, so leaving
    // bypass starts from up-to-date filter state.
    if (wet == 0.0f) return {left, right};
    if (wet == 1.0f) return {out_left, out_right};
    return {wet * (out_left - in_left) + in_left, wet * (out_right - in_right) + in_right};
}

void clear_track_fx_state(fx::EqBand& band) noexcept { band.state = {}; }

// Jumps to the last applied settings and clears filter and detector memory, so earlier audio does
// not colour what follows. `state` is kept, and since every glide rests on its target, the next
// parameter step recomputes nothing.
void reset_track_effect_state(TrackEffects& chain) noexcept {
    if (chain.state == TrackEffectsState::Absent) return;
    const TrackEffectsSettings& s = chain.applied;
    const std::array<float, 3> g = gains(s);
    for (std::size_t i = 0; i < chain.bands.size(); ++i) {
        clear_track_fx_state(chain.bands[i]);
        fx::set_eq_band(chain.bands[i], band_params(i, g[i]));
        rest(chain.gain_glides[i], g[i]);
    }
    chain.compressor.envelope_db = 0.0f;
    chain.compressor.auto_release_level = 0.0f;
    chain.compressor.hold_counter = 0;
    fx::set_compressor_settings(chain.compressor, s.compressor);
    const std::array<float, 6> c = compressor_values(s.compressor);
    for (std::size_t i = 0; i < c.size(); ++i) rest(chain.compressor_glides[i], c[i]);
    rest(chain.compressor_on, on_value(s));
    rest(chain.wet, wet_value(s));
    chain.parameter_countdown = 0;
}

}  // namespace playback
