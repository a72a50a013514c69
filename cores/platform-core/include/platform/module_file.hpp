#pragma once
// The file of a loaded module (the executable or a shared object), and a pin
// that keeps a shared object loaded.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// [any-thread] The absolute path of the module file that holds `address` (a
// function of that module); none when the system does not say.
std::optional<std::filesystem::path> module_file_of(const void* address);

// One reference to a loaded shared object, given back when the pin goes.
// An empty pin holds nothing (the main program, which is never unloaded).
class ModulePin {
public:
    ModulePin() = default;
    ModulePin(void* handle, std::string file) : handle_(handle), file_(std::move(file)) {}
    ModulePin(ModulePin&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), file_(std::move(other.file_)) {}
    ModulePin& operator=(ModulePin&& other) noexcept;
    ModulePin(const ModulePin&) = delete;
    ModulePin& operator=(const ModulePin&) = delete;
    ~ModulePin();  // gives the reference back

    bool pinned() const { return handle_ != nullptr; }
    // [any-thread] Keeps the module loaded for the rest of the process
    // instead of giving the reference back; the pin is empty afterwards.
    void keep_for_process();

private:
    void* handle_ = nullptr;  // from dlopen
    std::string file_;
};

// [any-thread] A pin on the shared object that holds `address`; empty for an
// address of the main program or one no module holds.
ModulePin pin_module_of(const void* address);

}  // namespace platform
