/*
 * Three voice processors: a formant shaper with an optional robot comb, a two-voice harmoniser and
 * a doubler. The shaper works on one channel; the other two sum their stereo input to mono, derive
 * two voices from it and spread these over left and right. configure turns controls into
 * coefficients, pitch ratios and delay times, and process blends the result in place, or returns
 * at once when the mix is nearly zero. Delay lines get their length from the sample rate in the
 * constructors, so configure must keep each delay within it.
 */
#include "rack/service/modules/voice_modules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/subnormal.hpp"

namespace rack {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// "Natural", "Deep", "Bright", "Robot"; other values as "Natural".
enum class Character { Natural = 0, Deep = 1, Bright = 2, Robot = 3 };

// Indexed directly by the "voice1" choice. The count of 9 passed to choice_within must match the
// length of this table, as 7 must for the next one.
constexpr float kVoice1Semitones[] = {-12.0f, -7.0f, -5.0f, -3.0f, 3.0f, 4.0f, 5.0f, 7.0f, 12.0f};
// Index 0 is "off".
constexpr float kVoice2Semitones[] = {0.0f, -12.0f, -5.0f, 3.0f, 5.0f, 7.0f, 12.0f};

// "ADT", "Wide", "Choir"; other values as "ADT".
constexpr float kDoublerRatesHz[] = {0.58f, 0.42f, 0.78f};

// Clamps to the nearest entry, so with a count of 9 a choice of 20 gives 8 and a negative one
// gives 0.
int choice_within(float value, int count) { return std::clamp(choice_index(value), 0, count - 1); }

}  // namespace

// The comb holds 25 ms. The lowest pitch configure allows, 70 Hz, needs about 14.3 ms.
FormantProcessor::FormantProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      comb_(std::max<std::size_t>(64, static_cast<std::size_t>(std::floor(0.025f * rate_))), 0.0f) {}

// Places three peaks and a shelf from shift and throat, then sets the robot comb's delay. With
// shift and throat at zero, "Natural" has an amount of 0 and the peaks are flat.
void FormantProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const std::int32_t index = choice_index(read_control(values, spec, "character"));
    const auto character = index >= 0 && index < 4 ? static_cast<Character>(index) : Character::Natural;
    const float t = 0.44f * rate_;
    const float h = clamp_control(read_control(values, spec, "shift"), -12.0f, 12.0f);
    const float throat = clamp_control(read_control(values, spec, "throat"), -1.0f, 1.0f);
    const float bright = clamp_control(read_control(values, spec, "bright"), -1.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    // The character's bias moves only the peaks; the shelf, the amount and the comb pitch use the
    // plain shift h.
    const float e = character == Character::Deep ? h - 2.5f : character == Character::Bright ? h + 2.5f : h;
    // Dividing by 18 and not 12 moves the peaks less than a true transposition: 12 semitones scale
    // them by about 1.59 instead of 2.
    const float o = std::exp2(e / 18.0f);
    const float f1 = clamp_control((0.25f * throat + 1.0f) * 580.0f * o, 200.0f, t);
    const float f2 = clamp_control(1750.0f * o, 500.0f, t);
    const float f3 = clamp_control(2950.0f * o, 900.0f, t);
    // Example: shift 4, throat 0.5 and "Deep" give 1.75 + 1.8 + 2.5 = 6.05 dB; the sum stops at 9.
    const float amount = std::min(
        3.5f * std::fabs(throat) + 0.45f * std::fabs(h) + (character == Character::Natural ? 0.0f : 2.5f), 9.0f);
    // A downward shift raises the first peak and cuts the upper two; anything else does the
    // reverse.
    const bool lower = e < -0.5f;
    sections_[0] = peaking_coefficients(f1, lower ? amount : -0.45f * amount, rate_, 2.2f);
    sections_[1] = peaking_coefficients(f2, (lower ? -0.85f : 0.85f) * amount, rate_, 2.5f);
    sections_[2] = peaking_coefficients(f3, (lower ? -0.7f : 0.7f) * amount, rate_, 2.8f);
    sections_[3] = high_shelf_coefficients(std::min(t, 3600.0f), 0.35f * h + 7.5f * bright, rate_, 0.7071f);
    robot_ = character == Character::Robot;
    // Offsets the peaks' added level, by 2.52 dB at an amount of 9. For the robot, 1.42 nearly
    // cancels the 0.68 applied after the comb.
    gain_ = robot_ ? 1.42f : db_to_gain(-std::min(0.28f * amount, 3.4f));
    const float pitch = std::clamp(std::exp2(h / 12.0f) * 180.0f, 70.0f, 480.0f);
    // One pitch period in samples: no shift means 180 Hz, or 266 samples at 48 kHz. The upper
    // limit keeps the read position inside the ring.
    comb_delay_ =
        static_cast<std::size_t>(std::clamp(std::floor(rate_ / pitch), 16.0f, static_cast<float>(comb_.size() - 1)));
}

void FormantProcessor::process_mono(std::span<float> samples) {
    if (mix_ <= 0.001f) return;
    auto states = states_;
    const std::size_t len = comb_.size();
    std::size_t w = comb_write_;
    for (float& x : samples) {
        float y = x;
        for (std::size_t i = 0; i < sections_.size(); ++i) y = run_section(sections_[i], states[i], y);
        if (robot_) {
            // A feedback comb: the stored value includes earlier output, and the factor 0.72 makes
            // it die away. Adding len before subtracting keeps the unsigned index from wrapping
            // below zero.
            y = fx::flush_subnormal(std::clamp(y + 0.72f * comb_[(w + len - comb_delay_) % len], -1.4f, 1.4f));
            comb_[w] = y;
            w = (w + 1) % len;
            y = 0.68f * y;
        }
        x = fx::flush_subnormal(x + (y * gain_ - x) * mix_);
    }
    states_ = states;
    comb_write_ = w;
}

void FormantProcessor::reset() noexcept {
    states_ = {};
    std::fill(comb_.begin(), comb_.end(), 0.0f);
    comb_write_ = 0;
}

HarmonizerProcessor::HarmonizerProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      voice1_(rate_, 34.0f),
      voice2_(rate_, 38.0f),
      highpass_(fx::highpass_coefficients(std::min(0.44f * rate_, 185.0f), rate_, 0.707f)),
      lowpass_(lowpass_coefficients(std::min(0.44f * rate_, 7800.0f), rate_, 0.707f)) {
    voice1_.set_ratio(semitone_ratio(voice1_semitones_));
    voice2_.set_ratio(semitone_ratio(voice2_semitones_));
}

// Sets a voice's ratio only when its interval really changed, so repeated calls with the same
// controls leave the running voices alone.
void HarmonizerProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    // Cents to semitones: 30 becomes 0.3. Voice 1 is lowered by it and voice 2 raised, so the pair
    // spreads apart.
    const float d = clamp_control(read_control(values, spec, "detune"), 0.0f, 30.0f) / 100.0f;
    const float s1 = kVoice1Semitones[choice_within(read_control(values, spec, "voice1"), 9)] - d;
    if (std::fabs(s1 - voice1_semitones_) > 0.005f) {
        voice1_semitones_ = s1;
        voice1_.set_ratio(semitone_ratio(s1));
    }
    const int index2 = choice_within(read_control(values, spec, "voice2"), 7);
    const bool on = index2 != 0;
    const float s2 = kVoice2Semitones[index2] + d;
    // While voice 2 stays off its interval is ignored; switching it on always sets the ratio, even
    // if the interval is unchanged.
    if (on != voice2_on_ || (on && s2 != voice2_semitones_)) {
        voice2_on_ = on;
        voice2_semitones_ = s2;
        if (on) voice2_.set_ratio(semitone_ratio(s2));
    }
    spread_ = clamp_control(read_control(values, spec, "spread"), 0.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
}

void HarmonizerProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    if (mix_ <= 0.001f) return;
    auto states = states_;
    const std::size_t n = std::min(left.size(), right.size());
    // Two voices sum louder than one, so each is scaled down further.
    const float scale = voice2_on_ ? 0.62f : 0.88f;
    const float p = 0.42f * spread_;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = 0.5f * (left[i] + right[i]);
        const float u1 = voice1_.step(m);
        const float u2 = voice2_on_ ? voice2_.step(m) : 0.0f;
        // Voice 1 leans left and voice 2 right. Full spread gives shares of 0.92 and 0.08, no
        // spread gives 0.5 each.
        const float wet_left = scale * ((0.5f - p) * u2 + (0.5f + p) * u1);
        const float wet_right = scale * ((0.5f + p) * u2 + (0.5f - p) * u1);
        // Both sides share the coefficients but need their own memories: states 0 and 1 are left,
        // 2 and 3 right.
        const float l = run_section(lowpass_, states[1], run_section(highpass_, states[0], wet_left));
        const float r = run_section(lowpass_, states[3], run_section(highpass_, states[2], wet_right));
        left[i] = fx::flush_subnormal(left[i] * (1.0f - 0.16f * mix_) + 0.76f * mix_ * l);
        right[i] = fx::flush_subnormal(right[i] * (1.0f - 0.16f * mix_) + 0.76f * mix_ * r);
    }
    states_ = states;
}

// The stored intervals stay, so a later configure with the same controls does not set the ratios
// again.
void HarmonizerProcessor::reset() noexcept {
    voice1_.reset();
    voice2_.reset();
    states_ = {};
}

// 85 ms covers the longest read: 1.6284 times 45 ms plus 3.45 ms of motion is about 76.7 ms.
DoublerProcessor::DoublerProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      ring_(std::max<std::size_t>(512, static_cast<std::size_t>(std::floor(0.085f * rate_))), 0.0f) {}

void DoublerProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    width_ = clamp_control(read_control(values, spec, "width"), 0.0f, 1.0f);
    const float m = clamp_control(read_control(values, spec, "detune"), 0.0f, 25.0f) / 25.0f * 3.2f + 0.25f;
    const float depth = clamp_control(read_control(values, spec, "depth"), 0.0f, 1.0f);
    // Ranges from about 0.06 to 3.45 ms, so the voices keep moving even with detune and depth at
    // zero.
    motion_ms_ = (0.75f * depth + 0.25f) * m;
    haas_ms_ = clamp_control(read_control(values, spec, "delay"), 5.0f, 45.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    const std::int32_t mode = choice_index(read_control(values, spec, "mode"));
    const int known = mode >= 0 && mode < 3 ? mode : 0;
    phase_step_ = kTwoPi * kDoublerRatesHz[known] / rate_;
    choir_ = known == 2;
}

void DoublerProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    if (mix_ <= 0.001f) return;
    const std::size_t n = std::min(left.size(), right.size());
    const std::span<const float> ring(ring_);
    const float a = 0.5f + 0.5f * width_;
    const float b = 0.5f - 0.5f * width_;
    const float h = haas_ms_;
    // The 1 ms floor matters at the shortest delay with full motion, where 0.85 times 5 minus 3.45
    // would be 0.8 ms.
    const auto read = [&](float ms) { return read_ring_linear(ring, write_, std::max(ms, 1.0f), rate_); };
    for (std::size_t i = 0; i < n; ++i) {
        ring_[write_] = fx::flush_subnormal(0.5f * (left[i] + right[i]));
        // Sine and cosine are a quarter turn apart, so the two voices do not reach their pitch
        // extremes together.
        const float s = motion_ms_ * std::sin(phase_);
        const float c = motion_ms_ * std::cos(phase_);
        float voice_a = read(0.85f * h + s);
        float voice_b = read(1.18f * h + c);
        // Choir adds a second, later tap to each voice, moved by the other voice's wave inverted;
        // 0.58 holds the doubled sum in check.
        if (choir_) {
            voice_a = 0.58f * (voice_a + read(1.2325f * h - c));
            voice_b = 0.58f * (voice_b + read(1.6284f * h - s));
        }
        const float l = left[i];
        const float r = right[i];
        left[i] = fx::flush_subnormal((a * voice_a + b * voice_b) * mix_ + l * (1.0f - 0.25f * mix_));
        right[i] = fx::flush_subnormal((b * voice_a + a * voice_b) * mix_ + r * (1.0f - 0.25f * mix_));
        // Moves on only after all taps are read, since their delays are measured from the sample
        // just written.
        write_ = (write_ + 1) % ring_.size();
        phase_ = std::fmod(phase_ + phase_step_, kTwoPi);
    }
}

void DoublerProcessor::reset() noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    phase_ = 0.0f;
}

}  // namespace rack
