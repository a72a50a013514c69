/*
 * Drives the host's parameter and event objects through one 512-frame block while counting heap
 * traffic. Everything is built and reserved before the counter is constructed, so it sees just the
 * plug-in's calls and the host's own draining, preparing, finishing and clearing. The counts are
 * read before the captured events are inspected.
 */
#include <gtest/gtest.h>

#include "test_support/counting_allocator.hpp"
#include "vst3host/com/component_handler.hpp"
#include "vst3host/com/event_list.hpp"
#include "vst3host/com/output_capture.hpp"
#include "vst3host/com/parameter_changes.hpp"

namespace vst3host {
namespace {

// What a plug-in does with the host objects during one block, after they
// were built: nothing allocates or frees.
TEST(HostObjectsBlock, PluginCallsDuringABlockNeitherAllocateNorFree) {
    auto handler = HostComponentHandler::create();
    auto inputs = HostParameterChanges::create(4);
    auto events = new_input_event_list(16);
    // Eight data bytes fit four two-byte messages, and twelve text units leave three for each of
    // four chords. Sixteen points are four for each of the four queues.
    OutputCaptureConfig config{{0}, 16, 8, 12, 4, 16};
    auto capture = new_output_capture(config);
    ASSERT_TRUE(capture.has_value());
    const OutputEventBus bus[] = {{0, 16}};
    capture->events->install_buses(bus);
    std::vector<ParameterEdit> pending;
    // Room for the eight edits drained below; growing this vector inside the counted region would
    // show up as an allocation.
    pending.reserve(64);
    const std::uint8_t sysex[2] = {0xF0, 0xF7};
    const char16_t text[] = u"Am";

    test_support::AllocationCounter allocations;
    auto* h = handler->component_handler();
    for (std::uint32_t i = 0; i < 8; ++i) h->vtbl->perform_edit(h, i, 0.5);
    handler->drain_parameter_edits(pending);

    auto* in = inputs->changes();
    for (vst3_param_id id = 0; id < 4; ++id) {
        Vst3IParamValueQueue* q = in->vtbl->add_parameter_data(in, &id, nullptr);
        q->vtbl->add_point(q, 0, 0.25, nullptr);
        q->vtbl->add_point(q, 10, 0.5, nullptr);
    }
    auto* ev = events->event_list();
    Vst3Event note{};
    ev->vtbl->add_event(ev, &note);
    add_note_event(*events, {3, 0.8f, 1, 0, 64, false}, 3, 1.5);

    prepare_output_capture(*capture, 4096, 512);
    auto* out_events = capture->event_list();
    for (std::int32_t i = 0; i < 12; ++i) {
        Vst3Event e{};
        // Offsets fall from 500 to 60, so finishing has to reorder the events while allocations
        // are still being counted.
        e.sample_offset = 500 - i * 40;
        e.type = i % 3 == 0 ? VST3_EVENT_DATA : i % 3 == 1 ? VST3_EVENT_CHORD : VST3_EVENT_NOTE_ON;
        if (e.type == VST3_EVENT_DATA) e.payload.data = {2, 0, sysex};
        if (e.type == VST3_EVENT_CHORD) e.payload.chord = {0, 0, 0, 2, text};
        if (e.type == VST3_EVENT_NOTE_ON) e.payload.note_on = {0, 60, 0.0f, 0.5f, 0, i};
        out_events->vtbl->add_event(out_events, &e);
    }
    auto* out_changes = capture->parameter_changes();
    for (vst3_param_id id = 0; id < 5; ++id) {
        Vst3IParamValueQueue* q = out_changes->vtbl->add_parameter_data(out_changes, &id, nullptr);
        // Five ids ask for four queues, so the last one gets null.
        if (q == nullptr) continue;
        // The second 100 replaces the first, which leaves four points per queue.
        for (std::int32_t offset : {300, 100, 200, 100, 511}) q->vtbl->add_point(q, offset, 0.5, nullptr);
    }
    finish_output_capture(*capture, 512);
    clear_input_events(*events);
    inputs->clear();

    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(allocations.frees(), 0u);
    EXPECT_EQ(pending.size(), 8u);
    EXPECT_EQ(capture->events->rejections().out_of_memory, 0u);
    std::size_t captured = 0;
    capture->events->read_events([&](std::span<const CapturedEvent> all) { captured = all.size(); });
    EXPECT_EQ(captured, 12u);  // the payload stores hold four data events and four chords
}

}  // namespace
}  // namespace vst3host
