#pragma once
// The graph-backed modules (Dynamic EQ, Stereo Expander, Acoustic Room,
// Resonance Suppressor, Stereo Detune): each runs one studio node of an
// effect graph, its controls written into the node's parameters in catalogue
// order. Also what they share with the editor: the expander's controls as
// its node receives them, its static curve with hysteresis, and the
// resonance suppressor's band edges; those functions are [any-thread] and
// allocate nothing.

#include <cstddef>
#include <utility>

#include "fx/graph/single.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

// Control `index` of the expander's values, 0 when the control is flagged
// off-at-default and sits at its default ("key_hp" 20 Hz, "key_lp"
// 20000 Hz). Throws ContractFailure for an index the module does not list.
float read_expander_control(const ModuleValues& values, const ModuleSpec& spec, std::size_t index);

// The attenuation in dB that a static expander with threshold `threshold_db`
// gives a level of `level_db`: the distance below the threshold through a
// soft knee of `knee_db`, times ratio - 1, at most `range_db` (which a NaN
// product gives too).
float expander_curve_attenuation(float threshold_db, float level_db, float ratio, float knee_db,
                                 float range_db) noexcept;

struct ExpanderCurvePoint {
    float opening_db = 0.0f;  // at the threshold
    float closing_db = 0.0f;  // at the threshold less the hysteresis
};

// The expander's static curve at `level_db` from its control values.
ExpanderCurvePoint expander_static_curve(const ModuleValues& values, const ModuleSpec& spec, float level_db) noexcept;

// The resonance suppressor's (low, high) band edges in Hz at `rate_hz` from
// its "focus_low" and "focus_high" values.
std::pair<float, float> band_split_frequencies(float rate_hz, const ModuleValues& values,
                                               const ModuleSpec& spec) noexcept;

// Kinds 16..20. Created on the main thread (builds the graph); every other
// operation carries the tag of ModuleProcessor.
class GraphModuleProcessor final : public ModuleProcessor {
public:
    // Throws ContractFailure for a kind outside 16..20.
    GraphModuleProcessor(ModuleKind kind, float rate_hz);
    ChannelMode channel_mode() const noexcept override { return mode_; }
    // The dynamic EQ, room, resonance suppressor and detune pass their stored
    // values as they are; the expander reads its own by position first.
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    // A no-op for the Stereo kinds (room and detune).
    void process_mono(std::span<float> samples) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    // The node's own reading (dynamic EQ, expander), the largest band cut
    // (resonance suppressor), else 0.
    float reduction_db() const noexcept override;
    // The resonance suppressor's tracked bands; zeros for the other kinds.
    void band_levels(BandLevels& out) const noexcept override;
    void reset() noexcept override;

    ModuleKind kind() const noexcept { return kind_; }
    // [audio-thread & processing]
    const fx::SingleEffectGraph& graph() const noexcept { return graph_; }

private:
    ModuleKind kind_;
    ChannelMode mode_;
    fx::SingleEffectGraph graph_;
};

}  // namespace rack
