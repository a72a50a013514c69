#include "rack/service/modules/graph_modules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "fx/filters/band_edges.hpp"
#include "rack/domain/rack/contract_failure.hpp"

namespace rack {
namespace {

fx::SingleEffectGraph build_graph(ModuleKind kind, float rate) {
    switch (kind) {
        case ModuleKind::DynamicEq:
            return fx::new_dynamic_eq_graph(rate);
        case ModuleKind::Expander:
            return fx::new_expander_graph(rate);
        case ModuleKind::AcousticRoom:
            return fx::new_acoustic_room_graph(rate);
        case ModuleKind::ResonanceSuppressor:
            return fx::new_resonance_graph(rate);
        case ModuleKind::StereoDetune:
            return fx::new_stereo_detune_graph(rate);
        default:
            throw ContractFailure("a graph-backed module kind is 16 to 20");
    }
}

ChannelMode graph_channel_mode(ModuleKind kind) noexcept {
    return kind == ModuleKind::AcousticRoom || kind == ModuleKind::StereoDetune ? ChannelMode::Stereo
                                                                                : ChannelMode::Either;
}

template <std::size_t N>
std::span<const float, N> first_values(const ModuleValues& values) noexcept {
    static_assert(N <= kMaxControls);
    return std::span<const float, N>(values.data(), N);
}

}  // namespace

float read_expander_control(const ModuleValues& values, const ModuleSpec& spec, std::size_t index) {
    if (index >= spec.controls.size() || index >= values.size())
        throw ContractFailure("expander control index beyond the module record");
    const ParamSpec& control = spec.controls[index];
    const float value = values[index];
    return control.off_at_default && value == control.default_value ? 0.0f : value;
}

float expander_curve_attenuation(float threshold_db, float level_db, float ratio, float knee_db,
                                 float range_db) noexcept {
    const float x = threshold_db - level_db;
    const float half = knee_db / 2.0f;
    float shaped = x;
    if (x <= -half) {
        shaped = 0.0f;
    } else if (x < half) {
        shaped = (x + half) * (x + half) / (2.0f * knee_db);
    }
    const float attenuation = (ratio - 1.0f) * shaped;
    if (std::isnan(attenuation)) return range_db;
    return attenuation < range_db ? attenuation : range_db;
}

ExpanderCurvePoint expander_static_curve(const ModuleValues& values, const ModuleSpec& spec, float level_db) noexcept {
    const float threshold = read_control(values, spec, "threshold");
    const float hysteresis = read_control(values, spec, "hysteresis");
    const float ratio = read_control(values, spec, "ratio");
    const float knee = read_control(values, spec, "knee");
    const float range = read_control(values, spec, "range");
    return {expander_curve_attenuation(threshold, level_db, ratio, knee, range),
            expander_curve_attenuation(threshold - hysteresis, level_db, ratio, knee, range)};
}

std::pair<float, float> band_split_frequencies(float rate_hz, const ModuleValues& values,
                                               const ModuleSpec& spec) noexcept {
    const auto [low, high] =
        fx::clamp_band_edges(rate_hz, read_control(values, spec, "focus_low"), read_control(values, spec, "focus_high"));
    return {static_cast<float>(low), static_cast<float>(high)};
}

GraphModuleProcessor::GraphModuleProcessor(ModuleKind kind, float rate_hz)
    : kind_(kind), mode_(graph_channel_mode(kind)), graph_(build_graph(kind, processor_rate(rate_hz))) {}

void GraphModuleProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    switch (kind_) {
        case ModuleKind::DynamicEq:
            fx::apply_dynamic_eq_parameters(graph_, first_values<13>(values));
            break;
        case ModuleKind::Expander: {
            std::array<float, 16> read{};
            for (std::size_t i = 0; i < read.size(); ++i) read[i] = read_expander_control(values, spec, i);
            fx::apply_expander_parameters(graph_, read);
            break;
        }
        case ModuleKind::AcousticRoom:
            fx::apply_acoustic_room_parameters(graph_, first_values<18>(values));
            break;
        case ModuleKind::ResonanceSuppressor:
            fx::apply_resonance_parameters(graph_, first_values<11>(values));
            break;
        case ModuleKind::StereoDetune:
            fx::apply_stereo_detune_parameters(graph_, first_values<17>(values));
            break;
        default:
            break;
    }
}

void GraphModuleProcessor::process_mono(std::span<float> samples) {
    if (mode_ != ChannelMode::Stereo) fx::run_graph_mono_block(graph_, samples);
}

void GraphModuleProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    fx::run_graph_stereo_block(graph_, left, right);
}

float GraphModuleProcessor::reduction_db() const noexcept {
    switch (kind_) {
        case ModuleKind::DynamicEq:
            return fx::read_dynamic_eq_reduction(graph_);
        case ModuleKind::Expander:
            return fx::read_expander_reduction(graph_);
        case ModuleKind::ResonanceSuppressor: {
            float largest = 0.0f;
            for (const fx::ResonanceBandLevel& band : fx::read_resonance_band_levels(graph_))
                largest = std::max(largest, band.cut_db);
            return largest;
        }
        default:
            return 0.0f;
    }
}

void GraphModuleProcessor::band_levels(BandLevels& out) const noexcept {
    out = BandLevels{};
    if (kind_ != ModuleKind::ResonanceSuppressor) return;
    const auto bands = fx::read_resonance_band_levels(graph_);
    for (std::size_t b = 0; b < out.size(); ++b) out[b] = {bands[b].frequency_hz, bands[b].cut_db};
}

void GraphModuleProcessor::reset() noexcept { fx::reset_effect_graph(graph_); }

}  // namespace rack
