/*
 * Checks the link that carries edits and restarts to the host's handler. Notifications wait in a
 * bounded queue until a drain hands them over, while direct delivery skips the queue. The fixture
 * connects a fake handler before each test, and the tests read what arrived from its record.
 * Closing drops the handler and whatever waits; after reopening, a handler has to be set again
 * before anything can arrive.
 */
#include "sorvint/plugin/state/host_notifications.hpp"

#include <gtest/gtest.h>

#include "plugin/state/fake_handler.hpp"
#include "sorvint/plugin/state/editor_host.hpp"

namespace sorvint {
namespace {

using testing::FakeHandler;

HostNotification perform(std::uint32_t id, double v) { return {NotificationKind::PerformEdit, id, v}; }

struct Link : ::testing::Test {
    NotificationLink link;
    FakeHandler handler;
    void SetUp() override { ASSERT_EQ(set_component_handler(link, handler.ptr()), VST3_RESULT_OK); }
    // The handler is declared after the link and so is destroyed first; closing here makes the
    // link let go of it in time. Tests that closed the link themselves end here too, so a second
    // close has to be harmless.
    void TearDown() override { close_notification_link(link); }
};

TEST_F(Link, FullQueueDropsTheOldestPerformEdit) {
    // One more than the queue holds: id 0 is pushed out, so place i ends up with id i + 1.
    for (std::uint32_t i = 0; i <= kNotificationQueueLimit; ++i) queue_host_notification(link, perform(i, 0.5));
    drain_host_notifications(link);
    const auto got = handler.received();
    ASSERT_EQ(got.size(), kNotificationQueueLimit);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].parameter_id, i + 1);
}

TEST_F(Link, FiveThousandPerformEditsLeaveTheLast4096) {
    for (std::uint32_t i = 0; i < 5000; ++i) queue_host_notification(link, perform(i, 0.5));
    drain_host_notifications(link);
    const auto got = handler.received();
    ASSERT_EQ(got.size(), kNotificationQueueLimit);
    // 5000 - 4096 = 904 is the oldest id left.
    EXPECT_EQ(got.front().parameter_id, 5000 - kNotificationQueueLimit);
    EXPECT_EQ(got.back().parameter_id, 4999u);
}

TEST_F(Link, GesturesSurviveAFullQueue) {
    // The oldest entry, yet it must stay: without it the host would see edits and an end with no
    // beginning. Of 5003 entries 4096 remain, the three that are not perform edits and the newest
    // 4093 perform edits.
    queue_host_notification(link, {NotificationKind::BeginEdit, 7, 0.0});
    for (std::uint32_t i = 0; i < 5000; ++i) queue_host_notification(link, perform(7, i / 5000.0));
    queue_host_notification(link, {NotificationKind::EndEdit, 7, 0.0});
    queue_host_notification(link, {NotificationKind::RestartLatency, 0, 0.0});
    drain_host_notifications(link);
    const auto got = handler.received();
    ASSERT_EQ(got.size(), kNotificationQueueLimit);
    EXPECT_EQ(got.front().kind, NotificationKind::BeginEdit);
    EXPECT_EQ(got[got.size() - 2].kind, NotificationKind::EndEdit);
    // Queued with id 0, but the fake records the flags it was called with, so the id field shows
    // the latency flag.
    EXPECT_EQ(got.back(), (HostNotification{NotificationKind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0}));
    EXPECT_EQ(got[got.size() - 3], perform(7, 4999 / 5000.0));  // the newest perform edit is kept
}

TEST_F(Link, HandlerIsCountedAndReleased) {
    // One reference is the test's own, the other was taken by the link in SetUp.
    EXPECT_EQ(handler.refs.load(), 2u);
    EXPECT_EQ(set_component_handler(link, nullptr), VST3_RESULT_OK);
    EXPECT_EQ(handler.refs.load(), 1u);
    queue_host_notification(link, perform(1, 0.1));
    drain_host_notifications(link);  // no handler: dropped
    // The handler set now must not get the earlier edit: a drain without a handler empties the
    // queue and does not save it for later.
    set_component_handler(link, handler.ptr());
    drain_host_notifications(link);
    EXPECT_TRUE(handler.received().empty());
}

TEST_F(Link, ClosedLinkKeepsNoHandlerAndDeliversNothing) {
    queue_host_notification(link, perform(1, 0.1));
    close_notification_link(link);
    EXPECT_EQ(handler.refs.load(), 1u);
    // A closed link answers OK but takes no reference, as the count below shows.
    EXPECT_EQ(set_component_handler(link, handler.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(handler.refs.load(), 1u);
    queue_host_notification(link, perform(2, 0.2));
    deliver_host_notification_now(link, perform(3, 0.3));
    drain_host_notifications(link);
    // Reopening brings back neither the old entries nor the handler. Edits 1 to 3 are lost for
    // good, and only edit 4, queued once a handler is set again, arrives.
    reopen_notification_link(link);
    drain_host_notifications(link);
    EXPECT_EQ(set_component_handler(link, handler.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(handler.refs.load(), 2u);
    drain_host_notifications(link);
    EXPECT_TRUE(handler.received().empty());
    queue_host_notification(link, perform(4, 0.4));
    drain_host_notifications(link);
    EXPECT_EQ(handler.received(), std::vector<HostNotification>{perform(4, 0.4)});
}

TEST_F(Link, HandlerMayCallBackIntoTheLinkWhileBeingCalled) {
    // Both calls go back into the link from inside its own delivery, so they would deadlock if it
    // held a non-recursive lock around the handler.
    handler.on_perform = [&] {
        queue_host_notification(link, {NotificationKind::EndEdit, 9, 0.0});
        set_component_handler(link, handler.ptr());
    };
    queue_host_notification(link, perform(9, 0.9));
    drain_host_notifications(link);
    deliver_host_notification_now(link, perform(9, 0.8));
    handler.on_perform = nullptr;
    drain_host_notifications(link);
    const auto got = handler.received();
    // Two perform edits come first, then the two end edits they queued. Neither end edit goes out
    // before the last drain, which is why index 2 is already an end edit.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].kind, NotificationKind::EndEdit);
}

// A host that reads values back from inside restartComponent (and so drains)
// under a lock it took for the restart must not be called again meanwhile.
TEST_F(Link, ADrainFromInsideADeliveryDeliversNothingUntilTheNextDrain) {
    std::size_t during = 0;
    handler.on_perform = [&] {
        queue_host_notification(link, {NotificationKind::RestartValues, 0, 0.0});
        drain_host_notifications(link);
        // Counted inside the callback, right after the nested drain, to show that this drain
        // delivered nothing.
        during = handler.received().size();
    };
    queue_host_notification(link, perform(3, 0.5));
    drain_host_notifications(link);
    handler.on_perform = nullptr;
    EXPECT_EQ(during, 1u);  // the perform edit only
    // The outer drain leaves the restart waiting as well, although it was queued while that drain
    // was still running.
    EXPECT_EQ(handler.received().size(), 1u);
    drain_host_notifications(link);
    const auto got = handler.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, NotificationKind::RestartValues);
}

TEST_F(Link, ClosingClosesRegisteredEditors) {
    struct View : LinkedView {
        int closed = 0;
        void close_editor() noexcept override { ++closed; }
    };
    auto open = std::make_shared<View>();
    auto gone = std::make_shared<View>();
    register_linked_view(link, open);
    register_linked_view(link, gone);
    // Given up before the close, which has to get past this entry and still reach the open view.
    gone.reset();
    close_notification_link(link);
    EXPECT_EQ(open->closed, 1);
    close_notification_link(link);
    EXPECT_EQ(open->closed, 1);  // the list was emptied
}

TEST_F(Link, ARaisedRestartReachesTheHandlerAtTheNextDrainOnly) {
    raise_latency_restart(link);
    raise_latency_restart(link);  // one restart however often it was raised
    EXPECT_TRUE(handler.received().empty());
    drain_host_notifications(link);
    drain_host_notifications(link);
    const std::vector<HostNotification> expected{{NotificationKind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0}};
    EXPECT_EQ(handler.received(), expected);

    raise_latency_restart(link);
    close_notification_link(link);  // a raised restart is dropped with the queue
    raise_latency_restart(link);    // closed: nothing is raised
    reopen_notification_link(link);
    ASSERT_EQ(set_component_handler(link, handler.ptr()), VST3_RESULT_OK);
    drain_host_notifications(link);
    // Still just the first restart: the one raised before the close and the one raised after it
    // both came to nothing.
    EXPECT_EQ(handler.received(), expected);
}

TEST_F(Link, EditorGesturesGoDirectlyOrWaitForTheDrain) {
    // The deleter does nothing because the fixture owns the link; the default one would delete a
    // member of the fixture.
    auto link_ref = std::shared_ptr<NotificationLink>(&link, [](NotificationLink*) {});
    EditorHost host{controls_new(48000), link_ref};
    const EditorHostTable& table = editor_host_table();

    table.begin_edit(host, 3);
    // The exchange takes the value at once, as the slot check below shows; only the message to the
    // host waits for the drain.
    table.perform_edit(host, 3, 0.25f);
    EXPECT_TRUE(handler.received().empty());  // frame-surface mode queues
    EXPECT_EQ(controls_slot_value(*host.controls, 3), sanitize_parameter_value(3, 0.25f));
    drain_host_notifications(link);
    EXPECT_EQ(handler.received().size(), 2u);

    host.deliver_directly.store(true);  // child-window mode
    // Arrives as the third call with no drain, unlike the two edits before it.
    table.end_edit(host, 3);
    EXPECT_EQ(handler.received().size(), 3u);
    EXPECT_EQ(table.plugin_format(host), "VST3");

    rack::RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    // The first publish changes the guard mode from Live to TruePeak and sends a restart straight
    // away, which makes four calls in all.
    table.publish_rack(host, true_peak);
    table.publish_rack(host, true_peak);  // no change, no restart
    const auto got = handler.received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back().kind, NotificationKind::RestartLatency);
}

}  // namespace
}  // namespace sorvint
