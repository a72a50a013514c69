#pragma once
// Stand-in job bodies for the hub's tests.

#include "app/state/jobs/job_hub.hpp"

#include <atomic>
#include <future>
#include <memory>

namespace app::testing {

// A body that hands its context to the test and ends.
struct CapturedJob {
    std::shared_ptr<std::promise<JobContext>> slot = std::make_shared<std::promise<JobContext>>();
    std::future<JobContext> context = slot->get_future();

    JobBody body() {
        return [slot = slot](JobContext c) { slot->set_value(std::move(c)); };
    }
};

// A hub without an engine whose repaint callback counts its calls.
struct CountingHub {
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
    JobHub hub = create_job_hub(nullptr, [r = repaints] { r->fetch_add(1); });
};

}  // namespace app::testing
