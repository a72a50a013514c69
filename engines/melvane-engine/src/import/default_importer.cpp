/*
 * Opens audio files for import through the codec decoder, within limits taken partly from the
 * engine's configuration. One shared importer serves all callers; each import opens a new decoder
 * and wraps it in a source, from which the caller pulls packets one by one.
 */
#include "engine/import/asset_importer.hpp"

#include <utility>

#include "codec/decode_limits.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

codec::DecodeLimits import_decode_limits(const EngineConfig& config) {
    codec::DecodeLimits limits;
    limits.max_encoded_bytes = config.max_encoded_bytes;
    limits.max_channels = 2;
    limits.max_duration_seconds = config.max_duration_seconds;
    // Frames and samples have no ceiling of their own here; encoded size and duration bound the
    // length instead.
    limits.max_frames = codec::DecodeLimits::kUnlimited;
    limits.max_samples = codec::DecodeLimits::kUnlimited;
    limits.min_rate = 8000;
    limits.max_rate = 192000;
    return limits;
}

namespace {

class DecodedFileSource final : public ImportedSource {
public:
    explicit DecodedFileSource(codec::AssetDecoder decoder) : decoder_(std::move(decoder)) {}

    const codec::SourceDescription& description() const override { return decoder_.description(); }

    // Only errors are translated; a packet or an empty optional goes on as the decoder gave it.
    std::expected<std::optional<pcm::DecodedPacket>, EngineFault> next_packet() override {
        auto packet = decoder_.next_packet();
        if (!packet) return std::unexpected(to_engine_fault(std::move(packet.error())));
        return *packet;
    }

private:
    codec::AssetDecoder decoder_;
};

class DefaultImporter final : public AssetImporter {
public:
    std::expected<std::unique_ptr<ImportedSource>, EngineFault> import_file(
        const std::filesystem::path& path, const EngineService& engine,
        codec::EncoderDelay delay) const override {
        const EngineConfig& config = engine.config();
        auto decoder = codec::decode_audio_packets(path.string(), import_decode_limits(config),
                                                   config.packet_frame_capacity, delay);
        if (!decoder) return std::unexpected(to_engine_fault(std::move(decoder.error())));
        return std::make_unique<DecodedFileSource>(std::move(*decoder));
    }
};

}  // namespace

std::shared_ptr<const AssetImporter> default_asset_importer() {
    // Built once, on first use, and thread-safe as a local static. The importer has no fields and
    // reads the configuration from the engine passed to each call, so different engines can share
    // it.
    static const std::shared_ptr<const AssetImporter> importer = std::make_shared<const DefaultImporter>();
    return importer;
}

}  // namespace engine
