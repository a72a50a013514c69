/*
 * Three stereo processors that work in place: a chorus built from ensemble voices and a second
 * chorus engine, an echo, and a reverb with a pitch-shifted layer. In each, configure turns named
 * controls into filter coefficients, engine settings and a wet level, and process_stereo then
 * reads only those stored results. Filter memories and envelopes live in members, so consecutive
 * slices join without a step, and reset clears them while keeping the configured values. The echo
 * and the reverb also lower their wet signal while the input is loud. Slices are cut to the
 * shorter of the two channels.
 */
#include "rack/service/modules/time_modules.hpp"

#include <algorithm>
#include <cmath>

#include "fx/biquad.hpp"
#include "fx/subnormal.hpp"
#include "rack/domain/rack/contract_failure.hpp"

namespace rack {
namespace {

// One row of the mode table. The right base delay is 3.5 ms longer than the left in each row,
// which keeps the two sides apart.
struct DimensionMode {
    std::uint8_t voices;
    float left_base_ms;
    float right_base_ms;
    float modulation_ms;
};

// "Dimension", "Ensemble", "Tri-Chorus"; other values as "Dimension".
constexpr DimensionMode kDimensionModes[] = {{2, 11.0f, 14.5f, 3.8f}, {4, 14.0f, 17.5f, 5.5f}, {3, 9.5f, 13.0f, 6.2f}};

// One row of the routing table. The tone control scales tone_base_hz by 0.45 to 1.55, so the 2400
// Hz row covers 1080 to 3720 Hz.
struct DelayRouting {
    float tone_base_hz;
    float glide_ms;
    bool cross_feedback;
};

// "Stereo", "Ping-Pong", "Slapback", "Tape"; other values as "Ping-Pong".
constexpr DelayRouting kDelayRoutings[] = {
    {6000.0f, 50.0f, false}, {4800.0f, 65.0f, true}, {4200.0f, 25.0f, false}, {2400.0f, 130.0f, true}};
// Row number in kDelayRoutings that also gets the shorter time and weaker feedback in configure;
// it has to move with its row.
constexpr std::int32_t kSlapback = 2;

// "Plate", "Hall", "Chamber", "Shimmer"; other values as "Plate".
struct SpaceVoicing {
    float decay;
    float predelay_ms;
    float damping;
    // Multiplies the shimmer control, so full shimmer reaches 1.0 only in the "Shimmer" space and
    // 0.22 in "Plate".
    float shimmer_weight;
};

// Maps the decay, predelay and damping controls to one space's values. It relies on the caller's
// clamping: d and m in 0..1, p in 0..160 ms. The std::min caps hold decay below 1 where an added
// offset could pass it: for "Hall", d = 1 would give 1.04 and becomes 0.95.
SpaceVoicing space_voicing(std::int32_t space, float d, float p, float m) {
    switch (space) {
        case 1:
            return {std::min(0.94f * d + 0.1f, 0.95f), p + 14.0f, std::min(0.85f * m + 0.06f, 0.95f), 0.35f};
        case 2:
            return {0.72f * d, 0.65f * p, std::min(m + 0.18f, 0.95f), 0.15f};
        case 3:
            return {std::min(0.92f * d + 0.14f, 0.96f), p + 18.0f, std::min(0.65f * m + 0.08f, 0.92f), 1.0f};
        default:
            return {0.86f * d, p, std::min(0.9f * m + 0.05f, 0.95f), 0.22f};
    }
}

// Copies the slice's first min(left, right) frames into `dry`; that count.
// Throws ContractFailure for more than kModuleBlockFrames.
std::size_t keep_dry(DryStereoSlice& dry, std::span<const float> left, std::span<const float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    // Tested before the copies, because std::copy_n writes n samples with no bounds check of its
    // own.
    if (n > kModuleBlockFrames) throw ContractFailure("a module slice is longer than 1024 frames");
    std::copy_n(left.begin(), n, dry.left.begin());
    std::copy_n(right.begin(), n, dry.right.begin());
    return n;
}

}  // namespace

// The voices and the chorus are built from rate_, so the class must declare rate_ ahead of them:
// members are initialised in declaration order.
DimensionModuleProcessor::DimensionModuleProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      left_voices_(fx::new_ensemble_voices(rate_)),
      right_voices_(fx::new_ensemble_voices(rate_)),
      chorus_(fx::new_dimension_chorus(rate_)) {}

// Prepares both engines from the same rate, depth, spread and mix. The ensemble gets separate
// settings for left and right, the chorus one shared set, and studio_ decides whether the chorus
// is enabled.
void DimensionModuleProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const float rate = clamp_control(read_control(values, spec, "rate"), 0.05f, 5.0f);
    const float depth = clamp_control(read_control(values, spec, "depth"), 0.0f, 1.0f);
    const float spread = clamp_control(read_control(values, spec, "spread"), 0.0f, 1.0f);
    const float tone = clamp_control(read_control(values, spec, "tone"), 0.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    const std::int32_t mode_index = choice_index(read_control(values, spec, "mode"));
    const DimensionMode& mode = kDimensionModes[mode_index >= 0 && mode_index < 3 ? mode_index : 0];
    studio_ = read_control(values, spec, "engine") >= 0.5f;

    left_settings_ = {mode.voices, rate, depth, spread, 1.0f, mode.left_base_ms, mode.modulation_ms};
    // The right side is modulated 13 % faster, so at a rate of 1 Hz the sides run at 1.0 and 1.13
    // Hz and their sweeps keep drifting against each other.
    right_settings_ = {mode.voices, 1.13f * rate, depth, spread, 1.0f, mode.right_base_ms, mode.modulation_ms};
    fx::sanitize_ensemble_settings(left_voices_, left_settings_);
    fx::sanitize_ensemble_settings(right_voices_, right_settings_);
    // The tone control spans 2600 to 16600 Hz. The 0.44 cap keeps the corner below half the sample
    // rate: at 32 kHz the limit is 14080 Hz.
    tone_ = lowpass_coefficients(std::min(0.44f * rate_, 2600.0f + 14000.0f * tone), rate_, 0.707f);
    width_ = fx::clamp_stereo_width(0.8f + 0.9f * spread);

    // The depth control scales the excursion here as well, so it acts on both engines. The values
    // read inside the braces are passed on without a clamp at this point.
    chorus_settings_ = fx::DimensionChorusSettings{
        .modulation_rate_hz = rate,
        .cycle_beats = 0.0,
        .base_delay_ms = read_control(values, spec, "base"),
        .excursion_ms = static_cast<double>(read_control(values, spec, "excursion") * depth),
        .tap_spread_ms = read_control(values, spec, "tap_spread"),
        .phase_spread = spread,
        .right_phase_degrees = read_control(values, spec, "phase"),
        .triangle_blend = read_control(values, spec, "wave"),
        .drift = read_control(values, spec, "drift"),
        .low_cut_hz = read_control(values, spec, "lowcut"),
        .high_cut_hz = read_control(values, spec, "highcut"),
        .width = read_control(values, spec, "width"),
        .wet_gain_db = read_control(values, spec, "wet_gain"),
        .mix = mix_,
        .voices = mode.voices,
    };
    // Called on each configure with either value of studio_, so switching the engine off reaches
    // the chorus too.
    fx::set_dimension_chorus_enabled(chorus_, studio_, chorus_settings_);
}

// Runs the ensemble in place, filters and widens it, blends it with the dry copy, then gives the
// chorus both that copy and the blended result. Frames past the shorter channel stay as they were.
void DimensionModuleProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = keep_dry(dry_, left, right);
    // At a mix this low the ensemble and tone filters are skipped and the slice still holds the
    // input. The chorus call below runs either way.
    if (mix_ > 0.001f) {
        fx::process_ensemble_block(left_voices_, left.first(n));
        fx::process_ensemble_block(right_voices_, right.first(n));
        SectionState tl = tone_left_;
        SectionState tr = tone_right_;
        for (std::size_t i = 0; i < n; ++i) {
            const float l = run_section(tone_, tl, left[i]);
            const float r = run_section(tone_, tr, right[i]);
            // Mid and side: width_ scales only the difference between the channels. With l = 1, r
            // = 0 and a width of 1.7, m is 0.5 and s is 0.85, so the wet pair becomes 1.35 and
            // -0.35.
            const float m = (l + r) * 0.5f;
            const float s = (l - r) * 0.5f * width_;
            left[i] = dry_.left[i] + (m + s - dry_.left[i]) * mix_;
            right[i] = dry_.right[i] + (m - s - dry_.right[i]) * mix_;
        }
        tone_left_ = tl;
        tone_right_ = tr;
    }
    fx::process_dimension_chorus_block(chorus_, std::span(dry_.left).first(n), std::span(dry_.right).first(n),
                                       left.first(n), right.first(n));
    // Done last, so it covers what the ensemble and the chorus both leave behind, and the skipped
    // case as well.
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = fx::flush_subnormal(left[i]);
        right[i] = fx::flush_subnormal(right[i]);
    }
}

// Clears the audio history only; settings, coefficients and mix_ remain, so processing can go on
// without another configure.
void DimensionModuleProcessor::reset() noexcept {
    fx::reset_ensemble_voices(left_voices_);
    fx::reset_ensemble_voices(right_voices_);
    fx::reset_dimension_chorus(chorus_);
    tone_left_ = {};
    tone_right_ = {};
}

// The envelope's rise depends only on the sample rate and is fixed here; its fall follows the
// "duck_release" control in configure.
VocalDelayProcessor::VocalDelayProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      engine_(fx::new_stereo_delay_engine(1400.0f, rate_)),
      rise_(one_pole_coefficient(8.0f, rate_)) {}

void VocalDelayProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    float time = clamp_control(read_control(values, spec, "time"), 40.0f, 1200.0f);
    // Kept below 1 so that repeats fade.
    float feedback = clamp_control(read_control(values, spec, "feedback"), 0.0f, 0.88f);
    duck_ = clamp_control(read_control(values, spec, "duck"), 0.0f, 1.0f);
    fall_ = one_pole_coefficient(read_control(values, spec, "duck_release"), rate_);
    const float tone = clamp_control(read_control(values, spec, "tone"), 0.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    std::int32_t routing = choice_index(read_control(values, spec, "routing"));
    if (routing < 0 || routing > 3) routing = 1;
    const DelayRouting& table = kDelayRoutings[routing];
    // Slapback reduces both values after their clamps: 400 ms with 0.6 feedback becomes 180 ms
    // with 0.21.
    if (routing == kSlapback) {
        time = std::min(time, 180.0f);
        feedback *= 0.35f;
    }
    // The engine's own mix is 1, so it returns only echoes; process_stereo applies mix_ together
    // with the ducking. The corner equals the table's value at a tone of 0.5, since 0.45 + 0.55 is
    // 1.
    settings_ = fx::StereoDelaySettings{
        .delay_ms = time,
        .feedback = feedback,
        .mix = 1.0f,
        .lowpass_hz = std::min(0.44f * rate_, std::max(900.0f, (0.45f + 1.1f * tone) * table.tone_base_hz)),
        .time_constant_ms = table.glide_ms,
        .ping_pong = table.cross_feedback,
    };
    fx::configure_stereo_delay(engine_, settings_);
    fx::set_delay_offset(engine_, read_control(values, spec, "offset"));
    fx::set_delay_filters_and_width(engine_, read_control(values, spec, "lowcut"),
                                    read_control(values, spec, "highcut"), read_control(values, spec, "width"));
}

void VocalDelayProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    if (mix_ <= 0.001f) return;
    // The dry copy has to be taken first, because the engine overwrites the slice with its wet
    // output.
    const std::size_t n = keep_dry(dry_, left, right);
    fx::render_stereo_delay_block(engine_, left.first(n), right.first(n));
    float e = envelope_;
    for (std::size_t i = 0; i < n; ++i) {
        const float dl = dry_.left[i];
        const float dr = dry_.right[i];
        // One envelope follows the louder channel, so both sides are ducked by the same gain and
        // the stereo balance of the echoes holds.
        e = follow_toward(e, std::max(std::fabs(dl), std::fabs(dr)), rise_, fall_);
        // With duck_ = 0.5 and an envelope of 0.2 the reduction is 0.42, leaving 58 % of the mix.
        // The 0.82 cap keeps at least 18 % however loud the input is.
        const float gain = mix_ * (1.0f - std::min(0.82f, std::max(0.0f, 4.2f * duck_ * e)));
        left[i] = fx::flush_subnormal(dl + left[i] * gain);
        right[i] = fx::flush_subnormal(dr + right[i] * gain);
    }
    envelope_ = e;
}

void VocalDelayProcessor::reset() noexcept {
    fx::reset_stereo_delay_engine(engine_);
    // Hands the settings stored by the last configure to the cleared engine.
    fx::configure_stereo_delay_now(engine_, settings_);
    envelope_ = 0.0f;
}

VocalSpaceProcessor::VocalSpaceProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      reverb_(fx::new_dattorro_reverb(rate_)),
      voice_(rate_, 40.0f),
      input_highpass_(fx::highpass_coefficients(std::min(0.44f * rate_, 180.0f), rate_, 0.707f)),
      shimmer_lowpass_(lowpass_coefficients(std::min(0.44f * rate_, 5200.0f), rate_, 0.707f)),
      rise_(one_pole_coefficient(10.0f, rate_)),
      fall_(one_pole_coefficient(280.0f, rate_)) {
    // A ratio of 2 is an octave up. It is set once here and configure leaves it alone.
    voice_.set_ratio(2.0f);
}

void VocalSpaceProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const float d = clamp_control(read_control(values, spec, "decay"), 0.0f, 1.0f);
    const float p = clamp_control(read_control(values, spec, "predelay"), 0.0f, 160.0f);
    const float m = clamp_control(read_control(values, spec, "damping"), 0.0f, 1.0f);
    const SpaceVoicing v = space_voicing(choice_index(read_control(values, spec, "space")), d, p, m);
    fx::set_reverb_decay(reverb_, v.decay);
    fx::set_reverb_damping(reverb_, v.damping);
    // The largest value a voicing gives is 160 + 18 = 178 ms, just inside this limit.
    fx::set_reverb_predelay(reverb_, std::min(v.predelay_ms, 180.0f));
    // The reverb returns wet signal only; process_stereo adds it to the untouched input.
    fx::set_reverb_mix(reverb_, 1.0f);
    fx::set_reverb_diffusion(reverb_, read_control(values, spec, "diffusion"), read_control(values, spec, "density"));
    fx::set_reverb_filters_and_width(reverb_, read_control(values, spec, "lowcut"),
                                     read_control(values, spec, "highcut"), read_control(values, spec, "width"));
    shimmer_ = clamp_control(read_control(values, spec, "shimmer"), 0.0f, 1.0f) * v.shimmer_weight;
    duck_ = clamp_control(read_control(values, spec, "duck"), 0.0f, 1.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
}

// Works in blocks of up to 64 frames: the first inner loop prepares the reverb's input and the
// ducking gains, the reverb runs in place, and the second loop adds the result. The input stays in
// left and right until then, so no dry copy and no length limit are needed.
void VocalSpaceProcessor::process_stereo(std::span<float> left, std::span<float> right) {
    if (mix_ <= 0.001f) return;
    const std::size_t n = std::min(left.size(), right.size());
    const bool shimmer = shimmer_ > 0.01f;
    SectionState hpl = highpass_left_;
    SectionState hpr = highpass_right_;
    SectionState lp = shimmer_state_;
    float e = envelope_;
    constexpr std::size_t kBlock = 64;
    // Left uninitialised; only the first count entries are written and then read in each pass.
    std::array<float, kBlock> wet_left, wet_right, duck;
    for (std::size_t at = 0; at < n; at += kBlock) {
        const std::size_t count = std::min(kBlock, n - at);
        for (std::size_t i = 0; i < count; ++i) {
            const float l = left[at + i];
            const float r = right[at + i];
            e = follow_toward(e, std::max(std::fabs(l), std::fabs(r)), rise_, fall_);
            const float hl = run_section(input_highpass_, hpl, l);
            const float hr = run_section(input_highpass_, hpr, r);
            float s = 0.0f;
            // The shimmer source is the mono sum of the highpassed input, lowpassed before the
            // shift because an octave up moves 5200 Hz to 10400 Hz. It joins both channels ahead
            // of the reverb, so the tail carries it.
            if (shimmer) s = 0.44f * shimmer_ * voice_.step(run_section(shimmer_lowpass_, lp, (hl + hr) * 0.5f));
            wet_left[i] = hl + s;
            wet_right[i] = hr + s;
            // Stored per frame, because the envelope has already moved to the end of the block
            // when the reverb's output is ready. The cap leaves at least 22 % of the wet signal.
            duck[i] = 1.0f - std::min(0.78f, std::max(0.0f, 3.8f * duck_ * e));
        }
        fx::process_reverb_block(reverb_, std::span(wet_left).first(count), std::span(wet_right).first(count));
        for (std::size_t i = 0; i < count; ++i) {
            // The dry signal keeps its full level and the wet is added on top, unlike the
            // crossfade of the chorus above.
            left[at + i] = fx::flush_subnormal(left[at + i] + wet_left[i] * duck[i] * mix_);
            right[at + i] = fx::flush_subnormal(right[at + i] + wet_right[i] * duck[i] * mix_);
        }
    }
    highpass_left_ = hpl;
    highpass_right_ = hpr;
    shimmer_state_ = lp;
    envelope_ = e;
}

void VocalSpaceProcessor::reset() noexcept {
    fx::reset_reverb(reverb_);
    voice_.reset();
    envelope_ = 0.0f;
    highpass_left_ = {};
    highpass_right_ = {};
    shimmer_state_ = {};
}

}  // namespace rack
