/*
 * Opens a shared library by its path and returns it as a DynamicLibrary, or the reason as text.
 */
#include <dlfcn.h>

#include <system_error>

#include "platform/dynamic_library.hpp"

namespace platform {

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::filesystem::path& path) {
    std::error_code error;
    // dlopen() looks up a name without a slash in the library search path; made absolute, "x.so"
    // means the file in the current folder.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::unexpected(error.message());
    ::dlerror();
    void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        return std::unexpected(std::string(text != nullptr ? text : "the library could not be loaded"));
    }
    return DynamicLibrary(handle);
}

}  // namespace platform
