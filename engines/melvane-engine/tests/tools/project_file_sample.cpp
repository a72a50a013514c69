// Links source files for checks by hand and by peer tools:
//   project-file-sample link PATH   links an audio file with the engine's default limits and prints
//                                   "ok SHA256 BYTES RATE CHANNELS FRAMES", or the error's message (exit 1)

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "engine/import/asset_importer.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_config.hpp"

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "link") {
        std::fprintf(stderr, "usage: project-file-sample link PATH\n");
        return 2;
    }
    const engine::EngineConfig config = engine::default_engine_config();
    const auto asset = engine::link_audio_asset(argv[2], engine::import_decode_limits(config),
                                                config.packet_frame_capacity, concurrency::new_cancel_token());
    if (!asset) {
        std::printf("%s\n", asset.error().message().c_str());
        return 1;
    }
    std::printf("ok %s %" PRIu64 " %" PRIu32 " %u %" PRIu64 "\n", asset->fingerprint.sha256.c_str(),
                asset->fingerprint.encoded_bytes, asset->sample_rate, static_cast<unsigned>(asset->channels),
                asset->source_frames);
    return 0;
}
