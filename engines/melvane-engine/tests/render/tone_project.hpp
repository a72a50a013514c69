/*
 * Gives render tests a real project to work on. A tone is written to disk in a temporary folder
 * and then linked with link_audio_asset, so its asset record comes from the importer and not from
 * hand-filled fields. Tracks join the same public project, which a test may also edit directly.
 * Take the snapshot last, because it copies the project as it stands. The folder goes when the
 * object does, so the WAV files can be read only while it lives.
 */
#pragma once
// Short tones written as WAV files, linked as assets of a project built in
// memory, and the snapshot of that project. Test code only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include "engine/import/asset_importer.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/session_snapshot.hpp"
#include "sync/cancel_token.hpp"

namespace engine::testing {

class ToneProject {
public:
    explicit ToneProject(std::uint32_t rate = 48000) {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "melvane-render-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        folder_ = pattern;
        auto created = create_project("Tones", rate);
        EXPECT_TRUE(created) << created.error().message();
        if (created) project = *std::move(created);
    }
    ~ToneProject() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ToneProject(const ToneProject&) = delete;
    ToneProject& operator=(const ToneProject&) = delete;

    // A 16-bit mono WAV of `frames` frames of a `hz` tone at `level`, linked
    // and added to the project.
    const AudioAsset& add_tone(std::uint32_t rate, std::uint32_t frames, double hz, double level) {
        const auto path = folder_ / ("tone-" + std::to_string(project.assets.size()) + ".wav");
        std::string bytes = "RIFF";
        // The 36 bytes that follow this field besides the samples are 4 for WAVE, 24 for the fmt
        // chunk and 8 for the data header, so 100 frames give 236.
        put_le(bytes, 36 + frames * 2, 4);
        bytes += "WAVEfmt ";
        put_le(bytes, 16, 4);
        put_le(bytes, 1, 2);
        put_le(bytes, 1, 2);
        put_le(bytes, rate, 4);
        put_le(bytes, rate * 2, 4);
        put_le(bytes, 2, 2);
        put_le(bytes, 16, 2);
        bytes += "data";
        put_le(bytes, frames * 2, 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double value = level * std::sin(2.0 * std::numbers::pi * hz * i / rate);
            put_le(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))), 2);
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is linked.
        std::ofstream(path, std::ios::binary) << bytes;
        const EngineConfig config = default_engine_config();
        auto linked = link_audio_asset(path, import_decode_limits(config), config.packet_frame_capacity,
                                       concurrency::new_cancel_token());
        EXPECT_TRUE(linked) << linked.error().message();
        // A failed link still adds an empty asset, so back() is valid. The returned reference may
        // dangle after the next add_tone, which can reallocate the vector.
        project.assets.push_back(linked ? *linked : AudioAsset{});
        return project.assets.back();
    }

    Track& add_track(std::string name) {
        project.tracks.push_back(create_track(std::move(name)));
        return project.tracks.back();
    }

    SessionSnapshot snapshot(std::uint64_t revision = 7) const {
        SessionSnapshot snapshot;
        // A copy, so later edits to the project do not reach the snapshot.
        snapshot.project = std::make_shared<const Project>(project);
        snapshot.revision = revision;
        return snapshot;
    }

    Project project;

private:
    static void put_le(std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }

    std::filesystem::path folder_;
};

}  // namespace engine::testing
