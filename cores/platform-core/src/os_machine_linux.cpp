/*
 * Describes the running system as the kernel names it, such as "Linux · x86_64", with "Unknown"
 * for a missing part.
 */
#include "platform/os_machine.hpp"

#include <sys/utsname.h>

namespace platform {

std::string os_machine_text() {
    utsname names{};
    if (::uname(&names) != 0) return "Unknown · Unknown";
    const std::string system = names.sysname[0] != '\0' ? names.sysname : "Unknown";
    const std::string machine = names.machine[0] != '\0' ? names.machine : "Unknown";
    return system + " · " + machine;
}

}  // namespace platform
