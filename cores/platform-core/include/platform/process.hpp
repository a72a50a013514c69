#pragma once
// The running process: its arguments and its standard streams.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument as the operating system gave it: bytes, not necessarily UTF-8.
using OsString = std::string;

// The process arguments after the program name, in order. Read from the
// operating system, so that nothing else needs main's parameters.
std::vector<OsString> process_arguments();

// Writes `line` and one line break to standard output or error in one write.
void write_stdout_line(std::string_view line);
void write_stderr_line(std::string_view line);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace platform
