#pragma once
// The studio kinds of an effect graph (document kinds 12..34): their layout
// at a rate, its history storage, the processor state a runtime node owns and
// the three switches the runtime calls on it (parameters, frame, reset).
// Planning and construction allocate ([main-thread]); the switches are
// [audio-thread], one dispatch per call, and allocate nothing.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "fx/distortion/harmonic_drive.hpp"
#include "fx/distortion/saturation.hpp"
#include "fx/dynamics/envelope.hpp"
#include "fx/dynamics/equalizer.hpp"
#include "fx/dynamics/sibilance.hpp"
#include "fx/dynamics/transient_shaper.hpp"
#include "fx/gate/expander.hpp"
#include "fx/graph/effect_graph.hpp"
#include "fx/graph/smoothed_parameter.hpp"
#include "fx/history/delay_line_layout.hpp"
#include "fx/history/storage.hpp"
#include "fx/modulation/flanger.hpp"
#include "fx/modulation/harmonic_tremolo.hpp"
#include "fx/modulation/rotary_speaker.hpp"
#include "fx/modulation/stereo_detune.hpp"
#include "fx/modulation/stereo_motion.hpp"
#include "fx/modulation/stereo_phaser.hpp"
#include "fx/multiband/multiband_compressor.hpp"
#include "fx/octave/octave_generator.hpp"
#include "fx/outputdynamics/true_peak_limiter.hpp"
#include "fx/resonance/resonance_suppressor.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "fx/spatial/pattern_delay.hpp"
#include "fx/spatial/room_reverb.hpp"
#include "fx/spatial/studio_stereo_delay.hpp"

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

inline constexpr std::size_t kStudioKindCount = 22;

// The kind's own text ("stereo delay", "dynamic EQ", ...).
std::string_view studio_kind_name(StudioKind kind) noexcept;

// How many values the kind's parameter table holds.
std::size_t studio_value_count(StudioKind kind) noexcept;

// The longest delay each delay-line kind holds, in ms.
inline constexpr double kStereoChorusMaximumMs = 78.0;

// The history bytes of the fixed-size kinds.
inline constexpr std::uint64_t kLimiterHistoryBytes = 10272;
inline constexpr std::uint64_t kExpanderBytesPerLookaheadFrame = 16;

// What a kind owns beyond the rate: a delay-line layout (stereo delay,
// pattern delay, flanger, stereo chorus, stereo detune), a room layout (room,
// acoustic room), a rotary layout, a resonance layout, or nothing.
using StudioPayload = std::variant<std::monostate, DelayLineLayout, RoomLayout, RotaryLayout, ResonanceLayout>;

struct StudioLayout {
    StudioKind studio_kind = StudioKind::StereoDelay;
    std::uint8_t form = 0;  // stereo motion's form or the expander's look-ahead choice 0..3
    float sample_rate = 48000.0f;
    StudioPayload payload;
};

// The graph's chorus: the dimension chorus core alone.
struct StereoChorusNode {
    DimensionChorusCore core;
};

// Alternative i is StudioKind i; the room and the acoustic room share the
// reverberator.
using StudioProcessor =
    std::variant<StudioStereoDelay, PatternDelay, RoomReverb, RoomReverb, DeEsser, TransientShaper, StereoMotion,
                 Flanger, StereoChorusNode, Saturation, HarmonicDrive, ResonanceSuppressor, OctaveGenerator,
                 StereoDetune, HarmonicTremolo, EnvelopeFilter, TruePeakLimiter, DynamicEqualizer, MultibandCompressor,
                 Expander, RotarySpeaker, StereoPhaser>;

// A runtime node's studio payload: the kind and its processor, one heap
// object per node.
struct StudioNode {
    StudioKind kind = StudioKind::StereoDelay;
    std::unique_ptr<StudioProcessor> state;
};

// `kind` must be a studio kind (12..34); the layout function's failure
// otherwise (InvalidShape for another kind). [any-thread]
[[nodiscard]] std::expected<StudioLayout, StorageLayoutError> plan_studio_layout(GraphNodeKind kind,
                                                                                 std::uint8_t variant,
                                                                                 float sample_rate) noexcept;

// The layout's history bytes and allocations; CapacityOverflow when a sum
// does not fit. [any-thread]
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> studio_history_size(const StudioLayout& layout) noexcept;

// Builds the kind's processor from its starting values in table order.
// Throws ContractFailure ("<kind name> descriptor shape") for a value count
// that is not the table's, and when the payload is not the kind's.
StudioNode create_studio_processor(const StudioLayout& layout, std::span<const double> values);

// [audio-thread] One glide step of the node's parameters, then their current
// values handed to the processor's settings.
void apply_studio_parameters(StudioNode& node, std::span<SmoothedParameter> parameters) noexcept;

// [audio-thread] One frame at `tempo` beats per minute.
std::pair<float, float> process_studio_frame(StudioNode& node, float left, float right, double tempo) noexcept;

// [audio-thread] process_studio_frame over the frames in[i] into out[i], the
// shorter of the two spans.
void process_studio_frames(StudioNode& node, std::span<const std::array<float, 2>> in,
                           std::span<std::array<float, 2>> out, double tempo) noexcept;

// [audio-thread] The state a freshly built node of the same settings has.
void reset_studio_node(StudioNode& node) noexcept;

// The processor of `node` when it is of `Kind`, else null.
template <StudioKind Kind>
auto* studio_processor(StudioNode& node) noexcept {
    using P = std::variant_alternative_t<static_cast<std::size_t>(Kind), StudioProcessor>;
    P* p = nullptr;
    if (node.state && node.kind == Kind) p = &std::get<static_cast<std::size_t>(Kind)>(*node.state);
    return p;
}
template <StudioKind Kind>
const auto* studio_processor(const StudioNode& node) noexcept {
    using P = std::variant_alternative_t<static_cast<std::size_t>(Kind), StudioProcessor>;
    const P* p = nullptr;
    if (node.state && node.kind == Kind) p = &std::get<static_cast<std::size_t>(Kind)>(*node.state);
    return p;
}

}  // namespace fx
