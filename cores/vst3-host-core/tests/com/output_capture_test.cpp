/*
 * Checks how events and parameter points written by a plug-in are captured. A capture is built
 * from a config, opened for a block with a start position and a frame count, written through the
 * plug-in's interfaces, and closed by the finish step. Block offsets become positions on a longer
 * timeline, which the host reads back through callbacks after finishing. Writes are accepted just
 * while a block is open, and refusals are counted by reason. Event storage and counters carry on
 * from block to block until a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vst3host/com/output_capture.hpp"

namespace vst3host {
namespace {

// Builds a capture for the tests below. Data room is asked for only along with events, because a
// config with payload room but no buses is refused.
OutputCapture capture_for(std::vector<std::uint32_t> buses, std::uint64_t events, std::uint64_t queues,
                          std::uint64_t points) {
    OutputCaptureConfig config;
    config.event_buses = std::move(buses);
    config.event_capacity = events;
    config.data_capacity = events == 0 ? 0 : 16;
    config.parameter_queue_count = queues;
    config.point_capacity = points;
    auto capture = new_output_capture(config);
    EXPECT_TRUE(capture.has_value());
    return std::move(*capture);
}

// The config fields are, in order, buses, event capacity, data room, text room, queue count and
// point capacity. Buses need event capacity and the reverse, and queues need points and the
// reverse. 2147483648 is one more than a signed 32-bit count can hold. The 1 << 62 case is
// consistent in itself, so it gets as far as reserving memory and fails there with a different
// error kind.
TEST(OutputCaptureConfigCheck, InconsistentConfigsAreRefused) {
    struct Case {
        const char* name;
        OutputCaptureConfig config;
        std::optional<Vst3HostErrorKind> refused;
    };
    const Case cases[] = {
        {"nothing captured", {}, std::nullopt},
        {"events and parameters", {{0, 2}, 8, 16, 4, 2, 8}, std::nullopt},
        {"repeated bus", {{1, 1}, 8, 0, 0, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"buses without capacity", {{0}, 0, 0, 0, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"capacity without buses", {{}, 4, 0, 0, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"payload room without buses", {{}, 0, 8, 0, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"text room without buses", {{}, 0, 0, 8, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"queues without points", {{}, 0, 0, 0, 2, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"points without queues", {{}, 0, 0, 0, 0, 2}, Vst3HostErrorKind::InvalidOutputCapture},
        {"event capacity past the limit", {{0}, 2147483648u, 0, 0, 0, 0}, Vst3HostErrorKind::InvalidOutputCapture},
        {"point capacity past the limit", {{}, 0, 0, 0, 1, 2147483648u}, Vst3HostErrorKind::InvalidOutputCapture},
        {"unreservable payload room", {{0}, 1, 1ull << 62, 0, 0, 0}, Vst3HostErrorKind::OutputCaptureReserve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto capture = new_output_capture(c.config);
        ASSERT_EQ(capture.has_value(), !c.refused.has_value());
        if (c.refused) {
            EXPECT_EQ(capture.error().kind(), *c.refused);
        }
    }
    // A config that captures nothing still succeeds, but both interfaces are null, so callers have
    // to check them before use.
    const auto empty = new_output_capture({});
    EXPECT_EQ(empty->event_list(), nullptr);
    EXPECT_EQ(empty->parameter_changes(), nullptr);
}

// The tag travels as the note id, so a test can tell which event it reads back. A note expression
// is used because it is accepted on a bus whose channel count has not been installed, where a
// note-on is refused.
Vst3Event event_on(std::int32_t bus, std::int32_t offset, std::int32_t tag) {
    Vst3Event e{};
    e.bus_index = bus;
    e.sample_offset = offset;
    e.type = VST3_EVENT_NOTE_EXPRESSION_VALUE;
    e.payload.note_expression_value = {0, tag, 0.5};
    return e;
}

TEST(OutputEventCapture, AddEventChecksInOrderAndCountsRejections) {
    OutputCapture capture = capture_for({3, 1}, 3, 0, 0);
    auto* l = capture.event_list();
    Vst3Event early = event_on(1, 0, 0);
    EXPECT_EQ(l->vtbl->add_event(l, &early), VST3_INVALID_ARGUMENT);  // no open block
    prepare_output_capture(capture, 1000, 16);
    struct Case {
        const char* name;
        Vst3Event event;
        vst3_tresult expected;
    };
    Vst3Event unknown_type = event_on(3, 0, 0);
    unknown_type.type = 12;
    // The cases run against one list, so their order matters: the three accepted events use up the
    // capacity of 3, and only then can a valid event be refused for lack of room. With 16 frames,
    // offset 15 is the last one allowed.
    const Case cases[] = {
        {"configured bus", event_on(3, 15, 1), VST3_RESULT_OK},
        {"offset at the block's end", event_on(3, 16, 0), VST3_INVALID_ARGUMENT},
        {"negative offset", event_on(3, -1, 0), VST3_INVALID_ARGUMENT},
        {"negative bus", event_on(-1, 0, 0), VST3_INVALID_ARGUMENT},
        {"unconfigured bus", event_on(2, 0, 0), VST3_INVALID_ARGUMENT},
        {"unknown type", unknown_type, VST3_NOT_IMPLEMENTED},
        {"other bus", event_on(1, 4, 2), VST3_RESULT_OK},
        {"note on a bus of no channels yet", [] {
             Vst3Event e = event_on(1, 0, 0);
             e.type = VST3_EVENT_NOTE_ON;
             e.payload.note_on = {0, 60, 0.0f, 0.5f, 0, 1};
             return e;
         }(),
         VST3_INVALID_ARGUMENT},
        {"third", event_on(1, 4, 3), VST3_RESULT_OK},
        {"full", event_on(1, 5, 4), VST3_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Event e = c.event;
        EXPECT_EQ(l->vtbl->add_event(l, &e), c.expected);
    }
    EXPECT_EQ(l->vtbl->add_event(l, nullptr), VST3_INVALID_ARGUMENT);
    const EventRejections rejections = capture.events->rejections();
    // Five table cases, the null event and the event sent before the block was opened make seven,
    // so opening a block does not clear the counters.
    EXPECT_EQ(rejections.invalid_argument, 7u);
    EXPECT_EQ(rejections.not_implemented, 1u);
    EXPECT_EQ(rejections.out_of_memory, 1u);
    EXPECT_EQ(l->vtbl->get_event_count(l), 3);
    Vst3Event read{};
    // While the block is open, events are read in the order they were added: index 1 is tag 2 at
    // offset 4, although tag 1 before it sits at offset 15. Sorting waits for the finish step.
    EXPECT_EQ(l->vtbl->get_event(l, 1, &read), VST3_RESULT_OK);
    EXPECT_EQ(read.payload.note_expression_value.note_id, 2);
    EXPECT_EQ(l->vtbl->get_event(l, 3, &read), VST3_INVALID_ARGUMENT);

    // Installed channel counts let notes through.
    reset_output_capture(capture);
    const OutputEventBus installed[] = {{1, 16}};
    capture.events->install_buses(installed);
    prepare_output_capture(capture, 0, 8);
    Vst3Event note = event_on(1, 0, 0);
    note.type = VST3_EVENT_NOTE_ON;
    // Channel 15 is the last of the 16 installed for bus 1.
    note.payload.note_on = {15, 60, 0.0f, 0.5f, 0, 1};
    EXPECT_EQ(l->vtbl->add_event(l, &note), VST3_RESULT_OK);
    // The seven refusals counted earlier did not survive the reset.
    EXPECT_EQ(capture.events->rejections().invalid_argument, 0u);
}

TEST(OutputEventCapture, BlocksAccumulateAndFinishOrdersByPositionThenAddition) {
    OutputCapture capture = capture_for({0}, 30, 0, 0);
    auto* l = capture.event_list();
    prepare_output_capture(capture, 100, 50);
    // Enough events to take the merge path, two of them at the same sample.
    for (std::int32_t i = 0; i < 24; ++i) {
        // Offsets run down from 30 to 8 for the first 23 events, the reverse of the order wanted.
        // Event 20 lands on 30 - 20 = 10, and event 23 is placed there too.
        Vst3Event e = event_on(0, i == 23 ? 10 : 30 - i, i);
        ASSERT_EQ(l->vtbl->add_event(l, &e), VST3_RESULT_OK);
    }
    finish_output_capture(capture, 50);
    EXPECT_EQ(l->vtbl->get_event_count(l), 0);  // closed
    prepare_output_capture(capture, 150, 50);
    EXPECT_EQ(l->vtbl->get_event_count(l), 0);  // earlier events stay, outside the block
    // Offset 0 of the block starting at 150 gives position 150, past the first block's events,
    // which end at 130.
    Vst3Event later = event_on(0, 0, 100);
    ASSERT_EQ(l->vtbl->add_event(l, &later), VST3_RESULT_OK);
    finish_output_capture(capture, 50);
    // Two blocks of 50 frames were finished and the value is 50, so it is not a running total.
    ASSERT_EQ(capture.completed_frames, 50u);
    std::vector<std::pair<std::uint64_t, std::int32_t>> order;
    capture.events->read_events([&](std::span<const CapturedEvent> events) {
        for (const CapturedEvent& e : events) order.emplace_back(e.position, e.event.payload.note_expression_value.note_id);
    });
    ASSERT_EQ(order.size(), 25u);
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LE(order[i - 1].first, order[i].first);
    // Events 20 and 23 share sample 110 and keep the order they were added in.
    const auto at_110 = std::find_if(order.begin(), order.end(), [](const auto& p) { return p.first == 110; });
    ASSERT_NE(at_110, order.end());
    EXPECT_EQ(at_110->second, 20);
    EXPECT_EQ(*std::next(at_110), std::make_pair(std::uint64_t{110}, 23));
    EXPECT_EQ(order.back(), std::make_pair(std::uint64_t{150}, 100));
    reset_output_capture(capture);
    EXPECT_FALSE(capture.completed_frames.has_value());
    capture.events->read_events([](std::span<const CapturedEvent> events) { EXPECT_TRUE(events.empty()); });
}

TEST(OutputParameterCapture, PointsStayOrderedPerParameter) {
    // Two queues share a pool of four points, so one parameter alone can use up the points of
    // both.
    OutputCapture capture = capture_for({}, 0, 2, 4);
    auto* c = capture.parameter_changes();
    const vst3_param_id a = 5, b = 6, d = 7;
    EXPECT_EQ(c->vtbl->add_parameter_data(c, &a, nullptr), nullptr);  // no open block
    prepare_output_capture(capture, 1000, 64);
    std::int32_t index = -1;
    Vst3IParamValueQueue* q = c->vtbl->add_parameter_data(c, &a, &index);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(index, 0);
    struct Step {
        const char* name;
        std::int32_t offset;
        double value;
        vst3_tresult expected;
        std::int32_t index;
    };
    // Each step builds on the points left by the ones before. After 10 and 5 the queue holds 5,
    // 10; the second 10 overwrites the value at index 1 instead of adding a point; 40 goes to the
    // end and 7 slips in at index 1, giving 5, 7, 10, 40. That fills the pool, so 50 is refused.
    // Refused points leave the index at -1.
    const Step steps[] = {
        {"at 10", 10, 0.1, VST3_RESULT_OK, 0},
        {"at 5", 5, 0.2, VST3_RESULT_OK, 0},
        {"at 10 again", 10, 0.3, VST3_RESULT_OK, 1},
        {"value above 1", 20, 1.0001, VST3_INVALID_ARGUMENT, -1},
        {"NaN", 20, std::nan(""), VST3_INVALID_ARGUMENT, -1},
        {"offset at the block's end", 64, 0.5, VST3_INVALID_ARGUMENT, -1},
        {"negative offset", -1, 0.5, VST3_INVALID_ARGUMENT, -1},
        {"appended", 40, 1.0, VST3_RESULT_OK, 2},
        {"between", 7, 0.0, VST3_RESULT_OK, 1},
        {"arena full", 50, 0.5, VST3_OUT_OF_MEMORY, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        index = -1;
        EXPECT_EQ(q->vtbl->add_point(q, s.offset, s.value, &index), s.expected);
        EXPECT_EQ(index, s.index);
    }
    EXPECT_EQ(q->vtbl->get_point_count(q), 4);
    const std::int32_t offsets[] = {5, 7, 10, 40};
    const double values[] = {0.2, 0.0, 0.3, 1.0};
    for (std::int32_t i = 0; i < 4; ++i) {
        std::int32_t offset = -1;
        double value = -1;
        ASSERT_EQ(q->vtbl->get_point(q, i, &offset, &value), VST3_RESULT_OK);
        EXPECT_EQ(offset, offsets[i]);
        EXPECT_EQ(value, values[i]);
    }
    EXPECT_EQ(q->vtbl->get_parameter_id(q), a);
    // Taking a queue needs no point, so this works with the pool full, and the empty queue still
    // counts as a parameter.
    EXPECT_NE(c->vtbl->add_parameter_data(c, &b, &index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(c->vtbl->add_parameter_data(c, &d, &index), nullptr);  // every queue in use
    EXPECT_EQ(c->vtbl->add_parameter_data(c, nullptr, &index), nullptr);
    EXPECT_EQ(c->vtbl->get_parameter_count(c), 2);
    const ParameterRejections rejections = capture.parameters->rejections();
    // Four refused points, the null id and the request made before the block was opened.
    EXPECT_EQ(rejections.invalid_argument, 6u);
    EXPECT_EQ(rejections.no_free_queue, 1u);
    EXPECT_EQ(rejections.out_of_memory, 1u);

    finish_output_capture(capture, 64);
    EXPECT_EQ(c->vtbl->get_parameter_count(c), 0);
    // The queue pointer obtained during the block can still be called after finishing, but it
    // reports no points.
    EXPECT_EQ(q->vtbl->get_point_count(q), 0);
    std::vector<std::uint64_t> positions;
    capture.parameters->read_points([&](std::span<const CapturedPoint> points) {
        for (const CapturedPoint& p : points) positions.push_back(p.position);
    });
    // Positions are the block start of 1000 plus each offset, in ascending order.
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{1005, 1007, 1010, 1040}));
}

}  // namespace
}  // namespace vst3host
