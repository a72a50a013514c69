#pragma once
// The editor's handle on its plug-in: the exchange, the notification link,
// the attach counter and whether notifications go to the host at once (the
// editor runs on the host's UI thread) or through the queue (it runs on a
// thread of its own). The editor calls it through EditorHostTable.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sorvint/plugin/state/host_controls.hpp"
#include "sorvint/plugin/state/host_notifications.hpp"

namespace sorvint {

struct EditorHost {
    std::shared_ptr<HostControls> controls;
    std::shared_ptr<NotificationLink> link;
    std::atomic<std::uint64_t> attach_counter{0};
    std::atomic<bool> deliver_directly{false};
    std::atomic<bool> application_surface{false};  // attached to the application's frame surface
};

// [editor-thread] Delivered at once when the deliver-directly flag is set,
// otherwise queued for the next drain on a host thread.
void send_host_notification(EditorHost& host, const HostNotification& notification);

// The editor's operations, in this order.
struct EditorHostTable {
    EditorSnapshot (*snapshot)(EditorHost& host);
    // The true-peak guard's share of the latency the host read last: until the
    // host asks again after a guard change, it is the old mode's.
    std::uint32_t (*reported_latency)(EditorHost& host);
    // Stores the value for the audio thread, then a perform edit for the host;
    // a module switch that changes the latency restarts the host's latency.
    void (*perform_edit)(EditorHost& host, std::uint32_t index, float value);
    void (*begin_edit)(EditorHost& host, std::uint32_t index);
    void (*end_edit)(EditorHost& host, std::uint32_t index);
    std::uint64_t (*attach_counter)(EditorHost& host);
    // Publishes a whole rack; changed latency sources restart the host's latency.
    void (*publish_rack)(EditorHost& host, const rack::RackState& rack);
    std::string_view (*plugin_format)(EditorHost& host);  // "VST3"
    // The program that hosts the editor when the plug-in knows it: "Melvane"
    // on the application's frame surface; empty in a host's own window.
    std::string_view (*host_name)(EditorHost& host);
    // The rack's voice as the editor, the host's programs or a restored
    // state set it last; the generation tells a new write.
    VoiceSlot (*voice)(EditorHost& host);
    // Sets the rack's voice; answers the slot's new generation.
    std::uint32_t (*set_voice)(EditorHost& host, std::optional<RackVoice> voice);
    // True once after the host restored a state the plug-in refused.
    bool (*take_refused_state)(EditorHost& host);
};

const EditorHostTable& editor_host_table() noexcept;

}  // namespace sorvint
