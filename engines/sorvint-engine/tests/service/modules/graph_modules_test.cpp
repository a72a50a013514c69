#include "rack/service/modules/graph_modules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "rack/domain/rack/contract_failure.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

const fx::RuntimeNode& effect_node(const GraphModuleProcessor& p) {
    const auto& nodes = p.graph().runtime.nodes;
    return *std::find_if(nodes.begin(), nodes.end(), [](const fx::RuntimeNode& n) { return n.identity == 1; });
}

double node_target(const GraphModuleProcessor& p, const ModuleSpec& spec, std::string_view id) {
    return effect_node(p).parameters.at(*spec_control_position(spec, id)).target;
}

constexpr ModuleKind kGraphKinds[] = {ModuleKind::DynamicEq, ModuleKind::Expander, ModuleKind::AcousticRoom,
                                      ModuleKind::ResonanceSuppressor, ModuleKind::StereoDetune};

TEST(GraphModules, CommonProperties) {
    for (const ModuleKind kind : kGraphKinds) {
        SCOPED_TRACE(module_spec_of(kind).id);
        // The room's tail reaches exact zeros near 17.8 s after a full-scale burst.
        const double silence_seconds = kind == ModuleKind::AcousticRoom ? 20.0 : 8.0;
        testing::check_common_properties(
            [kind](float rate) { return std::make_unique<GraphModuleProcessor>(kind, rate); }, kind,
            silence_seconds);
    }
}

TEST(GraphModules, ChannelModesAndNodeTables) {
    struct Case {
        ModuleKind kind;
        ChannelMode mode;
    };
    const Case cases[] = {{ModuleKind::DynamicEq, ChannelMode::Either},
                          {ModuleKind::Expander, ChannelMode::Either},
                          {ModuleKind::AcousticRoom, ChannelMode::Stereo},
                          {ModuleKind::ResonanceSuppressor, ChannelMode::Either},
                          {ModuleKind::StereoDetune, ChannelMode::Stereo}};
    for (const Case& c : cases) {
        const ModuleSpec& spec = module_spec_of(c.kind);
        SCOPED_TRACE(spec.id);
        GraphModuleProcessor p(c.kind, 48000.0f);
        EXPECT_EQ(p.channel_mode(), c.mode);
        // Control i is parameter i of the node.
        EXPECT_EQ(p.graph().table.size(), spec.controls.size());
        EXPECT_EQ(effect_node(p).parameters.size(), spec.controls.size());
    }
    EXPECT_THROW(GraphModuleProcessor(ModuleKind::Comp, 48000.0f), ContractFailure);
}

TEST(GraphModules, ExpanderKeyFiltersReachTheNodeOffAtTheirEndStops) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Expander);
    struct Case {
        const char* id;
        float value;
        double target;
    };
    const Case cases[] = {{"key_hp", 20.0f, 0.0}, {"key_hp", 25.0f, 25.0}, {"key_lp", 20000.0f, 0.0},
                          {"key_lp", 9000.0f, 9000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << "=" << c.value);
        GraphModuleProcessor p(ModuleKind::Expander, 48000.0f);
        // Start away from the value so that the write is seen.
        p.configure(with(defaults_of(spec), spec, c.id, 500.0f), spec);
        p.configure(with(defaults_of(spec), spec, c.id, c.value), spec);
        EXPECT_EQ(node_target(p, spec, c.id), c.target);
    }
}

// The other kinds pass their stored values as they are, the node clamping
// them to its own domains.
TEST(GraphModules, ValuesPassedAsStoredAreClampedByTheNode) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::DynamicEq);
    GraphModuleProcessor p(ModuleKind::DynamicEq, 48000.0f);
    p.configure(with(defaults_of(spec), spec, "gain", 12.5f), spec);
    EXPECT_EQ(node_target(p, spec, "gain"), 12.5);
    p.configure(with(defaults_of(spec), spec, "gain", 18.4f), spec);
    const std::size_t gain = *spec_control_position(spec, "gain");
    EXPECT_EQ(node_target(p, spec, "gain"), p.graph().table[gain].max);
    EXPECT_LE(p.graph().table[gain].max, 18.4);
}

// A second configure with the same values writes no target: a target moved
// behind the writer's back stays where it was put.
TEST(GraphModules, ASecondIdenticalConfigureWritesNothing) {
    for (const ModuleKind kind : kGraphKinds) {
        const ModuleSpec& spec = module_spec_of(kind);
        SCOPED_TRACE(spec.id);
        GraphModuleProcessor p(kind, 48000.0f);
        ModuleValues values = defaults_of(spec);
        for (std::size_t c = 0; c < spec.controls.size(); ++c)
            if (spec.controls[c].value_kind == ValueKind::Continuous)
                values[c] = spec.controls[c].min + 0.25f * (spec.controls[c].max - spec.controls[c].min);
        p.configure(values, spec);
        const std::vector<float> written = p.graph().last_written;
        auto& parameters = const_cast<fx::RuntimeNode&>(effect_node(p)).parameters;
        for (fx::SmoothedParameter& parameter : parameters) parameter.target = -12345.0;
        p.configure(values, spec);
        for (const fx::SmoothedParameter& parameter : parameters) EXPECT_EQ(parameter.target, -12345.0);
        EXPECT_EQ(p.graph().last_written, written);
    }
}

// A strong tone gets tracked and cut; the meter reads the largest cut, and a
// fresh or reset processor reads none.
TEST(GraphModules, ResonanceSuppressorReportsItsBands) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::ResonanceSuppressor);
    GraphModuleProcessor p(ModuleKind::ResonanceSuppressor, 48000.0f);
    p.configure(defaults_of(spec), spec);
    BandLevels bands;
    p.band_levels(bands);
    for (const BandLevel& b : bands) EXPECT_EQ(b.centre_hz, 0.0f);
    EXPECT_EQ(p.reduction_db(), 0.0f);

    std::vector<float> signal = testing::noise(48000, 3);
    const std::vector<float> tone = testing::sine(48000, 2500.0, 48000.0, 0.8);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = 0.05f * signal[i] + tone[i];
    std::vector<float> right = signal;
    testing::run(p, signal, right);
    p.band_levels(bands);
    float largest = 0.0f;
    bool near_the_tone = false;
    for (const BandLevel& b : bands) {
        largest = std::max(largest, b.cut_db);
        if (b.cut_db > 0.5f && std::fabs(b.centre_hz - 2500.0f) < 150.0f) near_the_tone = true;
    }
    EXPECT_TRUE(near_the_tone);
    EXPECT_GT(largest, 0.5f);
    EXPECT_EQ(p.reduction_db(), largest);

    GraphModuleProcessor room(ModuleKind::AcousticRoom, 48000.0f);
    room.band_levels(bands);
    for (const BandLevel& b : bands) EXPECT_EQ(b.cut_db, 0.0f);
    EXPECT_EQ(room.reduction_db(), 0.0f);
}

TEST(GraphModules, DynamicsKindsReportTheirNodesReduction) {
    struct Case {
        ModuleKind kind;
        float signal_gain;  // loud for the dynamic EQ's cut, quiet for the expander
    };
    const Case cases[] = {{ModuleKind::DynamicEq, 0.9f}, {ModuleKind::Expander, 0.001f}};
    for (const Case& c : cases) {
        const ModuleSpec& spec = module_spec_of(c.kind);
        SCOPED_TRACE(spec.id);
        GraphModuleProcessor p(c.kind, 48000.0f);
        p.configure(defaults_of(spec), spec);
        std::vector<float> left = testing::noise(24000, 5);
        for (float& x : left) x *= c.signal_gain;
        std::vector<float> right = left;
        p.process_stereo(left, right);
        EXPECT_GT(p.reduction_db(), 0.5f);
        p.reset();
        EXPECT_EQ(p.reduction_db(), 0.0f);
    }
}

// A Stereo kind has no mono path.
TEST(GraphModules, MonoProcessingOfAStereoKindIsANoOp) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::StereoDetune);
    GraphModuleProcessor p(ModuleKind::StereoDetune, 48000.0f);
    p.configure(defaults_of(spec), spec);
    std::vector<float> x = testing::noise(512);
    const std::vector<float> x0 = x;
    p.process_mono(x);
    EXPECT_EQ(x, x0);
}

TEST(ExpanderControls, OffAtDefaultKeyFiltersReadZeroByPosition) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Expander);
    struct Case {
        const char* id;
        float stored, read;
    };
    const Case cases[] = {{"key_hp", 20.0f, 0.0f},      {"key_hp", 25.0f, 25.0f},       {"key_lp", 20000.0f, 0.0f},
                          {"key_lp", 12000.0f, 12000.0f}, {"threshold", -40.0f, -40.0f}, {"mix", 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << "=" << c.stored);
        const std::size_t index = *spec_control_position(spec, c.id);
        EXPECT_EQ(read_expander_control(with(defaults_of(spec), spec, c.id, c.stored), spec, index), c.read);
    }
    EXPECT_THROW(read_expander_control(defaults_of(spec), spec, spec.controls.size()), ContractFailure);
}

TEST(ExpanderCurve, SoftKneeRatioAndRange) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float threshold, level, ratio, knee, range, attenuation;
    };
    const Case cases[] = {
        {-40.0f, -50.0f, 3.0f, 6.0f, 30.0f, 20.0f},    // beyond the knee
        {-40.0f, -41.0f, 3.0f, 6.0f, 30.0f, 2.6667f},  // inside: (1 + 3)^2 / 12 times 2
        {-40.0f, -37.0f, 3.0f, 6.0f, 30.0f, 0.0f},     // at the knee's upper edge
        {-40.0f, -20.0f, 3.0f, 6.0f, 30.0f, 0.0f},     // above the threshold
        {-40.0f, -90.0f, 3.0f, 6.0f, 30.0f, 30.0f},    // limited by the range
        {-40.0f, -45.0f, 3.0f, 0.0f, 30.0f, 10.0f},    // hard knee
        {-40.0f, -40.0f, 3.0f, 0.0f, 30.0f, 0.0f},
        {-40.0f, -50.0f, 1.0f, 6.0f, 30.0f, 0.0f},     // ratio 1 does nothing
        {-40.0f, kNaN, 3.0f, 6.0f, 30.0f, 30.0f},      // a NaN gives the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "T " << c.threshold << " level " << c.level << " knee " << c.knee);
        EXPECT_NEAR(expander_curve_attenuation(c.threshold, c.level, c.ratio, c.knee, c.range), c.attenuation, 1e-4f);
    }
}

TEST(ExpanderCurve, StaticCurveUsesTheHysteresisForClosing) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Expander);
    // The defaults: threshold -40, ratio 3, knee 6, range 30, hysteresis 4.
    const ModuleValues values = defaults_of(spec);
    const ExpanderCurvePoint at_50 = expander_static_curve(values, spec, -50.0f);
    EXPECT_NEAR(at_50.opening_db, 20.0f, 1e-4f);
    EXPECT_NEAR(at_50.closing_db, 12.0f, 1e-4f);
    const ExpanderCurvePoint at_41 = expander_static_curve(values, spec, -41.0f);
    EXPECT_NEAR(at_41.opening_db, 2.6667f, 1e-4f);
    EXPECT_EQ(at_41.closing_db, 0.0f);  // 3 dB above the closing threshold: past the knee
}

TEST(BandSplit, EdgesFollowTheRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::ResonanceSuppressor);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate, low, high;
        float split_low, split_high;
    };
    const Case cases[] = {
        {8000.0f, 1400.0f, 12500.0f, 1400.0f, 3360.0f},
        {48000.0f, 1400.0f, 5800.0f, 1400.0f, 5800.0f},
        {48000.0f, 9000.0f, 5800.0f, 5474.4f, 5800.0f},  // low kept a semitone below high
        {1000.0f, 1400.0f, 12500.0f, 1400.0f, 3360.0f},  // the rate is raised to 8000
        {48000.0f, kNaN, kNaN, 1400.0f, 5800.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.low << " .. " << c.high);
        ModuleValues v = with(with(defaults_of(spec), spec, "focus_low", c.low), spec, "focus_high", c.high);
        const auto [low, high] = band_split_frequencies(c.rate, v, spec);
        EXPECT_NEAR(low, c.split_low, 0.1f);
        EXPECT_NEAR(high, c.split_high, 0.01f);
    }
}

}  // namespace
}  // namespace rack
