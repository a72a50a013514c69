/*
 * Converts class descriptions between the factory's form and the host's record, and looks records
 * up by class ID. Going to the factory form drops the category and both paths, so the way back
 * takes the paths as arguments and fills in the audio effect category.
 */
#include "vst3host/model/class_record.hpp"

#include <utility>

#include "vst3/factory.h"
#include "vst3host/model/class_uid.hpp"

namespace vst3host {

FactoryClass class_to_factory_class(ClassRecord record) {
    return FactoryClass{
        .uid = std::move(record.uid),
        .name = std::move(record.name),
        .vendor = std::move(record.vendor),
        .version = std::move(record.version),
        .sub_categories = std::move(record.sub_categories),
        .quelor_product_id = std::move(record.product_id),
    };
}

std::expected<ClassRecord, Vst3HostError> factory_class_to_record(FactoryClass factory_class,
                                                                  const std::filesystem::path& bundle_path,
                                                                  const std::filesystem::path& module_path) {
    // The parse only validates: the record keeps the UID text exactly as it came, and a malformed
    // one fails the conversion.
    if (auto parsed = parse_uid_text(factory_class.uid); !parsed) return std::unexpected(std::move(parsed.error()));
    return ClassRecord{
        .uid = std::move(factory_class.uid),
        .name = std::move(factory_class.name),
        .vendor = std::move(factory_class.vendor),
        .version = std::move(factory_class.version),
        .category = VST3_CATEGORY_AUDIO_EFFECT,
        .sub_categories = std::move(factory_class.sub_categories),
        .bundle_path = bundle_path,
        .module_path = module_path,
        .product_id = std::move(factory_class.quelor_product_id),
    };
}

const ClassRecord* find_class_by_uid(std::span<const ClassRecord> records, const vst3::Tuid& uid) {
    for (const ClassRecord& record : records) {
        const auto parsed = parse_uid_text(record.uid);
        // Comparing parsed bytes makes letter case and surrounding white space irrelevant. Records
        // whose UID does not parse are skipped, and the first match wins.
        if (parsed && *parsed == uid) return &record;
    }
    return nullptr;
}

}  // namespace vst3host
