/*
 * Exports a session snapshot to a batch of files. The whole batch is checked before the first file
 * is written; then the requests are handled in order, MIDI from bytes built in memory and audio as
 * a stream drawn from successive render windows. If the output rate differs from the render rate,
 * each window is rendered with the surrounding input the resampler needs and then converted. One
 * rounding function maps positions between the rates, and file length, window bounds and dither
 * seed all depend on it. An error or cancellation ends the batch, and files already written stay.
 */
#include "engine/export/delivery.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "codec/audio_export.hpp"
#include "engine/export/project_midi.hpp"
#include "engine/render/pooled_conversion.hpp"
#include "engine/render/render_windows.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_service.hpp"
#include "platform/atomic_file.hpp"

namespace engine {

namespace {

std::unexpected<EngineFault> refuse(const char* text) { return std::unexpected(EngineFault::invalid_input(text)); }

std::unexpected<EngineFault> io_fault(platform::IoError error) {
    return std::unexpected(to_engine_fault(std::move(error)));
}

MidiExportSettings midi_settings_of(const ExportRequest& request, const Project& project) {
    return {request.path, project.tuning.concert_pitch_hz, request.tempo_us_per_quarter, request.ticks_per_quarter};
}

// "." and ".." name a folder, not a file.
bool has_file_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

// Only the folder is made canonical, since the file need not exist yet. Two spellings of one
// folder then give the same result, which the check for repeated paths relies on.
std::expected<std::filesystem::path, EngineFault> resolve_destination(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    auto canonical = platform::canonical_path(folder);
    if (!canonical) return io_fault(std::move(canonical.error()));
    return *canonical / path.filename();
}

float fraction_of(float done, std::size_t count) { return std::min(1.0f, done / static_cast<float>(count)); }

}  // namespace

// Settings on the request take precedence over the project's. The result refers into one of the
// two arguments, so it must not outlive them.
const codec::ExportSettings& effective_export_settings(const ExportRequest& request, const Project& project) {
    return request.settings ? *request.settings : project.export_settings;
}

std::expected<std::uint64_t, EngineFault> convert_delivery_position(std::uint64_t position, std::uint32_t from_rate,
                                                                    std::uint32_t to_rate) {
    if (from_rate == 0) return refuse("converted position exceeds the delivery clock");
    // Adding half of from_rate rounds to the nearest frame: position 100 from 44100 to 48000 gives
    // 4822050 / 44100, which is 109. The 128-bit product cannot wrap, so the test below sees the
    // true value.
    const unsigned __int128 converted =
        (static_cast<unsigned __int128>(position) * to_rate + from_rate / 2) / from_rate;
    if (converted > UINT64_MAX) return refuse("converted position exceeds the delivery clock");
    return static_cast<std::uint64_t>(converted);
}

// Goes through the batch without writing, so that a bad last request is found before the first
// file is touched. Requests are checked in order and the first error is returned.
std::expected<void, EngineFault> check_deliverables(const Project& project, std::span<const ExportRequest> requests,
                                                    bool overwrite) {
    if (requests.empty() || requests.size() > kMaxExportRequests) {
        return refuse("export needs 1 to 128 output files");
    }
    std::vector<std::filesystem::path> resolved;
    resolved.reserve(requests.size());
    for (const ExportRequest& request : requests) {
        const codec::ExportSettings& settings = effective_export_settings(request, project);
        if (auto valid = codec::validate_export_settings(settings); !valid) {
            return std::unexpected(
                to_engine_fault(SessionError{SessionError::Invalid{std::string(codec::text(valid.error()))}}));
        }
        if (request.render.range && request.render.range->first >= request.render.range->second) {
            return refuse("export selection must have positive length");
        }
        if (!has_file_name(request.path)) return refuse("export path needs a filename");
        auto destination = resolve_destination(request.path);
        if (!destination) return std::unexpected(std::move(destination.error()));
        // Resolved paths are compared, so x.wav and ./x.wav count as one file. The comparison is
        // on the native text, so names that differ in letter case count as two.
        const bool repeated = std::ranges::any_of(
            resolved, [&](const std::filesystem::path& earlier) { return earlier.native() == destination->native(); });
        if (repeated) return refuse("export paths must be distinct");
        if (!overwrite) {
            // Links are not followed, so a link at the destination counts as an existing entry
            // whatever it points to.
            auto entry = platform::look_up_entry(*destination, platform::FollowLinks::No);
            if (!entry) return io_fault(std::move(entry.error()));
            if (entry->has_value()) {
                return io_fault(
                    platform::IoError::other("export destination already exists: " + destination->string()));
            }
        }
        if (settings.format.is_midi()) {
            if (auto midi = check_project_midi_request(project, request.render, midi_settings_of(request, project));
                !midi) {
                return std::unexpected(std::move(midi.error()));
            }
        } else if (auto target = resolve_render_target(project, request.render); !target) {
            return std::unexpected(std::move(target.error()));
        }
        resolved.push_back(*std::move(destination));
    }
    return {};
}

// Advances the seed by one stride per sample, with unsigned wrap-around. Starting at stereo frame
// 100 adds 200 strides, and 50 frames more add another 100, the same as starting at frame 150
// directly.
std::uint64_t continued_dither_seed(std::uint64_t seed, std::uint64_t first_output_frame, std::uint64_t channels) {
    return seed + kDitherSeedStride * (first_output_frame * channels);
}

codec::Dither continued_dither(const codec::Dither& dither, std::uint64_t first_output_frame, std::uint64_t channels) {
    if (const auto* tpdf = std::get_if<codec::TpdfDither>(&dither)) {
        return codec::TpdfDither{continued_dither_seed(tpdf->seed, first_output_frame, channels)};
    }
    return dither;
}

// Both bounds are rounded on their own instead of rounding a length, so selections that adjoin at
// the render rate adjoin at the output rate too. From 48000 to 44100, [100, 200) becomes [92,
// 184), and a selection starting at 200 begins at 184.
std::expected<ConvertedSelectionPlan, EngineFault> plan_converted_selection(std::uint64_t start, std::uint64_t end,
                                                                            std::uint64_t material_end,
                                                                            std::uint32_t render_rate,
                                                                            std::uint32_t output_rate,
                                                                            std::uint64_t limit_bytes) {
    ConvertedSelectionPlan plan;
    auto output_start = convert_delivery_position(start, render_rate, output_rate);
    if (!output_start) return std::unexpected(std::move(output_start.error()));
    auto output_end = convert_delivery_position(end, render_rate, output_rate);
    if (!output_end) return std::unexpected(std::move(output_end.error()));
    plan.output_start = *output_start;
    plan.output_end = *output_end;
    // Rounding keeps the order of the bounds, so with start not after end the subtraction cannot
    // wrap. At eight bytes per frame, 92 frames come to 736 bytes; a size equal to the limit
    // passes.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(plan.output_end - plan.output_start) * 8;
    if (bytes > limit_bytes) return std::unexpected(EngineFault{EngineFault::ImportLimit{bytes, limit_bytes}});
    // The input is taken to reach the end of the material when that lies past the selection, so
    // that the resampler can draw on what follows.
    auto window = resample::resampling_input_span(render_rate, std::max(end, material_end), output_rate,
                                                  plan.output_start, plan.output_end);
    if (!window) return std::unexpected(EngineFault{EngineFault::ResampleWindow{std::move(window.error())}});
    plan.window = *window;
    // Covers both the resampler's input and the selection: a window of [990, 2010) around [1000,
    // 2000) gives [990, 2010). With an empty window the selection stands alone.
    plan.render_interval = window->input_start < window->input_end
                               ? std::pair{std::min(window->input_start, start), std::max(window->input_end, end)}
                               : std::pair{start, end};
    return plan;
}

// Expects a batch that check_deliverables has passed. The overwrite flag still goes to each write,
// since a file may appear between the check and the write.
std::expected<std::vector<std::filesystem::path>, EngineFault> write_deliverables(
    const SessionSnapshot& snapshot, std::span<const ExportRequest> requests, bool overwrite,
    const concurrency::CancelToken& token, codec::JobProgressSink* sink, const AudioDeliveryStep& audio) {
    const Project& project = *snapshot.project;
    const std::size_t count = requests.size();
    std::vector<std::filesystem::path> written;
    written.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ExportRequest& request = requests[i];
        if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
        // A file counts as 0.3 done when it starts, so the first of four posts 0.075, and 0.25
        // once finished. With a null sink no progress is posted.
        if (sink)
            sink->post_job_progress(codec::kExportProgressPhase, fraction_of(static_cast<float>(i) + 0.3f, count));
        const codec::ExportSettings& settings = effective_export_settings(request, project);
        if (settings.format.is_midi()) {
            auto bytes =
                export_project_midi(project, request.render, midi_settings_of(request, project), snapshot, token);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            if (auto stored =
                    codec::write_output_bytes(request.path, std::as_bytes(std::span(*bytes)), overwrite, token);
                !stored) {
                return std::unexpected(to_engine_fault(std::move(stored.error())));
            }
        } else {
            codec::ExportProgress progress;
            if (sink) progress.kind = codec::ExportProgress::FileIndex{*sink, i, count};
            if (auto done = audio(request, settings, overwrite, token, progress); !done) {
                return std::unexpected(std::move(done.error()));
            }
        }
        written.push_back(request.path);
        if (sink) sink->post_job_progress(codec::kExportProgressPhase, fraction_of(static_cast<float>(i + 1), count));
    }
    return written;
}

namespace {

std::optional<InsertPass> export_pass(const std::shared_ptr<InsertRegistry>& inserts) {
    if (!inserts) return std::nullopt;
    return InsertPass::for_export(inserts);
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, EngineFault> export_deliverables(
    const EngineService& engine, const SessionSnapshot& snapshot, std::span<const ExportRequest> requests,
    std::shared_ptr<InsertRegistry> inserts, bool overwrite, const concurrency::CancelToken& token,
    codec::JobProgressSink* sink) {
    if (auto checked = check_deliverables(*snapshot.project, requests, overwrite); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Capturing by reference holds because write_deliverables calls the step before it returns and
    // does not keep it. The render summary is dropped, as the batch reports paths only.
    const AudioDeliveryStep audio = [&](const ExportRequest& request, const codec::ExportSettings& settings,
                                        bool replace, const concurrency::CancelToken& cancel,
                                        const codec::ExportProgress& progress) -> std::expected<void, EngineFault> {
        auto rendered = export_selection_render(engine, snapshot, request, settings, request.path, inserts, replace,
                                                cancel, progress);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        return {};
    };
    return write_deliverables(snapshot, requests, overwrite, token, sink, audio);
}

std::expected<std::vector<std::filesystem::path>, EngineFault> export_deliverables_job(
    const EngineService& engine, const SessionSnapshot& snapshot, std::span<const ExportRequest> requests,
    std::shared_ptr<InsertRegistry> inserts, bool overwrite, const concurrency::CancelToken& token,
    codec::JobProgressSink& sink) {
    return export_deliverables(engine, snapshot, requests, std::move(inserts), overwrite, token, &sink);
}

namespace {

// The windows' mixes as one stream of interleaved stereo frames; a window
// that fails stops the writer and is kept as `fault`.
class WindowStream final : public codec::PcmStream {
public:
    explicit WindowStream(WindowedRender& windows) : windows_(windows) {}

    // Positions count from the start of the stream. Ranges must move forward, because a window is
    // dropped once the next is taken. The pointer is valid until the next read; on failure the
    // result is null and the reason is in the fault member.
    const float* read(std::uint64_t first, std::uint64_t end) override {
        gathered_.clear();
        for (std::uint64_t at = first; at < end;) {
            if (at >= window_end_) {
                if (!advance()) return nullptr;
                continue;
            }
            const std::uint64_t upto = std::min(end, window_end_);
            const float* from = window_->samples.data() + (at - window_start_) * 2;
            // A range inside one window is handed out without copying.
            if (at == first && upto == end) return from;
            // With windows of 1000 frames, a read of [900, 1100) copies 100 frames from each of
            // two windows. The copy is needed because advance() lets go of the earlier one.
            gathered_.insert(gathered_.end(), from, from + (upto - at) * 2);
            at = upto;
        }
        return gathered_.data();
    }

    std::optional<EngineFault> fault;

private:
    // The next window with frames: a short last window converted to a lower
    // rate may have none.
    bool advance() {
        for (;;) {
            auto next = windows_.next();
            if (!next) {
                fault = std::move(next.error());
                return false;
            }
            if (!*next) {
                fault = EngineFault::invalid_input("windowed render ended before its frames");
                return false;
            }
            if ((*next)->mix->frame_count() == 0) continue;
            // Each window starts where the one before ended, so positions follow from frame counts
            // alone and hold at either rate.
            window_start_ = window_end_;
            window_ = std::move((*next)->mix);
            window_end_ = window_start_ + window_->frame_count();
            return true;
        }
    }

    WindowedRender& windows_;
    std::shared_ptr<const pcm::AudioBuffer> window_;
    std::uint64_t window_start_ = 0;
    std::uint64_t window_end_ = 0;
    std::vector<float> gathered_;
};

}  // namespace

std::expected<RenderOutput, EngineFault> export_selection_render(
    const EngineService& engine, const SessionSnapshot& snapshot, const ExportRequest& request,
    const codec::ExportSettings& settings, const std::filesystem::path& path, std::shared_ptr<InsertRegistry> inserts,
    bool overwrite, const concurrency::CancelToken& token, const codec::ExportProgress& progress) {
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    const std::uint32_t render_rate = snapshot.project->render_settings.sample_rate;
    // A rate of 0 in the settings stands for the render rate.
    const std::uint32_t output_rate = settings.sample_rate != 0 ? settings.sample_rate : render_rate;
    if (output_rate < 8000 || output_rate > 192000) {
        return refuse("output sample rate must be between 8000 and 192000 Hz");
    }
    const auto encoding = settings.format.audio_encoding();
    if (!encoding) return refuse("audio export needs an audio encoding");
    // Stays empty when the rates agree, and the windows then need no conversion step.
    WindowRender converted_window;
    if (output_rate != render_rate) {
        converted_window = [&](const RenderRequest& window) -> std::expected<RenderOutput, EngineFault> {
            ExportRequest part = request;
            part.render = window;
            auto converted =
                render_converted_selection(engine, snapshot, part, render_rate, output_rate, inserts, token);
            if (!converted) return std::unexpected(std::move(converted.error()));
            // The converted audio takes the place of the mix that render_converted_selection
            // cleared, so the stream reads output-rate frames without knowing of the conversion.
            converted->summary.mix = std::make_shared<const pcm::AudioBuffer>(std::move(converted->audio));
            return std::move(converted->summary);
        };
    }
    auto windows = WindowedRender::start(engine, snapshot, request.render, export_pass(inserts), token,
                                         std::move(converted_window));
    if (!windows) return std::unexpected(std::move(windows.error()));
    // The writer is given the frame count before it reads the stream. Converting the ends of the
    // full range agrees with the sum of adjoining windows, because their shared bounds round the
    // same way.
    auto first_frame = convert_delivery_position(windows->range().start, render_rate, output_rate);
    if (!first_frame) return std::unexpected(std::move(first_frame.error()));
    auto end_frame = convert_delivery_position(windows->range().end, render_rate, output_rate);
    if (!end_frame) return std::unexpected(std::move(end_frame.error()));
    // The seed is moved on to the selection's first output frame, so it depends on where in the
    // project the file begins.
    const codec::AudioExportTarget target{path, *encoding, output_rate,
                                          continued_dither(settings.dither, *first_frame, 2)};
    const codec::PcmStreamShape shape{2, output_rate, *end_frame - *first_frame};
    WindowStream stream(*windows);
    auto written = codec::write_audio_stream(target, shape, stream, overwrite, token, progress);
    // Looked at before the writer's own result, because it holds the cause when a failed window
    // made the stream stop.
    if (stream.fault) return std::unexpected(std::move(*stream.fault));
    if (!written) return std::unexpected(to_engine_fault(std::move(written.error())));
    return windows->summary();
}

// Renders one selection and resamples it. In a windowed export with differing rates this runs for
// each window, so the byte limit applies to a window by itself and not to the file.
std::expected<ConvertedSelection, EngineFault> render_converted_selection(
    const EngineService& engine, const SessionSnapshot& snapshot, const ExportRequest& request,
    std::uint32_t render_rate, std::uint32_t output_rate, std::shared_ptr<InsertRegistry> inserts,
    const concurrency::CancelToken& token) {
    auto target = resolve_render_target(*snapshot.project, request.render);
    if (!target) return std::unexpected(std::move(target.error()));
    const std::uint64_t start = target->range.start;
    const std::uint64_t end = target->range.end;
    auto plan = plan_converted_selection(start, end, target->project_end, render_rate, output_rate,
                                         engine.config().pcm_import_limit_bytes);
    if (!plan) return std::unexpected(std::move(plan.error()));
    RenderRequest widened = request.render;
    widened.range = plan->render_interval;
    auto rendered = render_project(engine, snapshot, widened, pcm::FrameRange{start, end}, export_pass(inserts), token);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    // The mix starts at render_interval.first and not at project frame 0, so the resampler is
    // given that offset.
    auto converted = resample::resample_window(plan->window, *rendered->mix, plan->render_interval.first, token,
                                               render_pool_conversion(&engine.render_pool()));
    if (!converted) return std::unexpected(EngineFault{EngineFault::ResampleWindow{std::move(converted.error())}});
    ConvertedSelection selection{*std::move(converted), *std::move(rendered)};
    // This mix is at the render rate and covers the widened interval, so it is cleared, and the
    // bounds go back to the requested range, still counted in render-rate frames.
    selection.summary.mix = nullptr;
    selection.summary.start = start;
    selection.summary.end = end;
    return selection;
}

}  // namespace engine
