#pragma once
// The offline mix of a render through the tracks' plug-in inserts: each
// track's stems mixed to one stereo buffer and run through its insert before
// the final mixdown. The engine reaches the hosted inserts only through
// InsertRegistry, which the plug-in host implements. [job-thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/render/clip_lead.hpp"
#include "engine/render/render_stems.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The per-track insert registry as the engine sees it. Every call takes the
// registry's own lock; the buffers are interleaved stereo at the render rate.
class InsertRegistry {
public:
    virtual ~InsertRegistry() = default;

    // [any-thread] The track has an insert that is not bypassed.
    virtual bool is_track_insert_enabled(const TrackId& track) = 0;
    // [job-thread] The track's insert run offline over `stereo`; none: keep
    // the dry stems.
    virtual std::optional<pcm::AudioBuffer> run_offline_insert_chain(const TrackId& track,
                                                                     const pcm::AudioBuffer& stereo) = 0;
    // [job-thread] `stereo` rendered through the track's insert for export;
    // none: keep the dry stems. Error: the host's fault, "Could not prepare
    // track vocal insert for export (<detail>)" among them.
    virtual std::expected<std::optional<pcm::AudioBuffer>, EngineFault> export_through_insert(
        const TrackId& track, const pcm::AudioBuffer& stereo) = 0;
};

// The plug-in context of a render; a render without one is the absent form.
struct InsertPass {
    enum class Kind : std::uint8_t { Playback = 1, Export = 2 };

    Kind kind = Kind::Playback;
    std::shared_ptr<InsertRegistry> registry;  // never null

    static InsertPass playback(std::shared_ptr<InsertRegistry> registry) {
        return {Kind::Playback, std::move(registry)};
    }
    static InsertPass for_export(std::shared_ptr<InsertRegistry> registry) {
        return {Kind::Export, std::move(registry)};
    }
};

// A rendered stem with the track it belongs to.
struct TrackStem {
    TrackId track;
    RenderStem stem;
};

// What the pass mixes over and within which limits.
struct InsertMixRequest {
    bool corrected = true;  // the request's switch: off passes the stems on unchanged
    std::uint32_t sample_rate = 0;
    pcm::FrameRange range;                  // the render range [start, end)
    std::uint64_t memory_budget_bytes = 0;  // the engine's pcm_import_limit_bytes
};

// The stems for the final mixdown. Unchanged (in order) when `corrected` is
// off, without a pass or without stems. Otherwise groups by track, in the
// order the tracks first appear; each group, after a token test (Cancelled):
// in a playback render a track whose insert is not enabled passes as it is;
// else its stems are mixed over the range (mix_render_stems; the 8 bytes per
// frame are added to `retained` first, ImportLimit above the limit), run
// through the offline chain (playback) or the export path (export, whose fault
// ends the pass), and replaced by one stem of the processed buffer at the
// range start, gain 1, pan 0; an insert that yields nothing keeps the group's
// stems. A processed buffer takes the mix's place in `retained`. Errors
// also: InvalidInput "mix position exceeds its signed frame range" when the
// start does not fit a signed 64-bit frame.
[[nodiscard]] std::expected<std::vector<RenderStem>, EngineFault> offline_insert_mix(
    std::vector<TrackStem> stems, const InsertMixRequest& request, const std::optional<InsertPass>& pass,
    RetainedPcm& retained, const concurrency::CancelToken& token);

// Blends a processed block into the dry one, channel by channel: for each
// index below the shorter of the two, dry = wet x mix + dry x (1 - mix), in
// 32-bit floats. Channels beyond the smaller count are left alone.
void mix_insert_output(std::span<const std::vector<float>> wet, std::span<std::vector<float>> dry, float mix);

}  // namespace engine
