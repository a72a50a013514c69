// The child window's state between the owner thread and others; meant for
// ThreadSanitizer as much as for the plain build.

#include <gtest/gtest.h>

#include <thread>

#include "kavri/shell/child_window.hpp"
#include "shell/child_window_fixture.hpp"

namespace kavri {
namespace {

using namespace kavri::testing;

using ChildWindowThreads = ChildWindowTest;

TEST_F(ChildWindowThreads, AHandleDroppedOnAnotherThreadWhileTheOwnerTicks) {
    NativeChildWindow window = open(64, 32);
    const std::weak_ptr<ChildWindowShared> shared = window.shared();
    std::atomic<int> ticks{0};
    // The wake callback works on the window through the shared state, as an
    // editor frame would, while the handle goes elsewhere.
    ASSERT_TRUE(start_child_timer(window, 0, 16'000'000, [&] {
        ++ticks;
        const auto state = shared.lock();
        const std::lock_guard lock(state->input_lock);
        state->input.events.clear();
    }));
    std::atomic<bool> dropped{false};
    std::thread other([&dropped, &ticks, moved = std::move(window)]() mutable {
        while (ticks.load() == 0) std::this_thread::yield();  // the owner is ticking
        close_child_window(moved);
        dropped = true;
    });
    while (!dropped.load()) loop.tick();
    other.join();
    {
        const std::lock_guard lock(record.lock);
        ASSERT_EQ(record.close_requests.size(), 1u);
    }
    EXPECT_FALSE(shared.expired());  // the window's own reference until the owner closes it
    report({x11::ChildCloseRequest{}});
    EXPECT_TRUE(shared.expired());
    EXPECT_TRUE(loop.timers().empty());
    EXPECT_GE(ticks.load(), 1);
}

TEST_F(ChildWindowThreads, InputPushedWhileAFrameInputIsTaken) {
    NativeChildWindow window = open(320, 200);
    const std::shared_ptr<ChildWindowShared> shared = window.shared();
    constexpr int kMoves = 300;
    std::thread pusher([&] {
        for (int i = 0; i < kMoves; ++i) {
            detail::handle_child_event(*shared, x11::ChildMotion{i % 320, i % 200, 0});
        }
    });
    std::size_t taken = 0;
    std::optional<float> last_x;
    while (taken < kMoves) {
        auto input = take_child_frame_input(window, 1.0f);
        ASSERT_TRUE(input);
        for (const InputEvent& e : input->events) {
            const auto* move = std::get_if<PointerMoved>(&e);
            ASSERT_NE(move, nullptr);
            if (last_x) {
                EXPECT_EQ(move->x, static_cast<float>((static_cast<int>(*last_x) + 1) % 320));
            }
            last_x = move->x;
            ++taken;
        }
    }
    pusher.join();
    EXPECT_EQ(taken, static_cast<std::size_t>(kMoves));
}

}  // namespace
}  // namespace kavri
