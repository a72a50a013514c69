#pragma once
// The two dynamics modules that wrap effect-library processors: the Opto
// Comp around a studio compressor (circuit stage, makeup and parallel blend)
// and the Peak Limiter around the output dynamics' sample-peak guard (input
// drive, punch soft clip and a hard ceiling clamp). Created on the main
// thread; every other operation carries the tag of ModuleProcessor.

#include <algorithm>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/fast_math.hpp"
#include "fx/output_dynamics.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

// The circuit styles of the Opto Comp; other values act as Opto.
enum class CompStyle : std::uint8_t { Opto = 0, Fet = 1, Vca = 2, Modern = 3 };

// The saturation stage of `style` applied to a gained sample. [any-thread]
inline float comp_circuit_stage(CompStyle style, float w) noexcept {
    switch (style) {
        case CompStyle::Fet:
            return fx::fast_tanh(1.08f * w) / 0.7931991f;
        case CompStyle::Vca:
        case CompStyle::Modern:
            return w;
        case CompStyle::Opto:
        default:
            return std::clamp(0.015f * w * w + 1.03f * w, -1.5f, 1.5f);
    }
}

class OptoCompProcessor final : public ModuleProcessor {
public:
    explicit OptoCompProcessor(float rate_hz);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Either; }
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    float reduction_db() const noexcept override { return -compressor_.gain_reduction_db; }
    void reset() noexcept override;

    // What the last configure sent to the compressor. [audio-thread & processing]
    const fx::CompressorSettings& detector() const noexcept { return detector_; }
    const fx::CompressorSidechainSettings& sidechain() const noexcept { return sidechain_; }
    const fx::StudioCompressor& compressor() const noexcept { return compressor_; }

private:
    // Frames handed to the compressor at a time.
    static constexpr std::size_t kCompBlockFrames = 64;

    // The module's output for one compressor frame: circuit stage, makeup,
    // blend, listen crossfade.
    std::array<float, 2> frame(const fx::CompressorFrame& f) const noexcept;

    fx::StudioCompressor compressor_;
    fx::CompressorSettings detector_{};
    fx::CompressorSidechainSettings sidechain_{};
    CompStyle style_ = CompStyle::Opto;
    float blend_ = 1.0f;
    float makeup_ = 1.0f;
};

// The limiter styles; other values act as Transparent.
enum class LimiterStyle : std::uint8_t { Transparent = 0, Loud = 1, Broadcast = 2 };

class PeakLimiterProcessor final : public StereoModuleProcessor {
public:
    explicit PeakLimiterProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    float reduction_db() const noexcept override;
    void reset() noexcept override;

    // The linear ceiling, input drive and punch amount in use.
    // [audio-thread & processing]
    float ceiling() const noexcept { return ceiling_; }
    float drive() const noexcept { return drive_; }
    float punch() const noexcept { return punch_; }
    // The limiter release in ms sent with the last configure.
    float release_ms() const noexcept { return release_ms_; }

private:
    fx::OutputDynamics stage_;
    float ceiling_ = 0.95f;
    float drive_ = 1.0f;
    float punch_ = 0.0f;
    float release_ms_ = 60.0f;
};

}  // namespace rack
