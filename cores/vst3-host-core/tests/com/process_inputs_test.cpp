/*
 * Checks the stores that carry parameter changes and events into a plug-in. The host fills them
 * for a chunk of a block, hands them over, then clears and reuses them; an empty store is handed
 * over as null. Capacity is fixed at creation, and requests beyond it are refused without
 * disturbing what is already stored. Events and notes are picked by the chunk their position falls
 * in, and their offsets are counted from the chunk's start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vst3host/com/event_list.hpp"
#include "vst3host/com/parameter_changes.hpp"

namespace vst3host {
namespace {

TEST(InputParameterChanges, HandsOutQueuesOncePerIdUntilFull) {
    auto changes = HostParameterChanges::create(2);
    auto* c = changes->changes();
    EXPECT_EQ(changes->changes_if_any(), nullptr);
    const vst3_param_id a = 7, b = 9, d = 11;
    std::int32_t index = -1;
    struct Step {
        const char* name;
        const vst3_param_id* id;
        bool given;
        std::int32_t index;
    };
    // The steps share one store of two queues, so the order matters. A repeated id is answered
    // with its existing queue even when the store is full, while a new id is refused and leaves
    // the index at -1.
    const Step steps[] = {{"null id", nullptr, false, -1},
                          {"first", &a, true, 0},
                          {"second", &b, true, 1},
                          {"repeated id", &a, true, 0},
                          {"full store", &d, false, -1}};
    Vst3IParamValueQueue* first = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        index = -1;
        Vst3IParamValueQueue* queue = c->vtbl->add_parameter_data(c, s.id, &index);
        EXPECT_EQ(queue != nullptr, s.given);
        EXPECT_EQ(index, s.index);
        // Remembers the queue handed out for index 0, so that the repeated id can be checked to
        // return the same object and not just the same index.
        if (queue != nullptr && first == nullptr) first = queue;
        if (s.index == 0) {
            EXPECT_EQ(queue, first);
        }
    }
    EXPECT_EQ(c->vtbl->get_parameter_count(c), 2);
    EXPECT_EQ(c->vtbl->get_parameter_data(c, 1)->vtbl->get_parameter_id(c->vtbl->get_parameter_data(c, 1)), b);
    EXPECT_EQ(c->vtbl->get_parameter_data(c, 2), nullptr);
    EXPECT_EQ(c->vtbl->get_parameter_data(c, -1), nullptr);
    EXPECT_EQ(changes->changes_if_any(), c);
    changes->clear();
    EXPECT_EQ(c->vtbl->get_parameter_count(c), 0);
}

TEST(InputParameterChanges, QueuesHold32PointsAndClampNegativeOffsets) {
    auto changes = HostParameterChanges::create(1);
    auto* c = changes->changes();
    const vst3_param_id id = 3;
    Vst3IParamValueQueue* q = c->vtbl->add_parameter_data(c, &id, nullptr);
    std::int32_t index = -1;
    ASSERT_EQ(q->vtbl->add_point(q, -5, 0.25, &index), VST3_RESULT_OK);
    EXPECT_EQ(index, 0);
    // Together with the point above, these 31 make 32. The value 2.0 is accepted here, whereas the
    // output capture's queues refuse values above 1.
    for (std::int32_t i = 1; i < 32; ++i) ASSERT_EQ(q->vtbl->add_point(q, i, 2.0, nullptr), VST3_RESULT_OK);
    EXPECT_EQ(q->vtbl->add_point(q, 40, 0.5, &index), VST3_OUT_OF_MEMORY);  // the 33rd
    EXPECT_EQ(q->vtbl->get_point_count(q), 32);
    std::int32_t offset = -1;
    double value = -1;
    ASSERT_EQ(q->vtbl->get_point(q, 0, &offset, &value), VST3_RESULT_OK);
    // The point was added at offset -5 and is stored at 0.
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(q->vtbl->get_point(q, 32, &offset, &value), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(q->vtbl->get_point(q, -1, &offset, &value), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(q->vtbl->get_point(q, 0, nullptr, &value), VST3_INVALID_ARGUMENT);

    // Taken again in a later block, the queue starts empty.
    changes->clear();
    const vst3_param_id other = 4;
    Vst3IParamValueQueue* again = c->vtbl->add_parameter_data(c, &other, nullptr);
    // Queue objects are reused after a clear, so a pointer kept from an earlier block now belongs
    // to another parameter.
    EXPECT_EQ(again, q);
    EXPECT_EQ(q->vtbl->get_point_count(q), 0);
    EXPECT_EQ(q->vtbl->get_parameter_id(q), other);
}

// The tag is stored as the note id, which lets a test recognise the event after sorting or
// filtering.
Vst3Event event_at(std::int32_t tag) {
    Vst3Event e{};
    e.type = VST3_EVENT_NOTE_ON;
    e.payload.note_on.note_id = tag;
    return e;
}

TEST(InputEventList, AnswersItsEventsAndRefusesPastItsCapacity) {
    auto list = new_input_event_list(2);
    auto* l = list->event_list();
    EXPECT_EQ(events_if_any(*list), nullptr);
    Vst3Event e = event_at(1);
    struct Step {
        const char* name;
        vst3_tresult result;
        vst3_tresult expected;
    };
    Vst3Event out{};
    // The calls run while this array is being built, in the order written, since a braced list is
    // evaluated from left to right. The loop afterwards only compares the stored results.
    const Step steps[] = {
        {"null", l->vtbl->add_event(l, nullptr), VST3_INVALID_ARGUMENT},
        {"first", l->vtbl->add_event(l, &e), VST3_RESULT_OK},
        {"second", l->vtbl->add_event(l, &e), VST3_RESULT_OK},
        {"full", l->vtbl->add_event(l, &e), VST3_OUT_OF_MEMORY},
        {"get", l->vtbl->get_event(l, 1, &out), VST3_RESULT_OK},
        {"get past the count", l->vtbl->get_event(l, 2, &out), VST3_INVALID_ARGUMENT},
        {"get negative", l->vtbl->get_event(l, -1, &out), VST3_INVALID_ARGUMENT},
        {"get null", l->vtbl->get_event(l, 0, nullptr), VST3_INVALID_ARGUMENT},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.result, s.expected);
    }
    // Still the event from the successful read: the refused reads after it left the output
    // untouched.
    EXPECT_EQ(out.payload.note_on.note_id, 1);
    EXPECT_EQ(events_if_any(*list), l);
    EXPECT_EQ(input_event_capacity(*list), 2u);
    clear_input_events(*list);
    EXPECT_EQ(l->vtbl->get_event_count(l), 0);
}

TEST(InputEventList, ChunkEventsAreTakenByPositionAndOrderedByOffset) {
    auto list = new_input_event_list(4);
    add_note_event(*list, {0, 0.5f, 99, 0, 60, false}, 3, std::nullopt);  // already queued at offset 3
    const std::vector<RoutedEvent> pending = {
        {event_at(1), 90}, {event_at(2), 100}, {event_at(3), 103}, {event_at(4), 103}, {event_at(5), 110}};
    // The chunk covers positions 100 up to but not including 110, so 90 and 110 are left out.
    // Positions 100, 103 and 103 become offsets 0, 3 and 3 and, with the note already queued, fill
    // the list of four exactly.
    ASSERT_TRUE(queue_chunk_events(*list, pending, 100, 110).has_value());
    auto* l = list->event_list();
    ASSERT_EQ(l->vtbl->get_event_count(l), 4);
    // Among equal offsets the note queued earlier (99) stays ahead of the newly added 3 and 4,
    // which keep their own order.
    const std::int32_t expected_ids[] = {2, 99, 3, 4};
    const std::int32_t expected_offsets[] = {0, 3, 3, 3};
    for (std::int32_t i = 0; i < 4; ++i) {
        Vst3Event e{};
        l->vtbl->get_event(l, i, &e);
        EXPECT_EQ(e.payload.note_on.note_id, expected_ids[i]);
        EXPECT_EQ(e.sample_offset, expected_offsets[i]);
    }
    // Too many for the room left: nothing is appended.
    clear_input_events(*list);
    add_note_event(*list, {}, 0, std::nullopt);
    add_note_event(*list, {}, 0, std::nullopt);
    // All five events fall between 0 and 200, but two places are left. The call refuses the whole
    // batch rather than taking the first two.
    const auto refused = queue_chunk_events(*list, pending, 0, 200);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Vst3HostErrorKind::EventInputExceedsStorage);
    EXPECT_EQ(l->vtbl->get_event_count(l), 2);
}

TEST(InputEventList, NotesBecomeNoteEventsOfTheirChunk) {
    auto list = new_input_event_list(8);
    const std::vector<NoteRecord> notes = {
        {-4, 0.5f, 1, 0, 60, false},    // clamped to frame 0
        {10, 1.5f, 2, 1, 62, false},    // velocity clamped to 1
        {20, 0.25f, 3, 0, 60, true},    // outside the chunk
        {900, 0.5f, 4, 0, 64, true},    // clamped to the block's last frame, outside
    };
    // Chunk 0 to 16 of a 512-frame block, without a clock. Frames are clamped to the block first
    // and matched against the chunk afterwards: -4 becomes 0 and is taken, while 900 becomes 511
    // and is not.
    ASSERT_TRUE(queue_note_events(*list, notes, 0, 16, 512, nullptr).has_value());
    auto* l = list->event_list();
    ASSERT_EQ(l->vtbl->get_event_count(l), 2);
    Vst3Event e{};
    l->vtbl->get_event(l, 1, &e);
    EXPECT_EQ(e.type, VST3_EVENT_NOTE_ON);
    EXPECT_EQ(e.sample_offset, 10);
    // Without a clock a note is marked live. The same note queued with a clock below has no flags
    // and carries a musical position instead.
    EXPECT_EQ(e.flags, VST3_EVENT_IS_LIVE);
    EXPECT_EQ(e.payload.note_on.velocity, 1.0f);
    EXPECT_EQ(e.payload.note_on.channel, 1);
    EXPECT_EQ(e.payload.note_on.note_id, 2);

    clear_input_events(*list);
    // The clock is given the frame within the block, not the offset within the chunk: frame 10
    // yields 0.1 although its offset in the chunk starting at 8 is 2. Frame 20 yields infinity to
    // provoke the failure below.
    const QuarterNoteClock clock = [](std::int32_t frame) -> std::expected<double, Vst3HostError> {
        return frame == 20 ? std::numeric_limits<double>::infinity() : frame / 100.0;
    };
    // Of these two notes, the one clamped to frame 0 lies before the chunk, so the note at frame
    // 10 comes first in the list.
    ASSERT_TRUE(queue_note_events(*list, std::span(notes).first(2), 8, 16, 512, &clock).has_value());
    l->vtbl->get_event(l, 0, &e);
    EXPECT_EQ(e.flags, 0);
    EXPECT_DOUBLE_EQ(e.ppq_position, 0.1);
    EXPECT_EQ(e.sample_offset, 2);
    // Only the note at frame 20 falls in this chunk, and its infinite clock value makes the call
    // fail.
    const auto failed = queue_note_events(*list, notes, 16, 24, 512, &clock);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), Vst3HostErrorKind::InvalidClockPosition);
}

}  // namespace
}  // namespace vst3host
