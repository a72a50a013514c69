#pragma once
// The classes a fixture module's factory offers, chosen by the variant's
// compile definitions:
//   FIXTURE_CLASS_SET_MANY   several audio classes (else the gain class)
//   FIXTURE_UID_TAG=<n>      the last byte of every class id, so that variants differ

#include <cstdint>
#include <span>

#include "vst3/factory.h"

#ifndef FIXTURE_UID_TAG
#define FIXTURE_UID_TAG 0
#endif

namespace fixture {

struct FixtureClass {
    const char* uid_text;  // 16 characters: the id's bytes, the last replaced by FIXTURE_UID_TAG
    const char* category;
    const char* name;      // may fill the whole 64-byte field without a zero
    const char* vendor;    // empty: the factory's vendor stands in
    const char* version;
    const char* sub_categories;
    bool unicode_refused;  // IPluginFactory3 fails for this class
};

inline constexpr const char* kFactoryVendor = "Fixture Works";

#ifdef FIXTURE_CLASS_SET_MANY
inline constexpr FixtureClass kClasses[] = {
    {"FixtureClassBeta", VST3_CATEGORY_AUDIO_EFFECT, "beta", "Beta Lab", "1.0.0", "Fx", false},
    {"FixtureClassAlph", VST3_CATEGORY_AUDIO_EFFECT, "Alpha", "", "2.0.0", "Fx|Delay", false},
    {"FixtureClassCtrl", VST3_CATEGORY_COMPONENT_CONTROLLER, "Classes Controller", "", "1.0.0", "", false},
    {"FixtureClassalph", VST3_CATEGORY_AUDIO_EFFECT, "alpha", "Alpha Lab", "3.0.0", "Fx", false},
    {"FixtureClassLong", VST3_CATEGORY_AUDIO_EFFECT,
     "Long Name Filling Every Byte Of The Sixty-Four Byte Name Field!!", "Long Lab", "4.0.0", "Fx|EQ", true},
};
#else
inline constexpr FixtureClass kClasses[] = {
    {"FixtureGainClass", VST3_CATEGORY_AUDIO_EFFECT, "Fixture Gain", "", "1.0.0", "Fx", false},
    {"FixtureGainCtrlr", VST3_CATEGORY_COMPONENT_CONTROLLER, "Fixture Gain Controller", "", "1.0.0", "", false},
};
#endif

inline constexpr std::span<const FixtureClass> classes() { return kClasses; }

}  // namespace fixture
