#pragma once
// The exception that a construction of the effect library throws when a
// precondition its caller must keep is broken (a history layout that cannot
// be formed, a size out of range). It carries the fixed English text of the
// broken rule. Only construction throws it, never the audio path; the plug-in's
// entry guard turns it into its failure code.

#include <stdexcept>

namespace fx {

class ContractFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace fx
