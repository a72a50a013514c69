/*
 * Implements two dynamics processors: a compressor with selectable circuit styles and a peak
 * limiter. In both, configure turns control values into ready-to-use settings, and the process
 * methods use these on the audio in place. The compressor gets per-frame input and gain from the
 * fx library, then applies makeup, circuit stage and dry/wet blend itself. The limiter applies
 * drive and optional soft clipping before the library's output stage, and clamps to the ceiling
 * last.
 */
#include "rack/service/modules/dynamics_modules.hpp"

#include <algorithm>
#include <cmath>

#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace rack {
namespace {

// Per-style factors for the user's knee, release and attack controls. Rows are picked by the
// CompStyle value, so their order must follow that enum.
struct CompStyleTable {
    float knee_db;
    float release_scale;
    float attack_scale;
};

constexpr CompStyleTable kCompStyles[] = {
    {11.0f, 1.35f, 1.45f},  // Opto
    {3.0f, 0.72f, 0.45f},   // FET
    {4.5f, 1.0f, 1.0f},     // VCA
    {8.0f, 0.88f, 0.75f},   // Modern
};

CompStyle comp_style(std::int32_t index) {
    // An index outside 0 to 3 falls back to Opto, which keeps the table lookup in configure within
    // its four rows.
    return index >= 0 && index < 4 ? static_cast<CompStyle>(index) : CompStyle::Opto;
}

struct LimiterStyleTable {
    float release_scale;
    float drive_db;
};

constexpr LimiterStyleTable kLimiterStyles[] = {{1.0f, 0.0f}, {0.65f, 0.9f}, {0.85f, 1.2f}};

// The start settings of the limiter's output stage: compressor off.
fx::OutputDynamicsSettings limiter_settings(float ceiling, float release_ms) {
    fx::OutputDynamicsSettings settings;
    settings.compressor_enabled = 0;
    settings.ceiling = ceiling;
    settings.guard_release_ms = release_ms;
    return settings;
}

}  // namespace

OptoCompProcessor::OptoCompProcessor(float rate_hz) : compressor_(fx::new_studio_compressor(processor_rate(rate_hz))) {}

void OptoCompProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    blend_ = clamp_control(read_control(values, spec, "blend"), 0.0f, 1.0f);
    makeup_ = db_to_gain(read_control(values, spec, "makeup"));
    style_ = comp_style(choice_index(read_control(values, spec, "style")));
    const CompStyleTable& table = kCompStyles[static_cast<std::size_t>(style_)];

    detector_.threshold_db = read_control(values, spec, "threshold");
    detector_.ratio = read_control(values, spec, "ratio");
    // The limits apply after scaling. In the FET row a 10 ms attack becomes 4.5 ms, while 0.5 ms
    // would become 0.225 ms and is raised to 0.3 ms.
    detector_.attack_ms = clamp_control(read_control(values, spec, "attack") * table.attack_scale, 0.3f, 120.0f);
    detector_.release_ms = clamp_control(read_control(values, spec, "release") * table.release_scale, 15.0f, 1400.0f);
    detector_.knee_db = read_control(values, spec, "knee_scale") * table.knee_db;
    // Makeup is left out of the detector because frame() and process_mono multiply by makeup_
    // themselves; setting it here as well would risk applying it twice.
    detector_.makeup_db = 0.0f;
    fx::set_compressor_detector(compressor_, detector_);

    sidechain_.key_low_cut_hz = read_control(values, spec, "key_hp");
    sidechain_.key_high_cut_hz = read_control(values, spec, "key_lp");
    sidechain_.rms_ms = read_control(values, spec, "rms_time");
    sidechain_.rms_blend = read_control(values, spec, "rms_mix");
    sidechain_.reduction_limit_db = read_control(values, spec, "range");
    sidechain_.hold_ms = read_control(values, spec, "hold");
    sidechain_.program_release = read_control(values, spec, "program");
    sidechain_.stereo_link = read_control(values, spec, "stereo_link");
    sidechain_.listen = read_control(values, spec, "listen") >= 0.5f;
    fx::set_compressor_sidechain(compressor_, sidechain_);

    // Before the first frame this also sets the current mode: no fade at start.
    fx::set_compressor_channels(compressor_, read_control(values, spec, "channels") >= 0.5f ? 1.0f : 0.0f);
}

std::array<float, 2> OptoCompProcessor::frame(const fx::CompressorFrame& f) const noexcept {
    std::array<float, 2> out;
    for (std::size_t c = 0; c < 2; ++c) {
        const float d = f.input[c];
        const float y = comp_circuit_stage(style_, d * f.gain[c] * makeup_);
        // A blend of 0 gives the dry input and 1 the processed signal. Makeup sits only in the
        // processed part, so it doesn't raise the dry share.
        out[c] = d + (y - d) * blend_;
    }
    out = fx::crossfade_wet_frame(f, out);
    return {fx::flush_subnormal(out[0]), fx::flush_subnormal(out[1])};
}

void OptoCompProcessor::process_mono(std::span<float> samples) {
    std::array<fx::CompressorFrame, kCompBlockFrames> frames;
    // frame()'s left channel, the circuit style chosen once a block.
    const auto run = [&](std::span<float> block, auto stage) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const fx::CompressorFrame& f = frames[i];
            const float d = f.input[0];
            const float out = d + (stage(d * f.gain[0] * makeup_) - d) * blend_;
            block[i] = fx::flush_subnormal(fx::crossfade_wet_frame(f, {out, out})[0]);
        }
    };
    for (std::size_t at = 0; at < samples.size(); at += frames.size()) {
        const std::span<float> block = samples.subspan(at, std::min(frames.size(), samples.size() - at));
        // The same block serves as both channels. Each frame carries its own input sample, so
        // run() can overwrite the block while still mixing in the dry signal.
        fx::process_compressor_block(compressor_, block, block, frames);
        switch (style_) {
            case CompStyle::Fet:
                run(block, [](float w) { return comp_circuit_stage(CompStyle::Fet, w); });
                break;
            case CompStyle::Vca:
            case CompStyle::Modern:
                // These two styles skip the circuit stage here, while frame() calls
                // comp_circuit_stage for them. Mono and stereo match only as long as that function
                // returns its input for both, so a change to either style must be made in both
                // places.
                run(block, [](float w) { return w; });
                break;
            default:
                run(block, [](float w) { return comp_circuit_stage(CompStyle::Opto, w); });
                break;
        }
    }
}

void OptoCompProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    std::array<fx::CompressorFrame, kCompBlockFrames> frames;
    for (std::size_t at = 0; at < n; at += frames.size()) {
        const std::size_t count = std::min(frames.size(), n - at);
        const std::span<float> l = left.subspan(at, count);
        const std::span<float> r = right.subspan(at, count);
        // The whole piece is analysed before any output is written, so the detector never sees
        // samples already processed in this piece.
        fx::process_compressor_block(compressor_, l, r, frames);
        for (std::size_t i = 0; i < count; ++i) {
            const std::array<float, 2> out = frame(frames[i]);
            l[i] = out[0];
            r[i] = out[1];
        }
    }
}

void OptoCompProcessor::reset() noexcept { fx::reset_studio_compressor(compressor_); }

PeakLimiterProcessor::PeakLimiterProcessor(float rate_hz)
    : stage_(fx::new_output_dynamics(processor_rate(rate_hz), limiter_settings(0.95f, 60.0f))) {}

void PeakLimiterProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const float ceiling_db = clamp_control(read_control(values, spec, "ceiling"), -12.0f, 0.0f);
    const float threshold_db = clamp_control(read_control(values, spec, "threshold"), -24.0f, 0.0f);
    const std::int32_t style = choice_index(read_control(values, spec, "style"));
    // An unknown style uses row 0, which neither scales the release nor adds drive.
    const LimiterStyleTable& table = kLimiterStyles[style >= 0 && style < 3 ? style : 0];
    ceiling_ = db_to_gain(ceiling_db);
    // The drive takes 0.28 of the distance from threshold up to ceiling. A ceiling of -1 dB and a
    // threshold of -11 dB give 2.8 dB, and style 1 adds 0.9 for 3.7 dB. A threshold above the
    // ceiling adds nothing.
    drive_ = db_to_gain(std::max(ceiling_db - threshold_db, 0.0f) * 0.28f + table.drive_db);
    punch_ = clamp_control(read_control(values, spec, "punch"), 0.0f, 1.0f);
    // Clamped before and after the style's scale: 15 ms at 0.65 is 9.75 ms, which the outer limit
    // raises to 10 ms.
    release_ms_ = clamp_control(clamp_control(read_control(values, spec, "release"), 15.0f, 400.0f) *
                                    table.release_scale,
                                10.0f, 500.0f);
    fx::configure_output_dynamics(stage_, limiter_settings(ceiling_, release_ms_));
}

void PeakLimiterProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const bool clip = punch_ > 0.01f;
    // More punch bends the curve harder, with k going from 1 to 1.55. Dividing by tanh(k) keeps an
    // input of 1.0 at about 1.0, so the shaping doesn't lower full scale.
    const float k = 0.55f * punch_ + 1.0f;
    const float t = std::tanh(k);
    const float c = ceiling_;
    for (std::size_t i = 0; i < n; ++i) {
        float l = drive_ * left[i];
        float r = drive_ * right[i];
        if (clip) {
            l = fx::fast_tanh(k * l) / t;
            r = fx::fast_tanh(k * r) / t;
        }
        const fx::OutputFrame out = fx::process_output_dynamics(stage_, l, r);
        // A last hard clamp to the ceiling, for whatever the output stage still lets over.
        left[i] = std::clamp(out.left, -c, c);
        right[i] = std::clamp(out.right, -c, c);
    }
}

float PeakLimiterProcessor::reduction_db() const noexcept {
    const float g = stage_.guard.gain;
    // A zero, negative or NaN gain reports the maximum of 120 dB rather than reaching log10.
    // Otherwise a gain of 0.5 reads as about 6 dB; drive and soft clipping aren't included.
    if (!(g > 0.0f)) return 120.0f;
    return std::clamp(-20.0f * std::log10(g), 0.0f, 120.0f);
}

void PeakLimiterProcessor::reset() noexcept { fx::reset_output_dynamics(stage_); }

}  // namespace rack
