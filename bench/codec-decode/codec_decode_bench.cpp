// Decoding 10 minutes of stereo FLAC and MP3: the asset decoder beside
// `ffmpeg -i <file> -f f32le -` on the same files, in the same run (medians of
// the repetitions when there are several). Before timing, the decoded samples
// are checked against the scalar path's by digest. Needs sox, flac, lame and
// ffmpeg on the PATH.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <vector>
#include <random>
#include <string>

#include "codec/asset_decoder.hpp"
#include "codec/kernel_paths.hpp"
#include "digest.hpp"
#include "benchmark_run.hpp"

namespace {

namespace fs = std::filesystem;

// Decodes ten-minute FLAC and MP3 files packet by packet and times this against an ffmpeg process
// reading the same files. The files are made by outside tools on the first fixtures() call, which
// main makes before any timing, and are deleted when the static object is destroyed at exit. main
// then compares digests, runs the benchmarks and prints a table from the times they leave in
// seconds_by_name(). If an encoding step fails, ready stays false: the digest check is passed
// over, the benchmarks report an error and the table has no rows.
struct Fixtures {
    fs::path folder;
    std::string flac;
    std::string mp3;
    // True only when all three commands exit with 0; the first failure stops the chain.
    bool ready = false;

    Fixtures() {
        folder = fs::temp_directory_path() / fmt::format("codec-bench-{}", std::random_device{}());
        fs::create_directories(folder);
        const std::string wav = (folder / "take.wav").string();
        flac = (folder / "take.flac").string();
        mp3 = (folder / "take.mp3").string();
        // A swept tone with noise, so that neither encoder has an easy time.
        ready = std::system(fmt::format("sox -n -r 44100 -c 2 -b 16 {} synth 600 sine 100-4000 whitenoise vol 0.3 "
                                        ">/dev/null 2>&1",
                                        wav)
                                .c_str()) == 0 &&
                std::system(fmt::format("flac -s -f -o {} {} >/dev/null 2>&1", flac, wav).c_str()) == 0 &&
                std::system(fmt::format("lame --quiet -b 192 {} {} >/dev/null 2>&1", wav, mp3).c_str()) == 0;
        // Only the encoded files are decoded, so the large WAV goes once both encoders have read
        // it.
        fs::remove(wav);
    }
    ~Fixtures() {
        // The error code keeps a failed removal from throwing out of the destructor, which would
        // end the program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixtures& fixtures() {
    static Fixtures instance;
    return instance;
}

// Mean seconds per iteration of each repetition of each benchmark, for the
// closing table.
std::map<std::string, std::vector<double>>& seconds_by_name() {
    // Keys are "ours " or "ffmpeg " followed by the kind; the benchmarks and main's table must
    // spell them alike.
    static std::map<std::string, std::vector<double>> seconds;
    return seconds;
}

double median_of(const std::string& name) {
    // Sorts a copy, so the stored order stays. A name without an entry makes at() throw, so main
    // checks for it first.
    std::vector<double> v = seconds_by_name().at(name);
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle values: of four, the third.
    return v[v.size() / 2];
}

// Any kind other than "flac" gets the MP3 file.
const std::string& file_for(const std::string& kind) { return kind == "flac" ? fixtures().flac : fixtures().mp3; }

void ours(benchmark::State& state, const std::string& kind) {
    if (!fixtures().ready) return state.SkipWithError("sox, flac or lame failed");
    codec::DecodeLimits limits;
    limits.max_channels = 2;
    limits.min_rate = 8000;
    limits.max_rate = 192000;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opened anew in each iteration and inside the timed part, as the peer also has to open
        // its file each time.
        auto decoder = codec::decode_audio_packets(file_for(kind), limits, 65536);
        if (!decoder) return state.SkipWithError(decoder.error().message().c_str());
        std::uint64_t samples = 0;
        for (;;) {
            auto packet = decoder->next_packet();
            // Two levels of emptiness: no packet result is an error, while a result holding no
            // packet is the normal end of the stream.
            if (!packet) return state.SkipWithError(packet.error().message().c_str());
            if (!*packet) break;
            samples += (*packet)->samples.size();
        }
        // Uses the count, so the compiler cannot treat the loop's result as unneeded.
        benchmark::DoNotOptimize(samples);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Reached only when no iteration failed; an early return leaves no entry, and without any
    // entry the table omits the row.
    seconds_by_name()["ours " + kind].push_back(total / double(state.iterations()));
}

void peer(benchmark::State& state, const std::string& kind) {
    if (!fixtures().ready) return state.SkipWithError("sox, flac or lame failed");
    // ffmpeg still produces and writes every sample; only the shell's redirection throws them
    // away. Starting the shell and ffmpeg counts towards the peer's time.
    const std::string command = fmt::format("ffmpeg -nostdin -v quiet -i {} -f f32le - >/dev/null", file_for(kind));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    seconds_by_name()["ffmpeg " + kind].push_back(total / double(state.iterations()));
}

// Manual time makes the library use the wall times set in each iteration, which cover ffmpeg's
// child process too.
BENCHMARK_CAPTURE(ours, flac, std::string("flac"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, flac, std::string("flac"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, mp3, std::string("mp3"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, mp3, std::string("mp3"))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Digest of every decoded sample of the file, with the integrity checks.
std::uint64_t digest_of_decode(const std::string& kind) {
    // The same limits and packet argument as in ours(), so the decode that is checked is set up
    // like the one that is timed.
    codec::DecodeLimits limits;
    limits.max_channels = 2;
    limits.min_rate = 8000;
    limits.max_rate = 192000;
    auto decoder = codec::decode_audio_packets(file_for(kind), limits, 65536);
    if (!decoder) {
        fmt::print(stderr, "error: {}\n", decoder.error().message());
        std::exit(1);
    }
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (;;) {
        auto packet = decoder->next_packet();
        if (!packet) {
            fmt::print(stderr, "error: {}\n", packet.error().message());
            std::exit(1);
        }
        if (!*packet) return h;
        // The running value feeds into the next call, so the result depends on every packet in
        // order. Raw bytes are digested, so even a difference in a sample's last bit shows.
        h = bench::digest_bytes(std::as_bytes(std::span<const float>((*packet)->samples)), h);
    }
}

int main(int argc, char** argv) {
    if (fixtures().ready) {
        for (const std::string kind : {"flac", "mp3"}) {
            const std::uint64_t fast = digest_of_decode(kind);
            codec::force_scalar_kernels(true);
            const std::uint64_t scalar = digest_of_decode(kind);
            // Without switching back, the MP3 check's first pass and the timed decodes would run
            // on the scalar path.
            codec::force_scalar_kernels(false);
            bench::require_same_digest(("decoded " + kind).c_str(), fast, scalar);
        }
    }
    if (!bench::run_benchmarks(argc, argv)) return 1;

    fmt::print("\n{:<6} {:>12} {:>12} {:>8}\n", "file", "ours ms", "ffmpeg ms", "ratio");
    for (const std::string kind : {"flac", "mp3"}) {
        const auto& s = seconds_by_name();
        // A benchmark that failed or was filtered out on the command line has no entry, so its row
        // is dropped.
        if (!s.contains("ours " + kind) || !s.contains("ffmpeg " + kind)) continue;
        const double ours_s = median_of("ours " + kind);
        const double peer_s = median_of("ffmpeg " + kind);
        // Seconds become milliseconds; a ratio below 1 means our decoder took less time than
        // ffmpeg.
        fmt::print("{:<6} {:>12.1f} {:>12.1f} {:>8.2f}\n", kind, ours_s * 1e3, peer_s * 1e3, ours_s / peer_s);
    }
    return 0;
}
