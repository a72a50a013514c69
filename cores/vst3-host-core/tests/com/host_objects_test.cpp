/*
 * Exercises the objects the host offers to a plug-in, through the same C function tables a plug-in
 * would use. The first tests cover what the objects share, namely interface queries and reference
 * counts. The others take the application, the component handler, the stream and the plug frame in
 * turn, each with its bad arguments, limits and state after a close or a fault. Calls go in
 * through an interface pointer, and the results are read back through the host's own C++ methods.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_support/counting_allocator.hpp"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/midi_mapping.h"
#include "vst3/processor.h"
#include "vst3/units.h"
#include "vst3host/com/component_handler.hpp"
#include "vst3host/com/host_application.hpp"
#include "vst3host/com/host_stream.hpp"
#include "vst3host/com/plug_frame.hpp"

namespace vst3host {
namespace {

// Works for any interface here because each table begins with the same three slots: query, add and
// release.
Vst3FUnknown* unknown(void* face) { return static_cast<Vst3FUnknown*>(face); }

// Reads the reference count without changing it: release returns the count that remains, which is
// the count before the pair of calls.
std::uint32_t count_of(void* face) {
    unknown(face)->vtbl->add_ref(face);
    return unknown(face)->vtbl->release(face);
}

TEST(HostObjectIdentity, EveryObjectAnswersItsOwnIdsAndNothingElse) {
    auto application = HostApplication::create("melvane");
    auto handler = HostComponentHandler::create();
    auto frame = new_plug_frame({});
    auto stream = empty_stream();
    struct Case {
        const char* name;
        void* face;
        const vst3::Tuid* iid;  // null: a null id
        void* expected;         // null: refused
    };
    const vst3::Tuid foreign = vst3::kIidIPlugView;
    // Asking either application interface for FUnknown gives the same pointer. That is the COM
    // identity rule, by which a caller can tell whether two interfaces belong to one object.
    const Case cases[] = {
        {"application FUnknown", application->host_application(), &vst3::kIidFUnknown, application->host_application()},
        {"application own", application->host_application(), &vst3::kIidIHostApplication, application->host_application()},
        {"application support", application->host_application(), &vst3::kIidIPlugInterfaceSupport,
         application->interface_support()},
        {"support back to application", application->interface_support(), &vst3::kIidIHostApplication,
         application->host_application()},
        {"support FUnknown", application->interface_support(), &vst3::kIidFUnknown, application->host_application()},
        {"application foreign", application->host_application(), &foreign, nullptr},
        {"application null id", application->host_application(), nullptr, nullptr},
        {"handler FUnknown", handler->component_handler(), &vst3::kIidFUnknown, handler->component_handler()},
        {"handler own", handler->component_handler(), &vst3::kIidIComponentHandler, handler->component_handler()},
        {"handler foreign", handler->component_handler(), &vst3::kIidIBStream, nullptr},
        {"frame FUnknown", frame->plug_frame(), &vst3::kIidFUnknown, frame->plug_frame()},
        {"frame own", frame->plug_frame(), &vst3::kIidIPlugFrame, frame->plug_frame()},
        {"frame run loop", frame->plug_frame(), &vst3::kIidIRunLoop, frame->run_loop()},
        {"run loop back to frame", frame->run_loop(), &vst3::kIidIPlugFrame, frame->plug_frame()},
        {"frame foreign", frame->plug_frame(), &foreign, nullptr},
        {"stream FUnknown", stream->stream(), &vst3::kIidFUnknown, stream->stream()},
        {"stream own", stream->stream(), &vst3::kIidIBStream, stream->stream()},
        {"stream foreign", stream->stream(), &vst3::kIidIComponentHandler, nullptr},
        {"stream null id", stream->stream(), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t before = count_of(c.face);
        // A marker that is neither null nor a real object, so a refused query has to overwrite it
        // with null to pass.
        void* out = reinterpret_cast<void*>(0x1);
        const vst3_tresult result = unknown(c.face)->vtbl->query_interface(
            c.face, c.iid == nullptr ? nullptr : c.iid->data(), &out);
        EXPECT_EQ(out, c.expected);
        if (c.expected != nullptr) {
            EXPECT_EQ(result, VST3_RESULT_OK);
            // Counted through the face that was asked, although `out` may be another face: both
            // share one count. The new reference belongs to the caller and is released through
            // `out`.
            EXPECT_EQ(count_of(c.face), before + 1);
            unknown(out)->vtbl->release(out);
        } else {
            EXPECT_EQ(result, c.iid == nullptr ? VST3_INVALID_ARGUMENT : VST3_NO_INTERFACE);
            EXPECT_EQ(count_of(c.face), before);
        }
        EXPECT_EQ(unknown(c.face)->vtbl->query_interface(c.face, vst3::kIidFUnknown.data(), nullptr),
                  VST3_INVALID_ARGUMENT);
    }
}

TEST(HostObjectIdentity, TheLastReleaseFreesTheObject) {
    test_support::AllocationCounter allocations;
    {
        auto stream = stream_from_bytes({1, 2, 3});
        auto* face = stream->stream();
        // Creation gives the first reference, held by `stream`, so a further one makes two.
        EXPECT_EQ(face->vtbl->add_ref(face), 2u);
        EXPECT_EQ(face->vtbl->release(face), 1u);
        // Shows that the counter sees the object's memory at all; without this the equality at the
        // end could hold for no reason.
        EXPECT_GT(allocations.allocations(), allocations.frees());
    }  // the last reference goes here
    EXPECT_EQ(allocations.allocations(), allocations.frees());
}

TEST(HostApplicationTest, AnswersSupportForExactlyTheInterfacesTheHostCalls) {
    auto application = HostApplication::create("melvane");
    auto* support = application->interface_support();
    const vst3::Tuid supported[] = {vst3::kIidIComponent,      vst3::kIidIAudioProcessor, vst3::kIidIEditController,
                                    vst3::kIidIConnectionPoint, vst3::kIidIUnitInfo,       vst3::kIidIProgramListData,
                                    vst3::kIidIMidiMapping,     vst3::kIidIMidiMapping2};
    for (const auto& iid : supported) EXPECT_EQ(support->vtbl->is_plug_interface_supported(support, iid.data()), VST3_RESULT_TRUE);
    // FUnknown is refused too, although every interface derives from it: the answer covers the
    // listed interfaces alone.
    const vst3::Tuid unsupported[] = {vst3::kIidIPlugView, vst3::kIidFUnknown, vst3::kIidIEditController2};
    for (const auto& iid : unsupported) EXPECT_EQ(support->vtbl->is_plug_interface_supported(support, iid.data()), VST3_RESULT_FALSE);
    EXPECT_EQ(support->vtbl->is_plug_interface_supported(support, nullptr), VST3_INVALID_ARGUMENT);
}

TEST(HostApplicationTest, NameIsTruncatedTo127UnitsAndCreateInstanceIsRefused) {
    auto application = HostApplication::create(std::string(200, 'a'));
    auto* app = application->host_application();
    vst3_string128 name;
    // Filled with a visible letter so that a missing terminating zero would show. The buffer has
    // 128 units, so 127 letters and the zero fill it.
    std::fill(std::begin(name), std::end(name), u'x');
    ASSERT_EQ(app->vtbl->get_name(app, name), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(name), std::u16string(127, u'a'));
    EXPECT_EQ(app->vtbl->get_name(app, nullptr), VST3_INVALID_ARGUMENT);

    // The second letter is two bytes in UTF-8 and one unit in UTF-16, so the name has to be
    // converted and not widened byte by byte.
    auto short_named = HostApplication::create("M\xC3\xA9lvane");
    ASSERT_EQ(short_named->host_application()->vtbl->get_name(short_named->host_application(), name), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(name), u"M\u00e9lvane");

    vst3_tuid cid{};
    vst3_tuid iid{};
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(app->vtbl->create_instance(app, cid, iid, &out), VST3_NOT_IMPLEMENTED);
    EXPECT_EQ(out, nullptr);
}

TEST(HostComponentHandlerTest, EditsAreCheckedClampedAndBounded) {
    auto handler = HostComponentHandler::create();
    auto* face = handler->component_handler();
    EXPECT_EQ(face->vtbl->perform_edit(face, 3, std::nan("")), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(face->vtbl->perform_edit(face, 3, std::numeric_limits<double>::infinity()), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(handler->pending_edit_count(), 0u);
    EXPECT_EQ(face->vtbl->perform_edit(face, 3, 1.7), VST3_RESULT_OK);
    EXPECT_EQ(face->vtbl->perform_edit(face, 4, -0.5), VST3_RESULT_OK);
    // Starts at 2 because two edits are already queued, which fills the queue exactly to its
    // limit. The next edit is dropped but still answered with OK, so the plug-in is not told.
    for (std::uint32_t i = 2; i < HostComponentHandler::kEditLimit; ++i) face->vtbl->perform_edit(face, 100 + i, 0.25);
    EXPECT_EQ(face->vtbl->perform_edit(face, 9999, 0.5), VST3_RESULT_OK);  // the 4097th
    EXPECT_EQ(handler->pending_edit_count(), HostComponentHandler::kEditLimit);

    std::vector<ParameterEdit> drained;
    // The spare capacity decides how many edits a drain hands over, so draining does not have to
    // grow the vector. Two places give two edits, and the rest stay queued for a later call.
    drained.reserve(2);
    EXPECT_EQ(handler->drain_parameter_edits(drained), 2u);
    ASSERT_EQ(drained.size(), 2u);
    EXPECT_EQ(drained[0].parameter_id, 3u);
    // Values are clamped to the range 0 to 1 and not refused: 1.7 became 1.0 and -0.5 became 0.0.
    // NaN and infinity, by contrast, were refused above.
    EXPECT_EQ(drained[0].value, 1.0);
    EXPECT_EQ(drained[1].value, 0.0);
    EXPECT_EQ(drained[0].sample_offset, 0u);
    EXPECT_EQ(handler->drain_parameter_edits(drained), 0u);  // no spare capacity

    handler->discard_parameter_edits(10);
    // Twelve are gone: two drained and ten discarded. A discard beyond what is queued just empties
    // the queue.
    EXPECT_EQ(handler->pending_edit_count(), HostComponentHandler::kEditLimit - 12);
    handler->discard_parameter_edits(100000);
    EXPECT_EQ(handler->pending_edit_count(), 0u);
    EXPECT_EQ(face->vtbl->begin_edit(face, 1), VST3_RESULT_OK);
    EXPECT_EQ(face->vtbl->end_edit(face, 1), VST3_RESULT_OK);
}

TEST(HostComponentHandlerTest, KeptEditCallsComeInCallOrderOnlyOnceKeepingStarted) {
    auto handler = HostComponentHandler::create();
    auto* face = handler->component_handler();
    face->vtbl->begin_edit(face, 7);
    face->vtbl->perform_edit(face, 7, 0.5);
    // The two calls before keeping began left no record.
    EXPECT_TRUE(handler->take_edit_calls().empty());
    handler->keep_edit_calls();
    face->vtbl->begin_edit(face, 3);
    face->vtbl->perform_edit(face, 3, 1.5);
    face->vtbl->perform_edit(face, 3, std::nan(""));  // refused: not kept
    face->vtbl->perform_edit(face, 3, 0.25);
    face->vtbl->end_edit(face, 3);
    const std::vector<EditCall> calls = handler->take_edit_calls();
    ASSERT_EQ(calls.size(), 4u);
    const EditCallKind kinds[] = {EditCallKind::Begin, EditCallKind::Perform, EditCallKind::Perform, EditCallKind::End};
    // Begin and end calls carry 0.0, and the value 1.5 was kept in its clamped form.
    const double values[] = {0.0, 1.0, 0.25, 0.0};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, kinds[i]);
        EXPECT_EQ(calls[i].parameter_id, 3u);
        EXPECT_EQ(calls[i].value, values[i]);
    }
    EXPECT_TRUE(handler->take_edit_calls().empty());
    // One call more than the limit, since the loop includes its end; the kept calls have a bound
    // too, and the surplus one is dropped.
    for (std::uint32_t i = 0; i <= HostComponentHandler::kEditLimit; ++i) face->vtbl->begin_edit(face, i);
    EXPECT_EQ(handler->take_edit_calls().size(), HostComponentHandler::kEditLimit);
}

TEST(HostComponentHandlerTest, RestartFlagsRaiseTheirGenerations) {
    struct Case {
        std::int32_t flags;
        std::uint32_t layout;
        std::uint32_t mapping;
    };
    // A layout change raises the mapping generation as well, so whoever watches the mapping alone
    // still notices it. A latency change sets its flag and raises neither.
    const Case cases[] = {{VST3_RESTART_LATENCY_CHANGED, 0, 0},
                          {VST3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED, 0, 1},
                          {VST3_RESTART_IO_CHANGED, 1, 1},
                          {VST3_RESTART_RELOAD_COMPONENT, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A new handler for each row, so that the generations count from zero.
        auto handler = HostComponentHandler::create();
        auto* face = handler->component_handler();
        EXPECT_EQ(face->vtbl->restart_component(face, c.flags), VST3_RESULT_OK);
        EXPECT_EQ(handler->restart_flags(), static_cast<std::uint32_t>(c.flags));
        EXPECT_EQ(handler->layout_generation(), c.layout);
        EXPECT_EQ(handler->mapping_generation(), c.mapping);
        handler->clear_restart_flags(static_cast<std::uint32_t>(c.flags));
        EXPECT_EQ(handler->restart_flags(), 0u);
    }
}

TEST(HostStreamTest, WritesFillGapsAndReadsStopAtTheEnd) {
    auto stream = empty_stream();
    auto* s = stream->stream();
    std::int64_t position = -1;
    // Seeking past the end is allowed and does not yet change the bytes; the write that follows
    // fills the gap with ten zeros.
    ASSERT_EQ(s->vtbl->seek(s, 10, VST3_SEEK_SET, &position), VST3_RESULT_OK);
    EXPECT_EQ(position, 10);
    std::uint8_t data[3] = {7, 8, 9};
    std::int32_t written = 0;
    ASSERT_EQ(s->vtbl->write(s, data, 3, &written), VST3_RESULT_OK);
    EXPECT_EQ(written, 3);
    std::vector<std::uint8_t> expected(10, 0);
    expected.insert(expected.end(), {7, 8, 9});
    EXPECT_EQ(stream_bytes(*stream), expected);

    std::uint8_t buffer[8] = {};
    std::int32_t read = -1;
    // The position is 13, the end of the stream. Reading there succeeds with a count of zero
    // instead of failing.
    EXPECT_EQ(s->vtbl->read(s, buffer, 8, &read), VST3_RESULT_OK);
    EXPECT_EQ(read, 0);
    // Two before the end is position 11, so a request for eight bytes gets the last two, 8 and 9.
    ASSERT_EQ(s->vtbl->seek(s, -2, VST3_SEEK_END, nullptr), VST3_RESULT_OK);
    EXPECT_EQ(s->vtbl->read(s, buffer, 8, &read), VST3_RESULT_OK);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(buffer[0], 8);
    ASSERT_EQ(s->vtbl->tell(s, &position), VST3_RESULT_OK);
    EXPECT_EQ(position, 13);
}

TEST(HostStreamTest, RefusesBadArgumentsAndTheCapacityLimit) {
    auto stream = stream_from_bytes({1, 2, 3, 4});
    auto* s = stream->stream();
    std::uint8_t byte = 0;
    struct Case {
        const char* name;
        vst3_tresult result;
        vst3_tresult expected;
    };
    // The calls run while the table is being built, in row order and on one stream, so the order
    // of the rows matters. The seek to the limit leaves the position there, which is why adding
    // the largest offset overflows and why one more byte does not fit. The last two rows step back
    // one byte and write up to the limit exactly.
    const Case cases[] = {
        {"seek before the start", s->vtbl->seek(s, -1, VST3_SEEK_SET, nullptr), VST3_INVALID_ARGUMENT},
        {"seek past the limit", s->vtbl->seek(s, 134217729, VST3_SEEK_SET, nullptr), VST3_OUT_OF_MEMORY},
        {"seek to the limit", s->vtbl->seek(s, 134217728, VST3_SEEK_SET, nullptr), VST3_RESULT_OK},
        {"seek overflow", s->vtbl->seek(s, std::numeric_limits<std::int64_t>::max(), VST3_SEEK_CUR, nullptr),
         VST3_INVALID_ARGUMENT},
        {"seek unknown mode", s->vtbl->seek(s, 0, 3, nullptr), VST3_INVALID_ARGUMENT},
        {"write past the limit", s->vtbl->write(s, &byte, 1, nullptr), VST3_OUT_OF_MEMORY},
        {"read null buffer", s->vtbl->read(s, nullptr, 1, nullptr), VST3_INVALID_ARGUMENT},
        {"read negative", s->vtbl->read(s, &byte, -1, nullptr), VST3_INVALID_ARGUMENT},
        {"write negative", s->vtbl->write(s, &byte, -1, nullptr), VST3_INVALID_ARGUMENT},
        {"tell null", s->vtbl->tell(s, nullptr), VST3_INVALID_ARGUMENT},
        {"seek to the start", s->vtbl->seek(s, 134217727, VST3_SEEK_SET, nullptr), VST3_RESULT_OK},
        {"write up to the limit", s->vtbl->write(s, &byte, 1, nullptr), VST3_RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    // The four original bytes, a zero-filled gap and the one written byte add up to the limit of
    // 128 MiB.
    EXPECT_EQ(stream_bytes(*stream).size(), 134217728u);
}

// A minimal view that records onSize.
struct RecordingView {
    // Has to stay the first member: the callback gets a pointer to it and casts that back to the
    // whole struct.
    Vst3IPlugView face;
    Vst3ViewRect last{};
    int calls = 0;
};

TEST(HostPlugFrameTest, ResizeReportsSaturatedSizesAndReachesTheView) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    auto frame = new_plug_frame([&](std::uint32_t w, std::uint32_t h) { sizes.emplace_back(w, h); });
    auto* f = frame->plug_frame();
    // The other slots stay null, so the test relies on the frame calling nothing of the view but
    // on_size.
    static Vst3IPlugViewVtbl view_table{};
    view_table.on_size = [](void* self, Vst3ViewRect* rect) -> vst3_tresult {
        auto* view = static_cast<RecordingView*>(self);
        view->last = *rect;
        ++view->calls;
        return VST3_RESULT_OK;
    };
    RecordingView view{{&view_table}};
    // The width is 40 - 100 = -60, which is raised to 1; the height is 30.
    Vst3ViewRect reversed{100, 0, 40, 30};
    EXPECT_EQ(f->vtbl->resize_view(f, &view.face, &reversed), VST3_RESULT_OK);
    // The true width is 4294967295, too large for a 32-bit signed integer, so it is capped at
    // 2147483647 instead of wrapping round.
    Vst3ViewRect huge{std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 5};
    EXPECT_EQ(f->vtbl->resize_view(f, nullptr, &huge), VST3_RESULT_OK);
    EXPECT_EQ(f->vtbl->resize_view(f, nullptr, nullptr), VST3_INVALID_ARGUMENT);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::make_pair(1u, 30u));
    EXPECT_EQ(sizes[1], std::make_pair(2147483647u, 5u));
    EXPECT_EQ(view.calls, 1);
    // The view gets the corrected size with its right edge at 1, not the reversed rectangle that
    // was passed in.
    EXPECT_EQ(view.last.right, 1);
    EXPECT_EQ(view.last.bottom, 30);

    close_plug_frame(*frame);
    Vst3ViewRect rect{0, 0, 10, 10};
    EXPECT_EQ(f->vtbl->resize_view(f, &view.face, &rect), VST3_RESULT_OK);
    EXPECT_EQ(sizes.size(), 2u);  // the editor host is not reached any more
    // Closing cuts the link to the editor host alone; a plug-in's resize request still reaches its
    // own view.
    EXPECT_EQ(view.calls, 2);
}

TEST(HostPlugFrameTest, CallbackReenteringTheFrameDoesNotDeadlockAndAFaultDropsIt) {
    // Filled in after the frame exists, because the callback needs the frame and is itself an
    // argument to its creation.
    HostPlugFrame* raw = nullptr;
    int calls = 0;
    auto frame = new_plug_frame([&](std::uint32_t w, std::uint32_t) {
        ++calls;
        // The width selects what the callback does: 5 calls back into the frame, 9 throws, and
        // others are just counted.
        if (w == 5) {
            Vst3ViewRect inner{0, 0, 6, 6};
            raw->plug_frame()->vtbl->resize_view(raw->plug_frame(), nullptr, &inner);
        }
        if (w == 9) throw std::runtime_error("editor host failed");
    });
    raw = frame.get();
    auto* f = frame->plug_frame();
    Vst3ViewRect rect{0, 0, 5, 5};
    EXPECT_EQ(f->vtbl->resize_view(f, nullptr, &rect), VST3_RESULT_OK);
    EXPECT_EQ(calls, 1);  // the inner call finds the callback taken out
    rect.right = 9;
    // The exception is caught and turned into a result code, since it must not travel through a C
    // function table into the plug-in.
    EXPECT_EQ(f->vtbl->resize_view(f, nullptr, &rect), VST3_INTERNAL_ERROR);
    rect.right = 7;
    // Still OK: without a callback a resize is accepted and reported to nobody.
    EXPECT_EQ(f->vtbl->resize_view(f, nullptr, &rect), VST3_RESULT_OK);
    EXPECT_EQ(calls, 2);  // dropped after the fault
}

// A plug-in side handler counting its references and callbacks.
struct CountingHandler {
    // First member, so a pointer to the struct can serve as an interface pointer. The count starts
    // at 1 for the test's own reference, and a return to 1 means that the frame holds none.
    const void* vtbl;
    int refs = 1;
    int timer_calls = 0;
    int fd_calls = 0;
    HostPlugFrame* unregister_from = nullptr;
    HostPlugFrame* close_from = nullptr;
};

// The query slot is null, so the frame must get by without asking a handler for other interfaces.
// The timer function can unregister itself or close the frame from inside the call, which are the
// cases where a loop over live handlers would break.
const Vst3ITimerHandlerVtbl kTimerTable{
    nullptr, [](void* self) -> std::uint32_t { return static_cast<std::uint32_t>(++static_cast<CountingHandler*>(self)->refs); },
    [](void* self) -> std::uint32_t { return static_cast<std::uint32_t>(--static_cast<CountingHandler*>(self)->refs); },
    [](void* self) {
        auto* h = static_cast<CountingHandler*>(self);
        ++h->timer_calls;
        if (h->unregister_from != nullptr) {
            auto* loop = h->unregister_from->run_loop();
            loop->vtbl->unregister_timer(loop, static_cast<Vst3ITimerHandler*>(self));
        }
        if (h->close_from != nullptr) close_plug_frame(*h->close_from);
    }};
// Borrows the counting functions of the timer table; both work on the same struct.
const Vst3IEventHandlerVtbl kEventTable{
    nullptr, kTimerTable.add_ref, kTimerTable.release,
    [](void* self, vst3_file_descriptor) { ++static_cast<CountingHandler*>(self)->fd_calls; }};

TEST(HostPlugFrameTest, RunLoopKeepsHandlersUntilUnregisteredOrClosed) {
    auto frame = new_plug_frame({});
    auto* loop = frame->run_loop();
    CountingHandler timer{&kTimerTable};
    CountingHandler self_removing{&kTimerTable};
    self_removing.unregister_from = frame.get();
    CountingHandler events{&kEventTable};
    auto* timer_face = reinterpret_cast<Vst3ITimerHandler*>(&timer);
    auto* events_face = reinterpret_cast<Vst3IEventHandler*>(&events);

    EXPECT_EQ(loop->vtbl->register_timer(loop, nullptr, 10), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(loop->vtbl->register_event_handler(loop, nullptr, 3), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(loop->vtbl->unregister_timer(loop, nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(loop->vtbl->unregister_event_handler(loop, nullptr), VST3_INVALID_ARGUMENT);
    ASSERT_EQ(loop->vtbl->register_timer(loop, timer_face, 10), VST3_RESULT_OK);
    ASSERT_EQ(loop->vtbl->register_timer(loop, reinterpret_cast<Vst3ITimerHandler*>(&self_removing), 10), VST3_RESULT_OK);
    ASSERT_EQ(loop->vtbl->register_event_handler(loop, events_face, 7), VST3_RESULT_OK);
    // Registering takes a reference, so the frame may keep the pointer after the plug-in lets go
    // of its own.
    EXPECT_EQ(timer.refs, 2);
    EXPECT_EQ(frame->event_descriptors(), std::vector<vst3_file_descriptor>{7});

    // Time is passed in, so the test can move the clock forward without sleeping.
    const auto start = HostPlugFrame::Clock::now();
    EXPECT_TRUE(frame->dispatch_timers(start).has_value());
    EXPECT_EQ(timer.timer_calls, 0);  // not due yet
    // A second covers many intervals of 10 ms, but each timer runs once: missed intervals are not
    // made up. A next due time is returned because `timer` is still registered.
    const auto next = frame->dispatch_timers(start + std::chrono::seconds(1));
    EXPECT_EQ(timer.timer_calls, 1);
    EXPECT_EQ(self_removing.timer_calls, 1);
    EXPECT_EQ(self_removing.refs, 1);  // unregistered itself from inside its callback
    ASSERT_TRUE(next.has_value());
    // Nobody registered descriptor 8, so it is ignored; 7 reaches its handler.
    frame->dispatch_descriptor(8);
    frame->dispatch_descriptor(7);
    EXPECT_EQ(events.fd_calls, 1);

    // The frame is declared before the handlers and so outlives them. Closing here gives their
    // references back while they still exist.
    close_plug_frame(*frame);
    EXPECT_EQ(timer.refs, 1);
    EXPECT_EQ(events.refs, 1);
    EXPECT_FALSE(frame->dispatch_timers(start + std::chrono::hours(1)).has_value());
    frame->dispatch_descriptor(7);
    EXPECT_EQ(timer.timer_calls, 1);
    EXPECT_EQ(events.fd_calls, 1);
    // A closed frame takes no new handlers, and the refused one gains no reference.
    EXPECT_EQ(loop->vtbl->register_timer(loop, timer_face, 10), VST3_RESULT_FALSE);
    EXPECT_EQ(timer.refs, 1);
}

TEST(HostPlugFrameTest, ATimerClosingItsFrameIsReleasedAfterItsCall) {
    auto frame = new_plug_frame({});
    auto* loop = frame->run_loop();
    CountingHandler closing{&kTimerTable};
    closing.close_from = frame.get();
    CountingHandler other{&kTimerTable};
    ASSERT_EQ(loop->vtbl->register_timer(loop, reinterpret_cast<Vst3ITimerHandler*>(&closing), 0), VST3_RESULT_OK);
    ASSERT_EQ(loop->vtbl->register_timer(loop, reinterpret_cast<Vst3ITimerHandler*>(&other), 0), VST3_RESULT_OK);
    // The closing timer was registered first and runs first. With the frame closed there is no
    // next due time, hence the empty result.
    EXPECT_FALSE(frame->dispatch_timers(HostPlugFrame::Clock::now() + std::chrono::seconds(1)).has_value());
    EXPECT_EQ(closing.timer_calls, 1);
    EXPECT_EQ(other.timer_calls, 0);  // nothing runs after the close
    // By the time the dispatch returns, both references are given back, including that of the
    // timer that did not run.
    EXPECT_EQ(closing.refs, 1);
    EXPECT_EQ(other.refs, 1);
}

}  // namespace
}  // namespace vst3host
