#pragma once
// How an export reports progress: cancellation only, the index of the file
// being written among several, or the frames written of one file.

#include <cstdint>
#include <functional>
#include <variant>

#include "codec/write_progress.hpp"
#include "sync/cancel_token.hpp"

namespace codec {

// Where an export job's progress goes (the job hub's channel).
class JobProgressSink {
public:
    // [job thread] `phase` is kExportProgressPhase; `fraction` in 0..=1.
    virtual void post_job_progress(std::uint8_t phase, float fraction) = 0;

protected:
    ~JobProgressSink() = default;
};

inline constexpr std::uint8_t kExportProgressPhase = 4;

struct ExportProgress {
    struct CancellationOnly {};
    // File `file_index` (0-based) of `file_count`.
    struct FileIndex {
        std::reference_wrapper<JobProgressSink> sink;
        std::uint64_t file_index = 0;
        std::uint64_t file_count = 0;
    };
    struct Frames {
        std::reference_wrapper<JobProgressSink> sink;
    };

    std::variant<CancellationOnly, FileIndex, Frames> kind = CancellationOnly{};
};

// [job thread] Cancelled when `token` is set; otherwise posts
// min(1, (index + 0.3) / max(count, 1)) in single precision and continues.
ProgressAnswer report_file_index_progress(const concurrency::CancelToken& token, JobProgressSink& sink,
                                          std::uint64_t file_index, std::uint64_t file_count);

// [job thread] Cancelled when `token` is set; otherwise posts written / total
// in single precision (0.5 for an empty file) and continues.
ProgressAnswer report_frame_progress(const concurrency::CancelToken& token, JobProgressSink& sink,
                                     std::uint64_t frames_written, std::uint64_t total_frames);

// The writers' hook for one export of the given kind.
class ExportProgressHook final : public WriteProgress {
public:
    ExportProgressHook(const concurrency::CancelToken& token, const ExportProgress& progress)
        : token_(token), progress_(progress) {}

    ProgressAnswer on_frames(std::uint64_t frames_written, std::uint64_t total_frames) override;

private:
    const concurrency::CancelToken& token_;
    const ExportProgress& progress_;
};

}  // namespace codec
