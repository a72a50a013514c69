#pragma once
// Long sample-rate conversions in ordered blocks on the render pool.

#include "engine/render/render_pool.hpp"
#include "resample/parallel_conversion.hpp"

namespace engine {

// [any-thread] The blocks of a conversion on `pool` (null: serial). A
// conversion long enough to run in blocks takes the pool's context
// (parallel_render_context: serial while another render holds the pool) when
// its blocks start and drops it when they end; a short one leaves the render
// lock alone. `pool` must outlive the conversions given the result.
resample::ConversionBlocks render_pool_conversion(const RenderPool* pool);

}  // namespace engine
