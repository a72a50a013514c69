#include "platform/environment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::optional<OsString> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return OsString(value);
}

std::optional<std::filesystem::path> executable_path() {
    // The link's target may be longer than any fixed buffer: grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) return std::filesystem::path(std::string(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
