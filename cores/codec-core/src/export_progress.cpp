/*
 * Posts export progress to a job sink and answers whether the work may go on. The hook picks
 * file-based or frame-based reporting by the kind it holds, and both test the token before
 * posting, so a cancelled job posts nothing further.
 */
#include "codec/export_progress.hpp"

#include <algorithm>

namespace codec {

ProgressAnswer report_file_index_progress(const concurrency::CancelToken& token, JobProgressSink& sink,
                                          std::uint64_t file_index, std::uint64_t file_count) {
    if (token.is_cancelled()) return ProgressAnswer::Cancelled;
    // File 1 of 4 gives 1.3 / 4 = 0.325. The max avoids division by zero, and the min below caps
    // an index at or past the count.
    const float fraction =
        (static_cast<float>(file_index) + 0.3f) / static_cast<float>(std::max<std::uint64_t>(file_count, 1));
    sink.post_job_progress(kExportProgressPhase, std::min(1.0f, fraction));
    return ProgressAnswer::Continue;
}

ProgressAnswer report_frame_progress(const concurrency::CancelToken& token, JobProgressSink& sink,
                                     std::uint64_t frames_written, std::uint64_t total_frames) {
    if (token.is_cancelled()) return ProgressAnswer::Cancelled;
    // An unknown total of zero reports half instead of dividing by zero.
    const float fraction =
        total_frames == 0 ? 0.5f : static_cast<float>(frames_written) / static_cast<float>(total_frames);
    sink.post_job_progress(kExportProgressPhase, fraction);
    return ProgressAnswer::Continue;
}

ProgressAnswer ExportProgressHook::on_frames(std::uint64_t frames_written, std::uint64_t total_frames) {
    if (const auto* files = std::get_if<ExportProgress::FileIndex>(&progress_.kind))
        return report_file_index_progress(token_, files->sink, files->file_index, files->file_count);
    if (const auto* by_frames = std::get_if<ExportProgress::Frames>(&progress_.kind))
        return report_frame_progress(token_, by_frames->sink, frames_written, total_frames);
    // With neither kind held nothing is posted, but cancellation still works.
    return token_.is_cancelled() ? ProgressAnswer::Cancelled : ProgressAnswer::Continue;
}

}  // namespace codec
