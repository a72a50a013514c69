/*
 * Checks the conversion of a class record to its wire form and back, and the search for a record
 * by UID. Both work on UID text, but they treat unreadable text differently: the conversion
 * refuses the class with an error, while the search passes over the record and goes on.
 */
#include "vst3host/model/class_record.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vst3host {
namespace {

ClassRecord sample_record() {
    return ClassRecord{.uid = "000102030405060708090a0b0c0d0e0f",
                       .name = "Sorvint",
                       .vendor = "Quelor Software",
                       .version = "1.0.0",
                       .category = "Audio Module Class",
                       .sub_categories = "Fx",
                       .bundle_path = "/b/Sorvint.vst3",
                       .module_path = "/b/Sorvint.vst3/Contents/x86_64-linux/Sorvint.so",
                       .product_id = "sorvint"};
}

TEST(ClassRecord, SurvivesTheWireFormAndBack) {
    const ClassRecord record = sample_record();
    const FactoryClass wire = class_to_factory_class(record);
    EXPECT_EQ(wire, (FactoryClass{"000102030405060708090a0b0c0d0e0f", "Sorvint", "Quelor Software", "1.0.0", "Fx",
                                  "sorvint"}));
    // The two paths are not among the wire values, so the caller supplies them again. The category
    // is not passed either, and the conversion has to fill it in for the records to compare equal.
    const auto back = factory_class_to_record(wire, record.bundle_path, record.module_path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, record);
}

TEST(ClassRecord, AWireClassWithABadUidIsRefused) {
    FactoryClass wire = class_to_factory_class(sample_record());
    wire.uid = "not-a-uid";
    const auto record = factory_class_to_record(wire, "/b", "/m");
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error().message(), "invalid VST3 UID string: not-a-uid");
}

TEST(ClassRecord, FindingByUidPassesOverUnparsableIds) {
    // Record 0 cannot be parsed. Record 1 matches despite its leading space and upper-case digits,
    // because parsed bytes are compared, not text; record 2 matches as well but comes later.
    std::vector<ClassRecord> records(3, sample_record());
    records[0].uid = "garbage";
    records[1].uid = " 000102030405060708090A0B0C0D0E0F";
    records[1].name = "first match";
    records[2].name = "second match";
    const vst3::Tuid uid{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const ClassRecord* found = find_class_by_uid(records, uid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "first match");
    EXPECT_EQ(find_class_by_uid(records, vst3::Tuid{}), nullptr);
}

}  // namespace
}  // namespace vst3host
