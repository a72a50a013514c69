/*
 * Gives a program its arguments as raw bytes, writes whole lines to the standard streams and makes
 * any bytes valid UTF-8. The parts share no state. Reading and writing go straight to system
 * calls, repeating those a signal interrupts; other failures are not reported, so arguments may
 * come back empty and a line may be cut short.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

void write_all(int fd, std::string_view line) {
    std::string whole(line);
    // Text and newline go out from one buffer, so a line is normally a single write.
    whole.push_back('\n');
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part of the line; the next one goes on from there.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::vector<OsString> process_arguments() {
    // /proc/self/cmdline holds every argument NUL-terminated, program name first.
    std::string bytes;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    std::vector<OsString> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        // Empty arguments survive: "p\0a\0\0b\0" splits into "p", "a", "" and "b", and the first
        // is dropped below.
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

void write_stdout_line(std::string_view line) { write_all(STDOUT_FILENO, line); }
void write_stderr_line(std::string_view line) { write_all(STDERR_FILENO, line); }

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        // The narrower bounds set below refuse overlong forms (after E0 and F0), surrogates (after
        // ED) and values above U+10FFFF (after F4).
        std::uint32_t low = 0x80, high = 0xBF;  // bounds of the second byte
        if (b0 < 0x80) length = 1;
        else if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        }
        // A stray continuation byte, or C0, C1 and F5 to FF, cannot start a sequence; each is
        // replaced by itself.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Maximal valid prefix of a broken sequence is replaced by one U+FFFD.
        std::size_t valid = 1;
        while (valid < length && i + valid < bytes.size()) {
            const auto b = static_cast<std::uint8_t>(bytes[i + valid]);
            const std::uint32_t lo = valid == 1 ? low : 0x80;
            const std::uint32_t hi = valid == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            ++valid;
        }
        if (valid == length) out.append(bytes.substr(i, length));
        else out += kReplacement;
        // Only the bytes examined and accepted are skipped: E2 82 41 gives one U+FFFD for the
        // first two, then 41 is read afresh as "A".
        i += valid;
    }
    return out;
}

}  // namespace platform
