#pragma once
// Project files: a ".melvane" bundle whose document is the project envelope
// and whose only other entries are the saved analyses, one per analysed
// asset. Audio sources stay outside the file, linked by path and identity.
//
// Opening hashes the whole file before and after reading it and refuses one
// that changed in between. Saving never writes over an audio source or a
// MIDI reference of the project, never lets an autosave replace the file it
// derives from, lets only one saver of a destination run at a time (a lock
// file beside it; the second fails at once) and refuses to replace a file
// that changed since the session opened or last saved it.
//
// Every call runs on the caller's thread. [any-thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "engine/project/document.hpp"
#include "engine/project/source_link.hpp"
#include "engine/session/saved_file.hpp"
#include "project/bundle/asset_integrity.hpp"

namespace engine {

// The shared state a session holds, a snapshot shares and a file stores.
using ProjectState = RevisionState;

// The largest project file read or hashed, in bytes (4 GiB).
inline constexpr std::uint64_t kProjectFileLimit = 4294967296;

struct OpenedProject {
    // The canonical path, the SHA-256 of the file as read first and the
    // document's revision.
    SavedFile file;
    std::optional<Recovery> recovery;  // present only in an autosave
    ProjectState state;
};

// Reads, checks and decodes a project file (schema 2, or schema 1 upgraded
// without analyses). Errors: Io when the path cannot be resolved;
// check_source_file's; Bundle; Json; Invalid "unsupported project schema",
// "invalid version-one header", "project analysis list disagrees with its
// manifest"; Missing with the id of an analysed asset the project lacks;
// those of validate_analysis_result and validate_project; FileChanged when
// the file's digest changed while it was read.
[[nodiscard]] std::expected<OpenedProject, SessionError> open_project_file(const std::filesystem::path& path);

// One "analysis/<id>.json" entry per analysis in ascending id order, each
// the record as compact JSON. Error: Json for an analysis that cannot be
// written so that it reads back (a path that is not UTF-8, a non-finite float).
[[nodiscard]] std::expected<std::vector<project::DeclaredAsset>, SessionError> build_analysis_entries(
    const std::map<AssetId, std::shared_ptr<const AnalysisResult>>& analyses);

// A save that failed. Once the destination holds the new bytes, `written`
// is their identity, which the caller keeps as its file's.
struct SaveFailure {
    SessionError error;
    std::optional<SavedFile> written;

    std::string message() const { return error.message(); }
};

// How a save hashes the file it has just published: check_source_file
// within kProjectFileLimit unless replaced (by tests).
using PublishedFileCheck =
    std::function<std::expected<SourceIdentity, SessionError>(const std::filesystem::path& written)>;

struct SaveRequest {
    std::filesystem::path destination;
    std::optional<SavedFile> opened;    // the file the session came from or last saved to
    std::optional<Recovery> recovery;   // present for an autosave
    bool save_as = false;               // the user chose the destination
    PublishedFileCheck published_check; // empty: check_source_file
};

// Writes `state` at `revision` as a project file. The destination's folder
// is resolved and its extension forced to ".melvane" (any ASCII case kept).
// Refusals before the bundle writer leave the folder as it was (apart from
// the lock file ".melvane-<SHA-256 of the path>.lock" beside it, created empty
// and kept). Returns the written file's identity. Errors: Invalid "project
// destination needs a file name", "project output would replace an original
// audio asset", "... MIDI reference", "autosave needs a separate recovery
// destination", "project path has no directory", "project destination must be
// a regular file"; Io ("operation would block" while another save holds the
// lock); FileChanged at the destination; those of check_source_file and of
// opening an autosave to be replaced; Json; Bundle.
[[nodiscard]] std::expected<SavedFile, SaveFailure> save_project_file(const ProjectState& state,
                                                                      std::uint64_t revision,
                                                                      const SaveRequest& request);

// The destination a save writes: the canonical folder joined with the file
// name, the extension forced to "melvane". Errors: the first two of saving.
[[nodiscard]] std::expected<std::filesystem::path, SessionError> resolve_project_destination(
    const std::filesystem::path& destination);

// The lock file of a resolved destination.
std::filesystem::path project_save_lock_path(const std::filesystem::path& destination);

// [any-thread] Removes the lock file of a saved project's path, under its lock,
// when the project is closed. Nothing when there is none, or when a save
// holds it at this moment (that save's own folder keeps it). Errors: Io of
// taking the lock or of the removal.
[[nodiscard]] std::expected<void, SessionError> remove_project_save_lock(const std::filesystem::path& saved_path);

}  // namespace engine
