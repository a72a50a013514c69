#pragma once
// Shared checks for the rack's processors: catalogue values, test signals and
// the properties every kind must keep.

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack::testing {

using Factory = std::function<std::unique_ptr<ModuleProcessor>(float rate)>;

inline ModuleValues defaults_of(const ModuleSpec& spec) {
    ModuleValues values{};
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    return values;
}

inline float lowest_of(const ParamSpec& c) { return c.value_kind == ValueKind::Choice ? 0.0f : c.min; }
inline float highest_of(const ParamSpec& c) {
    return c.value_kind == ValueKind::Choice ? static_cast<float>(c.options.size() - 1) : c.max;
}

inline ModuleValues with(ModuleValues values, const ModuleSpec& spec, std::string_view id, float value) {
    for (std::size_t i = 0; i < spec.controls.size(); ++i)
        if (spec.controls[i].id == id) values[i] = value;
    return values;
}

inline std::vector<float> noise(std::size_t n, std::uint32_t seed = 1) {
    std::vector<float> out(n);
    for (float& x : out) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return out;
}

inline std::vector<float> square(std::size_t n, std::size_t period) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = (i % period) < period / 2 ? 1.0f : -1.0f;
    return out;
}

inline std::vector<float> sine(std::size_t n, double hz, double rate, double amplitude = 0.5) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] =
            static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
    return out;
}

// A sung vowel: harmonics of a gliding 180..260 Hz fundamental with 5.5 Hz
// vibrato, shaped by three formants and a phrase envelope; peaks near 0.6.
inline std::vector<float> sung(std::size_t n, double rate) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> out(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = (220.0 + 40.0 * std::sin(2.0 * kPi * 0.4 * t)) * (1.0 + 0.01 * std::sin(2.0 * kPi * 5.5 * t));
        phase += 2.0 * kPi * f0 / rate;
        double x = 0.0;
        for (int h = 1; h <= 24 && h * f0 < 0.45 * rate; ++h) {
            const double f = h * f0;
            const double formants = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) +
                                    0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2)) +
                                    0.3 / (1.0 + std::pow((f - 2600.0) / 300.0, 2));
            x += formants * std::sin(h * phase) / h;
        }
        const double phrase = 0.5 - 0.5 * std::cos(2.0 * kPi * std::fmod(t, 2.0) / 2.0);
        out[i] = static_cast<float>(0.45 * phrase * x);
    }
    return out;
}

// The frequency of the strongest partial of x[from..] between lo and hi Hz,
// found by a Goertzel scan in `step` Hz steps.
inline double strongest_hz(const std::vector<float>& x, std::size_t from, double rate, double lo, double hi,
                           double step = 0.05) {
    double best_hz = lo;
    double best = -1.0;
    for (double hz = lo; hz <= hi; hz += step) {
        const double k = 2.0 * std::cos(2.0 * 3.14159265358979323846 * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = from; i < x.size(); ++i) {
            const double s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > best) {
            best = power;
            best_hz = hz;
        }
    }
    return best_hz;
}

// The mean frequency of x[from..] from its rising zero crossings.
inline double mean_hz(const std::vector<float>& x, std::size_t from, double rate) {
    std::size_t first = 0, last = 0, count = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (count++ == 0) first = i;
            last = i;
        }
    }
    return count < 2 ? 0.0 : static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

inline double cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

// Runs `p` over `left` (and `right` for a stereo kind) in blocks of `block`.
inline void run(ModuleProcessor& p, std::vector<float>& left, std::vector<float>& right, std::size_t block = 256) {
    for (std::size_t at = 0; at < left.size(); at += block) {
        const std::size_t n = std::min(block, left.size() - at);
        if (p.channel_mode() == ChannelMode::Stereo)
            p.process_stereo(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        else
            p.process_mono(std::span(left).subspan(at, n));
    }
}

// The properties every processor keeps: reset gives a fresh processor's
// output, a repeated configure changes nothing, extremes stay finite, a burst
// decays to exact zeros within `silence_seconds`, and nothing allocates or
// locks after creation.
void check_common_properties(const Factory& make, ModuleKind kind, double silence_seconds = 8.0);

// A factory for a kind whose processor is built from the rate alone.
template <class Processor>
Factory factory_of() {
    return [](float rate) { return std::make_unique<Processor>(rate); };
}

struct KindCase {
    ModuleKind kind;
    Factory make;
    double silence_seconds = 8.0;
};

// check_common_properties for every case, traced by the kind's id.
void check_common_properties(std::initializer_list<KindCase> cases);

}  // namespace rack::testing
