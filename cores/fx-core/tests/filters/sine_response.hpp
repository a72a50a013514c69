#pragma once
// Gains measured with steady sines: the processor runs on a unit sine until
// its transient has died away, then a least-squares fit of a sine and a
// cosine at the test frequency gives the output's amplitude.

#include <cmath>
#include <numbers>
#include <vector>

namespace fx::testing {

inline constexpr double kRate = 48000.0;
// 20 time constants of the slowest filter of the tests (100 Hz at Q 4,
// whose ringing decays with a time constant of 13 ms): what is left of the
// transient, 3e-9, moves a -90 dB output by 0.001 dB.
inline constexpr int kSettleFrames = 12000;
inline constexpr int kWindowFrames = 4800;  // two periods of 20 Hz

// One test frequency, its sine and cosine computed once for many processors.
class SineProbe {
public:
    explicit SineProbe(double frequency_hz, double rate = kRate) : frequency_hz_(frequency_hz) {
        const double w = 2.0 * std::numbers::pi * frequency_hz / rate;
        for (int n = 0; n < kSettleFrames + kWindowFrames; ++n) {
            sine_.push_back(std::sin(w * n));
            cosine_.push_back(std::cos(w * n));
        }
    }

    double frequency_hz() const { return frequency_hz_; }

    // `process` maps one input sample to one output sample.
    template <class Process>
    double gain_db(Process&& process) const {
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int n = 0; n < kSettleFrames + kWindowFrames; ++n) {
            const double y = process(sine_[n]);
            if (n < kSettleFrames) continue;
            const double s = sine_[n];
            const double c = cosine_[n];
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += y * s;
            yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        return 20.0 * std::log10(std::hypot(a, b));
    }

private:
    double frequency_hz_;
    std::vector<double> sine_;
    std::vector<double> cosine_;
};

// 20 frequencies spaced evenly in log from 20 Hz to 20 kHz.
inline std::vector<SineProbe> audio_band_probes() {
    std::vector<SineProbe> probes;
    for (int i = 0; i < 20; ++i) probes.emplace_back(20.0 * std::pow(1000.0, i / 19.0));
    return probes;
}

}  // namespace fx::testing
