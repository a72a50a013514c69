#pragma once
// A job's progress sink for the engine: every report becomes a kind-0
// message of the job's generation, offered without waiting. [job-thread]

#include "app/state/jobs/job_hub.hpp"

#include "codec/export_progress.hpp"

#include <cstdint>

namespace app {

class JobProgressPoster final : public codec::JobProgressSink {
public:
    explicit JobProgressPoster(JobContext& context) : context_(context) {}

    void post_job_progress(std::uint8_t phase, float fraction) override;

private:
    JobContext& context_;
};

}  // namespace app
