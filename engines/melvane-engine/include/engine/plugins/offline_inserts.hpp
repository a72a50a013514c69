#pragma once
// Render and export buffers through the tracks' hosted inserts: the render
// path over the live inserts of the FxRegistry, the snapshots an export takes
// when it starts, and the export path through replacement instances built
// from them. Every result is a new interleaved stereo buffer at the input's
// rate, or none (the caller keeps its dry buffer).

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "pcm/audio_buffer.hpp"
#include "vst3host/runtime/offline_bounce.hpp"

namespace engine {

// Track id -> the insert frozen when the export started; owned by one export.
using InsertSnapshotMap = std::map<TrackId, vst3host::InsertSnapshot>;

// Largest block an insert is activated with for renders and exports.
inline constexpr std::size_t kOfflineInsertBlockFrames = 4096;

// Left and right of `buffer`: mono copied to both sides; stereo interleaved
// pairs (an odd last sample dropped) or planar halves; n >= 2 interleaved
// channels give their first two (a partial last frame dropped); fewer than 2
// count as mono.
std::pair<std::vector<float>, std::vector<float>> split_stereo_channels(const pcm::AudioBuffer& buffer);

// Interleaved stereo at `sample_rate` over the shorter side; every sample that
// is not finite becomes 0.
pcm::AudioBuffer interleave_stereo(std::span<const float> left, std::span<const float> right,
                                   std::uint32_t sample_rate);

// [job-thread] `buffer` through the track's live insert: none without a
// usable buffer, without an entry, with the track bypassed (also when that
// happens while waiting for the activation-rate cell), with a poisoned lock,
// or when activation or processing fails. Under the rate cell the
// processor's lock is taken once (waiting): activated at the buffer's rate
// when that differs from the cell's, reset, and processed lined up with the
// input (process_insert_aligned); the insert's own bypass or a mix of 0
// returns the input as stereo.
std::optional<pcm::AudioBuffer> run_offline_insert_chain(FxRegistry& registry, TrackId track,
                                                         const pcm::AudioBuffer& buffer);

// [UI-thread] Snapshots of the requested tracks' inserts whose track bypass is
// clear, in order (a track listed twice keeps its last). Errors: "track FX
// registry unavailable"; "Could not capture <plug-in> for audio export
// (<host error>)".
[[nodiscard]] std::expected<InsertSnapshotMap, std::string> capture_inserts_for_export(
    FxRegistry& registry, std::span<const TrackId> tracks);

// [job-thread] `buffer` through a replacement instance of the track's
// snapshot, offline, cut to the input's length; success with none without a
// usable buffer or a snapshot. The replacement's own snapshot replaces the
// track's, so that a later call starts from the same state. Errors: "Could
// not prepare track vocal insert for export (<host error>)"; "Could not bounce
// audio through <plug-in> (<host error>)".
[[nodiscard]] std::expected<std::optional<pcm::AudioBuffer>, std::string> export_through_insert(
    InsertSnapshotMap& snapshots, TrackId track, const pcm::AudioBuffer& buffer);

}  // namespace engine
