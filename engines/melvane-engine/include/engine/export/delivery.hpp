#pragma once
// Files on disk from one session snapshot: 1 to 128 requests, each a WAV or
// FLAC render or a Standard MIDI File. Every request and every destination is
// checked before anything is rendered or written; the files are then
// produced one after another in request order. Audio renders on the render
// clock (the project's render rate) and is delivered on the delivery clock
// (the requested output rate). [calling thread; the snapshot is read only]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/export_progress.hpp"
#include "codec/export_settings.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/render/insert_pass.hpp"
#include "engine/render/project_render.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "resample/offline_resample.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// One file to produce.
struct ExportRequest {
    RenderRequest render;                           // its range is the selection, on the render clock
    std::optional<codec::ExportSettings> settings;  // none: the project's export settings
    std::filesystem::path path;                     // destination; its folder must exist
    std::uint32_t tempo_us_per_quarter = 500000;    // MIDI only
    std::uint16_t ticks_per_quarter = 960;          // MIDI only

    friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

inline constexpr std::size_t kMaxExportRequests = 128;
// How far the writers' dither generator advances per sample.
inline constexpr std::uint64_t kDitherSeedStride = 0x3C6EF372FE94F82Aull;

// The request's settings, else the project's.
const codec::ExportSettings& effective_export_settings(const ExportRequest& request, const Project& project);

// `position` carried from `from_rate` to `to_rate`, halves rounding up, in
// 128 bits. Error: InvalidInput "converted position exceeds the delivery
// clock" when the result does not fit 64 bits or `from_rate` is 0.
[[nodiscard]] std::expected<std::uint64_t, EngineFault> convert_delivery_position(std::uint64_t position,
                                                                                  std::uint32_t from_rate,
                                                                                  std::uint32_t to_rate);

// The check pass, nothing rendered or written. In this order, the first
// failure ending it: InvalidInput "export needs 1 to 128 output files"; then
// per request: Project from validate_export_settings; InvalidInput "export
// selection must have positive length" (also for a reversed one); "export
// path needs a filename"; Io when the folder (the parent, or ".") has no
// canonical form; InvalidInput "export paths must be distinct" (resolved
// paths compared byte for byte); without `overwrite`, Io "export destination
// already exists: <resolved path>" for any entry there (a dangling link
// included), or Io when the lookup fails; then check_project_midi_request's
// errors for a MIDI request and resolve_render_target's for an audio one.
[[nodiscard]] std::expected<void, EngineFault> check_deliverables(const Project& project,
                                                                  std::span<const ExportRequest> requests,
                                                                  bool overwrite);

// The dither seed that continues, at output frame `first_output_frame`, the
// generator of an export that started at frame 0: seed + stride × (frame ×
// channels), wrapping.
std::uint64_t continued_dither_seed(std::uint64_t seed, std::uint64_t first_output_frame, std::uint64_t channels);
// `dither` with its seed continued; no dither stays none.
codec::Dither continued_dither(const codec::Dither& dither, std::uint64_t first_output_frame, std::uint64_t channels);

// What a selection [s, e) delivered at another rate needs rendered.
struct ConvertedSelectionPlan {
    std::uint64_t output_start = 0;  // s' on the delivery clock
    std::uint64_t output_end = 0;    // e'
    resample::ResamplingWindow window;
    std::pair<std::uint64_t, std::uint64_t> render_interval;  // half-open, on the render clock
};

// Plans delivering [start, end) of a render at `render_rate` at
// `output_rate`, when the target's material ends at `material_end`. Errors:
// convert_delivery_position's; ImportLimit when (e' − s') × 8 bytes exceed
// `limit_bytes`; ResampleWindow from resampling_input_span.
[[nodiscard]] std::expected<ConvertedSelectionPlan, EngineFault> plan_converted_selection(
    std::uint64_t start, std::uint64_t end, std::uint64_t material_end, std::uint32_t render_rate,
    std::uint32_t output_rate, std::uint64_t limit_bytes);

// Writes one audio request at `path` in `settings`; the delivery pass hands
// it the overwrite switch, the token and the writers' progress kind.
using AudioDeliveryStep = std::function<std::expected<void, EngineFault>(
    const ExportRequest& request, const codec::ExportSettings& settings, bool overwrite,
    const concurrency::CancelToken& token, const codec::ExportProgress& progress)>;

// The write pass over requests that passed check_deliverables: per request,
// Cancelled when the token is set; with a sink, phase 4 at min(1, (i + 0.3) /
// n); a MIDI request through export_project_midi and write_output_bytes, an
// audio request through `audio` (file-index progress with a sink, else
// cancellation only); with a sink, min(1, (i + 1) / n). The first error ends
// it; files written before stay. Returns the requests' paths as given.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, EngineFault> write_deliverables(
    const SessionSnapshot& snapshot, std::span<const ExportRequest> requests, bool overwrite,
    const concurrency::CancelToken& token, codec::JobProgressSink* sink, const AudioDeliveryStep& audio);

// A selection rendered on the render clock and converted to the output rate.
struct ConvertedSelection {
    pcm::AudioBuffer audio;  // exactly the output frames [s', e') at the output rate
    RenderOutput summary;    // its start and end are the selection [s, e); its mix is null
};

// Checks every request and destination (check_deliverables), then writes the
// files in request order (write_deliverables), audio through
// export_selection_render with the export insert pass when `inserts` is
// given. Returns the requests' paths as given.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, EngineFault> export_deliverables(
    const EngineService& engine, const SessionSnapshot& snapshot, std::span<const ExportRequest> requests,
    std::shared_ptr<InsertRegistry> inserts, bool overwrite, const concurrency::CancelToken& token,
    codec::JobProgressSink* sink = nullptr);

// export_deliverables reporting to the job's sink.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, EngineFault> export_deliverables_job(
    const EngineService& engine, const SessionSnapshot& snapshot, std::span<const ExportRequest> requests,
    std::shared_ptr<InsertRegistry> inserts, bool overwrite, const concurrency::CancelToken& token,
    codec::JobProgressSink& sink);

// One audio file of `request` at `path` in `settings`, without the checks of
// export_deliverables, rendered and written in ordered windows
// (WindowedRender; at another output rate each window through
// render_converted_selection); returns the windows' summary without samples.
// Errors: Cancelled; InvalidInput "output sample rate must be between 8000
// and 192000 Hz", or "audio export needs an audio encoding" for MIDI
// settings; the render's (render_project's or render_converted_selection's);
// convert_delivery_position's; the writer's, converted case for case.
[[nodiscard]] std::expected<RenderOutput, EngineFault> export_selection_render(
    const EngineService& engine, const SessionSnapshot& snapshot, const ExportRequest& request,
    const codec::ExportSettings& settings, const std::filesystem::path& path, std::shared_ptr<InsertRegistry> inserts,
    bool overwrite, const concurrency::CancelToken& token, const codec::ExportProgress& progress);

// The request's selection [s, e) (present) delivered at `output_rate`:
// renders only the stretch the converter reads, metered over [s, e), and
// converts it. Errors: resolve_render_target's; plan_converted_selection's;
// render_project's; ResampleWindow from the conversion.
[[nodiscard]] std::expected<ConvertedSelection, EngineFault> render_converted_selection(
    const EngineService& engine, const SessionSnapshot& snapshot, const ExportRequest& request,
    std::uint32_t render_rate, std::uint32_t output_rate, std::shared_ptr<InsertRegistry> inserts,
    const concurrency::CancelToken& token);

}  // namespace engine
