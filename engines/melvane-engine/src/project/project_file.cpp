/*
 * Opens project bundles from disk and saves them without overwriting work the caller has not seen.
 * A file's SHA-256 is its identity: opening returns it, and a later save passes it back so that a
 * file changed in between is noticed. A save resolves the destination, takes a lock beside it,
 * checks what is there, writes the bundle and then checks the result, in that order. Analyses are
 * stored as separate bundle entries, and the document lists their ids; opening refuses a bundle
 * where the two disagree.
 */
#include "engine/project/project_file.hpp"

#include <cerrno>
#include <set>
#include <string_view>
#include <utility>

#include "engine/clip/clip_context.hpp"
#include "engine/model/project_json.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/model/project_validation.hpp"
#include "json/writer.hpp"
#include "platform/atomic_file.hpp"
#include "platform/save_lock.hpp"
#include "project/bundle/bundle_reader.hpp"
#include "project/bundle/bundle_spec.hpp"
#include "project/bundle/bundle_writer.hpp"
#include "project/bundle/entry_rules.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;
using E = SessionError;

std::unexpected<SessionError> invalid(std::string text) { return std::unexpected(E{E::Invalid{std::move(text)}}); }
std::unexpected<SessionError> io(platform::IoError error) { return std::unexpected(E{E::Io{std::move(error)}}); }
std::unexpected<SessionError> bundle(project::BundleError error) {
    return std::unexpected(E{E::Bundle{std::move(error)}});
}
std::unexpected<SessionError> changed(fs::path path) { return std::unexpected(E{E::FileChanged{std::move(path)}}); }

// Saving and opening both build the entry name here, so changing the format would leave analyses
// in existing bundles unfound.
std::string analysis_entry(AssetId id) { return "analysis/" + format_id_hyphenated(id) + ".json"; }

std::expected<SourceIdentity, SessionError> hash_project_file(const fs::path& path) {
    return check_source_file(path, kProjectFileLimit, concurrency::new_cancel_token());
}

bool has_project_extension(const fs::path& path) {
    // The early return also protects substr(1), which would throw on an empty extension. Letter
    // case is ignored for ASCII, and the spec's product name doubles as the extension.
    if (!path.has_extension()) return false;
    const std::string ext = path.extension().string().substr(1);
    return json::is_valid_utf8(ext) && project::ascii_lower(ext) == project::project_bundle_spec().product;
}

// Plain path comparison, so `path` must already be resolved.
std::expected<void, SessionError> check_not_a_source(const Project& project, const fs::path& path) {
    for (const AudioAsset& asset : project.assets) {
        if (asset.path == path) return invalid("project output would replace an original audio asset");
    }
    for (const Track& track : project.tracks) {
        for (const Clip& clip : track.clips) {
            if (reference_uses_path(clip, path)) return invalid("project output would replace an original MIDI reference");
        }
    }
    return {};
}

// Whether a save may write `path`, which the caller has locked.
std::expected<void, SessionError> check_replacement(const ProjectState& state, std::uint64_t revision,
                                                    const fs::path& path, const SaveRequest& request, bool exists) {
    // True when the save goes back to the very file the project was opened from.
    const bool from_here = request.opened && request.opened->path == path;
    // A plain save to the opened file finds it gone: that is reported as a change, not silently
    // made anew. Any other missing destination is free to use.
    if (!exists) {
        if (!request.save_as && from_here) return changed(path);
        return {};
    }
    if (request.save_as) return {};
    if (from_here) {
        // The same bytes as when the file was opened mean nobody wrote to it since. On a
        // difference the code goes on, as the recovery rule below may still allow the write.
        auto identity = hash_project_file(path);
        if (!identity) return std::unexpected(std::move(identity.error()));
        if (identity->sha256 == request.opened->sha256) return {};
    }
    if (!request.recovery) return changed(path);
    // An autosave may replace an older autosave of the same project only.
    auto other = open_project_file(path);
    // An existing file that cannot be opened as a project stops the autosave; it is not taken as
    // free to replace.
    if (!other) return std::unexpected(std::move(other.error()));
    // An autosave of revision 9 may replace one of revision 7 or 9 of the same project, but not
    // one of revision 12, nor a file without a recovery record.
    if (other->recovery && other->state.project->id == state.project->id && other->file.revision <= revision) return {};
    return changed(path);
}

}  // namespace

std::expected<OpenedProject, SessionError> open_project_file(const fs::path& path) {
    auto canonical = platform::canonical_path(path);
    if (!canonical) return io(std::move(canonical.error()));
    // Hashed before reading and again at the end. Only if both agree does the returned identity
    // describe the bytes that were parsed; otherwise another program may have replaced the file
    // midway.
    auto first = hash_project_file(*canonical);
    if (!first) return std::unexpected(std::move(first.error()));

    auto opened = project::read_project_bundle(project::project_bundle_spec(), *canonical);
    if (!opened) return bundle(std::move(opened.error()));
    auto document = decode_project_document(opened->manifest.document_schema_version, opened->document.root());
    if (!document) return std::unexpected(std::move(document.error()));

    OpenedProject result;
    result.state.project = std::make_shared<const Project>(std::move(document->project));
    const Project& project = *result.state.project;
    const std::set<AssetId> listed(document->analyses.begin(), document->analyses.end());
    // The set drops duplicates, so a list of A, A, B has 2 ids against 3 entries and is refused.
    // The manifest comparison catches a bundle that holds more or fewer assets than the document
    // lists.
    if (listed.size() != opened->manifest.assets.size() || listed.size() != document->analyses.size()) {
        return invalid("project analysis list disagrees with its manifest");
    }
    for (const AssetId& id : listed) {
        auto bytes = project::read_bundle_asset(*opened, analysis_entry(id));
        if (!bytes) return bundle(std::move(bytes.error()));
        auto analysis = parse_analysis_result(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!analysis) return std::unexpected(E{E::Json{std::move(analysis.error())}});
        // An analysis has to belong to an asset of this project, and it is validated against that
        // asset before it is kept.
        const AudioAsset* asset = find_entry_by_id(project, id);
        if (asset == nullptr) return std::unexpected(E{E::Missing{format_id_hyphenated(id)}});
        if (auto valid = validate_analysis_result(*analysis, *asset); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        result.state.analyses.emplace(id, std::make_shared<const AnalysisResult>(std::move(*analysis)));
    }
    if (auto valid = validate_project(project); !valid) return std::unexpected(std::move(valid.error()));

    auto second = hash_project_file(*canonical);
    if (!second) return std::unexpected(std::move(second.error()));
    if (second->sha256 != first->sha256) return changed(*canonical);

    result.file = SavedFile{*canonical, document->revision, std::move(first->sha256)};
    result.recovery = std::move(document->recovery);
    return result;
}

// Makes one JSON entry for each analysis, in the map's id order, so the same analyses give the
// same order of entries.
std::expected<std::vector<project::DeclaredAsset>, SessionError> build_analysis_entries(
    const std::map<AssetId, std::shared_ptr<const AnalysisResult>>& analyses) {
    std::vector<project::DeclaredAsset> entries;
    entries.reserve(analyses.size());
    for (const auto& [id, analysis] : analyses) {
        std::string text;
        json::StringSink sink(text);
        json::Writer writer(sink, json::Style::Compact, json::Writer::NonFinite::Refuse);
        write_analysis_result(writer, *analysis);
        // Write errors, such as a number that is not finite, show up only in the writer's status,
        // so it must be checked before the text is used.
        if (auto status = writer.status(); !status) return std::unexpected(E{E::Json{status.error()}});
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        entries.push_back(project::declared_asset_from_bytes(analysis_entry(id),
                                                             "analysis-" + format_id_hyphenated(id) + ".json",
                                                             "application/json", {bytes.begin(), bytes.end()}));
    }
    return entries;
}

// Only the folder is made canonical, since the file itself may not exist yet. A last part that is
// a link is thus not followed here. Another extension is replaced, not added to: "take.wav" keeps
// only "take" before the project extension.
std::expected<fs::path, SessionError> resolve_project_destination(const fs::path& destination) {
    const fs::path name = destination.filename();
    if (name.empty() || name == "." || name == "..") return invalid("project destination needs a file name");
    fs::path folder = destination.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty()) folder = ".";
    auto canonical = platform::canonical_path(folder);
    if (!canonical) return io(std::move(canonical.error()));
    fs::path path = *canonical / name;
    if (!has_project_extension(path)) path.replace_extension(project::project_bundle_spec().product);
    return path;
}

// The digest of the full path gives a name of fixed length for any destination. Pass the resolved
// path: two spellings of one file would give two locks, and neither would keep the other out.
fs::path project_save_lock_path(const fs::path& destination) {
    const std::string text = destination.string();
    const std::string digest = project::sha256_hex(std::as_bytes(std::span(text.data(), text.size())));
    return destination.parent_path() / (".melvane-" + digest + ".lock");
}

std::expected<void, SessionError> remove_project_save_lock(const fs::path& saved_path) {
    const fs::path lock_path = project_save_lock_path(saved_path);
    auto entry = platform::look_up_entry(lock_path, platform::FollowLinks::No);
    if (!entry) return std::unexpected(E{E::Io{std::move(entry.error())}});
    if (!*entry) return {};
    auto lock = platform::SaveLock::take(lock_path, platform::LockWait::No);
    if (!lock) {
        // Another holder has the lock, so the file is still in use and is left in place; that
        // counts as success, as does a lock file that does not exist.
        if (lock.error().kind == platform::SaveLockError::Kind::Lock && lock.error().io.os_code == EWOULDBLOCK) return {};
        return std::unexpected(E{E::Io{std::move(lock.error().io)}});
    }
    if (auto removed = lock->remove(); !removed) return std::unexpected(E{E::Io{std::move(removed.error())}});
    return {};
}

std::expected<SavedFile, SaveFailure> save_project_file(const ProjectState& state, std::uint64_t revision,
                                                        const SaveRequest& request) {
    // Failures through this helper carry no SavedFile, which tells the caller that no new file was
    // confirmed at the destination.
    const auto fail = [](SessionError error) { return std::unexpected(SaveFailure{std::move(error), std::nullopt}); };
    auto resolved = resolve_project_destination(request.destination);
    if (!resolved) return fail(std::move(resolved.error()));
    const fs::path& path = *resolved;
    if (auto free = check_not_a_source(*state.project, path); !free) return fail(std::move(free.error()));
    // An autosave must not land on the project file it is a recovery of.
    if (request.recovery && request.recovery->base && request.recovery->base->path == path) {
        return fail(E{E::Invalid{"autosave needs a separate recovery destination"}});
    }
    if (!path.has_parent_path()) return fail(E{E::Invalid{"project path has no directory"}});

    // Taken before looking at the destination and held until the function returns, so that another
    // save using this lock cannot slip in between the checks and the write. It does not wait: a
    // busy lock ends the save with an error.
    auto lock = platform::SaveLock::take(project_save_lock_path(path), platform::LockWait::No);
    if (!lock) return fail(E{E::Io{std::move(lock.error().io)}});

    // Links are not followed, so a link at the destination is seen as a link and refused as not a
    // regular file.
    auto entry = platform::look_up_entry(path, platform::FollowLinks::No);
    if (!entry) return fail(E{E::Io{std::move(entry.error())}});
    if (*entry && !(*entry)->is_regular) return fail(E{E::Invalid{"project destination must be a regular file"}});
    if (auto allowed = check_replacement(state, revision, path, request, entry->has_value()); !allowed) {
        return fail(std::move(allowed.error()));
    }

    Document document;
    const project::BundleSpec spec = project::project_bundle_spec();
    document.product = spec.product;
    document.schema_version = spec.current_schema;
    document.revision = revision;
    document.project = *state.project;
    // The ids come from the same map as the entries built below; open_project_file relies on the
    // two agreeing in number and name.
    for (const auto& [id, analysis] : state.analyses) document.analyses.push_back(id);
    document.recovery = request.recovery;
    auto entries = build_analysis_entries(state.analyses);
    if (!entries) return fail(std::move(entries.error()));

    auto saved = project::save_project_bundle(
        spec, path, [&](json::Writer& w) { serialize_project_document(document, w); }, std::move(*entries));
    if (!saved) return fail(E{E::Bundle{std::move(saved.error())}});

    // The destination now holds the new bytes: every failure below reports
    // their identity, so that the caller's next save is not refused for a
    // change that is its own.
    SavedFile written{saved->path, revision, saved->sha256};
    // The caller's check, when given, takes the place of hashing the file again. Its result must
    // match the hash of what was written, or something else has changed the file since.
    auto identity = request.published_check ? request.published_check(saved->path) : hash_project_file(saved->path);
    if (!identity) return std::unexpected(SaveFailure{std::move(identity.error()), std::move(written)});
    if (identity->sha256 != saved->sha256) {
        return std::unexpected(SaveFailure{E{E::FileChanged{saved->path}}, std::move(written)});
    }
    return written;
}

}  // namespace engine
