/*
 * Prepares all that the parallel block renderer needs for a project and runs it, so that tests can
 * compare the stems of different engines, methods or schedules. ProjectRender resolves the target,
 * makes a context for each clip and collects lead ranges and voice spans once; run and bytes can
 * then be called repeatedly on that preparation. The plain structs hold copies of the results,
 * which stay valid after the render's own buffers are gone.
 */
#pragma once
// The sung take on one warped, corrected clip with two harmony voices, and a
// render of it: every lead range and voice span through the caches and the
// render pool.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/project_creation.hpp"
#include "engine/render/render_blocks_parallel.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/voice_render.hpp"
#include "voice_fixtures.hpp"

namespace engine::testing {

// The take's project: one track, one clip at frame 0.
Project corrected_project(const VoiceTake& take);

// The reference points into the project's vectors, so adding or removing tracks or clips ends its
// use. The project must already hold a clip.
Clip& the_clip(Project& project);

// Stems as plain values, for byte comparison.
struct StemBytes {
    std::vector<float> samples;
    std::int64_t offset = 0;
    float fader = 0.0f;
    float pan = 0.0f;
    // Samples compare as floats, so 0.0 equals -0.0 and a NaN makes two stems unequal.
    friend bool operator==(const StemBytes&, const StemBytes&) = default;
};

// Stems are compared by position, so equality also asks for the same order of clips and voices.
struct RenderedStems {
    std::vector<StemBytes> leads;
    std::vector<StemBytes> voices;
    friend bool operator==(const RenderedStems&, const RenderedStems&) = default;
};

std::vector<StemBytes> bytes_of(const std::vector<ClipStem>& stems);

// Everything one render of `project` reads, kept alive for the call.
struct ProjectRender {
    ProjectRender(const VoiceTake& take, const EngineService& engine, const Project& project_in,
                  std::shared_ptr<const pitch::SynthesisMethod> method = nullptr)
        : project(project_in) {
        // Works on the member copy of the project, so that later changes to the caller's project
        // do not reach this render.
        auto resolved = resolve_render_target(project, request);
        if (!resolved) {
            ADD_FAILURE() << resolved.error().message();
            return;
        }
        target = std::move(*resolved);
        // ranges and spans keep pointers to elements of contexts. Without the reserve, a later
        // push_back could move the elements and leave the earlier pointers dangling.
        contexts.reserve(target->clips.size());
        ranges.engine = &engine;
        ranges.range = target->range;
        for (std::size_t i = 0; i < target->clips.size(); ++i) {
            const TargetClip& clip = target->clips[i];
            auto context = make_clip_render_context(engine, project, request, clip, take.decoded, take.analysis);
            if (!context) {
                ADD_FAILURE() << context.error().message();
                return;
            }
            // A given method replaces the one that the context came with; null leaves that in
            // place.
            if (method != nullptr) context->method = method;
            contexts.push_back(std::move(*context));
            const Track& track = clip.track.get();
            // Decibels become a linear factor: 0 dB gives 1, and -6 dB about 0.5.
            const TrackMix mix{static_cast<float>(std::pow(10.0, track.gain_db / 20.0)), track.pan};
            ranges.clips.push_back({&contexts.back(), &clip.asset.get(), clip.placement, mix});
            auto extent = select_voice_extent(clip, request, target->range.start, target->range.end,
                                              contexts.back().render_rate, target->with_harmonies);
            if (!extent) {
                ADD_FAILURE() << extent.error().message();
                return;
            }
            // The clip's index goes with each span, since one clip can have several spans or none.
            for (const VoiceSpan& span : *extent) spans.push_back({i, &contexts.back(), &clip.asset.get(), span, mix});
        }
        // Set after the last clip. An early return records a test failure and leaves it false,
        // with ranges and spans incomplete, so check it before calling run.
        ready = true;
    }

    std::expected<ProjectStems, EngineFault> run(const EngineService& engine, const concurrency::CancelToken& token,
                                                 bool serial = false) const {
        // Each run starts with a fresh allowance of retained PCM, so an earlier run does not use
        // up that of a later one. Pool and ceiling come from the engine passed here, while ranges
        // still points to the constructor's.
        RetainedPcm retained(engine.config().pcm_import_limit_bytes);
        return render_blocks_parallel(engine.render_pool(), ranges, spans, retained, serial, token);
    }

    // A failed render is recorded as a test failure and gives no value, so that two failed renders
    // are not taken for equal ones by accident of empty stems.
    std::optional<RenderedStems> bytes(const EngineService& engine) const {
        auto stems = run(engine, concurrency::new_cancel_token());
        if (!stems) {
            ADD_FAILURE() << stems.error().message();
            return std::nullopt;
        }
        return RenderedStems{bytes_of(stems->leads), bytes_of(stems->voices)};
    }

    Project project;
    RenderRequest request;
    std::optional<RenderTarget> target;
    // Must not grow once the constructor is done, as ranges and spans point into it. A copy of
    // this object would still point to the contexts of the original.
    std::vector<ClipRenderContext> contexts;
    ClipRangesRequest ranges;
    std::vector<VoiceSpanJob> spans;
    bool ready = false;
};

// The hit and miss counts of every cache a render goes through.
struct CacheCounts {
    std::vector<CacheStats> stats;
};

std::vector<CacheStats> cache_counts(const EngineService& engine);

// Name i belongs to entry i of what cache_counts returns.
inline const char* const kCacheNames[] = {"rendered_audio", "prepared_sources", "lead_attacks", "voice_attacks",
                                          "voice_origins",  "attacks",          "voice_inputs"};

}  // namespace engine::testing
