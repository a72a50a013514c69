#pragma once
// How the engine opens audio files: a shared, stateless importer that inspects
// a file within the engine's limits and hands back the opened source, whose
// packets are decoded on demand.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "codec/asset_decoder.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/source_stream.hpp"

namespace engine {

class EngineService;

// An opened, inspected audio source, owned by whoever asked for it and used by
// one thread at a time. Dropping it closes the file.
class ImportedSource {
public:
    using Description = codec::SourceDescription;
    using Error = EngineFault;

    virtual ~ImportedSource() = default;

    // [owner thread] The description read when the file was opened.
    virtual const codec::SourceDescription& description() const = 0;
    // [owner thread] The next packet (its samples stay valid until the next
    // call), std::nullopt at the end of the stream, or the decoder's failure
    // as Codec. After the end or a failure every call reports the end.
    [[nodiscard]] virtual std::expected<std::optional<pcm::DecodedPacket>, EngineFault> next_packet() = 0;
};

static_assert(pcm::SourceStream<ImportedSource>);

class AssetImporter {
public:
    virtual ~AssetImporter() = default;

    // [any-thread] Opens and inspects the audio file at `path` under the
    // limits of `engine`'s configuration; nothing is decoded yet. `delay`
    // says whether a lossy stream's declared priming and padding are trimmed.
    [[nodiscard]] virtual std::expected<std::unique_ptr<ImportedSource>, EngineFault> import_file(
        const std::filesystem::path& path, const EngineService& engine,
        codec::EncoderDelay delay = codec::EncoderDelay::Trimmed) const = 0;
};

// The limits of every import and link: the configuration's encoded-byte and
// duration ceilings, at most 2 channels, 8000..=192000 Hz.
codec::DecodeLimits import_decode_limits(const EngineConfig& config);

// [any-thread] The one process-wide default importer. It decodes within the
// configuration's encoded-byte and duration ceilings, at most 2 channels and
// 8000..=192000 Hz, packets of at most `packet_frame_capacity` frames; every
// failure is Codec with the decoder's own text.
std::shared_ptr<const AssetImporter> default_asset_importer();

}  // namespace engine
