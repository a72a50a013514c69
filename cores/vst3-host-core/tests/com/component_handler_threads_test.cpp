#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vst3host/com/component_handler.hpp"

namespace vst3host {
namespace {

// One thread edits and restarts like a plug-in's UI thread while another
// drains like the audio side: every edit arrives once, in order.
TEST(HostComponentHandlerThreads, DrainingWhileEditingLosesAndRepeatsNothing) {
    constexpr std::uint32_t kEdits = 20000;
    auto handler = HostComponentHandler::create();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        auto* face = handler->component_handler();
        for (std::uint32_t i = 0; i < kEdits; ++i) {
            // Stay below the queue limit, where nothing may be dropped.
            while (handler->pending_edit_count() >= HostComponentHandler::kEditLimit - 1) std::this_thread::yield();
            face->vtbl->perform_edit(face, i, 0.5);
            if (i % 1000 == 0) face->vtbl->restart_component(face, VST3_RESTART_IO_CHANGED);
        }
        done.store(true, std::memory_order_release);
    });
    std::vector<std::uint32_t> received;
    std::vector<ParameterEdit> block;
    block.reserve(64);
    std::uint32_t last_layout = 0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        block.clear();
        handler->drain_parameter_edits(block);
        for (const ParameterEdit& edit : block) received.push_back(edit.parameter_id);
        const std::uint32_t layout = handler->layout_generation();
        EXPECT_GE(layout, last_layout);
        EXPECT_GE(handler->mapping_generation(), layout);
        last_layout = layout;
        if (finished && handler->pending_edit_count() == 0) break;
    }
    editor.join();
    ASSERT_EQ(received.size(), kEdits);
    for (std::uint32_t i = 0; i < kEdits; ++i) ASSERT_EQ(received[i], i);
    EXPECT_EQ(handler->layout_generation(), kEdits / 1000);
}

}  // namespace
}  // namespace vst3host
