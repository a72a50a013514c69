#pragma once
// What the import and the demo do once a take is linked into a new session:
// the vocal track and clip, the analysis, the overview, the prepared
// correction under the scale of the take's key. [job-thread]

#include "app/state/jobs/loaded_session.hpp"

#include "codec/export_progress.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/service/engine_service.hpp"
#include "harmony/scale.hpp"
#include "sync/cancel_token.hpp"
#include "tonality/key_inference.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kVocalTrackName = "Lead Vocal";
// The lowest key confidence whose scale becomes the clip's target.
inline constexpr float kScaleTargetConfidence = 0.45f;

// The clip's scale target from `key`: the detected key, else the first
// candidate; with a key and a confidence of at least 0.45 its tonic and major
// or minor scale, otherwise chromatic on C.
harmony::Scale choose_clip_scale_target(const tonality::KeyEstimate& key);

// The take linked into `session` as `asset`.
struct LinkedTake {
    engine::AssetId asset;
    std::filesystem::path path;     // the file it came from
    std::string clip_name;
    std::string_view missing_text;  // the error when the session lacks the asset
};

// The overview of a take, handed on as soon as it is computed.
using OverviewReady = std::function<void(const engine::WaveformOverview&)>;

// Completes `session` around `take`: track "Lead Vocal" with the clip in one
// batch; the 420-bin overview (handed to `overview_ready` unless empty);
// analyze_take_with_fallback (reporting to `sink` unless null); the prepared
// correction; the project's tuning rules
// (target_rules_for_scale of choose_clip_scale_target) in one batch; the
// session re-based and the correction prepared again. Errors: `missing_text`
// as a plain text, then each step's fault.
[[nodiscard]] std::expected<LoadedSession, engine::EngineFault> build_take_session(
    const engine::EngineService& engine, engine::EditingSession session, const LinkedTake& take,
    const concurrency::CancelToken& token, codec::JobProgressSink* sink, const OverviewReady& overview_ready = {});

// A fault whose message is `text` alone.
engine::EngineFault plain_fault(std::string_view text);

}  // namespace app
