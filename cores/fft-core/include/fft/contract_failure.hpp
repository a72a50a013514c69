#pragma once
// The exception that a construction of the spectral library throws when a
// precondition its caller must keep is broken; it carries the fixed English
// text of the broken rule. Only construction throws it, never a transform.

#include <stdexcept>

namespace fft {

class ContractFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace fft
