#include "platform/link.hpp"

#include <algorithm>
#include <vector>

#include "platform/desktop_opener.hpp"

namespace platform {

bool is_openable_link(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme) || url.size() == scheme.size()) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, UTF-8 bytes would be negative and fall below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

namespace detail {

std::expected<void, IoError> open_link_with(const std::filesystem::path& opener, std::string_view url) {
    if (!is_openable_link(url)) return std::unexpected(IoError::other("only https addresses are opened"));
    const std::vector<OsString> arguments{OsString(url)};
    return start_desktop_opener(opener, arguments);
}

}  // namespace detail

std::expected<void, IoError> open_link(std::string_view url) { return detail::open_link_with(kDesktopOpener, url); }

}  // namespace platform
