#include "engine/render/render_blocks_parallel.hpp"

#include <optional>
#include <utility>

#include "engine/render/voice_render.hpp"
#include "sync/render_block_guard.hpp"

namespace engine {
namespace {

using Leads = std::expected<std::vector<ClipStem>, EngineFault>;

// A stage that failed after the token was set was cancelled, whatever it says.
EngineFault settled(EngineFault fault, const concurrency::CancelToken& cancel) {
    return cancel.is_cancelled() ? EngineFault::cancelled() : std::move(fault);
}

std::expected<std::vector<ClipStem>, EngineFault> render_spans(const ClipRangesRequest& ranges,
                                                               const std::vector<VoiceSpanJob>& spans,
                                                               RetainedPcm& retained,
                                                               const concurrency::CancelToken& cancel) {
    std::vector<ClipStem> stems;
    stems.reserve(spans.size());
    for (const VoiceSpanJob& job : spans) {
        auto stem = render_clip_window(*ranges.engine, *job.context, *job.asset, job.span, job.mix, cancel);
        if (!stem) return std::unexpected(std::move(stem.error()));
        if (auto counted = retained.add_pcm(*stem->audio); !counted) return std::unexpected(std::move(counted.error()));
        stems.push_back({job.target, std::move(*stem)});
    }
    return stems;
}

template <class Half>
Leads guarded(const Half& half) {
    auto result = concurrency::run_render_block_guarded(half);
    if (!result) return std::unexpected(to_engine_fault(result.error()));
    return std::move(*result);
}

}  // namespace

std::expected<ProjectStems, EngineFault> render_blocks_parallel(const RenderPool& pool, const ClipRangesRequest& ranges,
                                                                const std::vector<VoiceSpanJob>& spans,
                                                                RetainedPcm& retained, bool serial,
                                                                const concurrency::CancelToken& cancel) {
    if (cancel.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    const auto leads_half = [&]() -> Leads { return render_clip_ranges(ranges, retained, cancel); };
    const auto voices_half = [&]() -> Leads { return render_spans(ranges, spans, retained, cancel); };

    std::optional<RenderContext> context;
    if (!serial) context.emplace(parallel_render_context(pool));
    if (!context || context->kind() == RenderContext::Kind::Serial) {
        // Guarded here too: a half that throws must not take the caller down.
        auto leads = guarded(leads_half);
        if (!leads) return std::unexpected(settled(std::move(leads.error()), cancel));
        auto voices = guarded(voices_half);
        if (!voices) return std::unexpected(settled(std::move(voices.error()), cancel));
        return ProjectStems{std::move(*leads), std::move(*voices)};
    }

    std::optional<Leads> leads;
    std::optional<Leads> voices;
    try {
        context->pool()->run_batch(2, [&](std::size_t i) {
            if (i == 0) {
                leads = guarded(leads_half);
            } else {
                voices = guarded(voices_half);
            }
        });
    } catch (...) {
        return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    }
    context.reset();
    if (!leads || !voices) return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    if (!*leads) return std::unexpected(settled(std::move(leads->error()), cancel));
    if (!*voices) return std::unexpected(settled(std::move(voices->error()), cancel));
    return ProjectStems{std::move(**leads), std::move(**voices)};
}

}  // namespace engine
