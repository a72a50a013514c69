/*
 * Saves bundles, reads them back and damages them on purpose, to check both sides of the bundle
 * format. Valid bundles come from save_project_bundle and are also inspected by unzip, zipinfo and
 * a Python script, so those programs must be installed. Damaged ones are built by raw_archive from
 * a list of entries, then altered as entries or as raw bytes at ZIP header offsets before
 * read_project_bundle sees them. Each case works in its own temporary folder, and listings of that
 * folder show whether a failed save left something behind. The last test runs the sample program
 * as a separate process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include "build_paths.hpp"
#include "bundle/bundle_fixtures.hpp"
#include "project/bundle/bundle_reader.hpp"
#include "project/bundle/bundle_writer.hpp"

namespace project {
namespace {

using namespace project::test;

// The closure holds copies of its arguments, so it can be called after this function has returned.
// An empty text leaves the member out altogether.
DocumentWriter document_of(std::uint32_t schema, std::string text = "") {
    return [schema, text](json::Writer& w) {
        w.begin_object();
        w.member("product", "melvane");
        w.member("schemaVersion", schema);
        if (!text.empty()) w.member("text", text);
        w.end_object();
    };
}

// The numbers are padded to four digits, so sorting by name equals sorting by number up to 9999.
// For count 3 the order of declaration is 0003, 0002, 0001. Each content repeats one letter,
// chosen by index modulo 26, so number 1 gets 'a' and number 27 gets 'a' again.
std::vector<DeclaredAsset> analyses(std::size_t count, std::size_t bytes = 1000) {
    std::vector<DeclaredAsset> out;
    for (std::size_t i = count; i-- > 0;) {  // declared backwards: the writer sorts them
        char name[48];  // room for any count
        std::snprintf(name, sizeof name, "analysis/%04zu.json", i + 1);
        std::string content(bytes, static_cast<char>('a' + i % 26));
        out.push_back(declared_asset_from_bytes(name, "analysis.json", "application/json", bytes_of(content)));
    }
    return out;
}

// The result is the status from std::system and not a plain exit code; callers only compare it
// with 0, which means the command ran and succeeded.
int run(const std::string& command) { return std::system(command.c_str()); }

TEST(BundleFiles, SavedBundlesPassThePeersAndReadBack) {
    // No assets at all, a few, and enough to make a directory of 302 entries with the manifest and
    // the document.
    for (std::size_t count : {0u, 3u, 300u}) {
        SCOPED_TRACE(count);
        TempFolder dir;
        auto saved = save_project_bundle(project_bundle_spec(), dir.path() / "song", document_of(2), analyses(count, 5000));
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_EQ(saved->path, dir.path() / "song.melvane");
        const Bytes file = read_file(saved->path);
        EXPECT_EQ(saved->length, file.size());
        EXPECT_EQ(saved->sha256, sha256_hex(file));
        // This must come before the script is written into the same folder, which would make a
        // second file.
        EXPECT_EQ(folder_listing(dir.path()).size(), 1u);  // no part file left

        const std::string path = saved->path.string();
        EXPECT_EQ(run("unzip -tqq " + path), 0);
        // The script states the layout the writer must keep: manifest first, document second,
        // assets sorted by name. Entries are regular files of mode 0600 marked as made on Unix,
        // with no extra fields. Flag bit 8 must be clear, which means that sizes and checksum
        // stand in the local header and not in a descriptor after the data. The two top-level JSON
        // entries use method 8, deflate, and assets use 0, stored. Finally, sizes and digests in
        // the manifest are recomputed from the data.
        const std::string script =
            "import hashlib, json, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None and z.comment == b''\n"
            "names = [i.filename for i in z.infolist()]\n"
            "assert names[:2] == ['manifest.json', 'project.json'], names\n"
            "assert names[2:] == sorted(names[2:]), names\n"
            "for i in z.infolist():\n"
            "    assert i.external_attr >> 16 == 0o100600 and i.create_system == 3, i.filename\n"
            "    assert i.extra == b'' and not i.flag_bits & 8, i.filename\n"
            "    assert i.compress_type == (8 if i.filename.endswith('.json') and '/' not in i.filename else 0), i.filename\n"
            "m = json.loads(z.read('manifest.json'))\n"
            "assert len(m['assets']) == " + std::to_string(count) + "\n"
            "for a in m['assets'] + [m['document']]:\n"
            "    data = z.read(a['entry'])\n"
            "    assert len(data) == a['sizeBytes'] and hashlib.sha256(data).hexdigest() == a['sha256'], a['entry']\n";
        const fs::path script_path = dir.path() / "check.py";
        std::ofstream(script_path) << script;
        EXPECT_EQ(run("python3 " + script_path.string() + " " + path), 0);
        fs::remove(script_path);

        auto opened = read_project_bundle(project_bundle_spec(), saved->path);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        ASSERT_EQ(opened->manifest.assets.size(), count);
        for (const AssetManifest& a : opened->manifest.assets) {
            // Opening succeeded already, but the content of an asset is verified when it is read,
            // so each one is read here.
            auto bytes = read_bundle_asset(*opened, a.entry);
            ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
            EXPECT_EQ(bytes->size(), 5000u);
        }
        EXPECT_EQ(opened->document.root().find("schemaVersion")->as_unsigned(), 2u);
    }
}

TEST(BundleFiles, SaveChoicesAndRefusals) {
    struct Case {
        const char* name;
        fs::path target;  // relative to the folder
        DocumentWriter document;
        // A function rather than a list, because a path inside the temporary folder is known only
        // once the case runs.
        std::function<std::vector<DeclaredAsset>(const fs::path&)> assets;
        std::optional<std::string> error;  // message, with {dir} for the folder
        fs::path written;
    };
    const auto none = [](const fs::path&) { return std::vector<DeclaredAsset>{}; };
    // A case with an error must leave the folder as it was; a case without one names the file that
    // must appear. In the 2049 case, the manifest and the document bring the total to 2051, one
    // above the limit.
    const Case cases[] = {
        {"appends the extension", "song", document_of(2), none, {}, "song.melvane"},
        {"replaces another extension", "song.wav", document_of(2), none, {}, "song.melvane"},
        {"keeps the extension in another case", "song.MELVANE", document_of(2), none, {}, "song.MELVANE"},
        {"schema 1 is not written", "a", document_of(1), none,
         "project schema version 1 is unsupported; expected 2 through 2", {}},
        {"2049 analyses", "a", document_of(2), [](const fs::path&) { return analyses(2049, 1); },
         "bundle has 2051 entries; maximum is 2050", {}},
        {"missing folder", "missing/a", document_of(2), none,
         "I/O error while locating the bundle directory at {dir}/missing: bundle directory does not exist", {}},
        {"non-finite number", "a",
         [](json::Writer& w) {
             w.begin_object();
             w.member("product", "melvane");
             w.member("schemaVersion", 2);
             w.member("gain", std::nan(""));
             w.end_object();
         },
         none, "JSON error while serializing the project document: a non-finite number cannot be written", {}},
        {"wrong product", "a",
         [](json::Writer& w) {
             w.begin_object();
             w.member("product", "other");
             w.member("schemaVersion", 2);
             w.end_object();
         },
         none, "project belongs to 'other', expected 'melvane'", {}},
        {"folder asset", "a", document_of(2),
         [](const fs::path& dir) {
             fs::create_directory(dir / "sub");
             return std::vector<DeclaredAsset>{{"analysis/x.json", "x.json", "application/json", dir / "sub"}};
         },
         "ZIP entry 'analysis/x.json' is not a regular file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // Must run before the listing is taken: the folder case creates a directory here, which
        // would otherwise look like something the save left behind.
        auto declared = c.assets(dir.path());
        const auto before = folder_listing(dir.path());
        auto saved = save_project_bundle(project_bundle_spec(), dir.path() / c.target, c.document, std::move(declared));
        if (c.error) {
            ASSERT_FALSE(saved.has_value());
            std::string expected = *c.error;
            // The folder has a new name on every run, so its path is put in now; 5 is the length
            // of the placeholder.
            if (auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.path().string());
            EXPECT_EQ(saved.error().message(), expected);
            EXPECT_EQ(folder_listing(dir.path()), before);
        } else {
            ASSERT_TRUE(saved.has_value()) << saved.error().message();
            EXPECT_EQ(saved->path, dir.path() / c.written);
            EXPECT_TRUE(fs::exists(dir.path() / c.written));
        }
    }
}

TEST(BundleFiles, JsonEntriesAreDeflatedUnlessTheyWouldPassTheRatio) {
    // With a limit of 200, content of 200 bytes cannot pass the ratio even if it shrank to one
    // byte, so it is deflated. For 100000 equal characters deflate would have to produce at least
    // 500 bytes to stay within the limit; it produces far fewer, so the entry is stored. A
    // document with 3000 spaces needs only a little over 15 bytes and stays deflated.
    EXPECT_EQ(choose_entry_compression("project.json", std::string(200, 'x'), 200).value(), ZipMethod::Deflate);
    EXPECT_EQ(choose_entry_compression("project.json", std::string(100000, 'x'), 200).value(), ZipMethod::Stored);
    EXPECT_EQ(choose_entry_compression("project.json", project_document(2, std::string(3000, ' ')), 200).value(),
              ZipMethod::Deflate);

    TempFolder dir;
    auto saved = save_project_bundle(project_bundle_spec(), dir.path() / "r", document_of(2, std::string(100000, 'q')), {});
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    const std::string listing = dir.path() / "listing";
    ASSERT_EQ(run("zipinfo " + saved->path.string() + " > " + listing), 0);
    const std::string text = text_of(read_file(listing));
    EXPECT_NE(text.find("-rw-------  2.0 unx"), std::string::npos) << text;
    // Returns the part of the listing line that stands before the name. When the name is on the
    // first line, rfind gives npos and the unsigned arithmetic wraps, so the start becomes 0. An
    // absent name gives an empty string, which makes the checks below fail.
    const auto line_of = [&](std::string_view name) {
        const std::size_t end = text.find(name);
        return end == std::string::npos ? std::string() : text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
    };
    // In zipinfo output, "stor" marks a stored entry and "defN" one deflated at the normal level.
    // The 100000 equal letters push the document past the ratio, while the manifest stays
    // compressed.
    EXPECT_NE(line_of(" project.json").find(" stor "), std::string::npos) << text;
    EXPECT_NE(line_of(" manifest.json").find(" defN "), std::string::npos) << text;
    EXPECT_TRUE(read_project_bundle(project_bundle_spec(), saved->path).has_value());
}

TEST(BundleFiles, FailedCopyLeavesTheOldBundle) {
    TempFolder dir;
    auto first = save_project_bundle(project_bundle_spec(), dir.path() / "a", document_of(2), analyses(2));
    ASSERT_TRUE(first.has_value());
    const Bytes old = read_file(first->path);
    const auto before = folder_listing(dir.path());
    // A proc file states size 0 but reads bytes: the copy of the last asset fails.
    std::vector<DeclaredAsset> assets = analyses(2);
    // The name sorts after analysis/0002.json, so the failure comes when the other entries have
    // been written already. That makes this a test of replacing the old file only after a complete
    // copy.
    assets.push_back({"analysis/zzzz.json", "z.json", "application/json", fs::path("/proc/self/status")});
    auto second = save_project_bundle(project_bundle_spec(), first->path, document_of(2), std::move(assets));
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(std::holds_alternative<BundleError::SizeMismatch>(second.error().value)) << second.error().message();
    EXPECT_EQ(folder_listing(dir.path()), before);
    EXPECT_EQ(read_file(first->path), old);
}

// Each case starts from a valid archive and breaks one thing, so that the expected error can be
// traced to that change. In the entry list, index 0 is the manifest, 1 the document and 2 the
// first asset; directory_record takes the same indexes.
TEST(BundleFiles, HostileArchivesAreRefused) {
    const std::vector<std::pair<std::string, std::string>> one = {{"analysis/a.json", "{\"a\": 1}"}};
    struct Case {
        const char* name;
        std::function<Bytes()> archive;
        std::string error;
    };
    // Turns a change to the entry list into a function that builds the archive. The inner closure
    // copies the change and the asset list, so it outlives this call, and every run starts from
    // newly made entries.
    const auto with = [&](std::function<void(std::vector<RawEntry>&)> change) {
        return [=] {
            auto entries = valid_entries(one);
            change(entries);
            return raw_archive(entries);
        };
    };
    const Case cases[] = {
        {"document of spaces deflated",
         with([](auto& e) {
             e[1].content = project_document(2, std::string(300000, ' '));
             // The manifest is rebuilt for the new document, so size and digest agree and the
             // expansion ratio is what remains to refuse.
             e[0].content = manifest_for(e[1].content, {{"analysis/a.json", "{\"a\": 1}"}});
         }),
         "entry 'project.json' expands from "},
        {"deflated asset", with([](auto& e) { e[2].method = ZipMethod::Deflate; }),
         "asset entry 'analysis/a.json' must be stored without ZIP compression"},
        {"parent path", with([](auto& e) { e.push_back({"../evil.json", ZipMethod::Stored, "x"}); }),
         "unsafe ZIP entry path '../evil.json'"},
        {"absolute path", with([](auto& e) { e.push_back({"/abs.json", ZipMethod::Stored, "x"}); }),
         "unsafe ZIP entry path '/abs.json'"},
        {"directory entry", with([](auto& e) { e.push_back({"analysis/", ZipMethod::Stored, ""}); }),
         "unsafe ZIP entry path 'analysis/'"},
        {"manifest twice in another case", with([](auto& e) { e.push_back({"Manifest.json", ZipMethod::Stored, "{}"}); }),
         "duplicate ZIP entry 'Manifest.json'"},
        {"repeated name", with([](auto& e) { e.push_back(e[2]); }), "duplicate ZIP entry 'analysis/a.json'"},
        {"undeclared entry", with([](auto& e) { e.push_back({"notes.txt", ZipMethod::Stored, "hi"}); }),
         "bundle contains unreferenced entry 'notes.txt'"},
        {"no manifest", with([](auto& e) { e.erase(e.begin()); }), "bundle is missing entry 'manifest.json'"},
        {"2051 entries",
         with([](auto& e) {
             // The 3 valid entries and 2048 more make 2051. None of the added ones is declared,
             // yet the count is what gets reported, so it is checked first.
             for (int i = 0; i < 2048; ++i) e.push_back({"x/" + std::to_string(i), ZipMethod::Stored, ""});
         }),
         "bundle has 2051 entries; maximum is 2050"},
        {"symbolic link",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             // Offset 38 of a directory record holds the external attributes, whose upper 16 bits
             // are the Unix mode; 0120777 is a symbolic link.
             put32(b, directory_record(b, 2) + 38, 0120777u << 16);
             return b;
         },
         "ZIP entry 'analysis/a.json' is not a regular file"},
        {"bzip2",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             const std::size_t record = directory_record(b, 2);
             // The method stands at offset 10 of the directory record and at offset 8 of the local
             // header, which is found through offset 42. Both are changed so that the two headers
             // still agree and the method itself is refused.
             put16(b, record + 10, 12);
             put16(b, load32(b, record + 42) + 8, 12);
             return b;
         },
         "entry 'analysis/a.json' uses unsupported ZIP compression"},
        {"LZMA",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             const std::size_t record = directory_record(b, 2);
             // Method 14 is turned down while the ZIP directory is read, whereas 12 gets past that
             // step and is refused with an error naming the entry. Hence the two different
             // messages.
             put16(b, record + 10, 14);
             put16(b, load32(b, record + 42) + 8, 14);
             return b;
         },
         "ZIP error while reading a ZIP directory entry: unsupported compression method"},
        {"encrypted",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             // Bit 0 of the flags at offset 8 marks an encrypted entry.
             put16(b, directory_record(b, 2) + 8, 1);
             return b;
         },
         "ZIP error while reading a ZIP directory entry: encrypted entries are not supported"},
        {"broken local signature",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             b[load32(b, directory_record(b, 2) + 42)] = std::byte{'X'};
             return b;
         },
         "ZIP error while reading a ZIP directory entry: local file header does not match the central directory"},
        {"directory cut short",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             // Removes the first 10 bytes of the second record, while the end record still states
             // the old directory size.
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(directory_record(b, 1)), b.begin() + static_cast<std::ptrdiff_t>(directory_record(b, 1)) + 10);
             return b;
         },
         "ZIP error while opening the project bundle: "},
        {"no end record", [&] { Bytes b = raw_archive(valid_entries(one)); b.resize(b.size() - 22); return b; },
         "ZIP error while opening the project bundle: "},
        {"ZIP64 marker",
         [&] {
             Bytes b = raw_archive(valid_entries(one));
             // The end record is the last 22 bytes, and offset 12 in it is the directory size. The
             // value with all bits set means that the real size is in a ZIP64 record.
             put32(b, b.size() - 22 + 12, 0xFFFFFFFF);
             return b;
         },
         "ZIP error while opening the project bundle: ZIP64 archives are not supported"},
        {"schema of manifest and document differ",
         [&] {
             auto e = valid_entries(one);
             e[1].content = project_document(1);
             // The manifest describes this exact document but claims schema 2, so size and digest
             // match and just the versions disagree.
             e[0].content = manifest_for(e[1].content, one, 2);
             return raw_archive(e);
         },
         "invalid project document: schema version 1 does not match manifest version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path path = dir.path() / "h.melvane";
        write_file(path, c.archive());
        auto opened = read_project_bundle(project_bundle_spec(), path);
        ASSERT_FALSE(opened.has_value());
        // Compares beginnings only, because some messages continue with details that the case
        // leaves out, such as the compressed size.
        EXPECT_EQ(opened.error().message().substr(0, c.error.size()), c.error);
    }
}

// Opening and reading are separate checks: the bundle stays open while its file is replaced, and
// read_bundle_asset goes back to the file and compares it with the manifest loaded at opening.
TEST(BundleFiles, SchemaOneOpensAndAssetsAreVerifiedWhenRead) {
    const std::vector<std::pair<std::string, std::string>> one = {{"analysis/a.json", "{\"a\": 1}"}};
    TempFolder dir;
    const fs::path old_path = dir.path() / "old.melvane";
    write_file(old_path, raw_archive(valid_entries(one, 1)));
    EXPECT_TRUE(read_project_bundle(project_bundle_spec(), old_path).has_value());

    const fs::path path = dir.path() / "a.melvane";
    write_file(path, raw_archive(valid_entries(one)));
    auto opened = read_project_bundle(project_bundle_spec(), path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(text_of(read_bundle_asset(*opened, "analysis/a.json").value()), "{\"a\": 1}");
    EXPECT_EQ(read_bundle_asset(*opened, "analysis/b.json").error().message(), "bundle has no declared asset 'analysis/b.json'");

    // Replaced on disk by a bundle whose entry has other bytes of the same length and a matching CRC.
    auto altered = valid_entries(one);
    altered[2].content = "{\"a\": 2}";
    write_file(path, raw_archive(altered));
    EXPECT_EQ(read_bundle_asset(*opened, "analysis/a.json").error().message(),
              "entry 'analysis/a.json' failed SHA-256 verification");

    // One flipped byte: the archive's own checksum fails the read.
    Bytes flipped = raw_archive(valid_entries(one));
    const std::size_t local = load32(flipped, directory_record(flipped, 2) + 42);
    // The content starts after the 30 fixed bytes of the local header and the 15 characters of the
    // name; adding 3 reaches its fourth byte. The stored checksum is left alone, so it no longer
    // fits.
    flipped[local + 30 + 15 + 3] ^= std::byte{1};
    write_file(path, flipped);
    EXPECT_EQ(read_bundle_asset(*opened, "analysis/a.json").error().message().rfind(
                  "I/O error while reading a project bundle entry at " + path.string(), 0),
              0u);
}

TEST(BundleFiles, OpeningRefusesWhatIsNotARegularFile) {
    TempFolder dir;
    fs::create_directory(dir.path() / "folder.melvane");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.melvane").c_str(), 0600), 0);
    // A missing file is reported with the same opening words as a folder and a FIFO; the check at
    // position 0 covers that shared beginning.
    for (const char* name : {"folder.melvane", "fifo.melvane", "missing.melvane"}) {
        SCOPED_TRACE(name);
        auto opened = read_project_bundle(project_bundle_spec(), dir.path() / name);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message().rfind("I/O error while opening the project bundle at ", 0), 0u);
    }
}

}  // namespace
}  // namespace project

namespace project {
namespace {

using namespace project::test;

// Joins what the program prints on both output streams with its exit code, so one comparison
// covers all of it. A run that prints "ok 3" and a newline and then succeeds gives "ok 3\nexit 0".
std::string run_sample(const std::string& args) {
    const std::string command = std::string(build_paths::kBundleSample) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    return out + "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(BundleSample, WritesAndReadsBundles) {
    TempFolder dir;
    const std::string three = (dir.path() / "three.melvane").string();
    EXPECT_EQ(run_sample("write " + three + " 3"), three + "\nexit 0");
    EXPECT_EQ(run_sample("read " + three), "ok 3\nexit 0");
    // Covers the document that has to be stored because of the ratio, this time through the
    // program: what it writes must also open again.
    const std::string repetitive = (dir.path() / "r.melvane").string();
    EXPECT_EQ(run_sample("write-repetitive " + repetitive), repetitive + "\nexit 0");
    EXPECT_EQ(run_sample("read " + repetitive), "ok 0\nexit 0");
    // These 9 bytes are fewer than the 22 of an end record, so opening stops at the search for it,
    // and the program exits with 1.
    write_file(dir.path() / "bad.melvane", bytes_of("not a zip"));
    EXPECT_EQ(run_sample("read " + (dir.path() / "bad.melvane").string()),
              "ZIP error while opening the project bundle: no end of central directory record at the end of the archive\nexit 1");
}

}  // namespace
}  // namespace project
