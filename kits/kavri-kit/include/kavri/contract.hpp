#pragma once
// A broken invariant of a kit component throws one exception type carrying
// the fixed text of the broken rule. The kit runs inside a host's process in
// the plug-in, so it never ends the program: the editor's frame boundary
// catches the exception and drops the frame.

#include <stdexcept>

namespace kavri {

class ContractViolation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// [UI thread] throws ContractViolation(text) unless `ok`.
inline void kit_check(bool ok, const char* text) {
    if (!ok) [[unlikely]] {
        throw ContractViolation(text);
    }
}

}  // namespace kavri
