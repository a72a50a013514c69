// Ten minutes of 48 kHz stereo exported as 16-bit WAV and as 16-bit FLAC,
// beside the same WAV bytes written and flushed in one call and beside
// `flac -5` encoding that WAV file. Prints the times as ratios and the two
// FLAC sizes.
//
// Our exports and the plain write make the same syncs (the file, then its
// folder); `flac` makes none, so its ratio slightly favours the peer. Before
// timing, each export is checked against the scalar path's by digest, with and
// without dither.

#include <codec/audio_export.hpp>
#include <codec/kernel_paths.hpp>
#include <platform/atomic_file.hpp>
#include <platform/system_random.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "digest.hpp"
#include "benchmark_run.hpp"

namespace {

namespace fs = std::filesystem;

// Exports ten minutes of synthetic stereo through codec::write_audio_file and times it against a
// plain write of the WAV bytes and against the flac command. main compares digests first, then
// runs the four benchmarks, and finally prints ratios from the shared results, where each
// benchmark has left its mean time. The signal, the reference WAV and the work folder are
// function-local statics built at first use, so a benchmark has to touch what it needs before its
// timed passes begin. The work folder lasts until main removes it at the end.
constexpr std::uint32_t kRate = 48000;
// 28,800,000 frames; the ull makes the product 64-bit from the first factor on.
constexpr std::uint64_t kFrames = 10ull * 60 * kRate;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        // The random suffix keeps two runs on one machine out of each other's folder.
        fs::path d = fs::temp_directory_path() / ("audio-writers-bench-" + std::to_string(platform::system_random_u64()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A vocal-like signal: two partials with vibrato over a little noise.
const pcm::AudioBuffer& source() {
    static const pcm::AudioBuffer buffer = [] {
        // The fixed seed gives the same noise in each run, so times and FLAC sizes can be compared
        // between runs.
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * kFrames), kRate, false};
        double phase = 0.0;
        for (std::uint64_t t = 0; t < kFrames; ++t) {
            const double seconds = static_cast<double>(t) / kRate;
            // The phase is summed step by step because the frequency moves between 217 and 223 Hz.
            // Computing sin(2 pi f(t) t) directly would make the swing in pitch grow with t.
            phase += 2.0 * M_PI * (220.0 + 3.0 * std::sin(2.0 * M_PI * 5.5 * seconds)) / kRate;
            const float v = static_cast<float>(0.3 * std::sin(phase) + 0.1 * std::sin(2.0 * phase));
            b.samples[2 * t] = v + noise(rng);
            // The right channel is a quieter copy of the left with its own noise draw, so the
            // channels are related but not equal.
            b.samples[2 * t + 1] = 0.8f * v + noise(rng);
        }
        return b;
    }();
    return buffer;
}

std::vector<std::byte> read_all(const fs::path& path) {
    // The size is taken first and the file read in one call; a short read yields an empty vector,
    // not a partly filled one.
    std::vector<std::byte> bytes(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// The reference WAV file that the plain write and `flac` work from.
const fs::path& reference_wav() {
    static const fs::path path = [] {
        fs::path p = work_dir() / "reference.wav";
        auto token = concurrency::new_cancel_token();
        // Same writer, encoding and dither setting as BM_OursWav16, so the plain write handles the
        // kind of file that export produces.
        auto written = codec::write_audio_file({p, codec::AudioEncoding::Wav16, 0, codec::NoDither{}}, source(), true,
                                               token, {});
        if (!written) std::fprintf(stderr, "%s\n", written.error().message().c_str());
        return p;
    }();
    return path;
}

// Zero means "no result": time_passes stores a mean only after all its passes succeed, and main
// prints a ratio only when both of its sides are above zero.
struct Results {
    double wav_ms = 0, flac_ms = 0, plain_ms = 0, peer_ms = 0;
    std::uintmax_t flac_bytes = 0, peer_bytes = 0;
} results;

bool export_as(codec::AudioEncoding encoding, const fs::path& path, codec::Dither dither = codec::NoDither{}) {
    // Each export gets its own token, and nothing here cancels it.
    auto token = concurrency::new_cancel_token();
    auto written = codec::write_audio_file({path, encoding, 0, dither}, source(), true, token, {});
    if (!written) std::fprintf(stderr, "%s\n", written.error().message().c_str());
    return written.has_value();
}

void BM_OursWav16(benchmark::State& state) {
    // Builds the signal outside the timed passes. After check_digests it already exists and this
    // is only a lookup.
    source();
    bench::time_passes(state, "write failed", results.wav_ms, [] { return export_as(codec::AudioEncoding::Wav16, work_dir() / "ours.wav"); });
}

void BM_OursFlac16(benchmark::State& state) {
    source();
    const fs::path out = work_dir() / "ours.flac";
    bench::time_passes(state, "write failed", results.flac_ms, [&] { return export_as(codec::AudioEncoding::Flac16, out); });
    // The passes write to one path, so this is the size of the last export.
    results.flac_bytes = fs::file_size(out);
}

void BM_PlainWriteOfTheWavBytes(benchmark::State& state) {
    // The bytes are in memory before the clock starts, so the passes time writing and syncing, not
    // reading.
    const std::vector<std::byte> bytes = read_all(reference_wav());
    const fs::path out = work_dir() / "plain.wav";
    bench::time_passes(state, "write failed", results.plain_ms, [&] {
        // Each pass begins with no file at this path; the removal counts towards the measured
        // time.
        fs::remove(out);
        auto file = platform::ExclusiveFile::create(out);
        // The file is synced before its folder, and the first step that fails ends the chain and
        // the benchmark.
        return file && file->write_at(0, bytes).has_value() && file->sync().has_value() &&
               platform::sync_directory(out.parent_path()).has_value();
    });
}

void BM_FlacCli5(benchmark::State& state) {
    // Without flac, peer_ms and peer_bytes stay zero, and main leaves out both FLAC lines.
    if (std::system("command -v flac >/dev/null 2>&1") != 0) {
        state.SkipWithError("flac is not installed");
        return;
    }
    const fs::path out = work_dir() / "peer.flac";
    // Calling reference_wav() here writes the file before timing if it is not there yet. The -f
    // lets later passes overwrite the first one's output.
    const std::string command = "flac -5 -s -f -o '" + out.string() + "' '" + reference_wav().string() + "'";
    bench::time_passes(state, "write failed", results.peer_ms, [&] { return std::system(command.c_str()) == 0; });
    results.peer_bytes = fs::file_size(out);
}

// Wall time matters here: flac runs in a child process whose work would not show in this process's
// CPU time.
BENCHMARK(BM_OursWav16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWriteOfTheWavBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OursFlac16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FlacCli5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Digest of one export's file.
std::uint64_t digest_of_export(codec::AudioEncoding encoding, codec::Dither dither) {
    const fs::path out = work_dir() / "digest.out";
    // Without an export there is nothing to compare, so the program ends before any timing.
    if (!export_as(encoding, out, dither)) std::exit(1);
    const std::vector<std::byte> bytes = read_all(out);
    fs::remove(out);
    return bench::digest_bytes(bytes);
}

// Exports each case twice, first with the normal kernel choice and then with the scalar kernels
// forced. Both runs of a case get the same dither value, so their digests can be compared.
void check_digests() {
    struct Case {
        const char* name;
        codec::AudioEncoding encoding;
        codec::Dither dither;
    };
    const Case cases[] = {
        {"wav16", codec::AudioEncoding::Wav16, codec::NoDither{}},
        {"wav16 dithered", codec::AudioEncoding::Wav16, codec::TpdfDither{7}},
        {"wav24 dithered", codec::AudioEncoding::Wav24, codec::TpdfDither{7}},
        {"flac16", codec::AudioEncoding::Flac16, codec::NoDither{}},
    };
    for (const Case& c : cases) {
        const std::uint64_t fast = digest_of_export(c.encoding, c.dither);
        codec::force_scalar_kernels(true);
        const std::uint64_t scalar = digest_of_export(c.encoding, c.dither);
        // The switch is global: left on, it would put the later cases' first export and the timed
        // benchmarks on the scalar path.
        codec::force_scalar_kernels(false);
        bench::require_same_digest(c.name, fast, scalar);
    }
}

int main(int argc, char** argv) {
    check_digests();
    if (!bench::run_benchmarks(argc, argv)) return 1;
    if (results.plain_ms > 0 && results.wav_ms > 0)
        std::printf("wav16 export %.0f ms, plain write of the same bytes %.0f ms: ratio %.2f\n", results.wav_ms,
                    results.plain_ms, results.wav_ms / results.plain_ms);
    if (results.peer_ms > 0 && results.flac_ms > 0)
        std::printf("flac16 export %.0f ms, flac -5 %.0f ms: ratio %.2f\n", results.flac_ms, results.peer_ms,
                    results.flac_ms / results.peer_ms);
    if (results.peer_bytes > 0 && results.flac_bytes > 0)
        std::printf("flac16 export %ju bytes, flac -5 %ju bytes: ratio %.4f\n", results.flac_bytes, results.peer_bytes,
                    static_cast<double>(results.flac_bytes) / static_cast<double>(results.peer_bytes));
    // With an error code, a failed cleanup neither throws nor changes the exit status.
    std::error_code ignored;
    fs::remove_all(work_dir(), ignored);
    return 0;
}
