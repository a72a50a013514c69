#pragma once
// Starting an output: the output worker prepares the renderer its stream will
// own and reports each stage on a start-up channel, while the starting side
// waits with a budget that charges the device work but not the preparation.

#include "playback/audition/audition_renderer.hpp"
#include "playback/effects/track_effects.hpp"
#include "playback/errors/playback_error.hpp"
#include "playback/rendering/studio_renderer.hpp"
#include "playback/rendering/transport.hpp"
#include "playback/silence/silence_schedule.hpp"

#include <sync/channel.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace playback {

inline constexpr std::chrono::milliseconds kOutputStartBudget{5000};

// The stream as the worker opened it.
struct OutputStreamDescription {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 0;
    std::uint8_t sample_format = 8;            // the device's format code; 8 is 32-bit float
    std::optional<std::uint32_t> buffer_frames;  // none: the device's default buffer

    friend bool operator==(const OutputStreamDescription&, const OutputStreamDescription&) = default;
};

struct StartupMessage {
    struct PreparationStarted {};
    struct PreparationFinished {};  // whatever its outcome
    struct StreamReady {
        OutputStreamDescription stream;
    };
    struct StreamFailed {
        PlaybackError error;
    };

    std::variant<PreparationStarted, PreparationFinished, StreamReady, StreamFailed> value;
};

using StartupSender = concurrency::Sender<StartupMessage>;
using StartupReceiver = concurrency::Receiver<StartupMessage>;

// The control handles of a running audition.
struct AuditionReply {
    StudioControls controls;
    LiveTrackHandle live;
    CueHandle cue;
};

struct AuditionRequest {
    std::vector<TrackSource> sources;
    std::uint64_t live_track_index = 0;
    double start_seconds = 0.0;
    TransportSettings transport;
    concurrency::Sender<AuditionReply> reply;
    std::uint32_t output_rate = 0;
};

struct StudioStartupReport {
    StudioControls controls;
    std::expected<void, PlaybackError> outcome;  // the first set-up failure; the output plays regardless
    std::uint64_t material_frames = 0;
};

// Where the worker leaves a studio output's report for the control side.
struct StudioReportSlot {
    std::mutex lock;
    std::optional<StudioStartupReport> report;
};

// [any-thread] The stored report, leaving the slot empty.
std::optional<StudioStartupReport> take_studio_report(StudioReportSlot& slot);

struct StudioRequest {
    std::vector<TrackSource> sources;
    std::uint64_t start_frame = 0;
    TransportSettings transport;
    std::optional<TrackSilenceSchedule> silence;
    // Entry i configures the effects of track i; an absent entry keeps the
    // renderer's neutral chain.
    std::vector<std::optional<TrackEffectsSettings>> track_effects;
    std::uint32_t output_rate = 0;
    std::shared_ptr<StudioReportSlot> report_slot;
};

// [worker-thread] Builds the audition's renderer between PreparationStarted
// and PreparationFinished and sends its control handles on the request's
// reply channel. Errors: StreamError "output startup is no longer being
// awaited" (nothing is built when the first message is refused), those of
// build_live_player, InvalidInput "the playback tracks contained no playable
// samples" and "the live track cannot be configured here", StreamError
// "playback renderer factory never reported back".
[[nodiscard]] std::expected<AuditionRenderer, PlaybackError> prepare_live_output(StartupSender& startup,
                                                                                 AuditionRequest request);

// [worker-thread] Builds the studio renderer with what could be prepared and
// stores its report; set-up failures go into the report's outcome. Error:
// StreamError "output startup is no longer being awaited".
[[nodiscard]] std::expected<StudioRenderer, PlaybackError> prepare_studio_output(StartupSender& startup,
                                                                                 StudioRequest request);

// [control-thread] The worker's final message, StreamReady or StreamFailed.
// `budget` covers the waits outside the renderer preparation. Errors:
// StreamStartTimeout with the budget, StreamError "output worker exited
// before the stream became ready".
[[nodiscard]] std::expected<StartupMessage, PlaybackError> wait_for_output_startup(StartupReceiver& startup,
                                                                                   std::chrono::milliseconds budget);

}  // namespace playback
