/*
 * Runs jobs on detached threads and brings their messages back through a bounded channel.
 * start_job chooses the cancel token and counters for a job, clones them into a JobContext and
 * starts the thread. Messages carry those counters, so after drain_job_messages has collected
 * them, is_current_job_message can tell current ones from outdated ones. Only the count of live
 * jobs is guarded by a mutex; the hub's other fields change without a lock, so calls that modify
 * the hub must not overlap.
 */
#include "app/state/jobs/job_hub.hpp"

#include "platform/threads.hpp"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace app {

namespace detail {

// Counts the job threads still running, so that the exit can wait for them.
struct LiveJobs {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t count = 0;

    void add() {
        std::lock_guard guard(lock);
        ++count;
    }
    void remove() {
        std::lock_guard guard(lock);
        --count;
        ended.notify_all();
    }
};

}  // namespace detail

namespace {

// Stays at the maximum instead of wrapping to 0, so a counter never falls back to a number that an
// old message may still carry.
std::uint64_t saturating_next(std::uint64_t value) noexcept {
    return value == std::numeric_limits<std::uint64_t>::max() ? value : value + 1;
}

// Cancels `token` and puts a fresh one in its place; holders of the old one
// see it cancelled.
void replace_token(concurrency::CancelToken& token) {
    // The cancel must come before the assignment, since afterwards `token` no longer leads to the
    // one that running jobs watch.
    token.cancel();
    token = concurrency::new_cancel_token();
}

enum class JobStart : std::uint8_t {
    SameGeneration,  // shares the session token
    NewGeneration,   // begins a new session generation first
    Render,          // replaces the render token, advances the render sequence
};

// `thread_name` is read on the detached thread after this call may have returned, so it must view
// text that outlives the call; the spawners pass string literals.
void start_job(JobHub& hub, std::string_view thread_name, JobStart start, JobBody body) {
    if (start == JobStart::NewGeneration) {
        begin_job_generation(hub);
    } else if (start == JobStart::Render) {
        replace_token(hub.render_token);
        hub.render_sequence = saturating_next(hub.render_sequence);
    }
    // Cloned after the counters have moved: with the hub at generation 1, an import job's context
    // carries 2, and messages stamped 1 are outdated from then on.
    JobContext context = clone_job_context(hub, start == JobStart::Render);
    std::shared_ptr<detail::LiveJobs> live = hub.live_jobs;
    // Counted before the thread exists, so a shutdown right after this call cannot find zero
    // before the thread first runs.
    live->add();
    try {
        std::thread([name = thread_name, live, context = std::move(context), body = std::move(body)]() mutable {
            (void)platform::set_current_thread_name(name);
            try {
                body(std::move(context));
            } catch (...) {
                // A body reports its own failures; anything escaping ends only its job.
            }
            body = nullptr;  // the inputs go before the thread counts as ended
            live->remove();
        }).detach();
    } catch (const std::system_error&) {
        // Takes back the add above. A token or counter already replaced for this start stays
        // replaced, so the older jobs remain cancelled.
        live->remove();  // the job does not run and posts nothing
    }
}

}  // namespace

JobHub create_job_hub(std::shared_ptr<const engine::EngineService> engine, engine::RepaintCallback repaint) {
    auto [sender, receiver] = concurrency::make_bounded_channel<JobMessage>(kJobChannelCapacity);
    return JobHub{std::move(sender),
                  std::move(receiver),
                  std::move(engine),
                  std::move(repaint),
                  concurrency::new_cancel_token(),
                  concurrency::new_cancel_token(),
                  1,
                  0,
                  std::make_shared<detail::LiveJobs>()};
}

JobContext clone_job_context(const JobHub& hub, bool render) {
    return JobContext{hub.sender, hub.engine, hub.repaint, render ? hub.render_token : hub.session_token,
                      hub.generation, hub.render_sequence};
}

std::uint64_t begin_job_generation(JobHub& hub) {
    // Both tokens go, since a render belongs to the session it was started in. The render sequence
    // can stay: the generation check alone rejects older renders.
    replace_token(hub.session_token);
    replace_token(hub.render_token);
    hub.generation = saturating_next(hub.generation);
    return hub.generation;
}

std::vector<JobMessage> drain_job_messages(JobHub& hub) { return hub.receiver.drain(); }

bool is_current_job_message(const JobHub& hub, const JobMessage& message) noexcept {
    if (job_message_generation(message) != hub.generation) return false;
    // Renders replace each other within one generation, so they need a second test: after renders
    // 4 and 5 of the same generation, the result of 4 is rejected.
    const auto* render = std::get_if<RenderFinished>(&message);
    return render == nullptr || render->render_sequence == hub.render_sequence;
}

// The outcome of try_send is ignored: a step that cannot be sent is lost, and the repaint is still
// requested.
void post_job_progress(concurrency::Sender<JobMessage>& sender, const engine::RepaintCallback& repaint,
                       std::uint64_t generation, std::uint8_t phase, float fraction) {
    (void)sender.try_send(JobProgress{phase, fraction, generation});
    if (repaint) repaint();
}

void post_job_result(concurrency::Sender<JobMessage>& sender, const engine::RepaintCallback& repaint,
                     JobMessage message) {
    (void)sender.send(std::move(message));
    if (repaint) repaint();
}

void spawn_demo_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-demo", JobStart::NewGeneration, std::move(body));
}
void spawn_import_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-import", JobStart::NewGeneration, std::move(body));
}
void spawn_open_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-open", JobStart::NewGeneration, std::move(body));
}
void spawn_render_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-render", JobStart::Render, std::move(body));
}
void spawn_reanalyze_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-reanalyze", JobStart::SameGeneration, std::move(body));
}
void spawn_resegment_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-resegment", JobStart::SameGeneration, std::move(body));
}
void spawn_guide_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-guide", JobStart::SameGeneration, std::move(body));
}
void spawn_wav_export_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-export-wav", JobStart::SameGeneration, std::move(body));
}
void spawn_export_job(JobHub& hub, JobBody body) {
    start_job(hub, "pitch-export", JobStart::SameGeneration, std::move(body));
}

// Without `wait` this blocks until every job has ended; with it, the return value is the number
// still running, so 0 means that all ended in time. Both tokens are cancelled before the wait, so
// jobs are told to stop first.
std::size_t shutdown_job_hub(JobHub& hub, std::optional<std::chrono::milliseconds> wait) {
    hub.receiver.close();
    hub.session_token.cancel();
    hub.render_token.cancel();
    detail::LiveJobs& live = *hub.live_jobs;
    std::unique_lock guard(live.lock);
    // Tested before the first sleep, so a hub without jobs returns at once, and again on each
    // wake-up, because remove() notifies for every job and not just the last.
    const auto ended = [&] { return live.count == 0; };
    if (wait) live.ended.wait_for(guard, *wait, ended);
    else live.ended.wait(guard, ended);
    return live.count;
}

}  // namespace app
