#pragma once
// Failures of the editing session and the project store. Numbers print in
// decimal, texts and paths as they are; the wrapping cases print the wrapped
// error's own text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "codec/audio_error.hpp"
#include "engine/model/project_ids.hpp"
#include "json/error.hpp"
#include "platform/io_error.hpp"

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
    struct Json {
        json::Error error;
    };
    struct Audio {
        codec::AudioError error;
    };

    std::variant<Invalid, Missing, Revision, RevisionExhausted, NothingToUndo, NothingToRedo, SaveDestination,
                 FileChanged, AssetMissing, AssetChanged, Cancelled, StaleRecovery, RecoveryRequired, Io, Json, Audio>
        value;

    // The case's text, with nothing added. [any-thread]
    std::string message() const;
};

}  // namespace engine
