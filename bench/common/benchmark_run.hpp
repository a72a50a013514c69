#pragma once
// The benchmark library's run sequence shared by the benchmark mains, and a
// timed loop that keeps the mean wall time of a pass for the ratio lines.

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// Runs the registered benchmarks with the command line's options, reporting
// through `reporter` when given; false when an option is not the library's.
inline bool run_benchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    if (reporter != nullptr) {
        benchmark::RunSpecifiedBenchmarks(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return true;
}

// Times each pass of `run` (false: the pass failed, reported as `failure`)
// and stores the mean milliseconds per pass in `slot`.
template <class F>
void time_passes(benchmark::State& state, const char* failure, double& slot, F&& run) {
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError(failure);
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    slot = total / static_cast<double>(state.iterations());
}

}  // namespace bench
