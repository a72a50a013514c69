/*
 * Checks how a plugin factory's classes are read into class records. Fixture factories differ in
 * the class information interfaces they offer and in the class count they report, and the tests
 * compare the resulting records or error texts. The listing tries the richest interface and falls
 * back to plainer ones class by class, so fields may be empty when only basic information is
 * available.
 */
#include "vst3host/model/factory_classes.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "fixture_bundles.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/model/class_uid.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

// The fixture's class id: 15 characters of text and the variant's tag byte.
std::string fixture_uid(const char* text, std::uint8_t tag) {
    // Exactly 15 bytes are copied, so the text must have at least that many characters; the tag
    // fills the sixteenth byte and tells the variants' otherwise equal ids apart.
    vst3::Tuid uid{};
    std::memcpy(uid.data(), text, 15);
    uid[15] = tag;
    return uid_to_text(uid);
}

// This function's hold on the module ends when it returns, so the records must own their text and
// not point into the plugin. The last argument is the product id that each record is expected to
// carry.
std::expected<std::vector<ClassRecord>, Vst3HostError> list_fixture(std::string_view stem) {
    auto module = load_bundle_module(fixture_bundle(stem));
    if (!module) return std::unexpected(module.error());
    return list_audio_classes((*module)->factory(), fixture_bundle(stem), fixture_module(stem), "fixture");
}

TEST(ListAudioClasses, ReadsEveryAudioClassInIndexOrder) {
    const auto classes = list_fixture("FixtureClasses");
    ASSERT_TRUE(classes.has_value()) << classes.error().message();
    const std::string long_name = "Long Name Filling Every Byte Of The Sixty-Four Byte Name Field!!";
    // Versions 1 to 3 can only have come through IPluginFactory3 (the
    // fixture's getClassInfo2 refuses those classes); the long name's class
    // is refused by IPluginFactory3 and read through getClassInfo2.
    struct Expected {
        const char* uid;
        std::string name;
        const char* vendor;
        const char* version;
        const char* sub_categories;
    };
    // "beta" stands before "Alpha", which shows that the factory's order is kept and nothing is
    // sorted by name. The second and third ids differ only in the case of one letter and must stay
    // two classes.
    const Expected expected[] = {
        {"FixtureClassBet", "beta", "Beta Lab", "1.0.0", "Fx"},
        {"FixtureClassAlp", "Alpha", "Fixture Works", "2.0.0", "Fx|Delay"},
        {"FixtureClassalp", "alpha", "Alpha Lab", "3.0.0", "Fx"},
        {"FixtureClassLon", long_name, "Long Lab", "4.0.0", "Fx|EQ"},
    };
    // The count is asserted before the loop, since the loop runs over the listed classes and
    // indexes the expected ones.
    ASSERT_EQ(classes->size(), std::size(expected)) << "the controller class is dropped";
    for (std::size_t i = 0; i < classes->size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const ClassRecord& record = (*classes)[i];
        EXPECT_EQ(record.uid, fixture_uid(expected[i].uid, 2));
        EXPECT_EQ(record.name, expected[i].name);
        EXPECT_EQ(record.vendor, expected[i].vendor);
        EXPECT_EQ(record.version, expected[i].version);
        EXPECT_EQ(record.sub_categories, expected[i].sub_categories);
        EXPECT_EQ(record.category, "Audio Module Class");
        EXPECT_EQ(record.bundle_path, fixture_bundle("FixtureClasses"));
        EXPECT_EQ(record.module_path, fixture_module("FixtureClasses"));
        EXPECT_EQ(record.product_id, "fixture");
    }
    // The name fills its 64-byte field with no room for a terminating zero, so reading has to stop
    // at the field's end and still keep the last character.
    EXPECT_EQ((*classes)[3].name.size(), 64u);
}

TEST(ListAudioClasses, TheFactoryVendorStandsInForAnEmptyClassVendor) {
    const auto classes = list_fixture("FixtureGain");
    ASSERT_TRUE(classes.has_value()) << classes.error().message();
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ(classes->front().name, "Fixture Gain");
    EXPECT_EQ(classes->front().vendor, "Fixture Works");
    EXPECT_EQ(classes->front().version, "1.0.0");
}

// The vendor comes from the factory here, as in the test above, while version and sub-categories
// have no such substitute and stay empty.
TEST(ListAudioClasses, AFactoryWithoutExtendedInformationGivesNameAndCategoryOnly) {
    const auto classes = list_fixture("BasicFactory");
    ASSERT_TRUE(classes.has_value()) << classes.error().message();
    ASSERT_EQ(classes->size(), 1u);
    const ClassRecord& record = classes->front();
    EXPECT_EQ(record.uid, fixture_uid("FixtureGainClas", 5));
    EXPECT_EQ(record.name, "Fixture Gain");
    EXPECT_EQ(record.vendor, "Fixture Works");
    EXPECT_EQ(record.version, "");
    EXPECT_EQ(record.sub_categories, "");
    EXPECT_EQ(record.category, "Audio Module Class");
}

TEST(ListAudioClasses, UnsupportedClassCountsFail) {
    struct Case {
        const char* stem;
        const char* message;
    };
    // The message shows -1 as a negative number, so the count must be refused while it is still
    // signed; turned into an unsigned value it would read as a huge one.
    const Case cases[] = {
        {"TooManyClasses", "VST3 factory reported an unsupported class count of 4097"},
        {"NegativeClassCount", "VST3 factory reported an unsupported class count of -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const auto classes = list_fixture(c.stem);
        ASSERT_FALSE(classes.has_value());
        EXPECT_EQ(classes.error().message(), c.message);
    }
}

}  // namespace
}  // namespace vst3host
