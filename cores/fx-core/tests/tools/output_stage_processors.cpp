/*
 * Wraps the output dynamics stage, the true-peak limiter and the master output stage as render
 * processors that can be chosen by name. Each factory starts from default settings, lets the
 * options overwrite the fields whose keys are given, and hands the result to a processor that owns
 * the stage's state. Audio is then processed in place, so state carries over from one block to the
 * next. The first two work frame by frame, while the master stage takes whole blocks and gathers
 * peak and gain figures for its report.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "fx/output_dynamics.hpp"
#include "fx/outputdynamics/rack.hpp"
#include "fx/outputdynamics/true_peak_limiter.hpp"
#include "tools/render_processor.hpp"

namespace fx::render {

namespace {

class DynamicsProcessor final : public RenderProcessor {
public:
    DynamicsProcessor(float rate, const OutputDynamicsSettings& s) : stage_(new_output_dynamics(rate, s)) {}
    // Both channels of a frame go in together and are overwritten afterwards. `right` must be at
    // least as long as `left`, whose length drives the loop.
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const OutputFrame f = process_output_dynamics(stage_, left[n], right[n]);
            left[n] = f.left;
            right[n] = f.right;
        }
    }

private:
    OutputDynamics stage_;
};

std::unique_ptr<RenderProcessor> make_dynamics(float rate, RenderOptions& o) {
    OutputDynamicsSettings s;
    // take_flag works on a bool while the setting is a number, hence the detour. It also means the
    // compressor is off unless the key turns it on, whatever the struct's own default.
    bool compressor = false;
    o.take_flag("compressor", compressor);
    s.compressor_enabled = compressor ? 1u : 0u;
    o.take("threshold_db", s.threshold_db);
    o.take("ratio", s.ratio);
    o.take("attack_ms", s.attack_ms);
    o.take("release_ms", s.release_ms);
    o.take("knee_db", s.knee_db);
    o.take("makeup_db", s.makeup_db);
    o.take("ceiling", s.ceiling);
    o.take("guard_release_ms", s.guard_release_ms);
    return std::make_unique<DynamicsProcessor>(rate, s);
}

class LimiterProcessor final : public RenderProcessor {
public:
    LimiterProcessor(float rate, const TruePeakLimiterSettings& s) : limiter_(new_true_peak_limiter(rate, s)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const OutputFrame f = true_peak_limiter_sample(limiter_, left[n], right[n]);
            left[n] = f.left;
            right[n] = f.right;
        }
    }

private:
    TruePeakLimiter limiter_;
};

// A key that is left out leaves its field at the struct's default, so each field is passed as both
// default and destination.
std::unique_ptr<RenderProcessor> make_limiter(float rate, RenderOptions& o) {
    TruePeakLimiterSettings s;
    o.take("trim_db", s.trim_db);
    o.take("ceiling_db", s.ceiling_db);
    o.take("release_ms", s.release_ms);
    o.take("hold_ms", s.hold_ms);
    o.take("program_release", s.program_release);
    o.take("transient_link", s.transient_link);
    o.take("release_link", s.release_link);
    o.take("contour", s.contour);
    return std::make_unique<LimiterProcessor>(rate, s);
}

class MasterProcessor final : public RenderProcessor {
public:
    MasterProcessor(float rate, float level_db, bool enabled, PeakGuardSettings s, bool bypass)
        : stage_(new_master_output_stage(rate)), bypass_(bypass) {
        // Decibels become a linear factor: 0 dB gives 1, -6 dB gives 10^(-0.3), about 0.501.
        configure_master_output_stage(stage_, std::pow(10.0f, level_db / 20.0f), enabled, s);
    }
    void process(std::span<float> left, std::span<float> right) override {
        // The gain goes first, so the limiter works on the signal at its final level; swapped, a
        // positive level could lift limited peaks again.
        ramp_master_gain(stage_, left, right);
        const MasterLimiterReport r = run_master_limiter(stage_, left, right, bypass_);
        // Blocks without a measurement are skipped, so the peak stays empty, and is reported as
        // "none", until one has been measured.
        if (r.true_peak_measured) true_peak_ = std::max(true_peak_.value_or(0.0f), r.true_peak);
        // Running minimum over the blocks: 0.8, 1 and 0.9 leave 0.8. It starts at 1, which is what
        // a run without any block reports.
        lowest_gain_ = std::min(lowest_gain_, r.lowest_gain);
    }
    void report(std::FILE* out) const override {
        // Nine significant digits are enough to recover a 32-bit float exactly from the text.
        const std::string peak = true_peak_ ? fmt::format("{:.9g}", *true_peak_) : "none";
        fmt::print(out, "true_peak={} lowest_gain={:.9g}\n", peak, lowest_gain_);
    }

private:
    MasterOutputStage stage_;
    bool bypass_;
    std::optional<float> true_peak_;
    float lowest_gain_ = 1.0f;
};

std::unique_ptr<RenderProcessor> make_master(float rate, RenderOptions& o) {
    static constexpr std::pair<std::string_view, GuardMode> kModes[] = {{"live", GuardMode::Live},
                                                                        {"truePeak", GuardMode::TruePeak}};
    float level_db = 0.0f;
    bool enabled = true;
    bool bypass = false;
    PeakGuardSettings s;
    o.take("level_db", level_db);
    o.take_flag("enabled", enabled);
    // The accepted words and their modes come from kModes; a new mode needs a row there to be
    // selectable.
    o.take_choice("mode", s.mode, kModes);
    o.take("ceiling_db", s.ceiling_db);
    o.take("release_ms", s.release_ms);
    o.take("hold_ms", s.hold_ms);
    o.take("auto_release_percent", s.auto_release_percent);
    o.take_flag("bypass", bypass);
    return std::make_unique<MasterProcessor>(rate, level_db, enabled, s, bypass);
}

// The names are what the command line is matched against. Static storage keeps the span returned
// below, and pointers into it, valid for the whole run.
constexpr std::array<ProcessorEntry, 3> kEntries{{
    {"output-dynamics", make_dynamics},
    {"limiter", make_limiter},
    {"master", make_master},
}};

}  // namespace

std::span<const ProcessorEntry> output_stage_processors() { return kEntries; }

}  // namespace fx::render
