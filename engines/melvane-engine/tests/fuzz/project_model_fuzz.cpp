// Arbitrary bytes as the "project" member of a document (value tree) and as
// an analysis entry (text path). Whatever reads must write, and when the
// text written reads again it must give the same record and the same bytes.
// A read record may not read back: a float beyond its width reads as
// infinity, which is written as null. A read project is then validated, and
// every clip's context and extent derived, whatever its values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/clip/clip_context.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/model/project_json.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/model/project_validation.hpp"
#include "json/json.hpp"

namespace {

template <class T, class Write, class Read>
void check_round_trip(const T& record, Write write, Read read) {
    for (const json::Style style : {json::Style::Compact, json::Style::Pretty}) {
        const auto text = json::write_string(style, [&](json::Writer& w) { write(w, record); });
        if (!text) std::abort();  // paths read from JSON text are valid UTF-8
        const auto back = read(*text);
        if (!back) continue;
        if (!(*back == record)) std::abort();
        const auto again = json::write_string(style, [&](json::Writer& w) { write(w, *back); });
        if (!again || *again != *text) std::abort();
    }
}

std::expected<engine::Project, json::Error> read_project_text(std::string_view text) {
    auto doc = json::parse_value_tree(text);
    if (!doc) return std::unexpected(doc.error());
    return engine::read_project(doc->root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto project = read_project_text(text)) {
        check_round_trip(*project, engine::write_project, read_project_text);
        (void)engine::validate_project(*project);
        for (const engine::Track& track : project->tracks) {
            for (const engine::Clip& clip : track.clips) {
                (void)engine::build_clip_context(*project, track, clip);
                const engine::AudioAsset* asset = engine::find_entry_by_id(*project, clip.asset);
                if (asset == nullptr) continue;
                (void)engine::compute_clip_extent(clip, asset->sample_rate, project->render_settings.sample_rate);
            }
        }
    } else {
        (void)project.error().message();
    }

    const auto analysis = engine::parse_analysis_result(text);
    if (analysis) {
        check_round_trip(*analysis, engine::write_analysis_result, engine::parse_analysis_result);
    } else {
        (void)analysis.error().message();
    }
    // The value tree is the text path without repeated keys: it reads whatever the text path reads, alike.
    if (auto doc = json::parse_value_tree(text)) {
        const auto from_tree = engine::read_analysis_result(doc->root());
        if (analysis && (!from_tree || !(*from_tree == *analysis))) std::abort();
    }
    return 0;
}
