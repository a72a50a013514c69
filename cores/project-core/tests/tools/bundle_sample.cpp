// Writes and reads sample bundles for checks by hand and by peer tools:
//   bundle-sample write PATH COUNT      a small document and COUNT 70,000-byte assets
//   bundle-sample write-repetitive PATH a document of one letter repeated 100,000 times
//   bundle-sample read PATH             prints "ok COUNT" or the error's message (exit 1)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "project/bundle/bundle_reader.hpp"
#include "project/bundle/bundle_writer.hpp"

namespace {

int fail(const project::BundleError& e) {
    std::printf("%s\n", e.message().c_str());
    return 1;
}

project::DocumentWriter document(std::string text) {
    return [text = std::move(text)](json::Writer& w) {
        w.begin_object();
        w.member("product", "melvane");
        w.member("schemaVersion", 2);
        w.member("text", text);
        w.end_object();
    };
}

int write(const char* path, std::size_t count, std::string text) {
    std::vector<project::DeclaredAsset> assets;
    for (std::size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "analysis/%04zu.json", i);
        std::vector<std::byte> bytes(70000, static_cast<std::byte>('0' + i % 10));
        assets.push_back(project::declared_asset_from_bytes(name, "analysis.json", "application/json", std::move(bytes)));
    }
    auto saved = project::save_project_bundle(project::project_bundle_spec(), path, document(std::move(text)), std::move(assets));
    if (!saved) return fail(saved.error());
    std::printf("%s\n", saved->path.c_str());
    return 0;
}

int read(const char* path) {
    auto opened = project::read_project_bundle(project::project_bundle_spec(), path);
    if (!opened) return fail(opened.error());
    for (const project::AssetManifest& a : opened->manifest.assets)
        if (auto bytes = project::read_bundle_asset(*opened, a.entry); !bytes) return fail(bytes.error());
    std::printf("ok %zu\n", opened->manifest.assets.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "write" && argc == 4) return write(argv[2], std::strtoull(argv[3], nullptr, 10), "sample");
    if (verb == "write-repetitive" && argc == 3) return write(argv[2], 0, std::string(100000, 'r'));
    if (verb == "read" && argc == 3) return read(argv[2]);
    std::fprintf(stderr, "usage: bundle-sample write PATH COUNT | write-repetitive PATH | read PATH\n");
    return 2;
}
