#pragma once
// Guard of one render pool job: an exception escaping the block becomes an
// error value instead of crossing the pool.

#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

namespace concurrency {

// A render block failed by an escaping exception. The engine reports it as its
// I/O case with the same text.
struct RenderWorkerFailed {
    static constexpr std::string_view message() { return "audio rendering worker failed"; }
};

// Runs `block` and returns its result, or RenderWorkerFailed when it throws.
template <class Block>
auto run_render_block_guarded(Block&& block) noexcept
    -> std::expected<std::invoke_result_t<Block>, RenderWorkerFailed> {
    try {
        return std::forward<Block>(block)();
    } catch (...) {
        return std::unexpected(RenderWorkerFailed{});
    }
}

}  // namespace concurrency
