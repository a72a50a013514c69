#pragma once
// The platforms the release feed knows: a build selects one row. The texts are
// protocol values, compared byte for byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace update {

enum class PlatformRow : std::uint8_t { LinuxX64 = 0, WindowsX64 = 1, MacosUniversal = 2 };

struct ReleasePlatform {
    std::string_view platform;
    std::string_view arch;
    std::string_view kind;
    std::string_view file_suffix;  // the installer's file name ends with it
};

inline constexpr std::array<ReleasePlatform, 3> kReleasePlatforms{{
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
}};

// The row of this build.
#if defined(_WIN32)
inline constexpr PlatformRow kBuildPlatformRow = PlatformRow::WindowsX64;
#elif defined(__APPLE__)
inline constexpr PlatformRow kBuildPlatformRow = PlatformRow::MacosUniversal;
#else
inline constexpr PlatformRow kBuildPlatformRow = PlatformRow::LinuxX64;
#endif

// (A value cast into the enumeration from outside its rows wraps instead of reading past the table.)
constexpr const ReleasePlatform& release_platform(PlatformRow row) {
    return kReleasePlatforms[static_cast<std::size_t>(row) % kReleasePlatforms.size()];
}

// The installer's file name of a release: product, "-", version, "-" and the row's suffix.
inline std::string installer_file_name(std::string_view product, std::string_view version,
                                       const ReleasePlatform& platform) {
    std::string out(product);
    out += '-';
    out += version;
    out += '-';
    out += platform.file_suffix;
    return out;
}

}  // namespace update
