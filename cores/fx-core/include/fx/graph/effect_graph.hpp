#pragma once
// The effect-graph document: a small acyclic graph of stereo nodes, built in
// code field by field and validated by `compile_graph`. It lives in memory
// only; nothing reads or writes it as a file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace fx {

// What a node does. 0..11 are built-in nodes, 12..34 studio processors.
enum class GraphNodeKind : std::uint8_t {
    Input = 0,  // the graph's stereo input
    LevelBalance = 1,
    Level = 2,
    Filter = 3,  // one biquad band; `variant` is the shape 0..4
    Echo = 4,    // `kind_value` holds the f32 capacity in ms
    PlateReverb = 5,
    StereoImager = 6,
    OutputDynamics = 7,
    Compressor = 8,
    Drive = 9,  // `variant` is the curve 0..3
    Chorus = 10,
    Phaser = 11,  // `kind_value` holds the u32 stage count
    StereoDelay = 12,
    Room = 13,
    DeEsser = 14,
    TransientShaper = 15,
    StereoMotionTremolo = 16,
    StereoMotionAutoPan = 17,
    Flanger = 18,
    Saturation = 19,
    StereoChorus = 20,
    Limiter = 21,
    DynamicEq = 22,
    Multiband = 23,
    Expander = 24,  // `variant` is the look-ahead choice 0..3
    RotarySpeaker = 25,
    StereoPhaser = 26,
    AcousticRoom = 27,
    PatternDelay = 28,
    HarmonicDrive = 29,
    Resonance = 30,
    Octave = 31,
    StereoDetune = 32,
    HarmonicTremolo = 33,
    EnvelopeFilter = 34,
};

inline constexpr std::size_t kGraphNodeKindCount = 35;

// One input of a node: the source node's output times `gain` (finite, -4..4).
struct GraphConnection {
    double gain = 1.0;
    std::uint32_t source = 0;  // identity of the source node

    friend bool operator==(const GraphConnection&, const GraphConnection&) = default;
};

struct GraphNode {
    std::vector<GraphConnection> connections;  // summed into the node's input
    GraphNodeKind kind = GraphNodeKind::Input;
    std::uint8_t variant = 0;  // filter shape, drive curve or look-ahead choice
    // 32 bits read as f32 (echo capacity in ms, via std::bit_cast) or as u32
    // (phaser stage count); ignored by the other kinds.
    std::uint32_t kind_value = 0;
    // Explicit values by parameter id; an absent id takes the table default.
    std::map<std::uint8_t, double> parameters;
    std::uint32_t identity = 0;  // unique within the graph

    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct EffectGraph {
    std::vector<GraphNode> nodes;      // 1..64, in document order
    std::uint32_t schema_version = 1;  // 1, 2, 3 or 5..18
    std::uint32_t output = 0;          // identity of the node that is the graph's output

    friend bool operator==(const EffectGraph&, const EffectGraph&) = default;
};

}  // namespace fx
