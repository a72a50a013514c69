#include "platform_layout.hpp"

#include <algorithm>

#include "platform/process.hpp"

namespace vst3host::detail {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

}  // namespace

std::filesystem::path last_component(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return name.empty() && path.has_parent_path() ? path.parent_path().filename() : name;
}

bool extension_in(const std::filesystem::path& path, std::span<const std::string_view> wanted) {
    const std::string extension = last_component(path).extension().native();
    if (extension.size() < 2 || platform::utf8_lossy(extension) != extension) return false;
    const std::string_view bare = std::string_view(extension).substr(1);
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view w) { return ascii_iequal(bare, w); });
}

}  // namespace vst3host::detail
