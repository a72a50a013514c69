// Studio nodes in effect graphs: layouts and history bytes, the factory, the
// conversions of the parameter and frame switches, and every studio kind as a
// two-node graph (latency, reset, block size, real time, random settings).
#include "build_paths.hpp"
#include "fx/graph/studio_node.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fx/contract_failure.hpp"
#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/graph_runtime.hpp"
#include "run_program.hpp"
#include "studio_test_support.hpp"
#include "tools/graph_render.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;
using S = StudioKind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The document sits on the heap so that its address stays the same when a Running is moved or
// returned. Members are destroyed in reverse order, so the runtime goes before the document; keep
// graph declared first.
struct Running {
    std::unique_ptr<EffectGraph> graph;
    GraphRuntime runtime;
    std::uint64_t latency = 0;
};

// Prepares and builds a graph of an input and one effect. A refused preparation throws with its
// message, so the tests can use the result without checking it. Leaving parameters empty gives the
// kind's defaults.
Running run(K kind, std::map<std::uint8_t, double> parameters = {}, std::uint8_t variant = 0, float rate = 48000.0f) {
    auto graph = std::make_unique<EffectGraph>(render::single_node_graph(kind, variant, 0, std::move(parameters)));
    auto prepared = prepare_graph(*graph, rate);
    if (!prepared) throw std::runtime_error(prepared.error().message());
    // Read before the prepared graph is moved into the runtime in the return statement.
    const std::uint64_t latency = prepared->latency;
    // A braced list is evaluated from left to right, so the pointer to the document moves before
    // the runtime is built. That does no harm: the document itself stays where it is.
    return {std::move(graph), new_graph_runtime(std::move(*prepared)), latency};
}

// Index 0 is the input and index 1 the effect. std::get throws if the effect is not a studio node.
StudioNode& studio(Running& r) { return std::get<StudioNode>(r.runtime.nodes.at(1).processor); }

// Finds a parameter by its document id, not its position. Tests that need a value at once set
// target and current together through this reference, as setting the target alone starts a glide.
SmoothedParameter& parameter(Running& r, std::uint8_t id) {
    for (SmoothedParameter& p : r.runtime.nodes.at(1).parameters) {
        if (p.descriptor.id == id) return p;
    }
    throw std::logic_error("no such parameter");
}

std::vector<K> studio_document_kinds() {
    std::vector<K> kinds;
    // Document kinds 12 to 34, both included, are the 23 studio kinds. The tests that loop over
    // this list do not notice a kind numbered outside it, so the bounds have to grow with the
    // enumeration.
    for (unsigned k = 12; k <= 34; ++k) kinds.push_back(static_cast<K>(k));
    return kinds;
}

std::string kind_name(K kind) { return "document kind " + std::to_string(static_cast<unsigned>(kind)); }

// The same seed gives the same input, which lets two runtimes be compared. The right channel is
// half the left sample plus half a sample of its own: related but not equal, so both what the
// channels share and what differs is driven. Both stay within 0.7.
std::vector<StereoFrame> render_noise(GraphRuntime& runtime, std::size_t frames, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    std::vector<StereoFrame> out;
    out.reserve(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = noise(random);
        out.push_back(process_graph_frame(runtime, x, 0.5f * (x + noise(random))));
    }
    return out;
}

TEST(StudioLayout, DelayLinesAndHistoryBytes) {
    struct Case {
        const char* name;
        K kind;
        std::uint8_t variant;
        float rate;
        std::uint64_t frames;  // 0: no delay-line payload
        std::uint64_t bytes;
    };
    // A delay-line frame is two floats, 8 bytes. The line lengths are a time at the rate plus 3
    // frames: the stereo chorus has 78 x 48 + 3 = 3747, and 78 x 8 + 3 = 627 once a rate of 1000
    // is raised to 8000. Its NaN rate counts as 48000. The expander takes 16 bytes per look-ahead
    // frame: 96 x 16 = 1536.
    const std::vector<Case> cases = {
        {"stereo delay", K::StereoDelay, 0, 48000.0f, 96291, 96291 * 8},
        {"pattern delay", K::PatternDelay, 0, 48000.0f, 288003, 288003 * 8},
        {"flanger", K::Flanger, 0, 48000.0f, 963, 963 * 8},
        {"stereo chorus", K::StereoChorus, 0, 48000.0f, 3747, 3747 * 8},
        {"stereo chorus, rate not finite", K::StereoChorus, 0, kNaN, 3747, 3747 * 8},
        {"stereo chorus below 8000 Hz", K::StereoChorus, 0, 1000.0f, 627, 627 * 8},
        {"stereo detune", K::StereoDetune, 0, 48000.0f, 7059, 7059 * 8},
        {"limiter", K::Limiter, 0, 48000.0f, 0, 10272},
        {"expander without look-ahead", K::Expander, 0, 48000.0f, 0, 0},
        {"expander, look-ahead 1", K::Expander, 1, 48000.0f, 0, 1536},
        {"expander, look-ahead 2", K::Expander, 2, 48000.0f, 0, 3840},
        {"expander, look-ahead 3", K::Expander, 3, 48000.0f, 0, 7680},
        {"de-esser", K::DeEsser, 0, 48000.0f, 0, 0},
        {"saturation", K::Saturation, 0, 48000.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = plan_studio_layout(c.kind, c.variant, c.rate);
        ASSERT_TRUE(layout.has_value());
        const auto* history = std::get_if<DelayLineLayout>(&layout->payload);
        // Kinds whose payload is of another type give a null pointer here and count as 0 frames.
        // Their history shows only in the byte size below, as with the limiter's 10272.
        EXPECT_EQ(history ? history->frames : 0, c.frames);
        const auto size = studio_history_size(*layout);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->bytes, c.bytes);
    }
}

TEST(StudioLayout, RoomsRotaryAndResonanceUseTheirProcessorsLayouts) {
    // The expected values come from the processors' own layout functions, so these checks tie the
    // planner to them and do not repeat numbers that would have to be changed in two places.
    const RoomLayout room = *room_layout(48000.0);
    const RotaryLayout rotary = *rotary_layout(48000.0);
    const ResonanceLayout resonance = resonance_layout(48000.0f);
    for (K kind : {K::Room, K::AcousticRoom}) {
        const auto layout = plan_studio_layout(kind, 0, 48000.0f);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(std::get<RoomLayout>(layout->payload), room);
        EXPECT_EQ(studio_history_size(*layout)->bytes, room.storage.bytes);
    }
    const auto r = plan_studio_layout(K::RotarySpeaker, 0, 48000.0f);
    // The rotary speaker counts its layout's storage twice. Taking it once would make the budget
    // too small by half.
    EXPECT_EQ(studio_history_size(*r)->bytes, 2 * rotary.storage.bytes);
    const auto s = plan_studio_layout(K::Resonance, 0, 48000.0f);
    EXPECT_EQ(std::get<ResonanceLayout>(s->payload), resonance);
    EXPECT_EQ(studio_history_size(*s), resonance_storage_size(resonance));
}

TEST(StudioLayout, LayoutFailuresPassThrough) {
    struct Case {
        const char* name;
        K kind;
        float rate;
        StorageLayoutError error;
    };
    // A rate that is not a number is refused by the flanger and the room, while the stereo chorus
    // above replaces it with 48000, so the handling of bad rates belongs to the kind. An infinite
    // rate fails differently, as a size that cannot be represented.
    const Case cases[] = {
        {"a built-in kind", K::Level, 48000.0f, StorageLayoutError::InvalidShape},
        {"a delay line at an infinite rate", K::StereoDelay, std::numeric_limits<float>::infinity(),
         StorageLayoutError::CapacityOverflow},
        {"a delay line at a NaN rate", K::Flanger, kNaN, StorageLayoutError::InvalidShape},
        {"a room at a NaN rate", K::Room, kNaN, StorageLayoutError::InvalidShape},
        {"a rotary at a negative rate", K::RotarySpeaker, -1.0f, StorageLayoutError::InvalidShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = plan_studio_layout(c.kind, 0, c.rate);
        ASSERT_FALSE(layout.has_value());
        EXPECT_EQ(layout.error(), c.error);
    }
}

// Pattern delays in parallel at 384000 Hz: 8 x (6000 x 384 + 3) bytes each,
// so three fit the 64 MiB budget and four do not.
TEST(StudioLayout, TheHistoryBudgetCountsStudioNodes) {
    // Builds count pattern delays side by side, with identities 1 to count, all feeding one Level
    // node. That node is borrowed from another single-node graph and gets identity 100, clear of
    // the delays' numbers, and a connection list that names each delay.
    const auto parallel = [](std::uint32_t count) {
        EffectGraph graph = render::single_node_graph(K::PatternDelay, 0, 0, {});
        GraphNode sum = render::single_node_graph(K::Level, 0, 0, {}).nodes[1];
        sum.identity = 100;
        sum.connections = {{1.0, 1}};
        for (std::uint32_t id = 2; id <= count; ++id) {
            GraphNode node = graph.nodes[1];
            node.identity = id;
            graph.nodes.push_back(node);
            sum.connections.push_back({1.0, id});
        }
        graph.nodes.push_back(sum);
        graph.output = 100;
        return graph;
    };
    // One delay takes 18432024 bytes. Three make 55296072, under the limit of 67108864; four make
    // 73728096, over it. Preparation has to refuse the graph with the same error as the direct
    // call.
    const std::uint64_t one = 8 * (6000ull * 384 + 3);
    EXPECT_EQ(graph_history_budget(parallel(3), 384000.0f, 0), 3 * one);
    EXPECT_EQ(graph_history_budget(parallel(4), 384000.0f, 0).error(), GraphError::too_large());
    EXPECT_EQ(prepare_graph(parallel(4), 384000.0f).error(), GraphError::too_large());
}

// Each processor takes its values by position, so a list of the wrong length has to stop
// construction. The text names the kind at fault and is compared in full.
TEST(StudioFactory, AWrongValueCountStopsWithTheKindsText) {
    const std::vector<std::pair<K, const char*>> cases = {
        {K::StereoDelay, "stereo delay descriptor shape"},
        {K::PatternDelay, "pattern delay descriptor shape"},
        {K::Room, "room descriptor shape"},
        {K::AcousticRoom, "acoustic room descriptor shape"},
        {K::DeEsser, "de-esser descriptor shape"},
        {K::TransientShaper, "transient shaper descriptor shape"},
        {K::StereoMotionAutoPan, "stereo motion descriptor shape"},
        {K::Flanger, "flanger descriptor shape"},
        {K::StereoChorus, "stereo chorus descriptor shape"},
        {K::Saturation, "saturation descriptor shape"},
        {K::HarmonicDrive, "harmonic drive descriptor shape"},
        {K::Resonance, "resonance descriptor shape"},
        {K::Octave, "octave descriptor shape"},
        {K::StereoDetune, "stereo detune descriptor shape"},
        {K::HarmonicTremolo, "harmonic tremolo descriptor shape"},
        {K::EnvelopeFilter, "envelope filter descriptor shape"},
        {K::Limiter, "limiter descriptor shape"},
        {K::DynamicEq, "dynamic EQ descriptor shape"},
        {K::Multiband, "multiband descriptor shape"},
        {K::Expander, "expander descriptor shape"},
        {K::RotarySpeaker, "rotary speaker descriptor shape"},
        {K::StereoPhaser, "stereo phaser descriptor shape"},
    };
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(text);
        const auto layout = plan_studio_layout(kind, 0, 48000.0f);
        ASSERT_TRUE(layout.has_value());
        std::vector<double> values;
        for (const GraphParameterSpec& spec : graph_parameter_specs(kind, 0, 0)) values.push_back(spec.default_value);
        // The parameter table and the factory each state how many values a kind has. A row added
        // to one of them alone fails here, before the deliberately wrong counts are tried.
        ASSERT_EQ(values.size(), studio_value_count(layout->studio_kind));
        EXPECT_NO_THROW(create_studio_processor(*layout, values));
        // Both sizes are worked out before the loop changes the vector. Starting with 13 values it
        // tries 12 and then 14; had the second been computed after the first resize, it would be
        // the valid 13.
        for (std::size_t size : {values.size() - 1, values.size() + 1}) {
            values.resize(size, 0.0);
            try {
                create_studio_processor(*layout, values);
                // Reached only when construction did not throw.
                ADD_FAILURE() << "no failure for " << size << " values";
            } catch (const ContractFailure& failure) {
                EXPECT_EQ(std::string(failure.what()), text);
            }
        }
    }
}

TEST(StudioFactory, APayloadOfAnotherKindStops) {
    StudioLayout layout = *plan_studio_layout(K::Room, 0, 48000.0f);
    // Kind and payload now disagree. The values below fit the stereo delay in number, so it is not
    // the count check that stops construction but the payload's type.
    layout.studio_kind = S::StereoDelay;  // a room's layout handed to the stereo delay
    std::vector<double> values;
    for (const GraphParameterSpec& spec : graph_parameter_specs(K::StereoDelay, 0, 0)) {
        values.push_back(spec.default_value);
    }
    EXPECT_THROW(create_studio_processor(layout, values), ContractFailure);
}

TEST(StudioFactory, TheExpandersLookAheadChoiceSizesItsRing) {
    // At 48000 Hz the choices are 2, 5 and 10 ms: 96, 240 and 480 frames, with no ring for choice
    // 0.
    for (const auto& [variant, frames] : {std::pair{0, 0u}, {1, 96u}, {2, 240u}, {3, 480u}}) {
        SCOPED_TRACE(variant);
        Running r = run(K::Expander, {}, static_cast<std::uint8_t>(variant));
        const Expander& e = *studio_processor<S::Expander>(studio(r));
        // Four stored values per frame; at 16 bytes per frame in the layout cases above, the ring
        // and the planned history agree.
        EXPECT_EQ(e.lookahead.frames, frames);
        EXPECT_EQ(e.lookahead.storage.size(), 4u * frames);
    }
}

// Two document kinds share one studio kind, so the studio kind alone cannot tell them apart. The
// factory has to pass the document kind's form on to the processor.
TEST(StudioFactory, StereoMotionFormsFollowTheDocumentKind) {
    Running tremolo = run(K::StereoMotionTremolo);
    Running pan = run(K::StereoMotionAutoPan);
    EXPECT_EQ(studio_processor<S::StereoMotion>(studio(tremolo))->form, StereoMotionForm::Tremolo);
    EXPECT_EQ(studio_processor<S::StereoMotion>(studio(pan))->form, StereoMotionForm::AutoPan);
}

TEST(StudioFactory, ADefaultLimiterGetsItsSettingsInOrder) {
    Running r = run(K::Limiter);
    const TruePeakLimiter& limiter = *studio_processor<S::Limiter>(studio(r));
    // The settings are filled by position, so comparing the whole structure catches two values
    // exchanged or shifted by a row.
    const TruePeakLimiterSettings expected{0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f};
    EXPECT_EQ(limiter.settings, expected);
    // 10^(-1/20) x cos(pi/16).
    EXPECT_NEAR(limiter.ceiling, 0.8741, 1e-4);
    // The parameter switch keeps the order: contour (value 5) is not the transient link (value 6).
    parameter(r, 71).target = parameter(r, 71).current = 0.2;
    // The two parameters get different values, 0.2 and 0.7, so an exchange of the two would show.
    parameter(r, 47).target = parameter(r, 47).current = 0.7;
    // Changed parameters reach the processor while a frame is processed, so one frame has to run
    // before the settings are read. Silence is enough.
    process_graph_frame(r.runtime, 0.0f, 0.0f);
    const TruePeakLimiter& after = *studio_processor<S::Limiter>(studio(r));
    EXPECT_FLOAT_EQ(after.settings.contour, 0.2f);
    EXPECT_FLOAT_EQ(after.settings.transient_link, 0.7f);
}

// The document stores a division number and the processor wants beats: number 2 means 0.75 beats
// and 7 means 0.25. The conversion is made in two places, at construction and in the parameter
// switch of each frame. If the second were left out, the first frame would put the raw number in
// place of the beats.
TEST(StudioFactory, TheTremolosDivisionBecomesBeatsAtConstructionAndEveryFrame) {
    struct Case {
        double division;
        double beats;
    };
    for (const Case c : {Case{2, 0.75}, Case{4, 0.5}, Case{0, 0.0}, Case{7, 0.25}}) {
        SCOPED_TRACE(c.division);
        Running r = run(K::HarmonicTremolo, {{199, c.division}});
        // No frame has run yet, so this value comes from construction alone; the same check after
        // three frames covers the switch.
        EXPECT_EQ(studio_processor<S::HarmonicTremolo>(studio(r))->applied[4], c.beats);
        for (int n = 0; n < 3; ++n) process_graph_frame(r.runtime, 0.1f, 0.1f);
        EXPECT_EQ(studio_processor<S::HarmonicTremolo>(studio(r))->applied[4], c.beats);
    }
}

TEST(StudioSwitches, TheStereoChorusFollowsTheTempo) {
    struct Case {
        const char* name;
        double cycle_beats;
        double tempo;
        double hz;
    };
    // The rate is tempo / 60 / cycle beats: 120 gives 2 Hz for one beat, and 90 gives 1.5 Hz. An
    // eighth of a beat would be 16 Hz and is held at 12. Unusable tempos leave the earlier one in
    // force, here the runtime's starting tempo of 120. A cycle of 0 beats ignores the tempo and
    // uses the free rate.
    const Case cases[] = {
        {"one beat at 120", 1.0, 120.0, 2.0},
        {"an eighth of a beat is clamped", 0.125, 120.0, 12.0},
        {"one beat at 90", 1.0, 90.0, 1.5},
        {"a NaN tempo keeps the last", 1.0, std::numeric_limits<double>::quiet_NaN(), 2.0},
        {"a negative tempo keeps the last", 1.0, -60.0, 2.0},
        {"free rate", 0.0, 90.0, 0.65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Running r = run(K::StereoChorus, {{60, c.cycle_beats}});
        r.runtime.tempo = c.tempo;
        process_graph_frame(r.runtime, 0.2f, 0.2f);
        const DimensionChorusCore& core = studio_processor<S::StereoChorus>(studio(r))->core;
        EXPECT_NEAR(core.lfo_increment.target, c.hz / 48000.0, 1e-15);
        // The increment, in cycles per frame, is already at its target after one frame: a tempo
        // change takes effect at once instead of gliding.
        EXPECT_NEAR(core.lfo_increment.current, c.hz / 48000.0, 1e-15);
    }
}

TEST(StudioSwitches, SaturationSharesOneIndexOverBothChannels) {
    Running r = run(K::Saturation);
    const Saturation& s = *studio_processor<S::Saturation>(studio(r));
    const std::uint64_t start = s.delay_index;
    // The ring has 42 places, so 41 frames end one place short of the start and one more closes
    // the circle. If each channel moved the index, 41 frames would move it 82 places, which is 40
    // around the ring and not 41.
    for (int n = 0; n < 41; ++n) process_graph_frame(r.runtime, 0.3f, -0.3f);
    EXPECT_EQ(s.delay_index, (start + 41) % 42);
    process_graph_frame(r.runtime, 0.3f, -0.3f);
    EXPECT_EQ(s.delay_index, start);
}

// The amount is 10^(dB / 20) - 1: 6 dB gives 1.995 - 1 = 0.995 and 24 dB gives 15.849 - 1 =
// 14.849. At 0 dB it must be exactly 0, so ducking is fully off.
TEST(StudioSwitches, AcousticRoomDuckingAmount) {
    struct Case {
        double depth_db;
        double amount;
        double tolerance;  // float arithmetic
    };
    for (const Case c : {Case{0.0, 0.0, 0.0}, Case{6.0, 0.995, 0.001}, Case{24.0, 14.849, 0.001}}) {
        SCOPED_TRACE(c.depth_db);
        Running r = run(K::AcousticRoom);
        // Setting current along with target skips the glide, so the single frame below already
        // works with the full depth.
        parameter(r, 38).target = parameter(r, 38).current = c.depth_db;
        process_graph_frame(r.runtime, 0.0f, 0.0f);
        EXPECT_NEAR(studio_processor<S::AcousticRoom>(studio(r))->acoustic->ducking_factor, c.amount, c.tolerance);
    }
}

TEST(StudioSwitches, TheFlangersRightPhaseArrivesInTheNextFrame) {
    Running r = run(K::Flanger);
    process_graph_frame(r.runtime, 0.1f, 0.1f);
    const Flanger& f = *studio_processor<S::Flanger>(studio(r));
    // At the default phase the sine is 1, a quarter of a cycle between the channels.
    EXPECT_NEAR(f.right_phase_sin, 1.0, 1e-12);
    SmoothedParameter& phase = parameter(r, 37);
    phase.target = 0.0;
    // For up to ten frames the sine has to follow the gliding value and not jump to the target's
    // 0. Values of 1e-6 and less are left out, as the glide is then practically over.
    for (int n = 0; n < 10 && phase.current != 0.0; ++n) {
        process_graph_frame(r.runtime, 0.1f, 0.1f);
        if (phase.current > 1e-6) {
            EXPECT_GT(f.right_phase_sin, 0.0);  // still on its way
        }
    }
    phase.current = 0.0;  // the glide arrives
    process_graph_frame(r.runtime, 0.1f, 0.1f);
    // Exact comparisons: a phase of exactly 0 has a sine of 0 and a cosine of 1, so a remainder
    // here would mean the last step of the glide was not passed on.
    EXPECT_EQ(f.right_phase_sin, 0.0);
    EXPECT_EQ(f.right_phase_cos, 1.0);
}

TEST(StudioGraph, EveryKindReportsItsLatency) {
    struct Case {
        K kind;
        std::uint8_t variant;
        std::uint64_t latency;
    };
    std::vector<Case> cases;
    // The loop covers variant 0 of each kind, including the expander without look-ahead at 0
    // frames. The three look-ahead variants are added after it.
    for (K kind : studio_document_kinds()) {
        std::uint64_t latency = 0;
        if (kind == K::Saturation || kind == K::HarmonicDrive) latency = 42;
        if (kind == K::Limiter) latency = 384;
        cases.push_back({kind, 0, latency});
    }
    cases.push_back({K::Expander, 1, 96});
    cases.push_back({K::Expander, 2, 240});
    cases.push_back({K::Expander, 3, 480});
    for (const Case& c : cases) {
        SCOPED_TRACE(kind_name(c.kind) + " variant " + std::to_string(c.variant));
        EXPECT_EQ(run(c.kind, {}, c.variant).latency, c.latency);
    }
}

TEST(StudioGraph, LatentKindsDelayAnImpulseByTheirLatency) {
    struct Case {
        const char* name;
        K kind;
        std::uint8_t variant;
        std::map<std::uint8_t, double> parameters;
        std::size_t latency;
    };
    // The limiter's impulse of 0.5 lies below its ceiling of about 0.874 and so passes at full
    // height. The expander is set fully dry: the dry path has to be delayed as well, or the
    // impulse would come out at frame 0 instead of 480.
    const Case cases[] = {
        {"limiter", K::Limiter, 0, {}, 384},
        {"expander with look-ahead 3 at dry/wet 0", K::Expander, 3, {{7, 0.0}}, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Running r = run(c.kind, c.parameters, c.variant);
        ASSERT_EQ(r.latency, c.latency);
        for (std::size_t n = 0; n < c.latency + 100; ++n) {
            const float x = n == 0 ? 0.5f : 0.0f;
            // Opposite signs on the two channels reveal channels that are exchanged or summed.
            const StereoFrame out = process_graph_frame(r.runtime, x, -x);
            if (n == c.latency) {
                EXPECT_NEAR(out[0], 0.5f, 1e-6) << n;
                EXPECT_NEAR(out[1], -0.5f, 1e-6) << n;
            } else {
                // Outside the one expected frame the output must be exactly zero, before it and
                // for the 99 frames after it, so neither an early leak nor a tail goes unnoticed.
                ASSERT_EQ(out[0], 0.0f) << n;
                ASSERT_EQ(out[1], 0.0f) << n;
            }
        }
    }
}

TEST(StudioGraph, ResetGivesTheOutputOfAFreshRuntime) {
    for (K kind : studio_document_kinds()) {
        SCOPED_TRACE(kind_name(kind));
        Running used = run(kind);
        Running fresh = run(kind);
        // Only one runtime gets this noise. Whatever reset fails to clear, be it history, an
        // oscillator's phase or a detector's level, shows as a difference in the comparison that
        // follows.
        render_noise(used.runtime, 6000, 1);
        reset_graph_runtime(used.runtime);
        const auto expected = render_noise(fresh.runtime, 6000, 2);
        const auto got = render_noise(used.runtime, 6000, 2);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            // A stereo frame is two floats, so one 64-bit pattern covers both channels. Comparing
            // bits is stricter than comparing values: 0.0 and -0.0 count as different.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[n]), std::bit_cast<std::uint64_t>(expected[n])) << "frame " << n;
        }
    }
}

// Settings changed while running, then a reset: the output of a runtime
// built with those settings.
TEST(StudioGraph, ResetWithNewSettingsGivesTheOutputOfARuntimeBuiltWithThem) {
    for (K kind : studio_document_kinds()) {
        SCOPED_TRACE(kind_name(kind));
        Running used = run(kind);
        render_noise(used.runtime, 3000, 1);
        std::map<std::uint8_t, double> settings;
        for (SmoothedParameter& p : used.runtime.nodes.at(1).parameters) {
            // Three tenths of the way up each range. Stepped parameters are rounded first, 1.2 to
            // 1 for instance, so both runtimes are given the same whole step.
            double value = p.descriptor.min + 0.3 * (p.descriptor.max - p.descriptor.min);
            if (p.descriptor.stepped) value = std::round(value);
            settings[p.descriptor.id] = value;
            // This sets a target on the running graph and the same value goes into the map, from
            // which the fresh runtime is built later.
            set_graph_parameter(used.runtime, 1, p.descriptor.id, value);
        }
        // Frames are run with the new targets, so the processor also holds state shaped by the
        // glide. Reset has to clear that and put the parameters at their targets, not at the
        // values the graph was first built with.
        render_noise(used.runtime, 3000, 3);
        reset_graph_runtime(used.runtime);
        Running fresh = run(kind, settings);
        const auto expected = render_noise(fresh.runtime, 6000, 2);
        const auto got = render_noise(used.runtime, 6000, 2);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[n]), std::bit_cast<std::uint64_t>(expected[n])) << "frame " << n;
        }
    }
}

TEST(StudioGraph, OneBlockEqualsSingleFrameBlocks) {
    for (K kind : studio_document_kinds()) {
        SCOPED_TRACE(kind_name(kind));
        // The render tool takes the document kind as decimal text.
        const std::vector<std::string> arguments = {std::to_string(static_cast<unsigned>(kind))};
        auto whole = render::make_graph_processor(48000.0f, arguments);
        auto single = render::make_graph_processor(48000.0f, arguments);
        ASSERT_TRUE(whole.has_value() && single.has_value());
        std::vector<float> l1(512), r1(512);
        for (std::size_t n = 0; n < 512; ++n) {
            l1[n] = std::sin(0.07f * n) * 0.6f;
            // The right channel has a jump to 0.9 every 97 frames, which gives level detectors
            // something to react to at many different places in the block.
            r1[n] = n % 97 == 0 ? 0.9f : 0.1f * std::cos(0.3f * n);
        }
        // Copied before the first run, because process writes its output over the input.
        std::vector<float> l2 = l1, r2 = r1;
        (*whole)->process(l1, r1);
        // Blocks of one frame: anything computed once per block, or carried wrongly from one block
        // to the next, makes the two outputs differ.
        for (std::size_t n = 0; n < 512; ++n) (*single)->process(std::span(&l2[n], 1), std::span(&r2[n], 1));
        EXPECT_EQ(std::memcmp(l1.data(), l2.data(), 512 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(r1.data(), r2.data(), 512 * sizeof(float)), 0);
    }
}

// Steps run through five positions in each range, 0, 0.25, 0.5, 0.75 and 1, and then start over,
// so both ends are written as well.
void write_every_parameter(GraphRuntime& runtime, int step) {
    RuntimeNode& node = runtime.nodes.at(1);
    for (SmoothedParameter& p : node.parameters) {
        const double t = (step % 5) / 4.0;
        set_graph_parameter(runtime, node.identity, p.descriptor.id,
                            p.descriptor.min + t * (p.descriptor.max - p.descriptor.min));
    }
}

// 100000 frames with new parameters every 5000, so each of the five positions comes round four
// times. The input alternates 3500 loud and 3500 silent frames, so level detectors work in both
// directions. Adding the output to sink keeps the result in use.
void exercise(GraphRuntime& runtime, double& sink) {
    for (int n = 0; n < 100000; ++n) {
        if (n % 5000 == 0) write_every_parameter(runtime, n / 5000);
        const float x = std::sin(0.01f * static_cast<float>(n)) * (n % 7000 < 3500 ? 0.8f : 0.0f);
        const StereoFrame out = process_graph_frame(runtime, x, -x);
        sink += out[0] + out[1];
    }
}

TEST(StudioGraph, FramesAndWritersAllocateLockAndCallNothing) {
    for (K kind : studio_document_kinds()) {
        SCOPED_TRACE(kind_name(kind));
        // The expander runs with its longest look-ahead, since at variant 0 it has no ring to
        // exercise.
        Running r = run(kind, {}, kind == K::Expander ? 3 : 0);
        double sink = 0.0;
        // The runtime is built outside the checked call, because construction allocates its
        // histories. Only frames and parameter writes have to keep the real-time rules.
        fx_test::expect_real_time([&] { exercise(r.runtime, sink); });
        EXPECT_TRUE(std::isfinite(sink));
    }
}

TEST(StudioGraph, RandomSettingsNeverBlowUp) {
    constexpr std::uint64_t kSeed = 20261217;
    for (K kind : studio_document_kinds()) {
        SCOPED_TRACE(kind_name(kind) + ", seed " + std::to_string(kSeed));
        // Each kind has its own random sequence, so a failing kind can be run alone with the same
        // numbers and without the kinds before it.
        std::mt19937_64 random(kSeed + static_cast<unsigned>(kind));
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_real_distribution<float> input(-1.0f, 1.0f);
        Running r = run(kind, {}, static_cast<std::uint8_t>(random() % 4));
        RuntimeNode& node = r.runtime.nodes.at(1);
        for (int block = 0; block < 150; ++block) {
            for (SmoothedParameter& p : node.parameters) {
                // In each block a parameter changes with a chance of one in three. Some settings
                // thus last over several blocks while others move, which gives more combinations
                // than changing them all at once.
                if (random() % 3 != 0) continue;
                const double value = p.descriptor.min + unit(random) * (p.descriptor.max - p.descriptor.min);
                set_graph_parameter(r.runtime, 1, p.descriptor.id, value);
            }
            // Every fourth block is silent, so that tails can decay towards the very small values
            // checked below.
            const bool loud = block % 4 != 3;
            for (int n = 0; n < 128; ++n) {
                const float x = loud ? input(random) : 0.0f;
                const StereoFrame out = process_graph_frame(r.runtime, x, loud ? input(random) : 0.0f);
                for (float y : out) {
                    ASSERT_TRUE(std::isfinite(y)) << "block " << block;
                    // Subnormal numbers are finite but slow to compute with on many processors, so
                    // a decaying tail must not end in them.
                    ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << "block " << block;
                    // A wide bound, far above any useful level. It catches feedback that is
                    // growing before the value turns infinite.
                    ASSERT_LT(std::fabs(y), 1e6f) << "block " << block;
                }
            }
        }
    }
}

// The room's impulse response through fx-render: the energy decay curve's
// fall from -5 to -35 dB, extended to 60 dB.
TEST(StudioGraph, TheRoomDecaysInItsRt60) {
    constexpr std::size_t kFrames = 48000 * 4;
    // Samples alternate left and right, so four seconds take two floats per frame, and the impulse
    // fills the first two.
    std::vector<float> input(2 * kFrames, 0.0f);
    input[0] = input[1] = 1.0f;
    // The render tool runs as a separate program. Its arguments give the document kind 13 and then
    // settings as id=value.
    const auto result =
        fx_test::run_program({build_paths::kFxRender, "graph", "13", "7=1", "43=1", "36=0", "13=0", "44=1"}, input);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    ASSERT_EQ(result.output.size(), input.size());
    std::vector<double> energy(kFrames);
    for (std::size_t n = 0; n < kFrames; ++n) {
        // Energy of both channels together; the conversion comes before the product, so the
        // squares of very quiet samples are formed in double precision.
        energy[n] = double(result.output[2 * n]) * result.output[2 * n] +
                    double(result.output[2 * n + 1]) * result.output[2 * n + 1];
    }
    std::vector<double> decay(kFrames);  // Schroeder's backward integral, dB
    double tail = 0.0;
    // Walks from the last frame to the first, so entry n holds the energy from n to the end. The
    // test n-- > 0 lets the unsigned index reach 0 and stop there. The curve cannot rise, so each
    // level below is crossed just once.
    for (std::size_t n = kFrames; n-- > 0;) decay[n] = tail += energy[n];
    const double total = decay[0];
    // Silence would make every ratio 0 / 0, and the searches below would then compare NaN.
    ASSERT_GT(total, 0.0);
    // Where nothing is left of the tail the logarithm gives minus infinity, which rightly counts
    // as below both levels.
    for (double& d : decay) d = 10.0 * std::log10(d / total);
    std::size_t t5 = 0, t35 = 0;
    while (t5 < kFrames && decay[t5] > -5.0) ++t5;
    while (t35 < kFrames && decay[t35] > -35.0) ++t35;
    // The curve has to reach -35 dB inside the four seconds; otherwise the time below would
    // measure the length of the buffer.
    ASSERT_LT(t35, kFrames);
    // The fall from -5 to -35 dB is 30 dB, half of 60, hence the factor 2. With 50400 frames
    // between the two points it gives 2 x 50400 / 48000 = 2.1 s, the expected value, and 10
    // percent either way is accepted.
    const double rt60 = 2.0 * static_cast<double>(t35 - t5) / 48000.0;
    EXPECT_NEAR(rt60, 2.1, 0.21);
}

}  // namespace
}  // namespace fx
