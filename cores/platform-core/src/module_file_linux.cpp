#include "platform/module_file.hpp"

#include <dlfcn.h>
#include <link.h>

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

namespace platform {

namespace {

// The loaded object that holds `address`, with its file name; none for the
// main program (whose link-map name is empty).
std::optional<std::string> shared_object_file(const void* address) {
    Dl_info info{};
    void* extra = nullptr;
    if (dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) == 0 || extra == nullptr) return std::nullopt;
    const auto* map = static_cast<const link_map*>(extra);
    if (map->l_name == nullptr || map->l_name[0] == '\0') return std::nullopt;
    return std::string(map->l_name);
}

}  // namespace

ModulePin& ModulePin::operator=(ModulePin&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
    }
    return *this;
}

ModulePin::~ModulePin() {
    if (handle_ != nullptr) dlclose(handle_);
}

void ModulePin::keep_for_process() {
    if (handle_ == nullptr) return;
    // Marked no-delete, the object stays through every later dlclose; should
    // that fail, the reference is kept instead.
    if (void* kept = dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
        dlclose(kept);
        dlclose(handle_);
    }
    handle_ = nullptr;
}

ModulePin pin_module_of(const void* address) {
    const std::optional<std::string> file = shared_object_file(address);
    if (!file) return {};
    void* handle = dlopen(file->c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    return ModulePin(handle, *file);
}

}  // namespace platform
