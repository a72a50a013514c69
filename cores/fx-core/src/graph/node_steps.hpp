#pragma once
// The per-frame settings steps, frames and clears of the built-in nodes that
// the runtime dispatches to. `values` hold at least the kind's table.
// [audio-thread]

#include <span>
#include <utility>

#include "fx/graph/builtin_nodes.hpp"

namespace fx {

void apply_echo_values(EchoNode& node, std::span<const double> values) noexcept;
void apply_plate_values(PlateReverbNode& node, std::span<const double> values) noexcept;
void apply_output_dynamics_values(OutputDynamicsNode& node, std::span<const double> values) noexcept;
void apply_compressor_values(CompressorNode& node, std::span<const double> values) noexcept;
void apply_drive_values(DriveNode& node, std::span<const double> values) noexcept;
void apply_chorus_values(ChorusNode& node, std::span<const double> values) noexcept;
void apply_phaser_values(PhaserNode& node, std::span<const double> values) noexcept;

std::pair<float, float> process_compressor_node(CompressorNode& node, float left, float right) noexcept;

// Both voices take the applied settings at once (a reset).
void reapply_chorus_settings(ChorusNode& node) noexcept;

void clear_imager(ImagerState& state) noexcept;
void clear_phaser(PhaserNode& node) noexcept;

}  // namespace fx
