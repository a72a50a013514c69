#pragma once
// The three time-based stereo modules that wrap effect-library processors:
// Dimension (two classic ensemble voice sets with tone and width beside the
// studio chorus), Vocal Delay (the stereo delay engine with input ducking and
// a dry/wet sum) and Vocal Space (the plate reverb with an input high-pass,
// an octave shimmer voice and ducking). Created on the main thread; every
// other operation carries the tag of ModuleProcessor. Their stereo slices
// are at most 1024 frames long, the chain's sub-block.

#include <array>

#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "rack/service/modules/shifter_voice.hpp"

namespace rack {

// The longest slice the modules that copy their dry input accept.
inline constexpr std::size_t kModuleBlockFrames = 1024;

// The dry input of one stereo slice, kept while the slice is processed.
struct DryStereoSlice {
    std::array<float, kModuleBlockFrames> left{};
    std::array<float, kModuleBlockFrames> right{};
};

class DimensionModuleProcessor final : public StereoModuleProcessor {
public:
    explicit DimensionModuleProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    // Throws ContractFailure for a slice longer than kModuleBlockFrames.
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() noexcept override;

    // What the last configure computed. [audio-thread & processing]
    const fx::DimensionChorusSettings& chorus_settings() const noexcept { return chorus_settings_; }
    const fx::EnsembleSettings& left_settings() const noexcept { return left_settings_; }
    const fx::EnsembleSettings& right_settings() const noexcept { return right_settings_; }
    bool studio_engine() const noexcept { return studio_; }
    float classic_width() const noexcept { return width_; }
    float mix() const noexcept { return mix_; }

private:
    float rate_;
    fx::EnsembleVoices left_voices_;
    fx::EnsembleVoices right_voices_;
    fx::DimensionChorus chorus_;
    fx::EnsembleSettings left_settings_{};
    fx::EnsembleSettings right_settings_{};
    fx::DimensionChorusSettings chorus_settings_{};
    Section tone_{};
    SectionState tone_left_{};
    SectionState tone_right_{};
    float width_ = 1.0f;
    float mix_ = 0.0f;
    bool studio_ = false;
    DryStereoSlice dry_{};
};

class VocalDelayProcessor final : public StereoModuleProcessor {
public:
    explicit VocalDelayProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    // Throws ContractFailure for a slice longer than kModuleBlockFrames.
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() noexcept override;

    // The engine record of the last configure. [audio-thread & processing]
    const fx::StereoDelaySettings& engine_settings() const noexcept { return settings_; }
    float envelope() const noexcept { return envelope_; }

private:
    float rate_;
    fx::StereoDelayEngine engine_;
    fx::StereoDelaySettings settings_{};
    float duck_ = 0.0f;
    float mix_ = 0.0f;
    float rise_ = 0.0f;
    float fall_ = 0.0f;
    float envelope_ = 0.0f;
    DryStereoSlice dry_{};
};

class VocalSpaceProcessor final : public StereoModuleProcessor {
public:
    explicit VocalSpaceProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() noexcept override;

    // What the last configure computed. [audio-thread & processing]
    float shimmer_amount() const noexcept { return shimmer_; }
    const fx::DattorroReverb& reverb() const noexcept { return reverb_; }
    const ShifterVoice& shimmer_voice() const noexcept { return voice_; }

private:
    float rate_;
    fx::DattorroReverb reverb_;
    ShifterVoice voice_;
    Section input_highpass_{};
    Section shimmer_lowpass_{};
    SectionState highpass_left_{};
    SectionState highpass_right_{};
    SectionState shimmer_state_{};
    float rise_ = 0.0f;
    float fall_ = 0.0f;
    float shimmer_ = 0.0f;
    float duck_ = 0.0f;
    float mix_ = 0.0f;
    float envelope_ = 0.0f;
};

}  // namespace rack
