/*
 * Carries edits and restart requests from the plug-in to the host's component handler. Senders put
 * notifications in a locked queue or raise an atomic restart flag, and drain_host_notifications
 * later takes the whole queue and delivers it in order. Host calls are made on a separately
 * retained reference with no link lock held, so the host may call back in. Closing the link stops
 * queueing and delivery, closes the views and drops the handler; after reopening, a handler has to
 * be set again.
 */
#include "sorvint/plugin/state/host_notifications.hpp"

#include <algorithm>
#include <utility>

namespace sorvint {

HandlerRef HandlerRef::retain(Vst3IComponentHandler* handler) noexcept {
    HandlerRef ref;
    if (handler != nullptr) {
        // The wrapper owns one reference of its own, given back in reset(). A null handler yields
        // an empty wrapper.
        handler->vtbl->add_ref(handler);
        ref.handler_ = handler;
    }
    return ref;
}

HandlerRef& HandlerRef::operator=(HandlerRef&& other) noexcept {
    // Without this test, assigning a wrapper to itself would release the handler and leave it
    // empty.
    if (this != &other) {
        reset();
        handler_ = std::exchange(other.handler_, nullptr);
    }
    return *this;
}

void HandlerRef::reset() noexcept {
    // The field is emptied before release is called, so a second reset, even one made from inside
    // that call, finds nothing to release.
    if (Vst3IComponentHandler* h = std::exchange(handler_, nullptr)) h->vtbl->release(h);
}

void queue_host_notification(NotificationLink& link, const HostNotification& notification) {
    if (link.closed.load(std::memory_order_acquire)) return;
    auto q = link.queue.hold();
    if (!q) return;
    std::deque<HostNotification>& entries = **q;
    if (entries.size() >= kNotificationQueueLimit) {
        // A full queue gives up its oldest value change, since begin, end and restart entries must
        // not go missing. If it holds no value change, the new notification is dropped instead, so
        // the limit holds either way.
        const auto oldest_perform = std::find_if(entries.begin(), entries.end(), [](const HostNotification& n) {
            return n.kind == NotificationKind::PerformEdit;
        });
        if (oldest_perform == entries.end()) return;
        entries.erase(oldest_perform);
    }
    entries.push_back(notification);
}

void raise_latency_restart(NotificationLink& link) noexcept {
    // Sets a flag and takes no lock. Several raises before the next drain become one restart.
    if (!link.closed.load(std::memory_order_acquire)) link.restart_due.store(true, std::memory_order_release);
}

vst3_tresult set_component_handler(NotificationLink& link, Vst3IComponentHandler* handler) {
    // The new reference is taken before the lock. On a closed link an empty wrapper goes in, so
    // the handler is not kept although the call returns OK.
    HandlerRef incoming =
        link.closed.load(std::memory_order_acquire) ? HandlerRef{} : HandlerRef::retain(handler);
    HandlerRef previous;
    {
        auto slot = link.handler.hold();
        if (!slot) return VST3_RESULT_FALSE;  // `incoming` releases its reference
        previous = std::exchange(**slot, std::move(incoming));
    }
    return VST3_RESULT_OK;  // `previous` is released with no lock held
}

void close_notification_link(NotificationLink& link) {
    // Set first, so that senders and a running drain stop while the rest is taken down.
    link.closed.store(true, std::memory_order_release);
    link.restart_due.store(false, std::memory_order_release);
    std::vector<std::shared_ptr<LinkedView>> alive;
    if (auto views = link.views.hold()) {
        for (const auto& weak : **views) {
            // Strong references keep the views alive after the list's lock is dropped.
            // close_editor then runs without that lock and may itself use the link.
            if (auto view = weak.lock()) alive.push_back(std::move(view));
        }
        (*views)->clear();
    }
    for (const auto& view : alive) view->close_editor();
    alive.clear();
    if (auto q = link.queue.hold()) (*q)->clear();
    // Declared outside the lock's scope, so the host's release runs after the slot is unlocked.
    HandlerRef previous;
    if (auto slot = link.handler.hold()) previous = std::move(**slot);
}

void reopen_notification_link(NotificationLink& link) noexcept { link.closed.store(false, std::memory_order_release); }

void register_linked_view(NotificationLink& link, const std::shared_ptr<LinkedView>& view) {
    auto views = link.views.hold();
    if (!views) return;
    // Views are held weakly and do not live longer because of the link; entries of views already
    // gone are cleared out at each registration.
    std::erase_if(**views, [](const std::weak_ptr<LinkedView>& w) { return w.expired(); });
    (*views)->push_back(view);
}

void deliver_host_notification(Vst3IComponentHandler* handler, const HostNotification& n) {
    switch (n.kind) {
        case NotificationKind::BeginEdit: handler->vtbl->begin_edit(handler, n.parameter_id); break;
        case NotificationKind::PerformEdit: handler->vtbl->perform_edit(handler, n.parameter_id, n.value); break;
        case NotificationKind::EndEdit: handler->vtbl->end_edit(handler, n.parameter_id); break;
        case NotificationKind::RestartLatency:
            handler->vtbl->restart_component(handler, VST3_RESTART_LATENCY_CHANGED);
            break;
        case NotificationKind::RestartValues:
            handler->vtbl->restart_component(handler, VST3_RESTART_PARAM_VALUES_CHANGED);
            break;
    }
}

namespace {

HandlerRef take_handler(NotificationLink& link) {
    auto slot = link.handler.hold();
    if (!slot) return {};
    // A second reference keeps the handler alive during delivery even if set_component_handler
    // swaps it meanwhile.
    return HandlerRef::retain((*slot)->get());
}

}  // namespace

void deliver_host_notification_now(NotificationLink& link, const HostNotification& notification) {
    if (link.closed.load(std::memory_order_acquire)) return;
    // Goes past the queue, so the host gets this before entries still waiting there.
    HandlerRef handler = take_handler(link);
    if (handler) deliver_host_notification(handler.get(), notification);
}

namespace {

// Set while this thread delivers: a host that calls back into the plug-in
// from its handler (reading every value after a restart) gets nothing
// delivered re-entrantly; what is queued waits for the next drain.
thread_local bool delivering = false;

}  // namespace

void drain_host_notifications(NotificationLink& link) {
    if (delivering) return;
    // The flag becomes an ordinary entry behind those already queued, so edits made earlier reach
    // the host first.
    if (link.restart_due.exchange(false, std::memory_order_acq_rel)) {
        queue_host_notification(link, {NotificationKind::RestartLatency, 0, 0.0});
    }
    std::deque<HostNotification> taken;
    {
        auto q = link.queue.hold();
        if (!q) return;
        if (link.closed.load(std::memory_order_acquire)) {
            (*q)->clear();
            return;
        }
        if ((*q)->empty()) return;
        // Swapping empties the shared queue in one step, so notifications queued during delivery
        // wait for another drain.
        taken.swap(**q);
    }
    HandlerRef handler = take_handler(link);
    // Without a handler the entries just taken are discarded, not put back.
    if (!handler) return;
    delivering = true;
    struct Done {
        // Clears the flag on whichever way the function is left, an exception included.
        ~Done() { delivering = false; }
    } done;
    for (const HostNotification& n : taken) {
        // Checked before each entry, because the host or another thread may close the link during
        // delivery.
        if (link.closed.load(std::memory_order_acquire)) break;
        deliver_host_notification(handler.get(), n);
    }
}

}  // namespace sorvint
