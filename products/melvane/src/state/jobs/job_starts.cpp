// Every job body plugged into its spawner; the thread owns the inputs.

#include "app/state/jobs/job_bodies.hpp"

#include <utility>

namespace app {

namespace {

// Binds a job function to its input. `Input` is deduced from both arguments, so pairing a job with
// another job's input type does not compile.
template <class Input>
JobBody body_of(void (*run)(JobContext, Input), Input input) {
    // `mutable` lets the call move the stored input out, which makes a body good for one run; a
    // second call would pass on a moved-from input.
    return [run, input = std::move(input)](JobContext context) mutable { run(std::move(context), std::move(input)); };
}

}  // namespace

// Like import and open, this begins a new generation, so the session and render jobs still running
// are cancelled.
void start_demo_job(JobHub& hub, std::filesystem::path work_folder) {
    spawn_demo_job(hub, body_of(run_demo_job, std::move(work_folder)));
}
void start_import_job(JobHub& hub, std::filesystem::path path) {
    spawn_import_job(hub, body_of(run_import_job, std::move(path)));
}
void start_open_job(JobHub& hub, std::filesystem::path path) {
    spawn_open_job(hub, body_of(run_open_job, std::move(path)));
}
void start_render_job(JobHub& hub, RenderJobInput input) {
    spawn_render_job(hub, body_of(run_render_job, std::move(input)));
}
void start_reanalyze_job(JobHub& hub, ReanalyzeJobInput input) {
    spawn_reanalyze_job(hub, body_of(run_reanalyze_job, std::move(input)));
}
void start_resegment_job(JobHub& hub, ResegmentJobInput input) {
    spawn_resegment_job(hub, body_of(run_resegment_job, std::move(input)));
}
// Serves each kind of guide; which one is analysed is decided from the input on the job thread.
void start_guide_job(JobHub& hub, GuideJobInput input) {
    spawn_guide_job(hub, body_of(run_reference_analysis_job, std::move(input)));
}
void start_wav_export_job(JobHub& hub, WavExportJobInput input) {
    spawn_wav_export_job(hub, body_of(run_wav_export_job, std::move(input)));
}
void start_export_job(JobHub& hub, ExportJobInput input) {
    spawn_export_job(hub, body_of(run_export_job, std::move(input)));
}

}  // namespace app
