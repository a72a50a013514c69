#pragma once
// The job hub: starts every background job of the main window on a thread of
// its own, hands it a job context, tells old work from new through the session
// generation and the render sequence, and carries the jobs' messages back to
// the UI thread over one bounded channel. The UI thread owns the hub; job
// threads touch only their context.

#include "app/state/jobs/job_message.hpp"

#include "engine/playback/repaint_callback.hpp"
#include "sync/cancel_token.hpp"
#include "sync/channel.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class EngineService;
}

namespace app {

inline constexpr std::size_t kJobChannelCapacity = 64;
inline constexpr std::chrono::milliseconds kJobShutdownWait{2000};

namespace detail {
struct LiveJobs;
}

struct JobHub {
    concurrency::Sender<JobMessage> sender;
    concurrency::Receiver<JobMessage> receiver;
    std::shared_ptr<const engine::EngineService> engine;
    engine::RepaintCallback repaint;  // thread-safe; asks the window for a frame
    concurrency::CancelToken session_token;  // every job of the generation but renders
    concurrency::CancelToken render_token;   // the one running render
    std::uint64_t generation = 1;            // saturating
    std::uint64_t render_sequence = 0;       // saturating
    std::shared_ptr<detail::LiveJobs> live_jobs;  // job threads not yet ended
};

// What one job thread owns: its clones of the sending end, the engine, the
// repaint callback and its token, and the generation (for a render also the
// render sequence) current when it was started.
struct JobContext {
    concurrency::Sender<JobMessage> sender;
    std::shared_ptr<const engine::EngineService> engine;
    engine::RepaintCallback repaint;
    concurrency::CancelToken token;
    std::uint64_t generation = 0;
    std::uint64_t render_sequence = 0;
};

// A job's body; it captures the job's inputs and owns them.
using JobBody = std::move_only_function<void(JobContext)>;

// [ui-thread] A channel of kJobChannelCapacity, two fresh tokens, generation 1,
// render sequence 0.
JobHub create_job_hub(std::shared_ptr<const engine::EngineService> engine, engine::RepaintCallback repaint);

// [ui-thread] The context of a job started now; `render` picks the render token.
JobContext clone_job_context(const JobHub& hub, bool render);

// [ui-thread] Cancels both tokens, replaces them and returns the new
// generation: every running job stops and every older message is stale.
std::uint64_t begin_job_generation(JobHub& hub);

// [ui-thread] Every message waiting, in arrival order, without blocking.
std::vector<JobMessage> drain_job_messages(JobHub& hub);

// [ui-thread] Whether a drained message still counts: its generation is the
// hub's, and for a render result its render sequence too.
bool is_current_job_message(const JobHub& hub, const JobMessage& message) noexcept;

// [job-thread] Offers a kind-0 message without waiting (dropped when the
// channel is full or gone), then repaints.
void post_job_progress(concurrency::Sender<JobMessage>& sender, const engine::RepaintCallback& repaint,
                       std::uint64_t generation, std::uint8_t phase, float fraction);

// [job-thread] Sends a result, waiting while the channel is full; dropped
// once the hub is gone. Then repaints.
void post_job_result(concurrency::Sender<JobMessage>& sender, const engine::RepaintCallback& repaint,
                     JobMessage message);

// [ui-thread] The spawners: each names its thread ("pitch-demo", ...), starts
// `body` on it with the job's context and lets it run. Demo, import and open
// begin a new generation first; a render cancels and replaces only the render
// token and advances the render sequence. A thread the system refuses to
// start is dropped without a message.
void spawn_demo_job(JobHub& hub, JobBody body);
void spawn_import_job(JobHub& hub, JobBody body);
void spawn_open_job(JobHub& hub, JobBody body);
void spawn_render_job(JobHub& hub, JobBody body);
void spawn_reanalyze_job(JobHub& hub, JobBody body);
void spawn_resegment_job(JobHub& hub, JobBody body);
void spawn_guide_job(JobHub& hub, JobBody body);
void spawn_wav_export_job(JobHub& hub, JobBody body);
void spawn_export_job(JobHub& hub, JobBody body);

// [ui-thread] At exit: closes the channel (a result waiting for room is
// dropped, every later post is a no-op), cancels both tokens and waits for
// every job thread to end, at most `wait` (none: for as long as it takes).
// Returns how many are still running.
std::size_t shutdown_job_hub(JobHub& hub, std::optional<std::chrono::milliseconds> wait = kJobShutdownWait);

}  // namespace app
