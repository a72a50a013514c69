/*
 * Takes the last name from a path and tests its extension against a list.
 */
#include "platform_layout.hpp"

#include <algorithm>

#include "platform/process.hpp"
#include "vst3host/model/text_fields.hpp"

namespace vst3host::detail {

std::filesystem::path last_component(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // "Foo.vst3/" has an empty filename, so the name comes from the parent path, "Foo.vst3".
    return name.empty() && path.has_parent_path() ? path.parent_path().filename() : name;
}

bool extension_in(const std::filesystem::path& path, std::span<const std::string_view> wanted) {
    const std::string extension = last_component(path).extension().native();
    // Fewer than two characters means no extension or a lone dot.
    if (extension.size() < 2 || platform::utf8_lossy(extension) != extension) return false;
    const std::string_view bare = std::string_view(extension).substr(1);
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view w) { return equals_ascii_case(bare, w); });
}

}  // namespace vst3host::detail
