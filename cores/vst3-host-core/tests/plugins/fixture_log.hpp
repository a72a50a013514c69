#pragma once
// The call log of the fixture variants built with FIXTURE_CALL_LOG: one line
// per call, appended to the file named by $FIXTURE_CALL_LOG.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fixture {

#ifdef FIXTURE_CALL_LOG
__attribute__((format(printf, 1, 2))) inline void log_call(const char* format, ...) {
    const char* path = std::getenv("FIXTURE_CALL_LOG");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(file, format, arguments);
        va_end(arguments);
        std::fputc('\n', file);
        std::fclose(file);
    }
}
#else
inline void log_call(const char*, ...) {}
#endif

}  // namespace fixture
