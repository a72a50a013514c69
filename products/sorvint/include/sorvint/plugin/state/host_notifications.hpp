#pragma once
// Notifications for the host's IComponentHandler (edit gestures and latency
// restarts) and the link that carries them: the handler, a bounded queue for
// notifications made off the host's threads, and the views that may hold an
// open editor. Handler calls are always made with no lock of the link held.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sorvint/plugin/state/breakable_lock.hpp"
#include "vst3/controller.h"

namespace sorvint {

enum class NotificationKind : std::uint32_t {
    BeginEdit = 0,
    PerformEdit = 1,
    EndEdit = 2,
    RestartLatency = 3,  // restartComponent(kLatencyChanged)
    RestartValues = 4,   // restartComponent(kParamValuesChanged): many values changed at once
};

struct HostNotification {
    NotificationKind kind = NotificationKind::BeginEdit;
    std::uint32_t parameter_id = 0;  // kinds 0..2
    double value = 0.0;              // normalised, perform edits only

    friend bool operator==(const HostNotification&, const HostNotification&) = default;
};

// A view that registered with the link; closing the link closes its editor.
class LinkedView {
public:
    virtual ~LinkedView() = default;
    // [host-thread] unregisters timers, closes the editor, drops the host frame.
    virtual void close_editor() noexcept = 0;
};

inline constexpr std::size_t kNotificationQueueLimit = 4096;

// A counted reference to the host's handler.
class HandlerRef {
public:
    HandlerRef() noexcept = default;
    // Takes a new reference (addRef) to `handler` when it is not null.
    static HandlerRef retain(Vst3IComponentHandler* handler) noexcept;
    HandlerRef(HandlerRef&& other) noexcept : handler_(other.handler_) { other.handler_ = nullptr; }
    HandlerRef& operator=(HandlerRef&& other) noexcept;
    HandlerRef(const HandlerRef&) = delete;
    HandlerRef& operator=(const HandlerRef&) = delete;
    ~HandlerRef() { reset(); }
    void reset() noexcept;
    Vst3IComponentHandler* get() const noexcept { return handler_; }
    explicit operator bool() const noexcept { return handler_ != nullptr; }

private:
    Vst3IComponentHandler* handler_ = nullptr;
};

struct NotificationLink {
    BreakableLock<std::vector<std::weak_ptr<LinkedView>>> views;
    BreakableLock<HandlerRef> handler;
    BreakableLock<std::deque<HostNotification>> queue;
    std::atomic<bool> closed{false};
    std::atomic<bool> restart_due{false};  // raised on the audio thread, queued by the next drain
};

// [any-thread] Dropped while the link is closed or its queue lock is broken.
// When the queue is full the oldest perform edit makes room; begin edit, end
// edit and restart entries are never removed (with no perform edit queued,
// the new entry is dropped instead).
void queue_host_notification(NotificationLink& link, const HostNotification& notification);

// [audio-thread, lock-free] A latency restart for the next drain; nothing
// while the link is closed.
void raise_latency_restart(NotificationLink& link) noexcept;

// [host-thread] The body of IEditController::setComponentHandler: a handler
// given while the link is closed counts as null. kResultFalse when the
// handler lock is broken.
vst3_tresult set_component_handler(NotificationLink& link, Vst3IComponentHandler* handler);

// [host-thread] Closes the link: open editors are closed, the queue emptied
// and the handler released. initialize reopens it with reopen_notification_link.
void close_notification_link(NotificationLink& link);
void reopen_notification_link(NotificationLink& link) noexcept;

// [any-thread] Registers a view for closing; expired entries are dropped.
void register_linked_view(NotificationLink& link, const std::shared_ptr<LinkedView>& view);

// Calls the handler's method for the notification's kind.
void deliver_host_notification(Vst3IComponentHandler* handler, const HostNotification& notification);
// [host-thread] Delivers at once on the calling thread; nothing while the
// link is closed or without a handler.
void deliver_host_notification_now(NotificationLink& link, const HostNotification& notification);
// [host-thread] Queues a raised latency restart, then delivers everything
// queued, in order, stopping if the link closes meanwhile; without a handler
// the taken entries are dropped. Called again from inside a delivery on the
// same thread, it delivers nothing.
void drain_host_notifications(NotificationLink& link);

}  // namespace sorvint
