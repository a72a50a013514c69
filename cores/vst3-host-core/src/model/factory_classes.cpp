/*
 * Lists the audio effect classes of a plug-in factory as records. For each class index it asks the
 * newest factory interface first and falls back to older ones, bringing each kind of answer into
 * one common struct. That struct is then filtered by category, completed with the factory's vendor
 * and turned into a record carrying the caller's paths and product ID.
 */
#include "vst3host/model/factory_classes.hpp"

#include <cstring>
#include <utility>

#include "vst3host/model/class_uid.hpp"
#include "vst3host/model/plugin_ref.hpp"
#include "vst3host/model/text_fields.hpp"

namespace vst3host {

namespace {

// Common form of the three class descriptions. Fields that the source lacks stay empty.
struct ClassInfo {
    vst3::Tuid cid{};
    std::string name;
    std::string vendor;
    std::string version;
    std::string category;
    std::string sub_categories;
};

// Taking the array by reference keeps its length N, which bounds the read even when the plug-in
// left no terminating null.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
    return text_from_char8(std::span<const char>(field, N));
}

template <std::size_t N>
std::string field_text(const vst3_char16 (&field)[N]) {
    return text_from_string128(std::span<const char16_t>(field, N));
}

void copy_cid(vst3::Tuid& cid, const vst3_tuid& from) { std::memcpy(cid.data(), from, cid.size()); }

// PClassInfo2 and PClassInfoW: the same fields, in 8-bit or 16-bit texts.
template <class Info>
ClassInfo extended_fields(const Info& info) {
    ClassInfo out{.name = field_text(info.name), .vendor = field_text(info.vendor),
                  .version = field_text(info.version), .category = field_text(info.category),
                  .sub_categories = field_text(info.sub_categories)};
    copy_cid(out.cid, info.cid);
    return out;
}

std::optional<ClassInfo> unicode_info(Vst3IPluginFactory3* factory, std::int32_t index) {
    // A missing interface and a failed call both give no value, so the caller can move on to the
    // next older description either way.
    if (factory == nullptr) return std::nullopt;
    Vst3PClassInfoW info{};
    if (factory->vtbl->get_class_info_unicode(factory, index, &info) != VST3_RESULT_OK) return std::nullopt;
    return extended_fields(info);
}

std::optional<ClassInfo> extended_info(Vst3IPluginFactory2* factory, std::int32_t index) {
    if (factory == nullptr) return std::nullopt;
    Vst3PClassInfo2 info{};
    if (factory->vtbl->get_class_info2(factory, index, &info) != VST3_RESULT_OK) return std::nullopt;
    return extended_fields(info);
}

std::optional<ClassInfo> basic_info(Vst3IPluginFactory* factory, std::int32_t index) {
    Vst3PClassInfo info{};
    if (factory->vtbl->get_class_info(factory, index, &info) != VST3_RESULT_OK) return std::nullopt;
    // PClassInfo has no vendor, version or subcategories. They stay empty here, and the caller
    // later fills in the vendor alone.
    ClassInfo out;
    out.name = field_text(info.name);
    out.category = field_text(info.category);
    copy_cid(out.cid, info.cid);
    return out;
}

}  // namespace

std::expected<std::vector<ClassRecord>, Vst3HostError> list_audio_classes(
    Vst3IPluginFactory* factory, const std::filesystem::path& bundle_path, const std::filesystem::path& module_path,
    const std::optional<std::string>& product_id) {
    Vst3PFactoryInfo factory_info{};
    // The factory's vendor is only a fallback for classes without their own, so a failed call
    // counts as an empty name and does not stop the listing.
    const std::string factory_vendor =
        factory->vtbl->get_factory_info(factory, &factory_info) == VST3_RESULT_OK ? field_text(factory_info.vendor) : "";

    const std::int32_t count = factory->vtbl->count_classes(factory);
    // The count comes from the plug-in and drives the loop below, so a negative or oversized one
    // fails the whole listing before any class is read. Zero is valid and gives an empty list.
    if (count < 0 || count > kMaxFactoryClasses) {
        return std::unexpected(Vst3HostError::unsupported_class_count(count));
    }

    const auto factory2 = query_plugin_interface<Vst3IPluginFactory2>(factory, vst3::kIidIPluginFactory2);
    const auto factory3 = query_plugin_interface<Vst3IPluginFactory3>(factory, vst3::kIidIPluginFactory3);

    std::vector<ClassRecord> records;
    for (std::int32_t index = 0; index < count; ++index) {
        // The fallback is decided anew for each index: a factory that fails the Unicode call for
        // one class can still describe that class through an older interface.
        std::optional<ClassInfo> info = unicode_info(factory3.get(), index);
        if (!info) info = extended_info(factory2.get(), index);
        if (!info) info = basic_info(factory, index);
        // A class that no interface can describe is skipped without an error, as are classes of
        // other categories, such as edit controllers.
        if (!info || info->category != VST3_CATEGORY_AUDIO_EFFECT) continue;
        if (info->vendor.empty()) info->vendor = factory_vendor;
        records.push_back(ClassRecord{
            .uid = uid_to_text(info->cid),
            .name = std::move(info->name),
            .vendor = std::move(info->vendor),
            .version = std::move(info->version),
            .category = std::move(info->category),
            .sub_categories = std::move(info->sub_categories),
            .bundle_path = bundle_path,
            .module_path = module_path,
            .product_id = product_id,
        });
    }
    return records;
}

}  // namespace vst3host
