/*
 * Forwards a job's progress steps to its channel, stamped with its generation.
 */
#include "app/state/jobs/job_progress.hpp"

namespace app {

void JobProgressPoster::post_job_progress(std::uint8_t phase, float fraction) {
    // Qualified with `app::` because the member of the same name hides the free function.
    app::post_job_progress(context_.sender, context_.repaint, context_.generation, phase, fraction);
}

}  // namespace app
