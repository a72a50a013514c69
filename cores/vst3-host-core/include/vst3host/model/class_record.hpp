#pragma once
// One audio effect class of a module as the host keeps it (ClassRecord), and
// as a probe child reports it (FactoryClass).

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "vst3/base.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

struct ClassRecord {
    std::string uid;             // class id text
    std::string name;
    std::string vendor;          // the factory's vendor when the class gives none
    std::string version;         // empty without extended class information
    std::string category;        // "Audio Module Class" in every kept record
    std::string sub_categories;  // as given, e.g. "Fx"; empty without extended information
    std::filesystem::path bundle_path;
    std::filesystem::path module_path;
    std::optional<std::string> product_id;  // of the bundle identity file

    friend bool operator==(const ClassRecord&, const ClassRecord&) = default;
};

// The wire form: a ClassRecord without category and paths.
struct FactoryClass {
    std::string uid;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sub_categories;
    std::optional<std::string> quelor_product_id;

    friend bool operator==(const FactoryClass&, const FactoryClass&) = default;
};

FactoryClass class_to_factory_class(ClassRecord record);

// A class a probe child reported for `bundle_path` and `module_path`, with
// category "Audio Module Class". Error: kind 6 when its uid does not parse
// (the probe launcher reports that text as an invalid reply).
[[nodiscard]] std::expected<ClassRecord, Vst3HostError> factory_class_to_record(
    FactoryClass factory_class, const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);

// The first record whose uid parses to `uid`; records whose uid does not
// parse are passed over.
const ClassRecord* find_class_by_uid(std::span<const ClassRecord> records, const vst3::Tuid& uid);

}  // namespace vst3host
