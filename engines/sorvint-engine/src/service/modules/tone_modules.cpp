/*
 * Four mono processors that colour a voice: a preamp, an equaliser, an exciter and a narrow-band
 * radio effect. Each configure picks a table row by a choice control and turns it with the other
 * controls into filter coefficients and gains; process_mono then filters in place, with a
 * saturating curve between filters in all but the equaliser. The first three keep their filters in
 * sections_ and states_ of a shared base, the radio keeps its own. Filter states carry over from
 * call to call, so one instance must serve one channel only.
 */
#include "rack/service/modules/tone_modules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace rack {
namespace {

// A choice index in 0..count-1, anything else 0.
int known_choice(float value, int count) {
    // Falls back instead of clamping: with a count of 4, a choice of 7 gives 0 and not 3, so the
    // result can index a table directly.
    const std::int32_t index = choice_index(value);
    return index >= 0 && index < count ? index : 0;
}

// One row of the preamp table. The two dB fields are the gains at full warmth and full bite, and
// scale linearly below that.
struct Voicing {
    float shelf_hz;
    float shelf_db_per_warmth;
    float presence_hz;
    float presence_db_per_bite;
    float lowpass_hz;
};

// "Tube 610", "Ostel 73", "Tape", "Lo-Fi".
constexpr Voicing kVoicings[] = {{180.0f, 3.8f, 4200.0f, 3.2f, 18000.0f},
                                 {140.0f, 3.5f, 3400.0f, 4.5f, 17500.0f},
                                 {125.0f, 4.0f, 2400.0f, 2.5f, 13000.0f},
                                 {240.0f, 2.5f, 2800.0f, 6.0f, 9500.0f}};

// One row of the curve table: the widths of three bands and the corner of the air shelf. Band
// centres are the same for all curves and stand in configure.
struct EqCurve {
    float body_q;
    float mud_q;
    float presence_q;
    float air_hz;
};

// "Clean", "Analog", "Broadcast".
constexpr EqCurve kEqCurves[] = {
    {1.0f, 1.25f, 1.05f, 11000.0f}, {0.72f, 0.9f, 0.78f, 10000.0f}, {1.15f, 1.6f, 1.25f, 9200.0f}};

// One row of the exciter table. Drive is amount times drive_scale plus 1, so the first row runs
// from 1 to 7.
struct ExciterMode {
    float drive_scale;
    float asymmetry;
    float sheen_db_per_shimmer;
};

// "Silk", "Sparkle", "Vintage".
constexpr ExciterMode kExciterModes[] = {{6.0f, 0.30f, 3.6f}, {7.5f, 0.42f, 4.8f}, {4.8f, 0.18f, 2.4f}};

// One row of the radio table. drive_factor works on crunch in the same plus-one form, and
// flutter_hz is the speed of the level wobble.
struct RadioStyle {
    float highpass_hz;
    float band_q;
    float lowpass_hz;
    float drive_factor;
    float flutter_hz;
};

// "Telephone", "Megaphone", "Vinyl", "Intercom".
constexpr RadioStyle kRadioStyles[] = {{420.0f, 1.35f, 3050.0f, 6.0f, 8.5f},
                                       {550.0f, 2.2f, 3600.0f, 9.0f, 8.5f},
                                       {140.0f, 0.8f, 6500.0f, 3.5f, 5.2f},
                                       {360.0f, 1.7f, 2400.0f, 6.0f, 8.5f}};
// Row number in kRadioStyles that enables the crackle; it has to follow the row if the table is
// reordered.
constexpr int kVinylStyle = 2;

// An equaliser corner: limited to lo..hi, then to 0.45·rate, NaN at 0.45·rate.
float eq_corner(float value, float lo, float hi, float rate) {
    const float top = 0.45f * rate;
    // Tested first, since std::clamp and std::min would both hand a NaN on. For a number at 32
    // kHz, a value of 20000 ends at 14400 Hz.
    if (std::isnan(value)) return top;
    return std::min(std::clamp(value, lo, hi), top);
}

// The preamp's curve for one driven sample w, with h the warmth in 0..1. Each voicing ties its
// shape to warmth in its own way.
float saturate(int voicing, float w, float h) {
    switch (voicing) {
        case 1:
            // More warmth steepens the curve and lowers its ceiling: at h = 1 it is tanh(1.8 w) /
            // 1.55.
            return fx::fast_tanh(w * (0.8f * h + 1.0f)) / (0.55f * h + 1.0f);
        case 2:
            // A rational curve that levels off at 1.15 / (0.65 + h), which is about 1.77 without
            // warmth and 0.70 with full warmth.
            return 1.15f * w / (std::fabs((0.65f + h) * w) + 1.0f);
        case 3:
            return std::clamp(0.85f * fx::fast_tanh(w * (2.2f * h + 1.6f)), -1.0f, 1.0f);
        default:
            // The offset makes the two half-waves saturate differently. Subtracting the curve's
            // value at the offset brings silence back to exactly zero.
            return 0.96f * (fx::fast_tanh(w + 0.14f * h) - fx::fast_tanh(0.14f * h));
    }
}

// std::fmod(phase, 2 pi), exact: below 4 pi one subtraction is.
float wrapped_phase(float phase) noexcept {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    if (phase >= 0.0f && phase < kTwoPi) return phase;
    // The usual wrap: a flutter step is a tiny part of a turn, so the phase passes 2 pi by less
    // than one step.
    if (phase >= kTwoPi && phase < 2.0f * kTwoPi) return phase - kTwoPi;
    return std::fmod(phase, kTwoPi);
}

// Frames a pass of the preamp and the exciter covers.
constexpr std::size_t kPassFrames = 64;

}  // namespace

TubePreProcessor::TubePreProcessor(float rate_hz) : SectionCascadeProcessor(rate_hz) {}

// The low shelf and presence peak are sections 0 and 1 and shape what enters the saturation; the
// lowpass is section 2 and smooths what leaves it. process_mono relies on this order.
void TubePreProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    voicing_ = known_choice(read_control(values, spec, "voicing"), 4);
    const Voicing& v = kVoicings[voicing_];
    const float top = 0.45f * rate_;
    warmth_ = clamp_control(read_control(values, spec, "warmth"), 0.0f, 1.0f);
    const float bite = clamp_control(read_control(values, spec, "bite"), 0.0f, 1.0f);
    // Example: the third voicing at warmth 0.5 lifts 125 Hz by 2 dB. Taking the minimum with top
    // keeps corners under half the sample rate.
    sections_[0] = low_shelf_coefficients(std::min(v.shelf_hz, top), warmth_ * v.shelf_db_per_warmth, rate_, 0.7071f);
    sections_[1] = peaking_coefficients(std::min(v.presence_hz, top), bite * v.presence_db_per_bite, rate_, 1.1f);
    sections_[2] = lowpass_coefficients(std::min(v.lowpass_hz, top), rate_, 0.707f);
    drive_ = db_to_gain(clamp_control(read_control(values, spec, "gain"), -12.0f, 20.0f));
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    output_gain_ = db_to_gain(clamp_control(read_control(values, spec, "level"), -12.0f, 12.0f));
}

void TubePreProcessor::process_mono(std::span<float> samples) {
    auto states = states_;
    // Makes up for drive above unity only: a 20 dB gain is a drive of 10 and divides the output by
    // 5.05, while a drive below 1 divides by 1.
    const float compensation = 0.45f * std::max(drive_ - 1.0f, 0.0f) + 1.0f;
    // In passes over short blocks: the sections' recursions apart from the
    // saturation, which then runs on a whole block at once.
    std::array<float, kPassFrames> w;
    for (std::size_t at = 0; at < samples.size(); at += w.size()) {
        // The last pass may be shorter than 64 frames, hence the block.size() bounds in the loops
        // below.
        const std::span<float> block = samples.subspan(at, std::min(w.size(), samples.size() - at));
        std::copy(block.begin(), block.end(), w.begin());
        run_sections(std::span(sections_).first(2), std::span(states).first(2), std::span(w).first(block.size()));
        for (std::size_t i = 0; i < block.size(); ++i) w[i] = drive_ * w[i];
        for (std::size_t i = 0; i < block.size(); ++i) w[i] = saturate(voicing_, w[i], warmth_);
        for (std::size_t i = 0; i < block.size(); ++i) {
            // All the work so far was done in w, so the block still holds the dry sample for the
            // blend.
            const float x = block[i];
            const float y = run_section(sections_[2], states[2], w[i]) * output_gain_ / compensation;
            block[i] = fx::flush_subnormal(x + (y - x) * mix_);
        }
    }
    states_ = states;
}

VocalEqProcessor::VocalEqProcessor(float rate_hz) : SectionCascadeProcessor(rate_hz) {}

// Sets six sections in series: highpass, body, mud, presence, air shelf and lowpass. The curve
// changes widths and the air corner, while the four band gains come from controls limited to 12 dB
// either way.
void VocalEqProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const EqCurve& curve = kEqCurves[known_choice(read_control(values, spec, "curve"), 3)];
    const float top = 0.45f * rate_;
    const auto band_gain = [&](std::string_view id) {
        return clamp_control(read_control(values, spec, id), -12.0f, 12.0f);
    };
    sections_[0] =
        fx::highpass_coefficients(eq_corner(read_control(values, spec, "hpf"), 20.0f, 300.0f, rate_), rate_, 0.707f);
    sections_[1] = peaking_coefficients(std::min(180.0f, top), band_gain("body"), rate_, curve.body_q);
    sections_[2] = peaking_coefficients(std::min(380.0f, top), band_gain("mud"), rate_, curve.mud_q);
    sections_[3] = peaking_coefficients(std::min(3200.0f, top), band_gain("presence"), rate_, curve.presence_q);
    sections_[4] = high_shelf_coefficients(std::min(curve.air_hz, top), band_gain("air"), rate_, 0.7071f);
    sections_[5] =
        lowpass_coefficients(eq_corner(read_control(values, spec, "lpf"), 5000.0f, 20000.0f, rate_), rate_, 0.707f);
}

// Purely linear filtering with no dry blend, so it can run straight on the samples and the member
// states.
void VocalEqProcessor::process_mono(std::span<float> samples) { run_sections(sections_, states_, samples); }

AirExciterProcessor::AirExciterProcessor(float rate_hz) : SectionCascadeProcessor(rate_hz) {}

// Sections 0 and 1 are highpasses before and after the saturation and section 2 is the sheen
// shelf; process_mono picks them by these numbers.
void AirExciterProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const ExciterMode& mode = kExciterModes[known_choice(read_control(values, spec, "mode"), 3)];
    const float top = 0.44f * rate_;
    // The upper limit shrinks with the sample rate: at 16 kHz it is 7040 Hz instead of 14000.
    const float band = clamp_control(read_control(values, spec, "freq"), 3000.0f, std::min(top, 14000.0f));
    drive_ = clamp_control(read_control(values, spec, "amount"), 0.0f, 1.0f) * mode.drive_scale + 1.0f;
    asymmetry_ = mode.asymmetry;
    shimmer_ = clamp_control(read_control(values, spec, "shimmer"), 0.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    // Both corners sit below the chosen frequency: 10000 Hz gives 6500 Hz ahead of the curve and
    // 8200 Hz after it.
    sections_[0] = fx::highpass_coefficients(clamp_control(0.65f * band, 1600.0f, top), rate_, 0.707f);
    sections_[1] = fx::highpass_coefficients(clamp_control(0.82f * band, 2000.0f, top), rate_, 0.707f);
    sections_[2] = high_shelf_coefficients(band, shimmer_ * mode.sheen_db_per_shimmer, rate_, 0.7071f);
}

void AirExciterProcessor::process_mono(std::span<float> samples) {
    if (mix_ <= 0.001f) return;
    auto states = states_;
    const float k = asymmetry_;
    // In passes as the preamp runs.
    std::array<float, kPassFrames> h;
    for (std::size_t at = 0; at < samples.size(); at += h.size()) {
        const std::span<float> block = samples.subspan(at, std::min(h.size(), samples.size() - at));
        for (std::size_t i = 0; i < block.size(); ++i) h[i] = drive_ * run_section(sections_[0], states[0], block[i]);
        for (std::size_t i = 0; i < block.size(); ++i) {
            const float s = h[i];
            // The squared term bends the two half-waves differently, and the second tanh takes
            // back part of the offset this brings. With k = 0.3, s = 1 gives about 0.32 and s = -1
            // about -0.30.
            h[i] = 0.42f * (fx::fast_tanh(s + k * s * s) - 0.35f * fx::fast_tanh(k * s * s));
        }
        for (std::size_t i = 0; i < block.size(); ++i) {
            const float x = block[i];
            // The second highpass removes the remaining offset and low products, so mainly new
            // treble is added to the dry signal.
            const float r = run_section(sections_[1], states[1], h[i]);
            const float q = std::clamp(x + 0.52f * mix_ * r, -1.2f, 1.2f);
            const float p = run_section(sections_[2], states[2], q);
            // p - q is just what the shelf changed. Shimmer acts twice, on the shelf's gain and on
            // this blend, and at zero the result is q.
            block[i] = fx::flush_subnormal(q + 0.62f * mix_ * shimmer_ * (p - q));
        }
    }
    states_ = states;
}

RadioProcessor::RadioProcessor(float rate_hz) : rate_(processor_rate(rate_hz)) {}

// Style sets the passband, drive and flutter speed; focus moves the resonant band within it.
void RadioProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const int style = known_choice(read_control(values, spec, "style"), 4);
    const RadioStyle& s = kRadioStyles[style];
    const float top = 0.44f * rate_;
    highpass_ = fx::highpass_coefficients(std::min(s.highpass_hz, top), rate_, 0.85f);
    lowpass_ = lowpass_coefficients(std::min(s.lowpass_hz, top), rate_, 0.85f);
    band_ = bandpass_coefficients(std::min(clamp_control(read_control(values, spec, "focus"), 600.0f, 3800.0f), top),
                                  rate_, s.band_q);
    crunch_ = clamp_control(read_control(values, spec, "crunch"), 0.0f, 1.0f);
    drive_factor_ = s.drive_factor;
    flutter_ = clamp_control(read_control(values, spec, "flutter"), 0.0f, 1.0f);
    // Radians per sample, so the wobble keeps its speed at any sample rate.
    flutter_step_ = 2.0f * std::numbers::pi_v<float> * s.flutter_hz / rate_;
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    vinyl_ = style == kVinylStyle;
}

void RadioProcessor::process_mono(std::span<float> samples) {
    if (mix_ <= 0.001f) return;
    auto states = states_;
    const float c = drive_factor_ * crunch_ + 1.0f;
    // Dividing by tanh(c) evens out the level as crunch rises: with no crunch c is 1 and the
    // divisor is about 0.76, and with more it nears 1.
    const float norm = std::max(std::tanh(c), 0.2f);
    const float depth = 0.16f * flutter_;
    const bool crackle = vinyl_ && flutter_ > 0.05f;
    float phase = phase_;
    std::uint32_t noise = noise_;
    for (float& x : samples) {
        const float u = run_section(lowpass_, states[1], run_section(highpass_, states[0], x));
        const float b = run_section(band_, states[2], u);
        float z = fx::fast_tanh((0.65f * b + 0.65f * u) * c) / norm;
        // The sine is moved to 0..1, so flutter only lowers the level: at full flutter the gain
        // swings between 0.84 and 1.
        z = z * (1.0f - depth * (0.5f * static_cast<float>(fx::fast_sin(phase)) + 0.5f));
        if (crackle) {
            // A linear congruential generator that relies on unsigned overflow wrapping at 2^32.
            noise = noise * 1664525u + 1013904223u;
            // The upper 23 bits fit a float exactly and give a value from -0.5 up to just under
            // 0.5.
            const float n = static_cast<float>(noise >> 9) * 0x1p-23f - 0.5f;
            // About one sample in 200 passes the threshold and becomes a click of up to 0.0225
            // times flutter; the rest form a faint hiss.
            z += n * flutter_ * (std::fabs(n) > 0.4975f ? 0.045f : 0.0022f);
        }
        x = fx::flush_subnormal(x + (z - x) * mix_);
        phase = wrapped_phase(phase + flutter_step_);
    }
    states_ = states;
    phase_ = phase;
    noise_ = noise;
}

void RadioProcessor::reset() noexcept {
    states_ = {};
    phase_ = 0.0f;
    // Restoring the seed makes the crackle repeat exactly after each reset.
    noise_ = kNoiseSeed;
}

}  // namespace rack
