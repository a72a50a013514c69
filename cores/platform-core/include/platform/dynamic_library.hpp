#pragma once
// A shared library loaded from an open file or by its path.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/regular_file.hpp"

namespace platform {

class DynamicLibrary {
public:
    // [any-thread] Loads the library that `file` holds open, through /proc/self/fd, so that the
    // bytes loaded are those of the open file even when its path is replaced meanwhile. Symbols
    // are bound at once and kept local to the library. Error: the loader's own text.
    [[nodiscard]] static std::expected<DynamicLibrary, std::string> load(const RegularFile& file);
    // [any-thread] Loads the library at `path` by its name, made absolute against the working
    // folder first so that the loader's search path never applies; for modules that locate
    // their own files from their path. Symbols are bound at once and kept local to the library.
    // Error: the loader's own text.
    [[nodiscard]] static std::expected<DynamicLibrary, std::string> open(const std::filesystem::path& path);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    // Unloads the library; callers that hand out its code keep the object for the process.
    ~DynamicLibrary();

    // [any-thread] The address of the exported symbol `name`. Error: the loader's text.
    [[nodiscard]] std::expected<void*, std::string> symbol(const char* name) const;
    // The loader's handle, for module entries that take it.
    void* native_handle() const { return handle_; }

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}

    void* handle_ = nullptr;
};

}  // namespace platform
