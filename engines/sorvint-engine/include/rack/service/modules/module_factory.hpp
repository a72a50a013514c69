#pragma once
// Builds the processor of one module kind at a sample rate.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rack/service/modules/module_processor.hpp"

namespace rack {

// The processor of `kind` at `rate_hz` raised to at least 8000 Hz; kind 0 and
// every value outside 1..20 give the Breath Gate. `max_block` (1024 from the
// chain) is not used by any kind. Kinds 16..20, the graph-backed modules,
// give null while their effect graphs are not part of the effect library.
// Allocates. [main-thread & !active]
std::unique_ptr<ModuleProcessor> create_module_processor(std::uint8_t kind, float rate_hz, std::size_t max_block);

}  // namespace rack
