#pragma once
// The running system's name and machine, for information lines.

#include <string>

namespace platform {

// [any-thread] The kernel's system name and machine joined by " · "
// ("Linux · x86_64"); "Unknown" for a part uname cannot tell.
std::string os_machine_text();

}  // namespace platform
