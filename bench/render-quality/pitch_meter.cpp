/*
 * Reads one pitch per hop from a signal, selects the frames that hold steady singing, and measures
 * power and spectral difference on them. The frame index ties the steps together: a reading's
 * positions become the selected indices, and the measuring functions turn these back into sample
 * positions through PitchReading::centre. Signals measured on the same indices must therefore line
 * up in time with the source that was read. Only the transform plan is kept between calls.
 */
#include "pitch_meter.hpp"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "fft/real_fft.hpp"

namespace render_quality {

PitchReading read_pitch(std::span<const float> samples, std::uint32_t rate, Tracker method) {
    PitchReading reading;
    aubio_pitch_t* tracker = new_aubio_pitch(method == Tracker::Yin ? "yin" : "yinfft", kMeterWindow, kMeterHop, rate);
    if (tracker == nullptr) throw std::runtime_error("aubio has no such pitch tracker");
    if (method == Tracker::Yin) aubio_pitch_set_tolerance(tracker, 0.15f);
    aubio_pitch_set_unit(tracker, "Hz");
    aubio_pitch_set_silence(tracker, -70.0f);
    fvec_t* in = new_fvec(kMeterHop);
    fvec_t* out = new_fvec(1);
    // The tracker keeps the earlier part of its window itself, so hops must be fed in order. The
    // last hop is padded with zeros: 1000 samples give 4 readings, the last from 232 samples and
    // 24 zeros. Empty input gives an empty reading.
    for (std::size_t start = 0; start < samples.size(); start += kMeterHop) {
        for (std::uint32_t k = 0; k < kMeterHop; ++k) {
            in->data[k] = start + k < samples.size() ? samples[start + k] : 0.0f;
        }
        aubio_pitch_do(tracker, in, out);
        reading.hz.push_back(out->data[0] > 0.0f ? out->data[0] : 0.0f);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(tracker);
    return reading;
}

std::vector<std::size_t> sung_frames(const PitchReading& reading, std::span<const float> samples) {
    std::vector<double> power(reading.hz.size(), 0.0);
    double loudest = 0.0;
    for (std::size_t i = 0; i < power.size(); ++i) {
        // Early windows start before the take and are clipped to it. Frame 0 is centred on -768
        // and spans -1792 to 255, so only its last 256 samples count.
        const std::int64_t first = PitchReading::centre(i) - static_cast<std::int64_t>(kMeterWindow / 2);
        double sum = 0.0;
        for (std::int64_t n = std::max<std::int64_t>(first, 0);
             n < first + kMeterWindow && n < static_cast<std::int64_t>(samples.size()); ++n) {
            sum += static_cast<double>(samples[static_cast<std::size_t>(n)]) * samples[static_cast<std::size_t>(n)];
        }
        power[i] = sum;
        loudest = std::max(loudest, sum);
    }
    // These are summed powers, so 40 dB is a factor of 10,000: a loudest window of 50 puts the
    // gate at 0.005.
    const double gate = loudest * std::pow(10.0, -40.0 / 10.0);
    // A sung pitch moves by less than a semitone over two hops either side.
    auto steady = [&](std::size_t i) {
        // The first two and last two frames lack neighbours on one side and are never counted.
        if (i < 2 || i + 2 >= reading.hz.size()) return false;
        for (std::size_t k = i - 2; k <= i + 2; ++k) {
            // A neighbour without a pitch fails before the logarithm is taken. Around 220 Hz, a
            // neighbour at 234 Hz is about 107 cents away and rejects the frame.
            if (!(reading.hz[k] > 0.0f) || std::abs(1200.0 * std::log2(reading.hz[k] / reading.hz[i])) > 100.0) {
                return false;
            }
        }
        return true;
    };
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < power.size(); ++i) {
        // The range tests come first so that steady divides by a nonzero pitch. In a silent take
        // the gate is 0, which zero power would meet, hence the separate test for power above
        // zero.
        if (reading.hz[i] >= 50.0f && reading.hz[i] <= 1500.0f && power[i] >= gate && power[i] > 0.0 && steady(i)) {
            frames.push_back(i);
        }
    }
    return frames;
}

namespace {

// Power spectrum of the Hann-windowed frame centred on `centre`.
void frame_power(const fft::RealFft& fft, std::span<const float> samples, std::int64_t centre,
                 std::span<const float> window, std::vector<float>& frame, std::vector<std::complex<float>>& bins,
                 std::vector<double>& power) {
    const std::int64_t first = centre - static_cast<std::int64_t>(kMeterWindow / 2);
    for (std::uint32_t k = 0; k < kMeterWindow; ++k) {
        const std::int64_t i = first + k;
        const float x =
            i >= 0 && i < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(i)] : 0.0f;
        frame[k] = x * window[k];
    }
    if (!fft.forward(frame, bins)) throw std::runtime_error("forward transform failed");
    power.resize(bins.size());
    for (std::size_t b = 0; b < bins.size(); ++b) power[b] = std::norm(std::complex<double>(bins[b]));
}

}  // namespace

SpectralDistance log_spectral_distance(std::span<const float> reference, std::span<const float> other,
                                       std::uint32_t rate, std::span<const std::size_t> frames) {
    // Planned on the first call and shared by later ones. If planning throws, the static stays
    // uninitialised and the next call tries again.
    static const std::shared_ptr<const fft::RealFft> fft = [] {
        auto planned = fft::plan_real_fft(kMeterWindow);
        if (!planned) throw std::runtime_error(planned.error().message());
        return *planned;
    }();
    std::vector<float> window(kMeterWindow);
    for (std::uint32_t k = 0; k < kMeterWindow; ++k) {
        window[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / kMeterWindow));
    }
    // Rounding up here and down below keeps both end bins inside the band. At 48000 Hz the bins
    // run from 3 to 341; the cap at the last bin matters for rates under 16000 Hz.
    const std::size_t low = static_cast<std::size_t>(std::ceil(50.0 * kMeterWindow / rate));
    const std::size_t high =
        std::min<std::size_t>(static_cast<std::size_t>(8000.0 * kMeterWindow / rate), kMeterWindow / 2);
    std::vector<float> frame(kMeterWindow);
    std::vector<std::complex<float>> bins(kMeterWindow / 2 + 1);
    std::vector<double> a, b;
    SpectralDistance distance;
    for (const std::size_t i : frames) {
        const std::int64_t centre = PitchReading::centre(i);
        frame_power(*fft, reference, centre, window, frame, bins, a);
        frame_power(*fft, other, centre, window, frame, bins, b);
        const double peak = *std::max_element(a.begin() + low, a.begin() + high + 1);
        if (!(peak > 0.0)) continue;
        // One floor, taken from the reference, serves both spectra, so the logarithm never meets
        // zero. Bins below it in both add 0 dB, while a reference peak missing from the other
        // signal adds 80 dB.
        const double floor = peak * 1e-8;
        double sum = 0.0;
        for (std::size_t k = low; k <= high; ++k) {
            const double ratio_db = 10.0 * std::log10(std::max(a[k], floor) / std::max(b[k], floor));
            sum += ratio_db * ratio_db;
        }
        distance.sum_db += std::sqrt(sum / static_cast<double>(high - low + 1));
        ++distance.frames;
    }
    return distance;
}

double power_on_frames(std::span<const float> samples, std::span<const std::size_t> frames) {
    double power = 0.0;
    for (const std::size_t i : frames) {
        // Centres lie one hop apart, so neighbouring frames cover adjoining spans and distinct
        // frames count no sample twice. The result is a sum, so compare signals only over the same
        // frames.
        const std::int64_t first = PitchReading::centre(i) - static_cast<std::int64_t>(kMeterHop / 2);
        for (std::int64_t n = std::max<std::int64_t>(first, 0);
             n < first + kMeterHop && n < static_cast<std::int64_t>(samples.size()); ++n) {
            power += static_cast<double>(samples[static_cast<std::size_t>(n)]) * samples[static_cast<std::size_t>(n)];
        }
    }
    return power;
}

}  // namespace render_quality
