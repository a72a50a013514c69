/*
 * Turns a failed contract check into a thrown ContractViolation carrying the text.
 */
#include "raster/contract.hpp"

namespace raster::detail {

void contract_failed(const char* text) { throw ContractViolation(text); }

}  // namespace raster::detail
