#pragma once
// The mono tone processors: fixed filter cascades with static saturation
// (preamp, equaliser, air exciter, radio). Created on the main thread; every
// other operation carries the tag of ModuleProcessor.

#include <array>
#include <cstddef>
#include <cstdint>

#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

// The base of the tone kinds that run one fixed cascade of `N` sections;
// reset clears the cascade's signal state.
template <std::size_t N>
class SectionCascadeProcessor : public MonoModuleProcessor {
public:
    void reset() noexcept override { states_ = {}; }

    // The sections the last configure designed. [audio-thread & processing]
    const std::array<Section, N>& sections() const noexcept { return sections_; }

protected:
    explicit SectionCascadeProcessor(float rate_hz) : rate_(processor_rate(rate_hz)) {}

    float rate_;
    std::array<Section, N> sections_{};
    std::array<SectionState, N> states_{};
};

// Sections: low shelf, presence bell, low-pass.
class TubePreProcessor final : public SectionCascadeProcessor<3> {
public:
    explicit TubePreProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;

private:
    float drive_ = 1.0f;
    float warmth_ = 0.0f;
    float mix_ = 0.0f;
    float output_gain_ = 1.0f;
    int voicing_ = 0;
};

// Sections: high-pass, body, mud, presence, air shelf, low-pass.
class VocalEqProcessor final : public SectionCascadeProcessor<6> {
public:
    explicit VocalEqProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
};

// Sections: first high-pass, second high-pass, sheen shelf.
class AirExciterProcessor final : public SectionCascadeProcessor<3> {
public:
    explicit AirExciterProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;

private:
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
