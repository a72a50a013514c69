/*
 * Loads a shared library from a file that is already open, and looks up its symbols. load() goes
 * through /proc/self/fd so that the loader gets the very file the caller holds, then compares the
 * device and inode of the mapped object with that file. DynamicLibrary owns the loader handle and
 * gives it back when destroyed or assigned over.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/bounded_read.hpp"

namespace platform {

namespace {

// Attempts with other descriptor numbers before giving up (see load).
constexpr int kLoadAttempts = 16;

// dlerror() clears the message it returns, so it is read just once and the fallback serves when
// there is none.
std::string last_loader_error(std::string fallback) {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

// Device and inode together name a file; the inode alone may occur again on another file system.
struct FileId {
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Reads a hex number that must be followed by `stop`, and moves `text` past both. From "08:01 42"
// with ':' the value is 8 and "01 42" remains. On failure `text` is unchanged.
template <class T>
bool parse_hex(std::string_view& text, T& value, char stop) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end == text.data() + text.size() || *end != stop) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// The file mapped at `address` according to /proc/self/maps; none for an anonymous mapping.
std::optional<FileId> mapped_file(const void* address) {
    auto maps = read_bounded_file("/proc/self/maps", std::uint64_t{64} << 20);
    if (!maps) return std::nullopt;
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    std::string_view rest(reinterpret_cast<const char*>(maps->data()), maps->size());
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        // "start-end perms offset major:minor inode path"
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        std::uint64_t offset = 0;
        FileId id;
        if (!parse_hex(line, start, '-') || !parse_hex(line, end, ' ')) continue;
        // The end is exclusive: in "1000-3000" the address 2fff is inside and 3000 is not.
        if (where < start || where >= end) continue;
        const std::size_t perms_end = line.find(' ');
        if (perms_end == std::string_view::npos) return std::nullopt;
        line.remove_prefix(perms_end + 1);
        if (!parse_hex(line, offset, ' ') || !parse_hex(line, id.major, ':') || !parse_hex(line, id.minor, ' ')) {
            return std::nullopt;
        }
        // The inode is decimal, unlike the hex fields before it.
        const auto [inode_end, error] = std::from_chars(line.data(), line.data() + line.size(), id.inode);
        if (error != std::errc() || id.inode == 0) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

// Whether the object behind `handle` is mapped from the file `fd` has open.
bool loaded_from(void* handle, int fd) {
    struct stat info {};
    link_map* map = nullptr;
    // Any failure counts as no match, so load() never accepts an object it could not check.
    if (::fstat(fd, &info) != 0 || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    // l_ld points at the object's dynamic section, which lies in memory mapped from its file.
    const auto mapped = mapped_file(map->l_ld);
    return mapped && *mapped == FileId{::major(info.st_dev), ::minor(info.st_dev), info.st_ino};
}

}  // namespace

std::expected<DynamicLibrary, std::string> DynamicLibrary::load(const RegularFile& file) {
    // The loader knows objects by the name they were loaded under, so /proc/self/fd/N may
    // answer with an object an earlier descriptor of that number loaded. Such an answer is
    // refused and the file tried again under another descriptor number.
    int fd = file.fd_;
    std::optional<int> duplicate;
    const auto close_duplicate = [&] {
        if (duplicate) ::close(*duplicate);
        duplicate.reset();
    };
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        const std::string path = fmt::format("/proc/self/fd/{}", fd);
        // RTLD_NOW resolves functions at once, so a missing one fails here and not at its first
        // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            close_duplicate();
            return std::unexpected(last_loader_error("the library could not be loaded"));
        }
        if (loaded_from(handle, file.fd_)) {
            close_duplicate();
            return DynamicLibrary(handle);
        }
        ::dlclose(handle);
        // Asks for a number above the last one tried, so no number is used twice: after 7 comes 8
        // or higher. The duplicate refers to the same open file.
        const int next = ::fcntl(file.fd_, F_DUPFD_CLOEXEC, fd + 1);
        close_duplicate();
        if (next < 0) break;
        duplicate = next;
        fd = next;
    }
    close_duplicate();
    return std::unexpected(std::string("the loader kept answering with another library for this file"));
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// Addresses obtained from symbol() must not be used once the library is unloaded.
DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

// An old loader message is cleared first, so the error text belongs to this lookup. A null address
// is reported as not exported.
std::expected<void*, std::string> DynamicLibrary::symbol(const char* name) const {
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) return std::unexpected(last_loader_error(fmt::format("{} is not exported", name)));
    return address;
}

}  // namespace platform
