#pragma once
// Thrown when code of the rack breaks a rule its own program must keep (a
// built-in control id that its module does not declare). It carries the
// fixed English text; the plug-in's entry guards turn it into a failure code.

#include <stdexcept>

namespace rack {

class ContractFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace rack
