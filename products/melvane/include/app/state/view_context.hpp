#pragma once
// What the views read in one pass: a snapshot the frame update builds from the
// application state, the playback and recording status and the runtime's
// availability. The pointers borrow the state's records for the pass only.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/state/app_action.hpp"
#include "app/state/clip/clip_view.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/notices/notice_state.hpp"
#include "app/state/notices/recent_paths.hpp"
#include "app/state/plugins/companion_insert.hpp"
#include "app/state/view_state.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/playback/playback_region.hpp"
#include "kavri/kit_context.hpp"
#include "pcm/frame_range.hpp"

namespace engine {
struct ClipCorrection;
struct Project;
struct WaveformOverview;
}  // namespace engine

namespace app {

// 0 loading demo, 1 importing, 2 analyzing, 3 rendering, 4 exporting, 5 aligning, 6 ready.
enum class AppStatus : std::uint8_t {
    LoadingDemo = 0, Importing = 1, Analyzing = 2, Rendering = 3, Exporting = 4, Aligning = 5, Ready = 6
};

struct ViewContext {
    AppStatus status = AppStatus::Ready;
    float progress = 0.0f;  // 0..1
    std::shared_ptr<const engine::Project> project;  // the session's current project
    engine::ClipId clip_id;
    bool dirty = false;  // the project differs from its last save
    bool can_undo = false;
    bool can_redo = false;
    bool playing = false;
    double play_position = 0.0;  // seconds
    std::optional<engine::PlaybackRegion> loop_region;
    bool loop_enabled = false;
    bool unedited_selected = false;  // the audition plays the unedited take
    bool note_clipboard_filled = false;  // note settings were copied
    bool audio_loaded = false;
    std::optional<std::string> audio_error;  // the output device's failure, for the status bar
    // The output failed with a take held: Play tries the device again.
    bool audio_retry = false;
    float output_left = 0.0f;  // output levels 0..1 while playing, else 0
    float output_right = 0.0f;
    bool recording = false;           // a microphone recording runs
    double recording_seconds = 0.0;   // its length so far
    float input_level = 0.0f;         // the peak of its last packet, 0..1
    // The vocal track's companion plug-in insert.
    CompanionInsert companion;
    bool runtime_available = false;  // the neural detector's runtime was found
    bool detector_fallback = false;  // YIN made the current analysis
    const engine::ClipCorrection* clip = nullptr;              // none: no prepared clip
    const engine::WaveformOverview* take_overview = nullptr;
    const engine::WaveformOverview* preview_overview = nullptr;
    // Render-clock frames an edit changed that the audio playing does not
    // have yet (a render is on its way), at `render_rate`.
    std::span<const pcm::FrameRange> stale_spans;
    std::uint32_t render_rate = 0;
    // The take an import is analysing; none before its overview is computed.
    const engine::WaveformOverview* incoming_overview = nullptr;
    const std::optional<Notice>* notice = nullptr;  // never null while the views run
    float notice_age_seconds = 0.0f;
    std::span<const std::filesystem::path> recent_paths;
    std::span<const CustomPreset> custom_presets;
    // Draws the companion plug-in windows and applies their buttons; empty: none.
    std::function<void(kavri::KitContext&)> show_companion_windows;
    // The workspace's clip: none without a prepared clip.
    std::shared_ptr<const ClipView> clip_view;
};

// The views as the main window's pass calls them: they draw from the context,
// edit the UI state and return the actions they queued.
using MainWindowViews = std::function<AppActionList(kavri::KitContext&, const ViewContext&, ViewState&)>;

}  // namespace app
