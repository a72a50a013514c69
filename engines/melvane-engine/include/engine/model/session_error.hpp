#pragma once
// Failures of the editing session and the project store. Numbers print in
// decimal, texts and paths as they are; the wrapping cases print the wrapped
// error's own text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "codec/audio_error.hpp"
#include "engine/model/project_ids.hpp"
#include "json/error.hpp"
#include "platform/io_error.hpp"
#include "project/bundle/bundle_error.hpp"

namespace engine {

struct SessionError {
    // "invalid project: <text>".
    struct Invalid {
        std::string text;
    };
    // "project object does not exist: <text>"; lookups name "track TrackId(…)" or "clip ClipId(…)".
    struct Missing {
        std::string text;
    };
    // "project edit expected revision <expected>, current revision is <actual>".
    struct Revision {
        std::uint64_t expected = 0;
        std::uint64_t actual = 0;
    };
    struct RevisionExhausted {};
    struct NothingToUndo {};
    struct NothingToRedo {};
    struct SaveDestination {};
    // "project file at <path> changed after it was opened".
    struct FileChanged {
        std::filesystem::path path;
    };
    // "audio asset <asset> is missing at <path>".
    struct AssetMissing {
        AssetId asset;
        std::filesystem::path path;
    };
    // "audio asset bytes differ from the recorded identity at <path>".
    struct AssetChanged {
        std::filesystem::path path;
    };
    struct Cancelled {};
    struct StaleRecovery {};
    struct RecoveryRequired {};
    struct Io {
        platform::IoError error;
    };
    struct Bundle {
        project::BundleError error;
    };
    struct Json {
        json::Error error;
    };
    struct Audio {
        codec::AudioError error;
    };
    // A take whose decoded samples do not fit the PCM import limit: its
    // length and the longest one that fits, in whole seconds.
    struct TakeTooLong {
        std::uint64_t take_seconds = 0;
        std::uint64_t longest_seconds = 0;
    };

    using Value = std::variant<Invalid, Missing, Revision, RevisionExhausted, NothingToUndo, NothingToRedo,
                               SaveDestination, FileChanged, AssetMissing, AssetChanged, Cancelled, StaleRecovery,
                               RecoveryRequired, Io, Bundle, Json, Audio, TakeTooLong>;
    Value value;

    SessionError() = default;
    // From one case: `return {SessionError::Invalid{...}}`.
    template <class Case>
        requires(!std::is_same_v<std::remove_cvref_t<Case>, SessionError> && std::is_constructible_v<Value, Case>)
    SessionError(Case&& error) : value(std::forward<Case>(error)) {}
    // Copying and moving the nested alternatives is heavy code: it is built
    // once, in the engine's source, instead of in every caller.
    SessionError(const SessionError& other);
    SessionError(SessionError&& other) noexcept(std::is_nothrow_move_constructible_v<Value>);
    SessionError& operator=(const SessionError& other);
    SessionError& operator=(SessionError&& other) noexcept(std::is_nothrow_move_assignable_v<Value>);
    ~SessionError();

    // The case's text, with nothing added. [any-thread]
    std::string message() const;
};

// A length as the messages print it: "1 h 41 min 26 s", "2 min 5 s", "40 s". [any-thread]
std::string duration_text(std::uint64_t seconds);

// A too-long message's two lengths in whole seconds at `rate` (> 0): `frames`
// rounded up and `longest_frames` rounded down, so that the two never read
// equal. [any-thread]
std::pair<std::uint64_t, std::uint64_t> too_long_seconds(std::uint64_t frames, std::uint64_t longest_frames,
                                                         std::uint32_t rate);

}  // namespace engine
