#pragma once
// The platform's VST3 bundle layout, and the ASCII-case test of extensions
// that module lookup and discovery share.

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace vst3host::detail {

#ifdef _WIN32
inline constexpr std::string_view kArchitectureFolder = "x86_64-win";
// Extensions of a bundle's module file: tried after the bundle's stem in this
// order, and accepted for an entry of the architecture folder.
inline constexpr std::array<std::string_view, 2> kModuleExtensions{"vst3", "dll"};
// Extensions of a module file found outside a bundle.
inline constexpr std::array<std::string_view, 2> kLooseModuleExtensions{"vst3", "dll"};
inline constexpr const char* kModuleEntryName = "InitDll";
inline constexpr const char* kModuleExitName = "ExitDll";
#else
inline constexpr std::string_view kArchitectureFolder = "x86_64-linux";
inline constexpr std::array<std::string_view, 1> kModuleExtensions{"so"};
inline constexpr std::array<std::string_view, 2> kLooseModuleExtensions{"vst3", "so"};
inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
#endif
inline constexpr const char* kFactoryEntryName = "GetPluginFactory";

// Whether the extension of `path` (after the last dot of its name, valid
// UTF-8) is one of `wanted`, ASCII case ignored.
bool extension_in(const std::filesystem::path& path, std::span<const std::string_view> wanted);

// The last component of `path`, looking past a trailing separator.
std::filesystem::path last_component(const std::filesystem::path& path);

}  // namespace vst3host::detail
