#pragma once
// The mono level processors that act on a filtered side signal: the breath
// gate and the de-esser and de-harsh band reducers. Created on the main
// thread; every other operation carries the tag of ModuleProcessor.

#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

// The gate's gain target for a detector level `d` dB relative to the
// threshold: 1 at or above it, `floor` at or below -knee, a smoothstep
// between. [any-thread]
float gate_target_gain(float d, float floor, float knee_db) noexcept;

class GateProcessor final : public MonoModuleProcessor {
public:
    explicit GateProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    float reduction_db() const noexcept override;
    void reset() noexcept override;

private:
    float rate_;
    Section side_{};
    SectionState side_state_{};
    float open_coefficient_ = 0.0f;
    float close_coefficient_ = 0.0f;
    float threshold_db_ = 0.0f;
    float floor_ = 1.0f;
    float knee_db_ = 9.0f;
    float envelope_ = 0.0f;
    float gain_ = 1.0f;
};

class DeEsserProcessor final : public MonoModuleProcessor {
public:
    explicit DeEsserProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    float reduction_db() const noexcept override { return reduction_ > 0.0f ? reduction_ : 0.0f; }
    void reset() noexcept override;

    // The designed band and Silk high-pass. [audio-thread & processing]
    const Section& band() const noexcept { return band_; }
    const Section& silk_highpass() const noexcept { return silk_; }

private:
    float rate_;
    float rise_;
    float fall_;
    Section band_{};
    Section silk_{};
    SectionState band_state_{};
    SectionState silk_state_{};
    float threshold_db_ = 0.0f;
    float range_db_ = 0.0f;
    int mode_ = 0;
    float reduction_ = 0.0f;
};

class DeHarshProcessor final : public MonoModuleProcessor {
public:
    explicit DeHarshProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    float reduction_db() const noexcept override { return reduction_ > 0.0f ? reduction_ : 0.0f; }
    void reset() noexcept override;

    // The designed band. [audio-thread & processing]
    const Section& band() const noexcept { return band_; }

private:
    float rate_;
    Section band_{};
    SectionState band_state_{};
    float rise_ = 0.0f;
    float fall_ = 0.0f;
    float threshold_db_ = 0.0f;
    float depth_db_ = 0.0f;
    float reduction_ = 0.0f;
};

}  // namespace rack
