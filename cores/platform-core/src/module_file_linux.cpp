#include "platform/module_file.hpp"

#include <dlfcn.h>

#include "platform/environment.hpp"

namespace platform {

std::optional<std::filesystem::path> module_file_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(info.dli_fname);
    if (path.is_absolute()) {
        return path;
    }
    // The main program's name as it was started: the kernel knows its path.
    return executable_path();
}

}  // namespace platform
