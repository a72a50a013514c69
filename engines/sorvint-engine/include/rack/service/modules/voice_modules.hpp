#pragma once
// The voice-character processors: the formant (three tract bells, a tilt
// shelf and a robot comb), the two-voice harmonizer and the doubler.
// Created on the main thread (they allocate their rings there); every other
// operation carries the tag of ModuleProcessor.

#include <array>
#include <vector>

#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "rack/service/modules/shifter_voice.hpp"

namespace rack {

class FormantProcessor final : public MonoModuleProcessor {
public:
    explicit FormantProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

    // F1, F2 and F3 bells and the tilt shelf. [audio-thread & processing]
    const std::array<Section, 4>& sections() const noexcept { return sections_; }
    // The robot comb's delay in samples and its ring length.
    // [audio-thread & processing]
    std::size_t comb_delay() const noexcept { return comb_delay_; }
    std::size_t comb_size() const noexcept { return comb_.size(); }

private:
    float rate_;
    std::array<Section, 4> sections_{};
    std::array<SectionState, 4> states_{};
    std::vector<float> comb_;
    std::size_t comb_write_ = 0;
    std::size_t comb_delay_ = 16;
    float gain_ = 1.0f;
    float mix_ = 0.0f;
    bool robot_ = false;
};

class HarmonizerProcessor final : public StereoModuleProcessor {
public:
    explicit HarmonizerProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() noexcept override;

    // The voices' pitch ratios and whether voice 2 sounds.
    // [audio-thread & processing]
    float voice1_ratio() const noexcept { return voice1_.ratio(); }
    float voice2_ratio() const noexcept { return voice2_.ratio(); }
    bool voice2_on() const noexcept { return voice2_on_; }

private:
    float rate_;
    ShifterVoice voice1_;
    ShifterVoice voice2_;
    float voice1_semitones_ = 3.0f;
    float voice2_semitones_ = 7.0f;
    bool voice2_on_ = true;
    Section highpass_{};
    Section lowpass_{};
    std::array<SectionState, 4> states_{};  // left high/low-pass, right high/low-pass
    float spread_ = 0.0f;
    float mix_ = 0.0f;
};

class DoublerProcessor final : public StereoModuleProcessor {
public:
    explicit DoublerProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() noexcept override;

    std::size_t ring_size() const noexcept { return ring_.size(); }

private:
    float rate_;
    std::vector<float> ring_;
    std::size_t write_ = 0;
    float phase_ = 0.0f;
    float width_ = 0.0f;
    float motion_ms_ = 0.0f;  // (0.75·depth + 0.25)·m
    float haas_ms_ = 5.0f;
    float phase_step_ = 0.0f;
    float mix_ = 0.0f;
    bool choir_ = false;
};

}  // namespace rack
