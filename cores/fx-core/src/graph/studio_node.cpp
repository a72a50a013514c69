#include "fx/graph/studio_node.hpp"

#include <array>

#include "fx/contract_failure.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;
using S = StudioKind;

// Document kind 12 + i serves studio kind kStudioKinds[i].
constexpr std::array<StudioKind, 23> kStudioKinds{
    S::StereoDelay, S::Room,          S::DeEsser,      S::TransientShaper, S::StereoMotion,   S::StereoMotion,
    S::Flanger,     S::Saturation,    S::StereoChorus, S::Limiter,         S::DynamicEq,      S::Multiband,
    S::Expander,    S::RotarySpeaker, S::StereoPhaser, S::AcousticRoom,    S::PatternDelay,   S::HarmonicDrive,
    S::Resonance,   S::Octave,        S::StereoDetune, S::HarmonicTremolo, S::EnvelopeFilter,
};

}  // namespace

std::expected<StudioLayout, StorageLayoutError> plan_studio_layout(GraphNodeKind kind, std::uint8_t variant,
                                                                   float sample_rate) noexcept {
    const auto index = static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::StereoDelay);
    if (index >= kStudioKinds.size()) return std::unexpected(StorageLayoutError::InvalidShape);
    StudioLayout layout{kStudioKinds[index], 0, sample_rate};
    if (kind == K::StereoMotionAutoPan) layout.form = 1;
    if (kind == K::Expander) layout.form = variant;
    return layout;
}

std::expected<StorageSize, StorageLayoutError> studio_history_size(const StudioLayout&) noexcept {
    return StorageSize{};
}

StudioNode create_studio_processor(const StudioLayout&, std::span<const double>) {
    throw ContractFailure("studio processors are not available in effect graphs yet");
}

void apply_studio_parameters(StudioNode&, std::span<SmoothedParameter>, double) noexcept {}

std::pair<float, float> process_studio_frame(StudioNode&, float left, float right) noexcept { return {left, right}; }

void clear_studio_node(StudioNode&) noexcept {}

}  // namespace fx
