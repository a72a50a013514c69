#pragma once
// What the process's environment says: variables and where the program lies.

#include <filesystem>
#include <optional>

#include "platform/process.hpp"

namespace platform {

// [any-thread, while no thread changes the environment] The value of the variable `name`;
// none when it is not set. An empty value counts as set.
std::optional<OsString> environment_variable(const char* name);

// [any-thread] The absolute path of the running executable; none when the system does not tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace platform
