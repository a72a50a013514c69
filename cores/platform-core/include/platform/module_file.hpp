#pragma once
// The file of a loaded module (the executable or a shared object).

#include <filesystem>
#include <optional>

namespace platform {

// [any-thread] The absolute path of the module file that holds `address` (a
// function of that module); none when the system does not say.
std::optional<std::filesystem::path> module_file_of(const void* address);

}  // namespace platform
