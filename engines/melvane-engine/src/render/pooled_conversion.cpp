#include "engine/render/pooled_conversion.hpp"

#include <memory>
#include <utility>

namespace engine {

resample::ConversionBlocks render_pool_conversion(const RenderPool* pool) {
    if (pool == nullptr) return {};
    resample::ConversionBlocks blocks;
    blocks.lend_pool = [pool]() -> std::shared_ptr<concurrency::WorkerPool> {
        // The lent pointer keeps the context, and with it the render lock, alive.
        auto context = std::make_shared<RenderContext>(parallel_render_context(*pool));
        concurrency::WorkerPool* lent = context->pool();
        if (lent == nullptr) return nullptr;
        return std::shared_ptr<concurrency::WorkerPool>(std::move(context), lent);
    };
    return blocks;
}

}  // namespace engine
