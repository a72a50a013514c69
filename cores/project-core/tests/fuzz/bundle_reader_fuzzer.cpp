// Arbitrary bytes as a bundle: the ZIP reader, the directory walk, the
// manifest and capped reads of every entry, all in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "project/bundle/bundle_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* first = reinterpret_cast<const std::byte*>(data);
    const std::vector<std::byte> bytes(first, first + size);
    project::BundleSpec spec = project::project_bundle_spec();
    spec.max_entry_bytes = spec.max_document_bytes = spec.max_manifest_bytes = 1 << 20;

    if (auto archive = project::open_bundle_archive(std::make_shared<project::MemoryZipSource>(bytes)))
        (void)project::read_opened_archive(spec, std::move(*archive), "fuzz.melvane");

    auto again = project::open_bundle_archive(std::make_shared<project::MemoryZipSource>(bytes));
    if (!again) return 0;
    auto directory = project::read_bundle_directory(again->reader, again->length, spec);
    if (!directory) return 0;
    for (const auto& [name, entry] : *directory) (void)project::read_capped_entry(again->reader, "fuzz.melvane", name, 1 << 20);
    return 0;
}
