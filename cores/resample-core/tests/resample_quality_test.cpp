#include "resample/offline_resample.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace resample {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kFrom = 44100;
constexpr std::uint32_t kTo = 48000;
constexpr double kSeconds = 2.0;
constexpr double kStartHz = 20.0;
constexpr double kEndHz = 20000.0;
constexpr double kAmplitude = 0.5;

// Phase of the linear sweep at `seconds`.
double sweep_phase(double seconds) {
    return 2.0 * kPi * (kStartHz * seconds + (kEndHz - kStartHz) * seconds * seconds / (2.0 * kSeconds));
}

std::vector<float> sweep() {
    std::vector<float> s(static_cast<std::size_t>(kSeconds * kFrom));
    for (std::size_t n = 0; n < s.size(); ++n) s[n] = static_cast<float>(kAmplitude * std::sin(sweep_phase(n / double(kFrom))));
    return s;
}

struct Quality {
    double ripple_db = 0.0;     // spread of the pass-band gain up to 19 kHz
    double rejection_db = 0.0;  // weakest attenuation of the image at 44100 Hz - f
};

// Fits the sweep and its first image (at the source rate minus the sweep,
// folded to 3900 Hz plus the sweep) in blocks of 20 ms by least squares.
// `position(k)` is the source frame output frame k stands for.
template <class Position>
Quality measure(const std::vector<float>& out, Position position) {
    constexpr std::size_t block = 960;
    double min_gain = 1e9;
    double max_gain = 0.0;
    double max_image = 0.0;
    for (std::size_t start = kTo / 20; start + block + kTo / 20 < out.size(); start += block) {
        const double centre = position(start + block / 2) / kFrom;
        const double hz = kStartHz + (kEndHz - kStartHz) * centre / kSeconds;
        if (hz < 50.0 || hz > 19000.0) continue;
        double m[4][5] = {};
        for (std::size_t k = start; k < start + block; ++k) {
            const double q = position(k);
            const double phi = sweep_phase(q / kFrom);
            const double psi = 2.0 * kPi * (q - std::floor(q)) - phi;
            const double r[4] = {std::sin(phi), std::cos(phi), std::sin(psi), std::cos(psi)};
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) m[i][j] += r[i] * r[j];
                m[i][4] += r[i] * out[k];
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                const double f = m[j][i] / m[i][i];
                for (int c = i; c < 5; ++c) m[j][c] -= f * m[i][c];
            }
        }
        double a[4];
        for (int i = 3; i >= 0; --i) {
            double v = m[i][4];
            for (int j = i + 1; j < 4; ++j) v -= m[i][j] * a[j];
            a[i] = v / m[i][i];
        }
        const double gain = std::hypot(a[0], a[1]) / kAmplitude;
        min_gain = std::min(min_gain, gain);
        max_gain = std::max(max_gain, gain);
        max_image = std::max(max_image, std::hypot(a[2], a[3]) / kAmplitude);
    }
    return {20.0 * std::log10(max_gain / min_gain), -20.0 * std::log10(max_image)};
}

// sox's very-high-quality conversion of `in`, or nothing when sox is missing.
std::optional<std::vector<float>> sox_very_high_quality(const std::vector<float>& in) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "resample-quality-" + std::to_string(::getpid());
    const std::string in_path = (dir / (stem + "-in.f32")).string();
    const std::string out_path = (dir / (stem + "-out.f32")).string();
    std::ofstream(in_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size() * sizeof(float)));
    const std::string rate = std::to_string(kTo);
    std::vector<std::string> args = {"sox", "-D", "-t", "raw", "-r", std::to_string(kFrom), "-e", "floating-point",
                                     "-b", "32", "-c", "1", "-L", in_path, "-t", "raw", "-e", "floating-point",
                                     "-b", "32", "-L", out_path, "rate", "-v", rate};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    const bool ran = ::posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) == 0 &&
                     ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::optional<std::vector<float>> out;
    if (ran) {
        std::ifstream file(out_path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        out.emplace(bytes.size() / sizeof(float));
        std::memcpy(out->data(), bytes.data(), out->size() * sizeof(float));
    }
    std::filesystem::remove(in_path);
    std::filesystem::remove(out_path);
    return out;
}

TEST(ConversionQuality, SweptSineUpTo48k) {
    const std::vector<float> input = sweep();
    const auto ours = convert_sample_rate({pcm::ChannelLayout::mono(), input, kFrom}, kTo);
    ASSERT_TRUE(ours.has_value());
    const double step = static_cast<double>(kFrom) / kTo;
    const Quality q = measure(ours->samples, [&](std::size_t k) { return (k + 1.0) * step - 1.0 + 1.0 / 256.0; });
    std::printf("ours: pass-band ripple %.5f dB, stop-band rejection %.1f dB\n", q.ripple_db, q.rejection_db);
    // Measured 0.00008 dB and 119.0 dB; the margins cover other libm builds of
    // the kernel table, not a change of the kernel.
    EXPECT_LT(q.ripple_db, 0.001);
    EXPECT_GT(q.rejection_db, 115.0);

    const auto sox = sox_very_high_quality(input);
    if (!sox) GTEST_SKIP() << "sox is not installed";
    const Quality s = measure(*sox, [&](std::size_t k) { return k * step; });
    std::printf("sox rate -v: pass-band ripple %.5f dB, stop-band rejection %.1f dB\n", s.ripple_db, s.rejection_db);
    // Measured 0.00107 dB and 142.7 dB: the measure resolves images well below
    // ours. Our single-precision kernel stays within 30 dB of sox's double
    // precision one (23.7 dB measured) and is at least as flat.
    EXPECT_GT(s.rejection_db, 135.0);
    EXPECT_GT(q.rejection_db, s.rejection_db - 30.0);
    EXPECT_LE(q.ripple_db, s.ripple_db);
}

}  // namespace
}  // namespace resample
