#pragma once
// The left and right echo histories a delay-line processor builds from its
// layout.

#include <cstddef>

#include "fx/contract_failure.hpp"
#include "fx/history/delay_line_layout.hpp"
#include "fx/history/sample_history.hpp"
#include "fx/history/storage.hpp"

namespace fx {

struct EchoHistories {
    SampleHistory left;
    SampleHistory right;
};

// Zeroed histories of the layout's length. Throws ContractFailure ("echo
// histories must have an addressable storage layout") for a layout too
// short to read or too long to address.
inline EchoHistories new_echo_histories(const DelayLineLayout& layout) {
    if (layout.frames < 4 || !history_storage(layout.frames)) {
        throw ContractFailure("echo histories must have an addressable storage layout");
    }
    const auto frames = static_cast<std::size_t>(layout.frames);
    return {new_history_buffer(frames), new_history_buffer(frames)};
}

}  // namespace fx
