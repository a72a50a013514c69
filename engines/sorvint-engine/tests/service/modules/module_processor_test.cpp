/*
 * Fixes the small numeric rules that the processors share: reading a control by id, rounding
 * choices, converting decibels, smoothing, mixing, flooring the rate and turning semitones into a
 * ratio. The functions are called directly, without building a processor, mostly over tables of
 * input and expected value. Much of the weight lies on NaN, infinity and values out of range,
 * where each function has a defined result.
 */
#include "rack/service/modules/module_processor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rack/domain/rack/contract_failure.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ReadControl, ReadsByIdAndAppliesTheOffAtDefaultRule) {
    const ModuleSpec& comp = module_spec_of(ModuleKind::Comp);
    const ModuleValues defaults = testing::defaults_of(comp);
    struct Case {
        const char* id;
        float stored;
        float expected;
    };
    // key_hp counts as off at exactly its default, so a stored 20 reads as 0 while 20.5 passes
    // unchanged. For the unknown id, with() stores nothing and the read gives 0.
    const Case cases[] = {
        {"threshold", -19.0f, -19.0f},  // a plain control
        {"key_hp", 20.0f, 0.0f},        // off at its default
        {"key_hp", 20.5f, 20.5f},
        {"no-such-id", 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ModuleValues values = testing::with(defaults, comp, c.id, c.stored);
        EXPECT_EQ(read_control(values, comp, c.id), c.expected);
    }
}

TEST(ReadControl, AnIndexBeyondTheRecordIsAContractFailure) {
    // Only the last of the 19 controls is given the id "late", so the lookup lands on index 18,
    // which must lie past the end of ModuleValues. The failure is thus about the index, not about
    // a missing id.
    static const std::array<ParamSpec, 19> kMany = [] {
        std::array<ParamSpec, 19> controls{};
        controls[18].id = "late";
        return controls;
    }();
    ModuleSpec spec = module_spec_of(ModuleKind::Gate);
    spec.controls = kMany;
    EXPECT_THROW((void)read_control(ModuleValues{}, spec, "late"), ContractFailure);
}

TEST(Conventions, ChoiceRoundingSaturatesAndSendsNaNToZero) {
    struct Case {
        float value;
        std::int32_t expected;
    };
    // Halves round away from zero, so -1.5 gives -2. Saturation has to come before the conversion,
    // because casting an out-of-range float to an integer is undefined in C++.
    const Case cases[] = {{1.5f, 2},
                          {-1.5f, -2},
                          {2.49f, 2},
                          {kNaN, 0},
                          {3e10f, std::numeric_limits<std::int32_t>::max()},
                          {-kInf, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(choice_index(c.value), c.expected);
    }
}

TEST(Conventions, DecibelsAndLevels) {
    EXPECT_FLOAT_EQ(db_to_gain(-20.0f), 0.1f);
    EXPECT_EQ(db_to_gain(kNaN), 0.0f);
    EXPECT_EQ(db_to_gain(kInf), 0.0f);
    struct Case {
        float value;
        float expected_db;
    };
    // The sign is ignored and the floor is -120 dB: 1e-9 would be -180 dB but reads -120. Infinity
    // also reads as the floor, not as a loud level.
    const Case cases[] = {{0.1f, -20.0f},   {-0.1f, -20.0f}, {0.0f, -120.0f},
                          {1e-9f, -120.0f}, {kNaN, -120.0f}, {kInf, -120.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(level_db(c.value), c.expected_db, 1e-4f);
    }
}

TEST(Conventions, OnePoleCoefficientAndItsFlooredVariant) {
    // The time is in milliseconds: 10 ms at 48000 Hz is 480 samples, hence exp(-1/480).
    EXPECT_FLOAT_EQ(one_pole_coefficient(10.0f, 48000.0f), std::exp(-1.0f / 480.0f));
    EXPECT_EQ(one_pole_coefficient(0.0f, 48000.0f), 0.0f);
    // The floored variant raises times below 0.1 ms to 0.1 ms, so a zero time still smooths a
    // little; 2 ms is left alone.
    EXPECT_EQ(one_pole_coefficient_floored(0.0f, 48000.0f), one_pole_coefficient(0.1f, 48000.0f));
    EXPECT_EQ(one_pole_coefficient_floored(2.0f, 48000.0f), one_pole_coefficient(2.0f, 48000.0f));
    // Smoothing reaches its target from either side in the written form.
    EXPECT_EQ(one_pole_step(0.0f, 1.0f, 0.25f), 0.75f);
    // A quarter of the way from dry 1 to wet 3 is 1 + 0.25 * 2 = 1.5.
    EXPECT_EQ(mix_dry_wet(1.0f, 3.0f, 0.25f), 1.5f);
}

TEST(Conventions, ProcessorRateIsFlooredAt8000) {
    EXPECT_EQ(processor_rate(4000.0f), 8000.0f);
    EXPECT_EQ(processor_rate(kNaN), 8000.0f);
    EXPECT_EQ(processor_rate(96000.0f), 96000.0f);
}

TEST(Conventions, FollowTowardRisesAndFallsWithItsOwnCoefficient) {
    struct Case {
        const char* name;
        float y, target, expected;
    };
    // Rising uses 0.25: 1 + 0.25 * (0 - 1) = 0.75. Falling uses 0.5. In the last row half of 1e-38
    // is below the smallest normal float, so it becomes 0.
    const Case cases[] = {
        {"below the target: rise", 0.0f, 1.0f, 0.75f},
        {"above the target: fall", 1.0f, 0.0f, 0.5f},
        {"at the target: fall, nothing moves", 0.5f, 0.5f, 0.5f},
        {"a subnormal result is 0", 1e-38f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(follow_toward(c.y, c.target, 0.25f, 0.5f), c.expected);
    }
}

TEST(Conventions, SemitoneRatioIsLimitedToTwoOctaves) {
    struct Case {
        float semitones;
        float ratio;
    };
    // Shifts are limited to 24 semitones either way, so 30 gives 4. Infinity does not take that
    // limit: like NaN it gives 1, no shift.
    const Case cases[] = {{0.0f, 1.0f},  {12.0f, 2.0f},   {-12.0f, 0.5f}, {24.0f, 4.0f},
                          {30.0f, 4.0f}, {-30.0f, 0.25f}, {kNaN, 1.0f},   {kInf, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semitones);
        EXPECT_FLOAT_EQ(semitone_ratio(c.semitones), c.ratio);
    }
    EXPECT_FLOAT_EQ(semitone_ratio(7.0f), std::exp2(7.0f / 12.0f));
}

}  // namespace
}  // namespace rack
