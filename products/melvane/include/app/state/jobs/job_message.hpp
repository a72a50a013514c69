#pragma once
// What a background job reports to the UI thread: progress, or the one result
// of its kind. The kind byte is the variant's index; every message carries the
// session generation it was started in, a render result also its render
// sequence. Errors are English texts, ready for a notice.

#include "app/state/jobs/detector_choice.hpp"

#include "engine/import/waveform.hpp"
#include "engine/model/project.hpp"
#include "engine/preview/live_render.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/guide_alignment.hpp"
#include "engine/session/session_results.hpp"
#include "pcm/audio_buffer.hpp"
#include "playback/tracks/preview_channels.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

// The session a demo or import job built, and the one an open job opened,
// ready to install (loaded_session.hpp).
struct LoadedSession;
struct OpenedSession;

// A job's value, or its English error text.
template <class T>
using JobOutcome = std::expected<T, std::string>;

// Kind 0. Phase 0 demo, 1 import, 2 analysis, 3 reference guide, 4 export.
struct JobProgress {
    std::uint8_t phase = 0;
    float fraction = 0.0f;  // 0..1
    std::uint64_t generation = 0;
};

// Kind 1.
struct DemoLoaded {
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<LoadedSession>> result;
};

// Kind 2.
struct AudioImported {
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<LoadedSession>> result;
    std::filesystem::path path;
    bool damaged = false;  // the failure is the file's: audio that is damaged or incomplete
};

// Kind 3.
struct ProjectOpened {
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<OpenedSession>> result;
    std::filesystem::path path;
};

// Kind 4.
struct RenderFinished {
    bool restart = false;  // the audition must be loaded anew
    std::uint64_t generation = 0;
    std::uint64_t render_sequence = 0;
    std::uint64_t session_stamp = 0;  // of the snapshot rendered, passed on to playback
    std::optional<playback::PreviewChannels> dry_render;  // none when there is none
    // The full render: a whole one, or the base brought up to date.
    JobOutcome<std::shared_ptr<const engine::LiveRender>> result;
    engine::SessionSnapshot snapshot;  // what was rendered
};

// Kind 5.
struct ReanalysisFinished {
    DetectorChoice detector = DetectorChoice::Neural;
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<engine::AnalysisResult>> result;
};

// Kind 6.
struct ResegmentFinished {
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<engine::NoteReanalysis>> result;
};

// What the reference-guide job found: the match, and for a reference audio
// file its path and analysis.
struct GuideAnalysis {
    std::optional<engine::GuideAlignment> match;
    std::optional<std::filesystem::path> reference_path;
    std::shared_ptr<const engine::AnalysisResult> reference_analysis;
};

// Kind 7.
struct GuideAnalysed {
    std::uint64_t generation = 0;
    JobOutcome<std::shared_ptr<GuideAnalysis>> result;
};

// Kind 8: the paths written, or the error (a failed export is "is error").
struct ExportFinished {
    std::uint64_t generation = 0;
    JobOutcome<std::vector<std::filesystem::path>> result;
    // The destination folder, when the failure is the system refusing to write there.
    std::optional<std::filesystem::path> refused_folder{};
};

// Kind 9: the overview of the take an import job is analysing, sent before
// the analysis starts.
struct TakeOverviewReady {
    std::uint64_t generation = 0;
    std::shared_ptr<const engine::WaveformOverview> overview;
};

using JobMessage = std::variant<JobProgress, DemoLoaded, AudioImported, ProjectOpened, RenderFinished,
                                ReanalysisFinished, ResegmentFinished, GuideAnalysed, ExportFinished,
                                TakeOverviewReady>;

// The kind byte, 0 to 9.
constexpr std::uint8_t job_message_kind(const JobMessage& message) noexcept {
    return static_cast<std::uint8_t>(message.index());
}

// The session generation the message belongs to.
constexpr std::uint64_t job_message_generation(const JobMessage& message) noexcept {
    return std::visit([](const auto& m) { return m.generation; }, message);
}

}  // namespace app
