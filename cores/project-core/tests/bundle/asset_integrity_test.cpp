/*
 * Checks that collecting assets fixes a size and SHA-256 for their bytes, and that copying them
 * later still demands both. The tests write small files to a temporary folder, pass them through
 * collect_local_assets and hand the result to copy_declared_asset, which writes into an entry held
 * in memory. Digests are compared with those of sha256sum, so the tests need a POSIX system that
 * has that program. Refusals are compared by their whole message, so rewording an error breaks a
 * test here.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "project/bundle/asset_integrity.hpp"

namespace project {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

Bytes bytes_of(std::string_view s) {
    Bytes out;
    for (char c : s) out.push_back(static_cast<std::byte>(c));
    return out;
}

class Folder {
public:
    // mkdtemp replaces the six X characters in place and creates the directory, so the template
    // must be a writable string.
    Folder() {
        std::string t = (fs::temp_directory_path() / "assets-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path write(const std::string& name, std::string_view content) const {
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before the path is returned.
        std::ofstream(path_ / name, std::ios::binary) << content;
        return path_ / name;
    }

private:
    fs::path path_;
};

// Collects the writes; can fail on demand.
class RecordingEntry final : public AssetEntryWriter {
public:
    std::expected<void, platform::IoError> write(std::span<const std::byte> b) override {
        // The check comes before the insert, so a refused write leaves the recorded bytes
        // unchanged.
        if (fail) return std::unexpected(platform::IoError::other("disk full"));
        written.insert(written.end(), b.begin(), b.end());
        return {};
    }
    Bytes written;
    bool fail = false;
};

// Gets a digest that does not depend on the code under test. sha256sum prints 64 hex digits before
// the file name, so reading 64 bytes takes just the digest. The string has the length actually
// read, so missing output gives an empty string.
std::string shell_sha256(const fs::path& path) {
    const std::string cmd = "sha256sum " + path.string();
    FILE* pipe = ::popen(cmd.c_str(), "r");
    char out[65] = {};
    const std::size_t n = std::fread(out, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(out, n);
}

DeclaredAsset local(const std::string& entry, fs::path path) {
    return DeclaredAsset{entry, "take.json", "application/json", std::move(path)};
}

TEST(AssetIntegrity, DigestsEqualSha256sum) {
    Folder dir;
    const std::string content(200000, 'z');
    const fs::path file = dir.write("big", content);
    EXPECT_EQ(sha256_hex(bytes_of(content)), shell_sha256(file));
    auto opened = platform::RegularFile::open(file.string());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(hash_local_asset(*opened, file).value(), shell_sha256(file));
    EXPECT_TRUE(verify_entry_digest("e", bytes_of(content), shell_sha256(file)).has_value());
    std::string upper = shell_sha256(file);
    // A digest in upper case must be accepted as well. The cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_entry_digest("e", bytes_of(content), upper).has_value());
    EXPECT_EQ(verify_entry_digest("e", bytes_of("other"), upper).error().message(), "entry 'e' failed SHA-256 verification");
    // The bytes do not match here either, but a malformed digest is reported as such and not as a
    // failed verification.
    EXPECT_EQ(verify_entry_digest("e", bytes_of("other"), "xyz").error().message(), "entry 'e' has an invalid SHA-256 digest");
}

TEST(AssetIntegrity, CollectionRefusals) {
    Folder dir;
    const fs::path ok = dir.write("ok", "0123456789");
    fs::create_directory(dir.path() / "folder");
    // The link leads to a file that would be accepted by itself, so the refusal below is about the
    // link.
    fs::create_symlink(ok, dir.path() / "link");
    // Opening a FIFO for reading normally blocks until a writer appears, so collection that opened
    // it that way would hang this test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    BundleSpec spec = new_bundle_spec("melvane", "melvane", 2);
    spec.max_entry_bytes = 10;
    struct Case {
        const char* name;
        std::vector<DeclaredAsset> declared;
        std::string expected;  // message or "ok"
    };
    // Not const, because the loop moves the declared assets out of each case.
    Case cases[] = {
        {"exactly the limit", {local("a", ok)}, "ok"},
        {"one byte more", {declared_asset_from_bytes("a", "a.json", "application/json", Bytes(11))},
         "entry 'a' has 11 bytes; maximum is 10"},
        {"case duplicate",
         {declared_asset_from_bytes("a/x", "a", "m", {}), declared_asset_from_bytes("A/X", "a", "m", {})},
         "duplicate ZIP entry 'A/X'"},
        {"folder", {local("a", dir.path() / "folder")}, "ZIP entry 'a' is not a regular file"},
        {"symbolic link", {local("a", dir.path() / "link")}, "ZIP entry 'a' is not a regular file"},
        {"FIFO", {local("a", dir.path() / "fifo")}, "ZIP entry 'a' is not a regular file"},
        {"missing file", {local("a", dir.path() / "none")},
         "I/O error while opening a local asset at " + (dir.path() / "none").string() + ": No such file or directory"},
        {"reserved", {declared_asset_from_bytes("project.json", "a", "m", {})},
         "ZIP entry 'project.json' is reserved by the project bundle format"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = collect_local_assets(spec, std::move(c.declared));
        EXPECT_EQ(r ? std::string("ok") : r.error().message(), c.expected);
    }
}

TEST(AssetIntegrity, CopyChecksTheFileAgain) {
    const std::string original = "0123456789abcdef";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;  // between collection and copy
        std::string expected;
        std::size_t written;  // bytes that reached the entry
    };
    // The written counts show when each check happens. Growth from 16 to 20 bytes is refused
    // before anything is written. A file cut to 10 bytes has those 10 copied before the error, and
    // a changed file of equal length is copied in full, since its digest is known only at the end.
    // An entry is therefore good only once the copy returns success.
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, "ok", 16},
        {"grows", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; },
         "entry 'e' has 20 bytes; expected 16", 0},
        {"shrinks", [](const fs::path& p) { fs::resize_file(p, 10); }, "entry 'e' has 10 bytes; expected 16", 10},
        {"same length, other bytes", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "fedcba9876543210"; },
         "entry 'e' failed SHA-256 verification", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the change alters the file.
        Folder dir;
        const fs::path file = dir.write("take", original);
        auto assets = collect_local_assets(project_bundle_spec(), {local("e", file)});
        ASSERT_TRUE(assets.has_value()) << assets.error().message();
        c.change(file);
        RecordingEntry entry;
        auto r = copy_declared_asset(assets->front(), entry);
        EXPECT_EQ(r ? std::string("ok") : r.error().message(), c.expected);
        EXPECT_EQ(entry.written.size(), c.written);
    }
}

TEST(AssetIntegrity, EmptyFilesAndFailingWriters) {
    Folder dir;
    auto assets = collect_local_assets(project_bundle_spec(),
                                       {local("empty", dir.write("empty", "")),
                                        declared_asset_from_bytes("mem", "m.json", "application/json", bytes_of("abc"))});
    ASSERT_TRUE(assets.has_value());
    // An empty file is a valid asset: it has size 0 and the SHA-256 of no bytes, and copying it
    // succeeds without adding to the entry.
    EXPECT_EQ((*assets)[0].size, 0u);
    EXPECT_EQ((*assets)[0].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    RecordingEntry empty;
    EXPECT_TRUE(copy_declared_asset((*assets)[0], empty).has_value());
    EXPECT_TRUE(empty.written.empty());
    RecordingEntry failing;
    failing.fail = true;
    // An asset held in memory has no path, so the message gives its entry name where a path would
    // stand.
    EXPECT_EQ(copy_declared_asset((*assets)[1], failing).error().message(),
              "I/O error while writing a declared asset at mem: disk full");
}

}  // namespace
}  // namespace project
