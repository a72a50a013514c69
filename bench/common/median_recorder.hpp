#pragma once
// A console reporter that also keeps the median wall time per iteration of
// each benchmark over its repetitions, by its function name, followed by
// "/" and its arguments when it has any.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class MedianRecorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> reported_medians;  // when only aggregates are reported

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            const double per_iteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration) {
                seconds[name].push_back(per_iteration);
            } else if (run.aggregate_name == "median") {
                reported_medians[name] = per_iteration;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double median(const std::string& name) {
        auto& v = seconds[name];
        if (v.empty()) return reported_medians.contains(name) ? reported_medians[name] : 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    struct Medians {
        double ours = 0.0;
        double peer = 0.0;
    };
    // The medians of our benchmark and the peer's; none unless both ran.
    std::optional<Medians> medians(const std::string& ours, const std::string& peer) {
        const Medians m{median(ours), median(peer)};
        if (m.ours <= 0.0 || m.peer <= 0.0) return std::nullopt;
        return m;
    }
};

}  // namespace bench
