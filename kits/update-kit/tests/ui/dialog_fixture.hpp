#pragma once
// The dialog on a headless kit context: private user folders, a clock the
// test sets, the local HTTPS server as update service and download host,
// and readers and pointers for the drawn controls.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kavri/accessibility.hpp"
#include "kavri/input_event.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "support/sha256_text.hpp"
#include "support/tls_server.hpp"
#include "support/user_folders.hpp"
#include "update/prefs.hpp"
#include "update/ui/update_dialog.hpp"

namespace update::testing {

inline constexpr const char* kProduct = "melvane";
inline constexpr const char* kRunning = "0.1.0";
inline constexpr std::uint64_t kStart = 1'800'000'000;  // the clock's first reading

// A feed reply for melvane 0.1.0 on row 0 offering 1.2.0 of `installer`, at `origin`.
inline std::string release_reply(const std::string& origin, const std::string& installer) {
    return R"({"product":"melvane","currentVersion":"0.1.0","latestVersion":"1.2.0","channel":"stable",)"
           R"("updateAvailable":true,"download":{"version":"1.2.0","fileName":"melvane-1.2.0-linux-x64.AppImage",)"
           R"("size":)" + std::to_string(installer.size()) + R"(,"sha256":")" + sha256_text(installer) +
           R"(","url":")" + origin + R"(/downloads/melvane/melvane-1.2.0-linux-x64.AppImage",)"
           R"("platform":"linux-x64","arch":"x86_64","kind":"appimage"}})";
}

inline std::string up_to_date_reply() {
    return R"({"product":"melvane","currentVersion":"0.1.0","latestVersion":"0.1.0","channel":"stable",)"
           R"("updateAvailable":false,"download":null})";
}

inline ScriptedResponse reply(std::string body) {
    ScriptedResponse r;
    r.headers = {"Content-Type: application/json"};
    r.body = std::move(body);
    return r;
}

class DialogFixture {
public:
    explicit DialogFixture(std::optional<std::string> origin = std::nullopt) {
        settings.clock = [this] { return clock.load(); };
        settings.endpoints.ca_file = test_certificates().ca;
        settings.endpoints.connect_timeout = std::chrono::milliseconds(2000);
        settings.endpoints.read_timeout = std::chrono::milliseconds(2000);
        settings.endpoints.request_timeout = std::chrono::milliseconds(5000);
        use_origin(origin.value_or("https://127.0.0.1:9"));
    }

    void use_origin(const std::string& origin) {
        settings.endpoints.service_origin = origin;
        settings.endpoints.downloads_base = origin + "/downloads";
        settings.endpoints.repairs_base = origin + "/repairs";
    }

    // "updates.json" as `prefs` before the dialog reads it.
    void write_prefs(const Prefs& prefs) const {
        write_file(folders.prefs_folder(kProduct) / "updates.json", detail::write_prefs_text(prefs));
    }
    std::optional<Prefs> file_prefs() const {
        auto read = read_update_prefs(folders.prefs_folder(kProduct) / "updates.json");
        return read ? std::optional<Prefs>(*read) : std::nullopt;
    }

    // One frame with the dialog, as the application draws it.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(
                kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, headless.kit()),
                headless.kit());
            show_update_dialog(headless.kit(), kProduct, kRunning, settings);
        });
    }

    std::shared_ptr<UpdateDialogState> state() { return find_update_state(headless.kit()); }
    UpdatePhase phase() {
        const auto s = state();
        const std::scoped_lock lock(s->mutex);
        return s->phase;
    }
    bool open() {
        const auto s = state();
        const std::scoped_lock lock(s->mutex);
        return s->open;
    }
    // Opens the dialog as the Help-menu entry does.
    void open_dialog() {
        const auto s = state();
        const std::scoped_lock lock(s->mutex);
        s->open = true;
    }
    Prefs prefs() {
        const auto s = state();
        const std::scoped_lock lock(s->mutex);
        return s->prefs;
    }

    // Waits (at most 10 s) until the phase is no longer one of a running worker.
    UpdatePhase settled_phase() {
        for (int i = 0; i < 2000; ++i) {
            const UpdatePhase p = phase();
            if (!std::holds_alternative<phase::Checking>(p) && !std::holds_alternative<phase::Downloading>(p) &&
                !std::holds_alternative<phase::Preparing>(p)) {
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return phase();
    }

    // The accessibility node of the last frame labelled `label`; none when absent.
    std::optional<kavri::AccessNode> node(std::string_view label) {
        for (const kavri::AccessNode& n : headless.kit().access_nodes()) {
            if (n.label == label) return n;
        }
        return std::nullopt;
    }

    // A click on the centre of the control labelled `label`: press, then release, in two frames.
    bool click(std::string_view label) {
        const auto n = node(label);
        if (!n) return false;
        const float x = (n->rect.left + n->rect.right) / 2.0f;
        const float y = (n->rect.top + n->rect.bottom) / 2.0f;
        frame({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        return true;
    }

    // Frames until the entrance has settled, so that controls sit where they stay.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) frame();
    }

    UserFolders folders;
    std::atomic<std::uint64_t> clock{kStart};
    UpdateDialogSettings settings;
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
};

}  // namespace update::testing
