/*
 * Renders a project's clip leads and voice spans side by side, or in turn when the caller asks for
 * it or the pool gives a serial context. In a batch the leads are the first task and each span is
 * a further one. Both ways return voices in job order, count into the same retained PCM and turn
 * exceptions into faults. Results are read leads first, so the fault returned does not depend on
 * which task ended first.
 */
#include "engine/render/render_blocks_parallel.hpp"

#include <optional>
#include <type_traits>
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

// One voice span's stem, counted into `retained`.
std::expected<ClipStem, EngineFault> render_span(const ClipRangesRequest& ranges, const VoiceSpanJob& job,
                                                 RetainedPcm& retained, const concurrency::CancelToken& cancel) {
    auto stem = render_clip_window(*ranges.engine, *job.context, *job.asset, job.span, job.mix, cancel);
    if (!stem) return std::unexpected(std::move(stem.error()));
    // In a batch several threads get here at once, so the account has to bear concurrent adds.
    if (auto counted = retained.add_pcm(*stem->audio); !counted) return std::unexpected(std::move(counted.error()));
    return ClipStem{job.target, std::move(*stem)};
}

// A half or a span whose exception becomes the worker failure.
template <class Work>
std::invoke_result_t<const Work&> guarded(const Work& work) {
    // There are two layers: the outer one tells whether the work threw, the inner one is its own
    // result, whose fault passes through unchanged.
    auto result = concurrency::run_render_block_guarded(work);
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
    // The spans one after the other; the first failure ends them.
    const auto voices_half = [&]() -> Leads {
        std::vector<ClipStem> stems;
        stems.reserve(spans.size());
        for (const VoiceSpanJob& job : spans) {
            auto stem = guarded([&] { return render_span(ranges, job, retained, cancel); });
            if (!stem) return std::unexpected(std::move(stem.error()));
            stems.push_back(std::move(*stem));
        }
        return stems;
    };

    std::optional<RenderContext> context;
    // Left empty for a serial run, so that the pool is not claimed for mere lookups.
    if (!serial) context.emplace(parallel_render_context(pool));
    if (!context || context->kind() == RenderContext::Kind::Serial) {
        // Guarded here too: a half that throws must not take the caller down.
        auto leads = guarded(leads_half);
        // Failed leads end a serial run before any voice is started, whereas a batch has already
        // handed out the spans.
        if (!leads) return std::unexpected(settled(std::move(leads.error()), cancel));
        auto voices = guarded(voices_half);
        if (!voices) return std::unexpected(settled(std::move(voices.error()), cancel));
        return ProjectStems{std::move(*leads), std::move(*voices)};
    }

    // The clip ranges beside every voice span, each span a task of its own.
    std::optional<Leads> leads;
    // Sized before the batch, so that each task fills its own slot and the vector never moves
    // under them.
    std::vector<std::optional<std::expected<ClipStem, EngineFault>>> voices(spans.size());
    try {
        // Task 0 is the leads and task i is span i - 1, so three spans make four tasks.
        context->pool()->run_batch(1 + spans.size(), [&](std::size_t i) {
            if (i == 0) {
                leads = guarded(leads_half);
            } else {
                voices[i - 1] = guarded([&] { return render_span(ranges, spans[i - 1], retained, cancel); });
            }
        });
    } catch (...) {
        return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    }
    // The batch is over, so the context is given up before the results are gathered.
    context.reset();
    if (!leads) return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    if (!*leads) return std::unexpected(settled(std::move(leads->error()), cancel));
    std::vector<ClipStem> stems;
    stems.reserve(spans.size());
    for (auto& voice : voices) {
        // An empty slot means that its task left no result; it is reported and not dereferenced.
        if (!voice) return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
        if (!*voice) return std::unexpected(settled(std::move(voice->error()), cancel));
        // Slots are taken in job order, which keeps the voices sorted by target for the caller's
        // merge.
        stems.push_back(std::move(**voice));
    }
    return ProjectStems{std::move(**leads), std::move(stems)};
}

}  // namespace engine
