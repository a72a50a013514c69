// Opening and saving project files on disk, checked by the peer tools that
// read ZIP archives (unzip, zipinfo, Python's zipfile) and by sha256sum.

#include "engine/project/project_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/project_json.hpp"
#include "json/writer.hpp"
#include "platform/save_lock.hpp"
#include "project/bundle/bundle_manifest.hpp"
#include "project/bundle/bundle_writer.hpp"
#include "project/project_file_fixtures.hpp"

namespace engine::testing {
namespace {

const std::string kTakeText = format_id_hyphenated(kTake);
const std::string kOtherText = format_id_hyphenated(kOtherTake);

// Splits at line breaks and drops empty lines; the last line needs no break. For "a\n\nb" the ends
// are 1, 2 and 4: "a" is kept, the empty stretch at 2 is skipped, "b" is kept, and start becomes
// 5, past the size of 4, which ends the loop.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string document_text(const Document& document) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { serialize_project_document(document, w); })
        .value();
}

// The same writer and style that a saved analysis entry must match byte for byte.
std::string compact_analysis(const AnalysisResult& analysis) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write_analysis_result(w, analysis); })
        .value();
}

// Revision 7 is also the default of the fixture's saves. The analysis list is taken as given, with
// repeated or unknown ids, because the opening test needs documents that a save would not produce.
Document document_of(const ProjectState& state, std::vector<AssetId> analyses) {
    return {"melvane", 2, 7, *state.project, std::move(analyses), std::nullopt};
}

// A bundle of exactly this document and these entries, whatever they say.
void write_raw_bundle(const fs::path& path, std::uint32_t schema, const std::string& document,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    const auto bytes_of = [](const std::string& text) {
        const auto span = std::as_bytes(std::span(text.data(), text.size()));
        return std::vector<std::byte>(span.begin(), span.end());
    };
    // Sizes and digests are computed from the texts actually stored, so the archive agrees with
    // its manifest and a refusal comes from what the document and the entries say about each
    // other.
    project::BundleManifest manifest;
    manifest.product = "melvane";
    manifest.document_schema_version = schema;
    manifest.document = {"project.json", document.size(), project::sha256_hex(bytes_of(document))};
    project::BundleContents contents;
    contents.document = document;
    for (const auto& [entry, text] : entries) {
        std::string original = entry;
        // An entry `analysis/x.json` gets the original name `analysis-x.json`, the same form that
        // a real save writes.
        std::replace(original.begin(), original.end(), '/', '-');
        const std::string digest = project::sha256_hex(bytes_of(text));
        // Both lists get the entries in the same order, but the two types take size and digest in
        // opposite order: size first in the manifest, digest first in the contents.
        manifest.assets.push_back({entry, original, "application/json", text.size(), digest});
        contents.assets.push_back({entry, original, "application/json", digest, text.size(), bytes_of(text)});
    }
    contents.manifest = project::serialize_bundle_manifest(manifest).value();
    // A failure here leaves only this helper; the calling test goes on and then fails to open the
    // file.
    ASSERT_TRUE(project::write_bundle_archive(path, contents).has_value());
}

class ProjectFileTest : public ::testing::Test {
protected:
    std::expected<SavedFile, SaveFailure> save(const SaveRequest& request, std::uint64_t revision = 7) const {
        return save_project_file(state_, revision, request);
    }
    // `request` that, once its file is written, tries a second save-as of the
    // same destination and keeps what that second save answered in `second`.
    SaveRequest with_second_saver(SaveRequest request, std::optional<std::string>& second) const {
        // The path is copied out because the callback outlives this request object, which is
        // handed back to the caller.
        const fs::path path = request.destination;
        // The callback runs inside the outer save while that save still holds its lock, so the
        // inner save should be turned away. It keeps references to the fixture and to `second`,
        // and both must live until the outer save is over.
        request.published_check = [this, path, &second](const fs::path& written) {
            auto inner = save(save_to(path, true));
            second = inner ? std::string("saved") : inner.error().message();
            // The outer save compares this result with what it wrote, so the real identity has to
            // be returned for that save to succeed.
            return check_source_file(written, kProjectFileLimit, concurrency::new_cancel_token());
        };
        return request;
    }
    // A failed save is recorded and gives an empty SavedFile, so the test runs on with an empty
    // path; tests that expect a refusal call `save` instead.
    SavedFile saved(const SaveRequest& request, std::uint64_t revision = 7) const {
        auto written = save(request, revision);
        EXPECT_TRUE(written) << written.error().message();
        return written.value_or(SavedFile{});
    }

    // Each test gets a new folder and state, so files and locks of one test cannot affect another.
    ProjectFolder folder_;
    ProjectState state_ = two_analysis_state();
};

TEST_F(ProjectFileTest, SavedFileIsAWholeArchiveOfManifestDocumentAndCompactAnalysesInIdOrder) {
    for (const char* tool : {"unzip", "zipinfo", "python3", "sha256sum"}) {
        if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const SavedFile file = saved(save_to(folder_ / "two"));
    ASSERT_EQ(file.path, folder_ / "two.melvane");
    EXPECT_EQ(file.revision, 7u);
    // The digest covers the whole archive file, not the document inside it, and is checked with a
    // separate tool.
    EXPECT_EQ(file.sha256, sha256sum(file.path));

    const Captured tested = run_shell("unzip -tq " + quoted(file.path));
    EXPECT_EQ(tested.status, 0) << tested.out;
    // The other take's id sorts first.
    const std::vector<std::string> names{"manifest.json", "project.json", "analysis/" + kOtherText + ".json",
                                         "analysis/" + kTakeText + ".json"};
    EXPECT_EQ(lines_of(run_shell("zipinfo -1 " + quoted(file.path)).out), names);

    // The script prints one line per fact for the comparison below. `testzip` gives None when the
    // checksums of all entries hold. An entry counts as compact when it has no space or line break
    // anywhere, strings included. Assets are printed in manifest order, so the comparison checks
    // that order too.
    write_text(folder_ / "inspect.py", R"(import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("testzip", z.testzip())
m = json.loads(z.read("manifest.json"))
print("document", m["document"]["entry"], m["document"]["sha256"])
for a in m["assets"]:
    data = z.read(a["entry"])
    compact = not any(c in data for c in b" \n\r\t")
    print("asset", a["entry"], a["originalName"], a["mediaType"], a["sha256"], a["sizeBytes"] == len(data), compact)
print("analyses", " ".join(json.loads(z.read("project.json"))["analyses"]))
)");
    const Captured inspected = run_shell("python3 " + quoted(folder_ / "inspect.py") + " " + quoted(file.path));
    ASSERT_EQ(inspected.status, 0) << inspected.out;
    const fs::path out = folder_ / "out";
    ASSERT_EQ(run_shell("unzip -q -d " + quoted(out) + " " + quoted(file.path)).status, 0);
    // The expected digest comes from running sha256sum on the unpacked entry, so the manifest is
    // held against the stored bytes and not against the code that wrote it. The two final values
    // say that the size agrees and that the text is compact.
    const auto entry_line = [&](const std::string& id) {
        const std::string entry = "analysis/" + id + ".json";
        return "asset " + entry + " analysis-" + id + ".json application/json " + sha256sum(out / entry) +
               " True True";
    };
    const std::vector<std::string> expected{"testzip None", "document project.json " + sha256sum(out / "project.json"),
                                            entry_line(kOtherText), entry_line(kTakeText),
                                            "analyses " + kOtherText + " " + kTakeText};
    EXPECT_EQ(lines_of(inspected.out), expected);
    EXPECT_EQ(read_text(out / ("analysis/" + kTakeText + ".json")), compact_analysis(*state_.analyses.at(kTake)));
}

TEST_F(ProjectFileTest, OpeningGivesBackTheStateAndSavingItAgainWritesTheSameEntries) {
    if (!have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    const SavedFile first = saved(save_to(folder_ / "first.melvane"));
    // The extra "." must be resolved away on opening, since the identity compared below includes
    // the path that the save gave.
    auto opened = open_project_file(folder_ / "." / "first.melvane");
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->file, first);
    EXPECT_FALSE(opened->recovery);
    EXPECT_EQ(*opened->state.project, *state_.project);
    ASSERT_EQ(opened->state.analyses.size(), 2u);
    for (const auto& [id, analysis] : state_.analyses) EXPECT_EQ(*opened->state.analyses.at(id), *analysis) << format_id_hyphenated(id);

    // Saved at the same revision, 7, because the revision is part of project.json and another
    // number would make that entry differ.
    const SavedFile second = save_project_file(opened->state, 7, save_to(folder_ / "second.melvane")).value();
    for (const std::string& entry : std::vector<std::string>{"project.json", "analysis/" + kTakeText + ".json", "analysis/" + kOtherText + ".json"}) {
        const Captured a = run_shell("unzip -p " + quoted(first.path) + " " + entry);
        const Captured b = run_shell("unzip -p " + quoted(second.path) + " " + entry);
        EXPECT_EQ(a.status, 0);
        // Two empty outputs would compare equal, so the content must be shown to be there.
        EXPECT_FALSE(a.out.empty());
        EXPECT_EQ(a.out, b.out) << entry;
    }
}

TEST_F(ProjectFileTest, DestinationsAreResolvedInTheirFolderWithTheProjectExtension) {
    struct Case {
        std::string given;
        std::string written;
    };
    // Another extension is replaced, a missing one is added, and the project extension keeps the
    // letter case it was given in.
    const Case cases[] = {
        {"take.wav", "take.melvane"},
        {"take.MELVANE", "take.MELVANE"},
        {"take", "take.melvane"},
        {"sub/../mix.Melvane", "mix.Melvane"},
    };
    // The folder must exist for `sub/..` to be resolved on disk; a missing folder is an I/O error,
    // as the refusal test shows.
    fs::create_directory(folder_ / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Save-as is needed because "take.wav" and "take" both end up as take.melvane: the third
        // case replaces the file of the first without having opened it.
        const SavedFile file = saved(save_to(folder_ / c.given, true));
        EXPECT_EQ(file.path, folder_ / c.written);
        EXPECT_TRUE(fs::is_regular_file(folder_ / c.written));
        EXPECT_TRUE(open_project_file(file.path).has_value());
    }
}

TEST_F(ProjectFileTest, RefusedSavesLeaveTheFolderAsItWas) {
    write_text(folder_ / "old.melvane", "an old file");
    fs::create_directory(folder_ / "folder.melvane");
    // Opening a FIFO for reading waits for a writer, so a save that tried to read the old content
    // before checking the file type would hang here.
    ASSERT_EQ(::mkfifo((folder_ / "fifo.melvane").c_str(), 0600), 0);
    // The link leads to a regular file, so its refusal shows that the destination itself is judged
    // and the link is not followed.
    fs::create_symlink(folder_ / "old.melvane", folder_ / "link.melvane");

    struct Case {
        std::string name;
        std::string destination;
        std::function<void(Project&)> change;
        std::optional<Recovery> recovery;
        std::string message;
    };
    // No file is made at this path or at the MIDI path below, so the clash has to be found from
    // the paths in the project. It shows only after the extension is forced: "asset.wav" becomes
    // asset.melvane, which is the asset's own path.
    const auto asset_at = [&](std::string name) {
        return [path = folder_ / name](Project& p) { p.assets[1].path = path; };
    };
    const auto midi_at = [&](std::string name) {
        return [path = folder_ / name](Project& p) {
            ReferenceSource::Midi midi{path, std::nullopt, {9, std::string(64, 'e')}};
            p.tracks[0].clips[0].reference = ReferenceTrack{{std::move(midi)}, {}, {}};
        };
    };
    const std::string regular = "invalid project: project destination must be a regular file";
    // Messages are matched by their beginning, since an I/O error goes on with the path and the
    // system's own text. The "sub/" case needs no such folder: the missing file name is refused
    // first.
    const std::vector<Case> cases = {
        {"asset ending in .melvane", "asset.wav", asset_at("asset.melvane"), {},
         "invalid project: project output would replace an original audio asset"},
        {"MIDI reference ending in .melvane", "guide", midi_at("guide.melvane"), {},
         "invalid project: project output would replace an original MIDI reference"},
        {"autosave over its base", "base.melvane", {},
         Recovery{SavedFile{folder_ / "base.melvane", 3, std::string(64, 'a')}},
         "invalid project: autosave needs a separate recovery destination"},
        {"folder", "folder.melvane", {}, {}, regular},
        {"FIFO", "fifo.melvane", {}, {}, regular},
        {"symbolic link", "link.melvane", {}, {}, regular},
        {"no file name", "sub/", {}, {}, "invalid project: project destination needs a file name"},
        {"missing folder", "missing/take.melvane", {}, {}, "I/O error"},
        {"existing file not opened here", "old.melvane", {}, {},
         "project file at " + (folder_ / "old.melvane").string() + " changed after it was opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectState state = state_;
        if (c.change) {
            // The project is shared and const, so the change is made on a copy and the fixture's
            // state stays as it was for the next case.
            Project project = *state.project;
            c.change(project);
            state.project = std::make_shared<const Project>(std::move(project));
        }
        SaveRequest request = save_to(folder_ / c.destination);
        request.recovery = c.recovery;
        // The listing compares names and contents but leaves out save lock files, so a refused
        // save may leave its lock file behind and nothing else.
        const auto before = folder_.listing();
        auto written = save_project_file(state, 7, request);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().message().starts_with(c.message)) << written.error().message();
        // An empty `written` tells the caller that no new file was put at the destination.
        EXPECT_FALSE(written.error().written);
        EXPECT_EQ(folder_.listing(), before);
    }
    // A source named like the source itself is not in the way: the extension is forced first.
    ProjectState voice = state_;
    Project project = *voice.project;
    project.assets[1].path = folder_ / "voice.wav";
    voice.project = std::make_shared<const Project>(std::move(project));
    EXPECT_EQ(save_project_file(voice, 1, save_to(folder_ / "voice.wav")).value().path, folder_ / "voice.melvane");
}

TEST_F(ProjectFileTest, ReplacingAFileNeedsItsOpenedIdentitySaveAsOrAnOlderAutosaveOfTheSameProject) {
    const fs::path path = folder_ / "song.melvane";
    // The base lies at another path, so these autosaves are not refused for writing over their own
    // base and the replacement rule itself is reached.
    const auto autosave = [](std::uint64_t base_revision) {
        return Recovery{SavedFile{"/elsewhere/song.melvane", base_revision, std::string(64, 'f')}};
    };
    const auto other_project = [&] {
        ProjectState state = state_;
        Project project = *state.project;
        // Only the project id differs, so the id alone must decide that the autosave belongs to
        // another project.
        project.id = fixed_uuid("99999999-8888-4777-8666-555555555555");
        state.project = std::make_shared<const Project>(std::move(project));
        return state;
    };
    struct Case {
        std::string name;
        std::function<std::optional<SavedFile>()> prepare;  // writes the file there; gives the opened identity
        std::optional<Recovery> recovery;
        bool save_as = false;
        bool allowed = false;
    };
    const auto ordinary = [&] { return std::optional(saved(save_to(path, true), 5)); };
    // The second save stores revision 6 in place of 5, so the identity returned from the first no
    // longer fits the file.
    const auto changed_after_open = [&] {
        auto opened = ordinary();
        saved(save_to(path, true), 6);
        return opened;
    };
    // A file that is gone also counts as changed: the save must not quietly bring it back, and
    // only save-as may write it again.
    const auto deleted_after_open = [&] {
        auto opened = ordinary();
        fs::remove(path);
        return opened;
    };
    // Gives a function that the case table runs later, so the revision and the flag are captured
    // by value. It returns no opened identity, which leaves the recovery rule alone to decide
    // whether the autosave may be replaced.
    const auto autosave_at = [&](std::uint64_t revision, bool same_project) {
        return [=, this]() -> std::optional<SavedFile> {
            SaveRequest request = save_to(path, true);
            request.recovery = autosave(1);
            const ProjectState state = same_project ? state_ : other_project();
            EXPECT_TRUE(save_project_file(state, revision, request).has_value());
            return std::nullopt;
        };
    };
    // The new save has revision 7. Autosaves at 6 and 7 give way and one at 8 does not, so the
    // stored revision may be at most the new one. The ordinary file in the last case has revision
    // 5 and is still refused: being older does not help a file that is no autosave.
    const std::vector<Case> cases = {
        {"opened and unchanged", ordinary, {}, false, true},
        {"changed after it was opened", changed_after_open, {}, false, false},
        {"changed, then save-as", changed_after_open, {}, true, true},
        {"deleted after it was opened", deleted_after_open, {}, false, false},
        {"deleted, then save-as", deleted_after_open, {}, true, true},
        {"autosave over an older autosave", autosave_at(6, true), autosave(1), false, true},
        {"autosave over an equal autosave", autosave_at(7, true), autosave(1), false, true},
        {"autosave over a newer autosave", autosave_at(8, true), autosave(1), false, false},
        {"autosave over another project's autosave", autosave_at(6, false), autosave(1), false, false},
        {"autosave over an ordinary file", [&] { ordinary(); return std::optional<SavedFile>(); }, autosave(1), false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // All cases share one path, so what the case before left there is removed; the error is
        // ignored because there may be nothing to remove.
        fs::remove(path, ignored);
        SaveRequest request = save_to(path, c.save_as);
        request.opened = c.prepare();
        request.recovery = c.recovery;
        // Taken after `prepare` has written or deleted the file, so it shows the folder as the
        // save under test finds it.
        const auto before = folder_.listing();
        auto written = save_project_file(state_, 7, request);
        if (c.allowed) {
            ASSERT_TRUE(written) << written.error().message();
            EXPECT_EQ(written->sha256, sha256sum(path));
            // The files prepared for the allowed cases have revision 5, 6 or 7. Where it was 5 or
            // 6, reading 7 shows that the new content took its place.
            EXPECT_EQ(open_project_file(path).value().file.revision, 7u);
            continue;
        }
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), "project file at " + path.string() + " changed after it was opened");
        EXPECT_EQ(folder_.listing(), before);
    }
}

TEST_F(ProjectFileTest, OpeningChecksTheAnalysisListAgainstTheManifestAndTheProject) {
    const ProjectState& s = state_;
    const std::string take = compact_analysis(*s.analyses.at(kTake));
    const std::string other = compact_analysis(*s.analyses.at(kOtherTake));
    const std::string take_entry = "analysis/" + kTakeText + ".json";
    const std::string other_entry = "analysis/" + kOtherText + ".json";
    const AssetId stranger{fixed_uuid("abababab-0000-4000-8000-000000000001")};
    const std::string stranger_text = format_id_hyphenated(stranger);
    const std::string legacy = R"({"product": "melvane", "schemaVersion": 1, "revision": 3,
        "id": "0f8e2d3c-4b5a-4697-8877-665544332211", "name": "Old", "sampleRate": 16000, "assets": [], "tracks": []})";
    const std::string disagrees = "invalid project: project analysis list disagrees with its manifest";
    struct Case {
        std::string name;
        std::uint32_t schema;
        std::string document;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string message;  // empty: opens
        std::size_t analyses = 0;
    };
    // The list in the document and the entries in the manifest must name the same assets, once
    // each. Agreement is not enough: the listed asset must be in the project, and the analysis
    // stored under its name must be that asset's own. In the next to last accepted check of that
    // kind, the entry for one take holds the other take's analysis and is refused.
    const std::vector<Case> cases = {
        {"both listed and declared", 2, document_text(document_of(s, {kOtherTake, kTake})),
         {{other_entry, other}, {take_entry, take}}, "", 2},
        {"an asset listed twice", 2, document_text(document_of(s, {kTake, kTake})), {{take_entry, take}}, disagrees},
        {"one entry more than listed", 2, document_text(document_of(s, {kTake})),
         {{other_entry, other}, {take_entry, take}}, disagrees},
        {"an asset the project lacks", 2, document_text(document_of(s, {stranger})),
         {{"analysis/" + stranger_text + ".json", take}}, "project object does not exist: " + stranger_text},
        {"an analysis of another asset", 2, document_text(document_of(s, {kTake})), {{take_entry, other}},
         "invalid project: analysis does not match the original audio asset"},
        {"schema 1 without entries", 1, legacy, {}, "", 0},
        {"schema 1 declaring an entry", 1, legacy, {{take_entry, take}}, disagrees},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / "crafted.melvane";
        std::error_code ignored;
        fs::remove(path, ignored);
        write_raw_bundle(path, c.schema, c.document, c.entries);
        auto opened = open_project_file(path);
        if (c.message.empty()) {
            ASSERT_TRUE(opened) << opened.error().message();
            EXPECT_EQ(opened->state.analyses.size(), c.analyses);
            // Opening gives the digest of the whole archive, which a later save needs to tell
            // whether the file is still the one that was opened.
            EXPECT_EQ(opened->file.sha256, sha256sum(path));
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().message(), c.message);
        }
    }
}

TEST_F(ProjectFileTest, ASaveWhileAnotherHoldsTheLockFailsAtOnceAndTheLockFileStaysEmptyAndPrivate) {
    const fs::path path = folder_ / "locked.melvane";
    const fs::path lock_path = project_save_lock_path(path);
    EXPECT_EQ(lock_path.parent_path(), folder_.path());
    // The name holds the digest of the destination's full path, hashed without a line break, so
    // two destinations in one folder have separate locks.
    EXPECT_EQ(lock_path.filename().string(), ".melvane-" + run_shell("printf %s " + quoted(path) + " | sha256sum | cut -d' ' -f1").out + ".lock");
    {
        // The lock and the save that meets it are in the same process, so the lock must exclude a
        // second holder even there. It is let go at the end of this block, and the next save
        // depends on that.
        auto held = platform::SaveLock::take(lock_path, platform::LockWait::No);
        ASSERT_TRUE(held);
        auto written = save(save_to(path));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), "operation would block");
        // The lock is taken before anything is written, so a blocked first save leaves no project
        // file.
        EXPECT_FALSE(fs::exists(path));
    }
    // A save started while another save of the destination is still running.
    std::optional<std::string> second;
    // The outer save must succeed although a second one was tried in the middle of it; the answer
    // of the second is checked next.
    ASSERT_TRUE(save(with_second_saver(save_to(path), second)));
    EXPECT_EQ(second, "operation would block");
    struct stat info {};
    ASSERT_EQ(::stat(lock_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    if (!have_tool("flock")) GTEST_SKIP() << "flock is not installed";
    // flock(1) holds the lock until the stop file appears.
    const fs::path stop = folder_ / "stop";
    // The holder prints "held" only once flock has the lock, and the read below waits for that
    // line. Without this wait the save could run before the lock is taken and succeed.
    FILE* holder = ::popen(("flock -n " + quoted(lock_path) + " sh -c 'echo held; while [ ! -e " + quoted(stop) +
                            " ]; do sleep 0.02; done'")
                               .c_str(),
                           "r");
    ASSERT_NE(holder, nullptr);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, holder), nullptr);
    EXPECT_STREQ(line, "held\n");
    SaveRequest again = save_to(path);
    // The earlier save left a file at this path, so its identity is needed; without it the save
    // would be refused for the file even when the lock is free.
    again.opened = open_project_file(path).value().file;
    auto blocked = save(again);
    // The stop file is written before the result is checked. If the assertion came first and
    // failed, the holder would go on looping and `pclose` would not be reached.
    write_text(stop, "");
    EXPECT_EQ(::pclose(holder), 0);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "operation would block");
    fs::remove(stop);
    // The blocked attempt changed nothing on disk, so the same request, with the same opened
    // identity, still holds.
    EXPECT_TRUE(save(again).has_value());
    EXPECT_TRUE(fs::exists(lock_path));
}

TEST_F(ProjectFileTest, ClosingRemovesTheLockFileUnlessASaveHoldsIt) {
    const fs::path path = folder_ / "closed.melvane";
    const fs::path lock_path = project_save_lock_path(path);
    // Having nothing to remove counts as success, and the call must not create the lock file in
    // passing.
    EXPECT_TRUE(remove_project_save_lock(path));  // never saved: nothing to remove
    EXPECT_FALSE(fs::exists(lock_path));
    ASSERT_TRUE(save(save_to(path)));
    ASSERT_TRUE(fs::exists(lock_path));
    {
        auto held = platform::SaveLock::take(lock_path, platform::LockWait::No);
        ASSERT_TRUE(held);
        // A lock in use is no failure either: the call answers true and leaves the file. Removing
        // it would let the next saver create and lock a new file of that name while the first save
        // still runs.
        EXPECT_TRUE(remove_project_save_lock(path));
        EXPECT_TRUE(fs::exists(lock_path));  // a save is running: its lock stays
    }
    EXPECT_TRUE(remove_project_save_lock(path));
    EXPECT_FALSE(fs::exists(lock_path));
    // The next save makes a new one and excludes a second saver as before.
    SaveRequest again = save_to(path);
    // The first save left a file here, so the new one has to bring its identity to be allowed to
    // replace it.
    again.opened = open_project_file(path).value().file;
    std::optional<std::string> second;
    ASSERT_TRUE(save(with_second_saver(std::move(again), second)));
    EXPECT_EQ(second, "operation would block");
}

TEST_F(ProjectFileTest, APlantedLinkAtTheLockNameIsRefusedAndItsTargetUntouched) {
    const fs::path path = folder_ / "linked.melvane";
    const fs::path target = folder_ / "precious.txt";
    write_text(target, "keep me");
    // The target exists and is a regular file, so a lock that followed the link would open it
    // without trouble; the refusal must come from the link itself.
    fs::create_symlink(target, project_save_lock_path(path));
    auto written = save(save_to(path));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message().starts_with("I/O error")) << written.error().message();
    EXPECT_EQ(read_text(target), "keep me");
    // Without its lock the save must stop before it writes the project file.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProjectFileTest, AFailedRehashAfterPublishingReportsTheWrittenIdentity) {
    const fs::path path = folder_ / "rehash.melvane";
    SaveRequest request = save_to(path);
    // Stands in for the check that runs on the file once it is in place, so the save fails at a
    // point where the new content is already on disk.
    request.published_check = [](const fs::path&) -> std::expected<SourceIdentity, SessionError> {
        return std::unexpected(SessionError{SessionError::Io{platform::IoError::other("hash failed")}});
    };
    auto failed = save(request);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "hash failed");
    // The failure carries the identity of the file that was written. The caller can go on from it:
    // the next save below passes it as the opened file and needs no save-as.
    ASSERT_TRUE(failed.error().written);
    EXPECT_EQ(failed.error().written->path, path);
    EXPECT_EQ(failed.error().written->revision, 7u);
    EXPECT_EQ(failed.error().written->sha256, sha256sum(path));

    // A re-hash that finds other bytes: the file changed under the save.
    request.opened = failed.error().written;
    request.published_check = [](const fs::path&) -> std::expected<SourceIdentity, SessionError> {
        // An identity that is not that of the written bytes, as if another program had replaced
        // the file just after the save.
        return SourceIdentity{std::string(64, '0'), 1};
    };
    // Revision 8 gets past the check of the existing file because of the identity kept from the
    // failed save, so the refusal comes from the re-hash.
    auto differs = save(request, 8);
    ASSERT_FALSE(differs);
    EXPECT_EQ(differs.error().message(), "project file at " + path.string() + " changed after it was opened");
    ASSERT_TRUE(differs.error().written);
    // The reported digest is that of the bytes this save wrote, not the one the check returned.
    EXPECT_EQ(differs.error().written->sha256, sha256sum(path));
}

TEST_F(ProjectFileTest, AnAnalysisThatWouldNotReadBackIsNotWritten) {
    auto analysis = std::make_shared<AnalysisResult>(*state_.analyses.at(kTake));
    // JSON has no way to write NaN as a number, so this value could not be read back. The index
    // needs a track of at least four frames.
    analysis->pitch_track.frames[3].confidence = std::numeric_limits<float>::quiet_NaN();
    std::map<AssetId, std::shared_ptr<const AnalysisResult>> analyses{{kTake, analysis}};
    // The entries are refused when they are built, on their own, and the save below shows that the
    // refusal reaches its caller.
    EXPECT_FALSE(build_analysis_entries(analyses).has_value());
    ProjectState state = state_;
    state.analyses = analyses;
    const auto before = folder_.listing();
    auto written = save_project_file(state, 1, save_to(folder_ / "nan.melvane"));
    ASSERT_FALSE(written);
    // A save failure wraps the session error, hence the two steps: the outer `error()` is the
    // failure, and its `error` field holds the cause.
    EXPECT_TRUE(std::holds_alternative<SessionError::Json>(written.error().error.value));
    // The listing would also show a temporary file, so none may remain from the failed save.
    EXPECT_EQ(folder_.listing(), before);
}

}  // namespace
}  // namespace engine::testing
