#pragma once
// Loading a runtime library and taking its C API, without touching the process's binding.

#include <expected>
#include <string>
#include <string_view>

#include "ort_api.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/regular_file.hpp"

namespace onnx::detail {

struct LoadedOrt {
    platform::DynamicLibrary library;
    const OrtApi* api = nullptr;
};

// "1." followed by a minor version of at least 22 (and anything after it).
bool supported_ort_version(std::string_view version);

// Loads the library `file` holds open, finds OrtGetApiBase, checks the version and takes C API
// version 22. Error: the loader's text.
[[nodiscard]] std::expected<LoadedOrt, std::string> load_ort_api(const platform::RegularFile& file);

}  // namespace onnx::detail
