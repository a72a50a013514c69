/*
 * Gives the editor a table of functions for reading and changing the plugin's shared controls.
 * Changes to parameters and racks are applied to the controls first and then reported to the host
 * through the link, either at once or by way of the queue, as deliver_directly says at that
 * moment.
 */
#include "sorvint/plugin/state/editor_host.hpp"

namespace sorvint {

void send_host_notification(EditorHost& host, const HostNotification& notification) {
    if (host.deliver_directly.load(std::memory_order_acquire)) {
        deliver_host_notification_now(*host.link, notification);
    } else {
        queue_host_notification(*host.link, notification);
    }
}

namespace {

EditorSnapshot snapshot(EditorHost& host) { return editor_snapshot(*host.controls); }

std::uint32_t reported_latency(EditorHost& host) {
    return host.controls->host_guard_latency.load(std::memory_order_acquire);
}

void perform_edit(EditorHost& host, std::uint32_t index, float value) {
    // Stored before the host is told, so a host that reads the parameter back on the notification
    // finds the new value. The latency restart follows the edit.
    const bool latency_changed = controls_set_normalized_reporting_latency(*host.controls, index, value);
    send_host_notification(host, {NotificationKind::PerformEdit, index, static_cast<double>(value)});
    if (latency_changed) send_host_notification(host, {NotificationKind::RestartLatency, 0, 0.0});
}

void begin_edit(EditorHost& host, std::uint32_t index) {
    send_host_notification(host, {NotificationKind::BeginEdit, index, 0.0});
}

void end_edit(EditorHost& host, std::uint32_t index) {
    send_host_notification(host, {NotificationKind::EndEdit, index, 0.0});
}

std::uint64_t attach_counter(EditorHost& host) { return host.attach_counter.load(std::memory_order_acquire); }

void publish_rack(EditorHost& host, const rack::RackState& rack) {
    // The host is notified only when publishing reports a latency change.
    if (controls_publish_rack(*host.controls, rack)) {
        send_host_notification(host, {NotificationKind::RestartLatency, 0, 0.0});
    }
}

std::string_view plugin_format(EditorHost&) { return "VST3"; }

// Only the application offers the frame surface.
std::string_view host_name(EditorHost& host) {
    return host.application_surface.load(std::memory_order_acquire) ? "Melvane" : "";
}

VoiceSlot voice(EditorHost& host) { return controls_voice(*host.controls); }

std::uint32_t set_voice(EditorHost& host, std::optional<RackVoice> voice) {
    return controls_set_voice(*host.controls, std::move(voice));
}

bool take_refused_state(EditorHost& host) {
    // Reads and clears the flag in one atomic step, so each refusal is reported to one caller
    // only.
    return host.controls->state_refused.exchange(false, std::memory_order_acq_rel);
}

// Filled by position: begin_edit and end_edit have the same signature, so swapping them would
// still compile.
constexpr EditorHostTable kTable{snapshot,      reported_latency, perform_edit,  begin_edit, end_edit,
                                 attach_counter, publish_rack,     plugin_format, host_name,  voice,
                                 set_voice,      take_refused_state};

}  // namespace

const EditorHostTable& editor_host_table() noexcept { return kTable; }

}  // namespace sorvint
