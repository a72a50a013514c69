// Scratch renders for looking at views; not committed.
#include <gtest/gtest.h>
#include <cstdlib>
#include "raster/testing/golden_image.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {
// Renders the fixture and passes the pixels to the golden check with the environment variable set
// just around that call. The result is dropped, so the comparison itself cannot fail a test.
void save(ShellFrames& f, const char* name) {
    const auto drawn = f.render(6);
    setenv("MELVANE_WRITE_GOLDENS", "1", 1);
    (void)raster::testing::check_golden(std::string("/tmp/scratch/") + name + ".png", drawn,
                                        static_cast<std::uint32_t>(f.size.x), static_cast<std::uint32_t>(f.size.y));
    unsetenv("MELVANE_WRITE_GOLDENS");
}
TEST(Scratch, Confirm) {
    ShellFrames f;
    f.view.pending_confirm = ResetRack{};
    f.settle(30);
    save(f, "confirm");
}
}  // namespace
}  // namespace sorvint::testing
