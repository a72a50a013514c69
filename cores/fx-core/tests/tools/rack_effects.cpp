// fx-render's compressor, delay, plate reverb, chorus and ensemble.
#include <array>
#include <cstdint>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "tools/render_processor.hpp"

namespace fx_render {

namespace {

// The processor, and the calls that build it again, which its reset must
// match.
class Compressor final : public RenderProcessor {
public:
    Compressor(double rate, const fx::CompressorSettings& settings, const fx::CompressorSidechainSettings& sidechain,
               float channels)
        : compressor_(fx::new_studio_compressor(static_cast<float>(rate), settings)) {
        fx::set_compressor_sidechain(compressor_, sidechain);
        fx::set_compressor_channels(compressor_, channels);
    }
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const fx::CompressorFrame frame = fx::process_compressor_frame(compressor_, left[n], right[n]);
            const auto out = fx::crossfade_wet_frame(frame, {left[n] * frame.gain[0], right[n] * frame.gain[1]});
            left[n] = out[0];
            right[n] = out[1];
        }
    }
    void reset() override { fx::reset_studio_compressor(compressor_); }

private:
    fx::StudioCompressor compressor_;
};

class Delay final : public RenderProcessor {
public:
    explicit Delay(fx::StereoDelayEngine engine) : engine_(std::move(engine)) {}
    void process(std::span<float> left, std::span<float> right) override {
        fx::render_stereo_delay_block(engine_, left, right);
    }
    void reset() override { fx::reset_stereo_delay_engine(engine_); }

private:
    fx::StereoDelayEngine engine_;
};

class Plate final : public RenderProcessor {
public:
    explicit Plate(fx::DattorroReverb reverb) : reverb_(std::move(reverb)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const auto [l, r] = fx::process_reverb_sample(reverb_, left[n], right[n]);
            left[n] = l;
            right[n] = r;
        }
    }
    void reset() override { fx::reset_reverb(reverb_); }

private:
    fx::DattorroReverb reverb_;
};

class Chorus final : public RenderProcessor {
public:
    explicit Chorus(fx::DimensionChorus chorus) : chorus_(std::move(chorus)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const auto out = fx::process_dimension_chorus_frame(chorus_, left[n], right[n], left[n], right[n]);
            left[n] = out[0];
            right[n] = out[1];
        }
    }
    void reset() override { fx::reset_dimension_chorus(chorus_); }

private:
    fx::DimensionChorus chorus_;
};

class Ensemble final : public RenderProcessor {
public:
    Ensemble(fx::EnsembleVoices left, fx::EnsembleVoices right) : voices_{std::move(left), std::move(right)} {}
    void process(std::span<float> left, std::span<float> right) override {
        fx::process_ensemble_block(voices_[0], left);
        fx::process_ensemble_block(voices_[1], right);
    }
    void reset() override {
        for (fx::EnsembleVoices& v : voices_) fx::reset_ensemble_voices(v);
    }

private:
    std::array<fx::EnsembleVoices, 2> voices_;
};

}  // namespace

Built build_compressor(double rate_hz, Settings& keys) {
    fx::CompressorSettings s;
    keys.number("threshold_db", s.threshold_db);
    keys.number("ratio", s.ratio);
    keys.number("attack_ms", s.attack_ms);
    keys.number("release_ms", s.release_ms);
    keys.number("knee_db", s.knee_db);
    keys.number("makeup_db", s.makeup_db);
    fx::CompressorSidechainSettings sc;
    keys.number("key_low_cut_hz", sc.key_low_cut_hz);
    keys.number("key_high_cut_hz", sc.key_high_cut_hz);
    keys.number("rms_ms", sc.rms_ms);
    keys.number("rms_blend", sc.rms_blend);
    keys.number("limit_db", sc.reduction_limit_db);
    keys.number("hold_ms", sc.hold_ms);
    keys.number("program", sc.program_release);
    keys.number("link", sc.stereo_link);
    keys.flag("listen", sc.listen);
    float channels = 1.0f;
    keys.number("channels", channels);
    return std::make_unique<Compressor>(rate_hz, s, sc, channels);
}

Built build_delay(double rate_hz, Settings& keys) {
    float max_ms = 1400.0f;
    keys.number("max_ms", max_ms);
    fx::StereoDelaySettings s;
    keys.number("delay_ms", s.delay_ms);
    keys.number("feedback", s.feedback);
    keys.number("mix", s.mix);
    keys.number("lowpass_hz", s.lowpass_hz);
    keys.number("time_constant_ms", s.time_constant_ms);
    keys.flag("ping_pong", s.ping_pong);
    float offset_ms = 0.0f;
    keys.number("offset_ms", offset_ms);
    double low_cut = 0.0, high_cut = 0.0, width = 1.0;
    keys.number("low_cut_hz", low_cut);
    keys.number("high_cut_hz", high_cut);
    keys.number("width", width);
    fx::StereoDelayEngine engine = fx::new_stereo_delay_engine(max_ms, static_cast<float>(rate_hz));
    fx::configure_stereo_delay_now(engine, s);
    fx::set_delay_offset(engine, offset_ms);
    fx::set_delay_filters_and_width(engine, low_cut, high_cut, width);
    return std::make_unique<Delay>(std::move(engine));
}

Built build_plate(double rate_hz, Settings& keys) {
    fx::DattorroReverb reverb = fx::new_dattorro_reverb(static_cast<float>(rate_hz));
    float decay = reverb.decay, damping = reverb.damping, mix = reverb.mix, predelay = reverb.pre_delay_ms;
    float input_diffusion = reverb.input_diffusion.target, tank_diffusion = reverb.tank_diffusion.target;
    double low_cut = 0.0, high_cut = 0.0, width = 1.0;
    keys.number("decay", decay);
    keys.number("damping", damping);
    keys.number("mix", mix);
    keys.number("predelay_ms", predelay);
    keys.number("input_diffusion", input_diffusion);
    keys.number("tank_diffusion", tank_diffusion);
    keys.number("low_cut_hz", low_cut);
    keys.number("high_cut_hz", high_cut);
    keys.number("width", width);
    fx::set_reverb_decay(reverb, decay);
    fx::set_reverb_damping(reverb, damping);
    fx::set_reverb_mix(reverb, mix);
    fx::set_reverb_predelay(reverb, predelay);
    fx::set_reverb_diffusion(reverb, input_diffusion, tank_diffusion);
    fx::set_reverb_filters_and_width(reverb, low_cut, high_cut, width);
    return std::make_unique<Plate>(std::move(reverb));
}

Built build_chorus(double rate_hz, Settings& keys) {
    fx::DimensionChorusSettings s;
    keys.number("modulation_rate_hz", s.modulation_rate_hz);
    keys.number("cycle_beats", s.cycle_beats);
    keys.number("base_delay_ms", s.base_delay_ms);
    keys.number("excursion_ms", s.excursion_ms);
    keys.number("tap_spread_ms", s.tap_spread_ms);
    keys.number("phase_spread", s.phase_spread);
    keys.number("right_phase_degrees", s.right_phase_degrees);
    keys.number("triangle_blend", s.triangle_blend);
    keys.number("drift", s.drift);
    keys.number("low_cut_hz", s.low_cut_hz);
    keys.number("high_cut_hz", s.high_cut_hz);
    keys.number("width", s.width);
    keys.number("wet_gain_db", s.wet_gain_db);
    keys.number("mix", s.mix);
    std::uint64_t voices = s.voices;
    keys.count("voices", voices);
    s.voices = static_cast<std::uint8_t>(std::min<std::uint64_t>(voices, 255));
    bool enabled = false;  // the chorus is built off
    keys.flag("enabled", enabled);
    fx::DimensionChorus chorus = fx::new_dimension_chorus(static_cast<float>(rate_hz));
    fx::set_dimension_chorus_enabled(chorus, enabled, s);
    return std::make_unique<Chorus>(std::move(chorus));
}

Built build_ensemble(double rate_hz, Settings& keys) {
    fx::EnsembleSettings s;
    keys.count("voices", s.voices);
    keys.number("rate_hz", s.rate_hz);
    keys.number("depth", s.depth);
    keys.number("spread", s.spread);
    keys.number("mix", s.mix);
    keys.number("base_ms", s.base_ms);
    keys.number("excursion_ms", s.excursion_ms);
    std::array<fx::EnsembleVoices, 2> voices = {fx::new_ensemble_voices(static_cast<float>(rate_hz)),
                                                fx::new_ensemble_voices(static_cast<float>(rate_hz))};
    for (fx::EnsembleVoices& v : voices) fx::set_ensemble_settings_now(v, s);
    return std::make_unique<Ensemble>(std::move(voices[0]), std::move(voices[1]));
}

}  // namespace fx_render
