/*
 * Checks how a numeric module kind becomes a processor. One test walks a table of kind bytes and
 * compares the dynamic type and channel mode of what create_module_processor returns, including
 * bytes above the last distinct module. The other renders identical signals through processors of
 * one kind built at 8000 Hz, 4000 Hz and a NaN rate, and requires exactly equal left channels.
 * Both reach the processors through the factory alone, then use them through the common
 * ModuleProcessor calls.
 */
#include "rack/service/modules/module_factory.hpp"

#include <gtest/gtest.h>

#include <typeinfo>

#include "rack/service/modules/dynamics_modules.hpp"
#include "rack/service/modules/graph_modules.hpp"
#include "rack/service/modules/level_modules.hpp"
#include "rack/service/modules/pitch_tune.hpp"
#include "rack/service/modules/time_modules.hpp"
#include "rack/service/modules/tone_modules.hpp"
#include "rack/service/modules/voice_modules.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

TEST(ModuleFactory, EachKindGetsItsProcessorAndChannelMode) {
    struct Case {
        std::uint8_t kind;
        const std::type_info& type;
        ChannelMode mode;
    };
    // Kinds 16 to 20 share one class but differ in channel mode, and 21, 25 and 255 expect the
    // gate, so an unknown byte still yields a processor and not null.
    const Case cases[] = {
        {0, typeid(GateProcessor), ChannelMode::Mono},
        {1, typeid(PitchTuneProcessor), ChannelMode::Mono},
        {2, typeid(DeEsserProcessor), ChannelMode::Mono},
        {3, typeid(DeHarshProcessor), ChannelMode::Mono},
        {4, typeid(OptoCompProcessor), ChannelMode::Either},
        {5, typeid(TubePreProcessor), ChannelMode::Mono},
        {6, typeid(VocalEqProcessor), ChannelMode::Mono},
        {7, typeid(AirExciterProcessor), ChannelMode::Mono},
        {8, typeid(FormantProcessor), ChannelMode::Mono},
        {9, typeid(HarmonizerProcessor), ChannelMode::Stereo},
        {10, typeid(DoublerProcessor), ChannelMode::Stereo},
        {11, typeid(DimensionModuleProcessor), ChannelMode::Stereo},
        {12, typeid(RadioProcessor), ChannelMode::Mono},
        {13, typeid(VocalDelayProcessor), ChannelMode::Stereo},
        {14, typeid(VocalSpaceProcessor), ChannelMode::Stereo},
        {15, typeid(PeakLimiterProcessor), ChannelMode::Stereo},
        {16, typeid(GraphModuleProcessor), ChannelMode::Either},
        {17, typeid(GraphModuleProcessor), ChannelMode::Either},
        {18, typeid(GraphModuleProcessor), ChannelMode::Stereo},
        {19, typeid(GraphModuleProcessor), ChannelMode::Either},
        {20, typeid(GraphModuleProcessor), ChannelMode::Stereo},
        {21, typeid(GateProcessor), ChannelMode::Mono},
        {25, typeid(GateProcessor), ChannelMode::Mono},
        {255, typeid(GateProcessor), ChannelMode::Mono},
    };
    for (const Case& c : cases) {
        // The leading :: matters: inside namespace rack a plain testing:: finds rack::testing, the
        // harness, and not GoogleTest.
        SCOPED_TRACE(::testing::Message() << "kind " << int{c.kind});
        const std::unique_ptr<ModuleProcessor> p = create_module_processor(c.kind, 48000.0f, 1024);
        ASSERT_NE(p, nullptr);
        // typeid needs the object itself to report the derived class; applied to the pointer it
        // would name only the pointer's type.
        const ModuleProcessor& ref = *p;
        EXPECT_EQ(typeid(ref), c.type);
        EXPECT_EQ(p->channel_mode(), c.mode);
        // Type alone cannot tell kinds 16 to 20 apart, so the kind they hold is compared too. For
        // other processors the cast gives null and the check is skipped.
        if (const auto* graph = dynamic_cast<const GraphModuleProcessor*>(p.get())) {
            EXPECT_EQ(graph->kind(), static_cast<ModuleKind>(c.kind));
        }
    }
}

// Rates below 8000 Hz and rates that are not finite prepare as 8000 Hz.
TEST(ModuleFactory, LowRatesPrepareAsEightThousandHertz) {
    for (std::uint8_t kind = 0; kind < kModuleCount; ++kind) {
        const ModuleSpec& spec = module_spec_of(static_cast<ModuleKind>(kind));
        const ModuleValues values = testing::defaults_of(spec);
        std::vector<float> outputs[2];
        for (const float rate : {8000.0f, 4000.0f}) {
            const std::unique_ptr<ModuleProcessor> p = create_module_processor(kind, rate, 1024);
            p->configure(values, spec);
            p->reset();
            // The signal is made for 8000 Hz whatever rate the processor got, so a difference in
            // output can come only from the processor.
            std::vector<float> l = testing::sung(4000, 8000.0), r = testing::noise(4000);
            testing::run(*p, l, r);
            // The comparison serves as the index: 8000 Hz fills slot 0 and 4000 Hz slot 1.
            outputs[rate == 4000.0f] = l;
        }
        SCOPED_TRACE(spec.id);
        EXPECT_EQ(outputs[0], outputs[1]);
        const std::unique_ptr<ModuleProcessor> nan_rate = create_module_processor(kind, std::nanf(""), 1024);
        nan_rate->configure(values, spec);
        nan_rate->reset();
        std::vector<float> l = testing::sung(4000, 8000.0), r = testing::noise(4000);
        testing::run(*nan_rate, l, r);
        EXPECT_EQ(l, outputs[0]);
    }
}

}  // namespace
}  // namespace rack
