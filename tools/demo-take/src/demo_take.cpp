// Sections: the melody's timing; the seeded generator; control curves (pitch,
// loudness, vowel) per output frame; the glottal source at four times the
// rate and its decimation; the vocal tract; the melodies, assembly and the
// score.

#include "demo_take/demo_take.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "codec/audio_export.hpp"
#include "json/writer.hpp"
#include "portable_math.hpp"
#include "sync/cancel_token.hpp"

namespace demo_take {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = kDemoTakeRate;
constexpr std::size_t kOversample = 4;

// ---- The melody's timing ----------------------------------------------------

constexpr double kLeadSeconds = 0.30;
constexpr double kTailSeconds = 0.45;
constexpr double kPhraseGapSeconds = 0.70;
constexpr double kBreathSeconds = 0.30;  // ends 0.12 s before the phrase
constexpr double kAttackSeconds = 0.025;
constexpr double kReleaseSeconds = 0.030;
constexpr double kDipSeconds = 0.065;  // between release end and next attack
constexpr double kGlideSeconds = 0.100;
constexpr double kVowelSeconds = 0.060;  // formant transition
constexpr double kVibratoDelaySeconds = 0.20;
constexpr double kVibratoFadeSeconds = 0.25;
constexpr double kPeakLevel = 0.7079457843841379;     // -3 dBFS
constexpr double kTopLevel = 0.5;                     // the source's top end beside the formants
constexpr double kFundamentalBoost = 3.0;             // band-passed fundamental added to the pulses
constexpr double kBreathGain = 0.025118864315095794;  // -32 dB against the singing
constexpr double kOnsetBreathLead = 0.060;            // aspiration before a fresh onset
constexpr double kOnsetBreathDecay = 0.120;           // and its fade into the note

// Formant frequencies and bandwidths (Hz) of sung vowels.
struct Formants {
    std::array<double, 5> hz;
    std::array<double, 5> bandwidth_hz;
};

// F4 and F5 sit close above F3 for every vowel: the cluster that makes a
// trained voice ring through.
Formants formants_of(Vowel vowel) {
    switch (vowel) {
    case Vowel::A: return {{800, 1150, 2800, 3300, 3800}, {80, 90, 120, 140, 180}};
    case Vowel::E: return {{420, 1650, 2700, 3250, 3800}, {60, 80, 120, 140, 180}};
    case Vowel::I: return {{330, 2000, 2750, 3300, 3800}, {70, 100, 120, 140, 180}};
    case Vowel::O: return {{480, 820, 2800, 3250, 3800}, {70, 80, 100, 140, 180}};
    case Vowel::U: return {{340, 720, 2600, 3250, 3800}, {70, 70, 120, 140, 180}};
    }
    return formants_of(Vowel::A);
}

// ---- The seeded generator --------------------------------------------------

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }

private:
    std::uint64_t state_;
};

// ---- Control curves ----------------------------------------------------------

// 0 at x <= 0, 1 at x >= 1, a raised cosine between.
double smooth_step(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return 0.5 - 0.5 * portable::cos(kPi * x);
}

double midi_hz(double midi) { return 440.0 * portable::exp2((midi - 69.0) / 12.0); }

// The pitch a note is sung at, in semitones.
double sung_semitones(const SungNote& note) { return note.midi_note + note.detune_cents / 100.0; }

// One note as placed on the timeline, in seconds.
struct PlacedNote {
    SungNote note;
    double start;  // onset or glide middle
    double end;    // release start or glide middle
    bool glide_in;
};

struct Timeline {
    std::vector<PlacedNote> notes;
    std::vector<double> breath_starts;
    double seconds = 0.0;
};

Timeline place_melody(const std::vector<SungPhrase>& phrases) {
    Timeline timeline;
    double t = kLeadSeconds;
    bool first_phrase = true;
    for (const SungPhrase& phrase : phrases) {
        if (!first_phrase) t += kPhraseGapSeconds;
        if (phrase.breath_before) timeline.breath_starts.push_back(t - 0.12 - kBreathSeconds);
        first_phrase = false;
        bool glide_in = false;
        for (std::size_t i = 0; i < phrase.notes.size(); ++i) {
            const SungNote& note = phrase.notes[i];
            const bool last = i + 1 == phrase.notes.size();
            timeline.notes.push_back({note, t, t + note.seconds, glide_in});
            t += note.seconds;
            if (!last && !note.glide_out) t += kReleaseSeconds + kDipSeconds;
            glide_in = note.glide_out && !last;
        }
        t += kReleaseSeconds;
    }
    timeline.seconds = t + kTailSeconds;
    return timeline;
}

// Per output frame: fundamental (Hz), voicing amplitude, vowel formants and
// the aspiration of a breathy onset (empty for clean onsets).
struct Controls {
    std::vector<double> f0_hz;
    std::vector<double> amplitude;
    std::vector<Formants> formants;
    std::vector<double> onset_breath;
};

// Vowels change over kVowelSeconds: in the dip before an onset, or across
// the middle of a glide.
Formants vowel_at(const std::vector<PlacedNote>& notes, double t) {
    auto change_start = [&](std::size_t j) {
        const double centre = notes[j].glide_in ? notes[j].start : notes[j].start - 0.5 * kDipSeconds;
        return centre - 0.5 * kVowelSeconds;
    };
    std::size_t j = 0;
    while (j + 1 < notes.size() && change_start(j + 1) <= t) ++j;
    const Formants here = formants_of(notes[j].note.vowel);
    if (j == 0) return here;
    const Formants before = formants_of(notes[j - 1].note.vowel);
    const double blend = smooth_step((t - change_start(j)) / kVowelSeconds);
    Formants f;
    for (std::size_t i = 0; i < 5; ++i) {
        f.hz[i] = before.hz[i] + (here.hz[i] - before.hz[i]) * blend;
        f.bandwidth_hz[i] = before.bandwidth_hz[i] + (here.bandwidth_hz[i] - before.bandwidth_hz[i]) * blend;
    }
    return f;
}

Controls build_controls(const Timeline& timeline, const VoiceSpec& spec, std::size_t frames, SplitMix64& random) {
    Controls c;
    c.f0_hz.assign(frames, 0.0);
    c.amplitude.assign(frames, 0.0);
    c.formants.assign(frames, formants_of(timeline.notes.front().note.vowel));
    if (spec.onset_breath > 0.0) c.onset_breath.assign(frames, 0.0);

    // Slow drift of intonation, at most 9 cents either way.
    const double drift_phase_a = kPi * (random.symmetric() + 1.0);
    const double drift_phase_b = kPi * (random.symmetric() + 1.0);

    const auto& notes = timeline.notes;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / kRate;
        // The note sounding at t: the last one whose start lies at or before
        // t, or the first one before any start.
        std::size_t k = 0;
        while (k + 1 < notes.size() && notes[k + 1].start <= t) ++k;
        const PlacedNote& n = notes[k];

        // Pitch in semitones: the note's own, glides as a raised cosine
        // centred on the boundary, a move during the dip before a new onset.
        const double own = sung_semitones(n.note);
        double semitones = own;
        if (n.glide_in && t < n.start + 0.5 * kGlideSeconds) {
            const double from = sung_semitones(notes[k - 1].note);
            semitones = from + (own - from) * smooth_step((t - (n.start - 0.5 * kGlideSeconds)) / kGlideSeconds);
        } else if (k + 1 < notes.size() && notes[k + 1].glide_in && t > n.end - 0.5 * kGlideSeconds) {
            const double to = sung_semitones(notes[k + 1].note);
            semitones = own + (to - own) * smooth_step((t - (n.end - 0.5 * kGlideSeconds)) / kGlideSeconds);
        } else if (!n.glide_in && t < n.start + 0.05) {
            // A small scoop up into a fresh onset.
            semitones -= 0.2 * (1.0 - smooth_step((t - n.start) / 0.05));
        }
        if (n.note.vibrato_hz > 0.0 && t > n.start + kVibratoDelaySeconds) {
            const double since = t - (n.start + kVibratoDelaySeconds);
            const double depth = spec.vibrato_depth_cents * smooth_step(since / kVibratoFadeSeconds);
            semitones += depth / 100.0 * portable::sin(2.0 * kPi * n.note.vibrato_hz * since);
        }
        semitones += (5.0 * portable::sin(2.0 * kPi * 0.23 * t + drift_phase_a) +
                      4.0 * portable::sin(2.0 * kPi * 0.37 * t + drift_phase_b)) /
                     100.0;
        // Once a release has died away the next note's pitch is taken up,
        // so the source never jumps while it sounds.
        const bool glides_out = k + 1 < notes.size() && notes[k + 1].glide_in;
        if (k + 1 < notes.size() && !glides_out && t >= n.end + kReleaseSeconds) {
            semitones = sung_semitones(notes[k + 1].note) - 0.2;
        }
        c.f0_hz[frame] = midi_hz(semitones);

        // Loudness: attack from the onset, a gentle swell on long notes, the
        // release at the end (none across a glide).
        double amplitude = 0.0;
        if (t >= n.start || n.glide_in) {
            const double attack = n.glide_in ? 1.0 : smooth_step((t - n.start) / kAttackSeconds);
            const double release = glides_out ? 1.0 : 1.0 - smooth_step((t - n.end) / kReleaseSeconds);
            const double progress = (t - n.start) / std::max(n.end - n.start, 1e-9);
            const double swell = 0.88 + 0.12 * portable::sin(kPi * std::clamp(progress, 0.0, 1.0));
            amplitude = attack * release * swell;
        }
        c.amplitude[frame] = amplitude;

        c.formants[frame] = vowel_at(notes, t);

        // A breathy onset: aspiration swells in before the fresh note's
        // onset and fades while the voice takes over.
        if (!c.onset_breath.empty()) {
            const PlacedNote& next = k + 1 < notes.size() && notes[k + 1].start - t < kOnsetBreathLead ? notes[k + 1] : n;
            if (!next.glide_in && t >= next.start - kOnsetBreathLead) {
                const double swell = smooth_step((t - (next.start - kOnsetBreathLead)) / kOnsetBreathLead);
                const double fade = 1.0 - smooth_step((t - next.start) / kOnsetBreathDecay);
                c.onset_breath[frame] = spec.onset_breath * swell * fade;
            }
        }
    }
    return c;
}

// ---- The glottal source ------------------------------------------------------

// Glottal flow of one period (Rosenberg's pulse: a raised-cosine opening over
// kOpen of the period, a quarter-cosine closing over kClose) and its
// derivative over the phase, which is what the lips radiate.
constexpr double kOpen = 0.50;
constexpr double kClose = 0.15;

double glottal_flow(double phase) {
    if (phase < kOpen) return 0.5 - 0.5 * portable::cos(kPi * phase / kOpen);
    if (phase < kOpen + kClose) return portable::cos(0.5 * kPi * (phase - kOpen) / kClose);
    return 0.0;
}

double glottal_flow_derivative(double phase) {
    if (phase < kOpen) return 0.5 * kPi / kOpen * portable::sin(kPi * phase / kOpen);
    if (phase < kOpen + kClose) return -0.5 * kPi / kClose * portable::sin(0.5 * kPi * (phase - kOpen) / kClose);
    return 0.0;
}

// Windowed-sinc low-pass (Blackman) for the decimation, cut at 19 kHz.
std::vector<double> decimation_taps() {
    constexpr std::size_t kTaps = 127;
    const double cutoff = 19000.0 / (kRate * kOversample);
    std::vector<double> taps(kTaps);
    double sum = 0.0;
    for (std::size_t i = 0; i < kTaps; ++i) {
        const double m = static_cast<double>(i) - 0.5 * (kTaps - 1);
        const double sinc = m == 0.0 ? 2.0 * cutoff : portable::sin(2.0 * kPi * cutoff * m) / (kPi * m);
        const double x = static_cast<double>(i) / (kTaps - 1);
        const double window = 0.42 - 0.5 * portable::cos(2.0 * kPi * x) + 0.08 * portable::cos(4.0 * kPi * x);
        taps[i] = sinc * window;
        sum += taps[i];
    }
    for (double& tap : taps) tap /= sum;
    return taps;
}

struct Source {
    std::vector<double> pulses;  // radiated pulse train at the output rate
    std::vector<double> flow;    // glottal opening at the output rate, 0..1
};

// Pulses with a little jitter (period) and shimmer (amplitude) drawn per
// period, computed at four times the rate and decimated.
Source glottal_source(const Controls& c, SplitMix64& random) {
    const std::size_t frames = c.f0_hz.size();
    const std::size_t fine = frames * kOversample;
    std::vector<double> wave(fine);
    Source source;
    source.flow.assign(frames, 0.0);
    double phase = 0.0;
    double jitter = 1.0 + 0.004 * random.symmetric();
    double shimmer = 1.0 + 0.04 * random.symmetric();
    for (std::size_t i = 0; i < fine; ++i) {
        const std::size_t frame = i / kOversample;
        const double within = static_cast<double>(i % kOversample) / kOversample;
        const double next_f0 = frame + 1 < frames ? c.f0_hz[frame + 1] : c.f0_hz[frame];
        const double f0 = c.f0_hz[frame] + (next_f0 - c.f0_hz[frame]) * within;
        wave[i] = shimmer * glottal_flow_derivative(phase) * (kOpen / (0.5 * kPi));
        if (i % kOversample == 0) source.flow[frame] = glottal_flow(phase);
        phase += f0 * jitter / (kRate * kOversample);
        if (phase >= 1.0) {
            phase -= 1.0;
            jitter = 1.0 + 0.004 * random.symmetric();
            shimmer = 1.0 + 0.04 * random.symmetric();
        }
    }
    const std::vector<double> taps = decimation_taps();
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(taps.size() / 2);
    source.pulses.assign(frames, 0.0);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(frame * kOversample);
        double sum = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            const std::ptrdiff_t at = centre + static_cast<std::ptrdiff_t>(k) - half;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(fine)) sum += taps[k] * wave[static_cast<std::size_t>(at)];
        }
        source.pulses[frame] = sum;
    }
    return source;
}

// ---- The vocal tract ---------------------------------------------------------

// Two-pole resonator with unit gain at 0 Hz; a formant retunes it every frame.
class Resonator {
public:
    void tune(double hz, double bandwidth_hz) {
        const double r = portable::exp(-kPi * bandwidth_hz / kRate);
        b_ = 2.0 * r * portable::cos(2.0 * kPi * hz / kRate);
        c_ = -r * r;
    }
    double process(double x) {
        const double y = (1.0 - b_ - c_) * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    // Retuned only when the formant moved.
    double process(double x, double hz, double bandwidth_hz) {
        if (hz != hz_ || bandwidth_hz != bandwidth_hz_) {
            tune(hz, bandwidth_hz);
            hz_ = hz;
            bandwidth_hz_ = bandwidth_hz;
        }
        return process(x);
    }

private:
    double hz_ = -1.0;
    double bandwidth_hz_ = -1.0;
    double b_ = 0.0;
    double c_ = 0.0;
    double y1_ = 0.0;
    double y2_ = 0.0;
};

// Cookbook biquads in double precision: a high shelf, a band-pass and a
// high-pass (Q 0.707).
class Biquad {
public:
    static Biquad high_shelf(double hz, double gain_db) {
        Biquad q;
        const double a = portable::exp2(gain_db / 40.0 * 3.321928094887362);  // 10^(gain/40)
        const double w = 2.0 * kPi * hz / kRate;
        const double alpha = portable::sin(w) / 2.0 * std::sqrt(2.0);  // slope 1
        const double cw = portable::cos(w);
        const double root = 2.0 * std::sqrt(a) * alpha;
        const double a0 = (a + 1) - (a - 1) * cw + root;
        q.b0_ = a * ((a + 1) + (a - 1) * cw + root) / a0;
        q.b1_ = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
        q.b2_ = a * ((a + 1) + (a - 1) * cw - root) / a0;
        q.a1_ = 2 * ((a - 1) - (a + 1) * cw) / a0;
        q.a2_ = ((a + 1) - (a - 1) * cw - root) / a0;
        return q;
    }
    // Constant 0 dB peak gain.
    static Biquad band_pass(double hz, double q) {
        Biquad b;
        b.tune_band_pass(hz, q);
        return b;
    }
    void tune_band_pass(double hz, double q) {
        const double w = 2.0 * kPi * hz / kRate;
        const double alpha = portable::sin(w) / (2.0 * q);
        const double a0 = 1 + alpha;
        b0_ = alpha / a0;
        b1_ = 0.0;
        b2_ = -alpha / a0;
        a1_ = -2 * portable::cos(w) / a0;
        a2_ = (1 - alpha) / a0;
    }
    static Biquad high_pass(double hz) {
        Biquad q;
        const double w = 2.0 * kPi * hz / kRate;
        const double alpha = portable::sin(w) / 2.0 * std::sqrt(2.0);
        const double cw = portable::cos(w);
        const double a0 = 1 + alpha;
        q.b0_ = (1 + cw) / 2 / a0;
        q.b1_ = -(1 + cw) / a0;
        q.b2_ = q.b0_;
        q.a1_ = -2 * cw / a0;
        q.a2_ = (1 - alpha) / a0;
        return q;
    }
    double process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

// One-pole low-pass: the slope of the top end and the breath's colour.
class OnePole {
public:
    explicit OnePole(double cutoff_hz) : a_(portable::exp(-2.0 * kPi * cutoff_hz / kRate)) {}
    double process(double x) { return y_ = (1.0 - a_) * x + a_ * y_; }

private:
    double a_;
    double y_ = 0.0;
};

// Sung frames through the formants of their vowel; the first formant rises
// above the fundamental on high notes, as singers tune it.
std::vector<double> sing(const Controls& c, const Source& source, SplitMix64& random) {
    const std::size_t frames = c.f0_hz.size();
    std::vector<double> out(frames);
    std::array<Resonator, 5> tract{};
    Biquad presence = Biquad::high_shelf(2500.0, 6.0);
    // A cascade of five resonators cuts everything above the fifth; the
    // tract's higher resonances are stood in for by the source's own top
    // end, passed around the cascade.
    Biquad top = Biquad::high_pass(3800.0);
    OnePole top_tilt(9000.0);
    // The glottal formant: the fundamental stands out of the pulse's
    // spectrum, as in a relaxed, full voice.
    Biquad fundamental = Biquad::band_pass(c.f0_hz.front(), 1.5);
    double previous_noise = 0.0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Aspiration: high-passed noise, strongest while the glottis is open.
        const double noise = random.symmetric();
        const double aspiration = (noise - previous_noise) * (0.25 + 0.75 * source.flow[frame]);
        previous_noise = noise;
        fundamental.tune_band_pass(c.f0_hz[frame], 1.5);
        const double pulse = source.pulses[frame] + kFundamentalBoost * fundamental.process(source.pulses[frame]);
        double excitation = c.amplitude[frame] * (pulse + 0.08 * aspiration);
        if (!c.onset_breath.empty()) excitation += c.onset_breath[frame] * aspiration;
        double x = excitation;
        const Formants& f = c.formants[frame];
        for (std::size_t i = 0; i < 5; ++i) {
            const double hz = i == 0 ? std::max(f.hz[0], 1.15 * c.f0_hz[frame]) : f.hz[i];
            x = tract[i].process(x, hz, f.bandwidth_hz[i]);
        }
        out[frame] = presence.process(x) + kTopLevel * top_tilt.process(top.process(excitation));
    }
    return out;
}

// Band-limited noise shaped like an open, unvoiced "h".
std::vector<double> breath(std::size_t frames, SplitMix64& random) {
    std::vector<double> out(frames);
    Resonator low, high;
    low.tune(900.0, 600.0);
    high.tune(1700.0, 900.0);
    OnePole colour(2500.0);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / kRate;
        const double envelope = portable::sin(kPi * t / kBreathSeconds);
        const double x = colour.process(random.symmetric()) * envelope * envelope;
        out[frame] = high.process(low.process(x));
    }
    return out;
}

double rms(std::span<const double> x) {
    double squares = 0.0;
    for (double v : x) squares += v * v;
    return x.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(x.size()));
}

std::uint64_t to_frame(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * kRate)); }

}  // namespace

// ---- Assembly and the score --------------------------------------------------

// C major, leaning on the tonic triad: long notes on C, E and G, every phrase
// ending on C; F and B appear so the key is unambiguous. Vowels suit their
// pitch: the first formant sits near the fundamental (close vowels low, open
// ones high), never on its second or third harmonic.
VoiceSpec demo_voice_spec() {
    VoiceSpec spec;
    spec.seed = 0x5EED'DE30'7A4Eull;
    spec.phrases = {
        {false,
         {{60, 0.42, Vowel::U, 0.0, false, 0.0},
          {64, 0.42, Vowel::E, 0.0, false, 0.0},
          {67, 0.95, Vowel::O, 5.7, false, 0.0},
          {65, 0.30, Vowel::E, 0.0, false, 0.0},
          {64, 0.34, Vowel::I, 0.0, false, 0.0},
          {62, 0.30, Vowel::E, 0.0, false, 0.0},
          {60, 1.05, Vowel::U, 5.9, false, 0.0}}},
        {true,
         {{67, 0.40, Vowel::O, 0.0, false, 0.0},
          {72, 1.00, Vowel::A, 5.7, false, 0.0},
          {71, 0.30, Vowel::A, 0.0, true, 0.0},
          {69, 0.32, Vowel::O, 0.0, false, 0.0},
          {67, 0.55, Vowel::O, 0.0, true, 0.0},
          {64, 0.40, Vowel::E, 0.0, false, 0.0},
          {65, 0.30, Vowel::E, 0.0, false, 0.0},
          {67, 0.95, Vowel::O, 5.8, false, 0.0}}},
        {false,
         {{72, 0.40, Vowel::A, 0.0, false, 0.0},
          {76, 0.62, Vowel::A, 0.0, false, 0.0},
          {74, 0.30, Vowel::E, 0.0, false, 0.0},
          {72, 0.42, Vowel::I, 0.0, false, 0.0},
          {67, 0.38, Vowel::O, 0.0, false, 0.0},
          {59, 0.30, Vowel::E, 0.0, false, 0.0},
          {60, 1.40, Vowel::U, 5.9, false, 0.0}}},
    };
    return spec;
}

// E flat 5 to G5 on open vowels, every note with vibrato.
VoiceSpec high_voice_spec() {
    VoiceSpec spec;
    spec.seed = 0x5EED'50A2'0001ull;
    spec.vibrato_depth_cents = 30.0;
    spec.onset_breath = 0.35;
    spec.phrases = {
        {false,
         {{75, 0.80, Vowel::A, 5.5, false, 0.0},
          {77, 0.70, Vowel::O, 5.8, false, -35.0},
          {79, 0.95, Vowel::A, 5.3, true, 0.0},
          {77, 0.60, Vowel::E, 5.6, false, 0.0},
          {76, 1.00, Vowel::A, 5.9, false, 0.0}}},
        {true,
         {{79, 0.75, Vowel::O, 5.4, false, 0.0},
          {78, 0.65, Vowel::A, 5.7, true, 0.0},
          {76, 0.70, Vowel::E, 6.0, false, 0.0},
          {75, 1.10, Vowel::A, 5.5, false, 0.0}}},
    };
    return spec;
}

VoiceSpec transposed(VoiceSpec spec, int semitones) {
    for (SungPhrase& phrase : spec.phrases) {
        for (SungNote& note : phrase.notes) note.midi_note += semitones;
    }
    return spec;
}

DemoTake synthesize_demo_take() { return synthesize_voice(demo_voice_spec()); }

DemoTake synthesize_voice(const VoiceSpec& spec) {
    SplitMix64 random(spec.seed);
    const Timeline timeline = place_melody(spec.phrases);
    const std::size_t frames = static_cast<std::size_t>(to_frame(timeline.seconds));
    const Controls controls = build_controls(timeline, spec, frames, random);
    const Source source = glottal_source(controls, random);
    std::vector<double> voice = sing(controls, source, random);

    // The breath sits 32 dB under the singing's level.
    std::vector<double> sung;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (controls.amplitude[frame] > 0.5) sung.push_back(voice[frame]);
    }
    const std::size_t breath_frames = static_cast<std::size_t>(to_frame(kBreathSeconds));
    std::vector<double> noise = breath(breath_frames, random);
    const double breath_gain = rms(sung) / rms(noise) * kBreathGain;
    for (double start : timeline.breath_starts) {
        const std::size_t first = static_cast<std::size_t>(to_frame(start));
        for (std::size_t i = 0; i < breath_frames && first + i < frames; ++i)
            voice[first + i] += breath_gain * noise[i];
    }

    double peak = 0.0;
    for (double v : voice) peak = std::max(peak, std::abs(v));
    DemoTake take;
    take.audio.layout = pcm::ChannelLayout::mono();
    take.audio.sample_rate = kDemoTakeRate;
    take.audio.samples.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        take.audio.samples[frame] = static_cast<float>(voice[frame] * (kPeakLevel / peak));
    }
    for (const PlacedNote& n : timeline.notes) {
        take.notes.push_back({to_frame(n.start), to_frame(n.end), n.note.midi_note, n.note.vibrato_hz, n.glide_in});
    }
    return take;
}

std::string score_json(const DemoTake& take) {
    std::string text;
    json::StringSink sink(text);
    json::Writer writer(sink, json::Style::Pretty);
    writer.begin_object();
    writer.member("sampleRate", take.audio.sample_rate);
    writer.member("frames", take.audio.frame_count());
    writer.key("notes");
    writer.list(take.notes, [](json::Writer& w, const ScoreNote& note) {
        w.begin_object();
        w.member("startFrame", note.start_frame);
        w.member("endFrame", note.end_frame);
        w.member("midiNote", note.midi_note);
        w.member("vibrato", note.vibrato());
        w.member("glideIn", note.glide_in);
        w.end_object();
    });
    writer.end_object();
    text += '\n';
    return text;
}

std::expected<void, codec::ExportError> write_demo_take_files(const std::filesystem::path& folder,
                                                              const DemoTake& take) {
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const codec::AudioExportTarget target{folder / "demo-take.flac", codec::AudioEncoding::Flac16, 0,
                                          codec::NoDither{}};
    if (auto written = codec::write_audio_file(target, take.audio, true, token, {}); !written) return written;
    const std::string score = score_json(take);
    return codec::write_output_bytes(folder / "score.json", std::as_bytes(std::span(score)), true, token);
}

}  // namespace demo_take
