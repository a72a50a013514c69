/*
 * Checks that requests recorded in a kit context wait there until the application answers them; no
 * frame is needed for this.
 */
#include "kavri/window_requests.hpp"

#include <gtest/gtest.h>

#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

TEST(WindowRequests, ACloseRequestStaysPendingUntilCancelled) {
    KitContext context;
    EXPECT_FALSE(is_close_requested(context));
    record_close_request(context);
    EXPECT_TRUE(is_close_requested(context));
    cancel_close_request(context);
    EXPECT_FALSE(is_close_requested(context));
}

TEST(WindowRequests, DroppedFilesAreTakenOnceInDropOrder) {
    KitContext context;
    record_dropped_file(context, {std::filesystem::path("/takes/a.wav")});
    // A drop without a path is still an entry and keeps its place between the others.
    record_dropped_file(context, {std::nullopt});
    record_dropped_file(context, {std::filesystem::path("/takes/b.melvane")});
    const std::vector<DroppedFile> taken = take_dropped_files(context);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].path, std::filesystem::path("/takes/a.wav"));
    EXPECT_FALSE(taken[1].path);
    EXPECT_EQ(taken[2].path, std::filesystem::path("/takes/b.melvane"));
    // Taking empties the list, so a second take finds nothing.
    EXPECT_TRUE(take_dropped_files(context).empty());
}

}  // namespace
}  // namespace kavri
