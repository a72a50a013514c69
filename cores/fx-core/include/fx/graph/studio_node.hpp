#pragma once
// The studio kinds of an effect graph (document kinds 12..34): their layout
// at a rate, its history storage, the processor state a runtime node owns and
// the calls the runtime makes on it. Each studio processor adds its arm to
// these functions.

#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx/graph/effect_graph.hpp"
#include "fx/graph/smoothed_parameter.hpp"
#include "fx/history/storage.hpp"

namespace fx {

enum class StudioKind : std::uint8_t {
    StereoDelay,
    PatternDelay,
    Room,
    AcousticRoom,
    DeEsser,
    TransientShaper,
    StereoMotion,
    Flanger,
    StereoChorus,
    Saturation,
    HarmonicDrive,
    Resonance,
    Octave,
    StereoDetune,
    HarmonicTremolo,
    EnvelopeFilter,
    Limiter,
    DynamicEq,
    Multiband,
    Expander,
    RotarySpeaker,
    StereoPhaser,
};

struct StudioLayout {
    StudioKind studio_kind = StudioKind::StereoDelay;
    std::uint8_t form = 0;  // stereo motion's form or the expander's look-ahead choice
    float sample_rate = 48000.0f;

    friend bool operator==(const StudioLayout&, const StudioLayout&) = default;
};

// The processor state of a studio node.
struct StudioNode {
    StudioLayout layout;
};

// `kind` must be a studio kind (12..34). [any-thread]
[[nodiscard]] std::expected<StudioLayout, StorageLayoutError> plan_studio_layout(GraphNodeKind kind,
                                                                                 std::uint8_t variant,
                                                                                 float sample_rate) noexcept;
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> studio_history_size(const StudioLayout& layout) noexcept;

// Throws ContractFailure for a kind whose processor is not available.
StudioNode create_studio_processor(const StudioLayout& layout, std::span<const double> values);

// [audio-thread] The node's own glide and settings, one frame, a clear.
void apply_studio_parameters(StudioNode& node, std::span<SmoothedParameter> parameters, double tempo) noexcept;
std::pair<float, float> process_studio_frame(StudioNode& node, float left, float right) noexcept;
void clear_studio_node(StudioNode& node) noexcept;

}  // namespace fx
