// fx-render's compressor, delay, plate reverb, chorus and ensemble, each built
// as the rack builds it, with the keys left out at the build defaults.
#include <array>
#include <algorithm>
#include <cstdint>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "tools/rack_effects.hpp"

namespace fx::render {

namespace {

// The output is the input times the gain pair, then the listen crossfade.
class CompressorEffect final : public RackEffect {
public:
    // Sidechain and channel settings are not part of the constructor call for the compressor, so
    // they are applied here, before the first frame is processed.
    CompressorEffect(float rate, const CompressorSettings& settings, const CompressorSidechainSettings& sidechain,
                     float channels)
        : compressor_(new_studio_compressor(rate, settings)) {
        set_compressor_sidechain(compressor_, sidechain);
        set_compressor_channels(compressor_, channels);
    }
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            // The compressor returns gains, not audio. They are applied to the samples it was just
            // shown, so both channels must still hold the input here and are overwritten after the
            // crossfade.
            const CompressorFrame frame = process_compressor_frame(compressor_, left[n], right[n]);
            const auto out = crossfade_wet_frame(frame, {left[n] * frame.gain[0], right[n] * frame.gain[1]});
            left[n] = out[0];
            right[n] = out[1];
        }
    }
    void reset() override { reset_studio_compressor(compressor_); }

private:
    StudioCompressor compressor_;
};

// The engine renders whole blocks itself, in place, so there is no frame loop here. It is built
// and configured by the factory and then moved in.
class Delay final : public RackEffect {
public:
    explicit Delay(StereoDelayEngine engine) : engine_(std::move(engine)) {}
    void process(std::span<float> left, std::span<float> right) override {
        render_stereo_delay_block(engine_, left, right);
    }
    void reset() override { reset_stereo_delay_engine(engine_); }

private:
    StereoDelayEngine engine_;
};

class Plate final : public RackEffect {
public:
    explicit Plate(DattorroReverb reverb) : reverb_(std::move(reverb)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            // Both outputs are held in `l` and `r` before either buffer is written, since each
            // call needs the untouched input of both channels.
            const auto [l, r] = process_reverb_sample(reverb_, left[n], right[n]);
            left[n] = l;
            right[n] = r;
        }
    }
    void reset() override { reset_reverb(reverb_); }

private:
    DattorroReverb reverb_;
};

class Chorus final : public RackEffect {
public:
    explicit Chorus(DimensionChorus chorus) : chorus_(std::move(chorus)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            // The same input frame fills both argument pairs. The buffers are written after the
            // call, so neither pair sees processed samples.
            const auto out = process_dimension_chorus_frame(chorus_, left[n], right[n], left[n], right[n]);
            left[n] = out[0];
            right[n] = out[1];
        }
    }
    void reset() override { reset_dimension_chorus(chorus_); }

private:
    DimensionChorus chorus_;
};

// Each channel has its own set of voices and is processed alone, so nothing passes from left to
// right. A reset has to cover both sets, or one channel would keep its old state.
class Ensemble final : public RackEffect {
public:
    Ensemble(EnsembleVoices left, EnsembleVoices right) : voices_{std::move(left), std::move(right)} {}
    void process(std::span<float> left, std::span<float> right) override {
        process_ensemble_block(voices_[0], left);
        process_ensemble_block(voices_[1], right);
    }
    void reset() override {
        for (EnsembleVoices& v : voices_) reset_ensemble_voices(v);
    }

private:
    std::array<EnsembleVoices, 2> voices_;
};

// Keys fill two structs and a separate channel value, matching the three calls in the effect's
// constructor. Some keys are shorter than their fields: "limit_db" sets reduction_limit_db,
// "program" sets program_release and "link" sets stereo_link.
std::unique_ptr<RackEffect> make_compressor(float rate_hz, RenderOptions& keys) {
    CompressorSettings s;
    keys.take("threshold_db", s.threshold_db);
    keys.take("ratio", s.ratio);
    keys.take("attack_ms", s.attack_ms);
    keys.take("release_ms", s.release_ms);
    keys.take("knee_db", s.knee_db);
    keys.take("makeup_db", s.makeup_db);
    CompressorSidechainSettings sc;
    keys.take("key_low_cut_hz", sc.key_low_cut_hz);
    keys.take("key_high_cut_hz", sc.key_high_cut_hz);
    keys.take("rms_ms", sc.rms_ms);
    keys.take("rms_blend", sc.rms_blend);
    keys.take("limit_db", sc.reduction_limit_db);
    keys.take("hold_ms", sc.hold_ms);
    keys.take("program", sc.program_release);
    keys.take("link", sc.stereo_link);
    keys.take_flag("listen", sc.listen);
    float channels = 1.0f;
    keys.take("channels", channels);
    return std::make_unique<CompressorEffect>(rate_hz, s, sc, channels);
}

std::unique_ptr<RackEffect> make_delay(float rate_hz, RenderOptions& keys) {
    // Taken apart from the settings because the engine needs it at construction, together with the
    // rate.
    float max_ms = 1400.0f;
    keys.take("max_ms", max_ms);
    StereoDelaySettings s;
    keys.take("delay_ms", s.delay_ms);
    keys.take("feedback", s.feedback);
    keys.take("mix", s.mix);
    keys.take("lowpass_hz", s.lowpass_hz);
    keys.take("time_constant_ms", s.time_constant_ms);
    keys.take_flag("ping_pong", s.ping_pong);
    float offset_ms = 0.0f;
    keys.take("offset_ms", offset_ms);
    // The filters and the width are not in StereoDelaySettings, so their defaults live here. They
    // are passed to the engine even when no key is given.
    double low_cut = 0.0, high_cut = 0.0, width = 1.0;
    keys.take("low_cut_hz", low_cut);
    keys.take("high_cut_hz", high_cut);
    keys.take("width", width);
    // The engine must exist before the three calls below can configure it, and it is moved into
    // the effect once they are done.
    StereoDelayEngine engine = new_stereo_delay_engine(max_ms, rate_hz);
    configure_stereo_delay_now(engine, s);
    set_delay_offset(engine, offset_ms);
    set_delay_filters_and_width(engine, low_cut, high_cut, width);
    return std::make_unique<Delay>(std::move(engine));
}

std::unique_ptr<RackEffect> make_plate(float rate_hz, RenderOptions& keys) {
    // Built before any key is read, because the defaults are taken from the new reverb itself and
    // not from a settings struct.
    DattorroReverb reverb = new_dattorro_reverb(rate_hz);
    float decay = reverb.decay, damping = reverb.damping, mix = reverb.mix, predelay = reverb.pre_delay_ms;
    // The diffusions are held as objects with a target, and that target serves as the default.
    float input_diffusion = reverb.input_diffusion.target, tank_diffusion = reverb.tank_diffusion.target;
    double low_cut = 0.0, high_cut = 0.0, width = 1.0;
    keys.take("decay", decay);
    keys.take("damping", damping);
    keys.take("mix", mix);
    keys.take("predelay_ms", predelay);
    keys.take("input_diffusion", input_diffusion);
    keys.take("tank_diffusion", tank_diffusion);
    keys.take("low_cut_hz", low_cut);
    keys.take("high_cut_hz", high_cut);
    keys.take("width", width);
    // Each setter runs whether or not its key was given; for a missing key it passes back the
    // value read from the reverb above.
    set_reverb_decay(reverb, decay);
    set_reverb_damping(reverb, damping);
    set_reverb_mix(reverb, mix);
    set_reverb_predelay(reverb, predelay);
    // One call sets both diffusions, so giving just one key still needs the other's present value.
    set_reverb_diffusion(reverb, input_diffusion, tank_diffusion);
    set_reverb_filters_and_width(reverb, low_cut, high_cut, width);
    return std::make_unique<Plate>(std::move(reverb));
}

std::unique_ptr<RackEffect> make_chorus(float rate_hz, RenderOptions& keys) {
    DimensionChorusSettings s;
    keys.take("modulation_rate_hz", s.modulation_rate_hz);
    keys.take("cycle_beats", s.cycle_beats);
    keys.take("base_delay_ms", s.base_delay_ms);
    keys.take("excursion_ms", s.excursion_ms);
    keys.take("tap_spread_ms", s.tap_spread_ms);
    keys.take("phase_spread", s.phase_spread);
    keys.take("right_phase_degrees", s.right_phase_degrees);
    keys.take("triangle_blend", s.triangle_blend);
    keys.take("drift", s.drift);
    keys.take("low_cut_hz", s.low_cut_hz);
    keys.take("high_cut_hz", s.high_cut_hz);
    keys.take("width", s.width);
    keys.take("wet_gain_db", s.wet_gain_db);
    keys.take("mix", s.mix);
    // take_count works on a 64-bit value while the field has 8 bits, so the count goes through a
    // wider copy.
    std::uint64_t voices = s.voices;
    keys.take_count("voices", voices);
    // Clamped before narrowing: 300 becomes 255, where a bare cast would give 44 and 256 would
    // give 0.
    s.voices = static_cast<std::uint8_t>(std::min<std::uint64_t>(voices, 255));
    bool enabled = false;  // the chorus is built off
    keys.take_flag("enabled", enabled);
    DimensionChorus chorus = new_dimension_chorus(rate_hz);
    // Settings and switch go in together, so keys such as "mix" do not turn the chorus on;
    // "enabled" has to be given as well.
    set_dimension_chorus_enabled(chorus, enabled, s);
    return std::make_unique<Chorus>(std::move(chorus));
}

// One set of keys serves both channels: two voice sets are built at the same rate and given
// identical settings.
std::unique_ptr<RackEffect> make_ensemble(float rate_hz, RenderOptions& keys) {
    EnsembleSettings s;
    keys.take_count("voices", s.voices);
    keys.take("rate_hz", s.rate_hz);
    keys.take("depth", s.depth);
    keys.take("spread", s.spread);
    keys.take("mix", s.mix);
    keys.take("base_ms", s.base_ms);
    keys.take("excursion_ms", s.excursion_ms);
    std::array<EnsembleVoices, 2> voices = {new_ensemble_voices(rate_hz),
                                                new_ensemble_voices(rate_hz)};
    // Iterates by reference; a copy would take the settings and leave the stored voices at their
    // defaults.
    for (EnsembleVoices& v : voices) set_ensemble_settings_now(v, s);
    return std::make_unique<Ensemble>(std::move(voices[0]), std::move(voices[1]));
}

// A factory returning unique_ptr<RackEffect> does not fit the table's function type, as function
// pointers do not convert along with their return types. This wrapper has the table's signature
// and converts the pointer on return. Make is a template argument, so each factory gets a plain
// function of its own.
template <auto Make>
std::unique_ptr<RenderProcessor> as_entry(float rate, RenderOptions& options) {
    return Make(rate, options);
}

// Every entry makes a RackEffect.
constexpr std::array<ProcessorEntry, 5> kEntries{{
    {"compressor", as_entry<make_compressor>},
    {"delay", as_entry<make_delay>},
    {"plate", as_entry<make_plate>},
    {"chorus", as_entry<make_chorus>},
    {"ensemble", as_entry<make_ensemble>},
}};

}  // namespace

// Gives callers the RackEffect interface, with its reset, for an effect chosen by name. An unknown
// name returns null and leaves the options untouched.
std::unique_ptr<RackEffect> make_rack_effect(std::string_view name, float rate, RenderOptions& options) {
    for (const ProcessorEntry& entry : kEntries) {
        if (entry.name != name) continue;
        // The table's type hides that the object is a RackEffect, so ownership is released, cast
        // down and wrapped again. static_cast checks nothing at run time: an entry making another
        // kind of processor would be undefined behaviour here.
        return std::unique_ptr<RackEffect>(static_cast<RackEffect*>(entry.make(rate, options).release()));
    }
    return nullptr;
}

// The same table serves lookups by name here and the command line's search, so a new row reaches
// both.
std::span<const ProcessorEntry> rack_effect_processors() { return kEntries; }

}  // namespace fx::render
