#pragma once
// The mono tone processors: fixed filter cascades with static saturation
// (preamp, equaliser, air exciter, radio). Created on the main thread; every
// other operation carries the tag of ModuleProcessor.

#include <array>
#include <cstdint>

#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

class TubePreProcessor final : public MonoModuleProcessor {
public:
    explicit TubePreProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

    // Low shelf, presence bell, low-pass. [audio-thread & processing]
    const std::array<Section, 3>& sections() const noexcept { return sections_; }

private:
    float rate_;
    std::array<Section, 3> sections_{};
    std::array<SectionState, 3> states_{};
    float drive_ = 1.0f;
    float warmth_ = 0.0f;
    float mix_ = 0.0f;
    float output_gain_ = 1.0f;
    int voicing_ = 0;
};

class VocalEqProcessor final : public MonoModuleProcessor {
public:
    explicit VocalEqProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

    // High-pass, body, mud, presence, air shelf, low-pass.
    // [audio-thread & processing]
    const std::array<Section, 6>& sections() const noexcept { return sections_; }

private:
    float rate_;
    std::array<Section, 6> sections_{};
    std::array<SectionState, 6> states_{};
};

class AirExciterProcessor final : public MonoModuleProcessor {
public:
    explicit AirExciterProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

    // First high-pass, second high-pass, sheen shelf.
    // [audio-thread & processing]
    const std::array<Section, 3>& sections() const noexcept { return sections_; }

private:
    float rate_;
    std::array<Section, 3> sections_{};
    std::array<SectionState, 3> states_{};
    float drive_ = 1.0f;
    float asymmetry_ = 0.0f;
    float shimmer_ = 0.0f;
    float mix_ = 0.0f;
};

class RadioProcessor final : public MonoModuleProcessor {
public:
    static constexpr std::uint32_t kNoiseSeed = 0x13579BDFu;

    explicit RadioProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

private:
    float rate_;
    Section highpass_{};
    Section lowpass_{};
    Section band_{};
    std::array<SectionState, 3> states_{};
    float crunch_ = 0.0f;
    float drive_factor_ = 6.0f;
    float flutter_ = 0.0f;
    float flutter_step_ = 0.0f;
    float mix_ = 0.0f;
    bool vinyl_ = false;
    float phase_ = 0.0f;
    std::uint32_t noise_ = kNoiseSeed;
};

}  // namespace rack
