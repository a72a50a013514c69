/*
 * Decodes project assets into shared PCM buffers, and reads and compares source descriptions. A
 * decode request tries the cache, then buffers still alive elsewhere, and only then the file,
 * which is verified, decoded, verified again and measured against the saved geometry. Only a
 * buffer that passes all of this is published to both lookups.
 */
#include "engine/import/audio_import.hpp"

#include <utility>
#include <vector>

#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "pcm/source_passes.hpp"

namespace engine {

std::expected<codec::SourceDescription, EngineFault> import_audio_asset(const EngineService& engine,
                                                                        const std::filesystem::path& path) {
    auto source = engine.importer().import_file(path, engine);
    if (!source) return std::unexpected(std::move(source.error()));
    // Copied because description() returns a reference into the source, which is destroyed when
    // this function returns.
    codec::SourceDescription description = (*source)->description();
    return description;
}

// Every listed field must match. The waveform builder uses this to notice that a file changed
// between two opens.
bool same_source_description(const codec::SourceDescription& a, const codec::SourceDescription& b) {
    return a.declared_frames == b.declared_frames && a.bits_per_sample == b.bits_per_sample &&
           a.codec_name == b.codec_name && a.encoded_bytes == b.encoded_bytes && a.channels == b.channels &&
           a.tags == b.tags && a.sample_rate == b.sample_rate && a.container_kind == b.container_kind;
}

namespace {

// The saved geometry of `asset` against the decoded buffer.
bool matches_saved_geometry(const pcm::AudioBuffer& buffer, const AudioAsset& asset) {
    return buffer.sample_rate == asset.sample_rate && buffer.frame_count() == asset.source_frames &&
           buffer.layout.channel_count() == asset.channels;
}

// `asset`'s counted frames size the samples once; a count above the import
// limit, or a reservation that fails, leaves the growth and its errors to the pass.
std::expected<pcm::AudioBuffer, EngineFault> read_whole_source(const EngineService& engine, const AudioAsset& asset,
                                                               const std::filesystem::path& path,
                                                               const concurrency::CancelToken& token,
                                                               const DecodeProgress& progress,
                                                               codec::EncoderDelay delay) {
    auto source = engine.importer().import_file(path, engine, delay);
    if (!source) return std::unexpected(std::move(source.error()));
    std::vector<float> samples;
    // The product is taken in 128 bits so that a huge saved frame count cannot wrap below the
    // limit. Samples are four-byte floats: 10000000 stereo frames need 80000000 bytes.
    const unsigned __int128 counted = static_cast<unsigned __int128>(asset.source_frames) * asset.channels;
    if (counted * 4 <= engine.config().pcm_import_limit_bytes) {
        try {
            samples.reserve(static_cast<std::size_t>(counted));
        } catch (const std::exception&) {
        }
    }
    auto read = pcm::read_source_pcm_with_progress(**source, token, samples, engine.config().pcm_import_limit_bytes,
                                                   [&](const codec::SourceDescription&, std::uint64_t frames) {
                                                       if (progress) progress(frames);
                                                   });
    if (!read) return std::unexpected(to_engine_fault(std::move(read.error())));
    // Any count other than one is labelled stereo, which fits the default importer's limit of two
    // channels.
    const pcm::ChannelLayout layout =
        read->description.channels == 1 ? pcm::ChannelLayout::mono() : pcm::ChannelLayout::stereo();
    return pcm::AudioBuffer{layout, std::move(samples), read->description.sample_rate, false};
}

}  // namespace

// The key comes from the saved asset, so a hit returns without touching the file or looking at the
// token. On any fault nothing is stored.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> decode_asset_cached(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const DecodeProgress& progress) {
    const auto key = digest_decode_key(asset);
    if (!key) return std::unexpected(key.error());
    const PcmCache& cache = engine.caches().decoded_audio;
    if (auto cached = get_cached_pcm(cache, *key)) return cached;
    // A buffer dropped by the cache may still be owned by someone, and finding it here saves a
    // second decode.
    if (auto held = engine.held_decodes().find(*key)) return held;
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());

    auto verified = verify_asset_source(project, asset.id, token);
    if (!verified) return std::unexpected(to_engine_fault(std::move(verified.error())));
    auto buffer = read_whole_source(engine, asset, *verified, token, progress, codec::EncoderDelay::Trimmed);
    if (!buffer) return std::unexpected(std::move(buffer.error()));
    // Projects saved before lossy takes were trimmed hold the untrimmed frame count.
    if (!matches_saved_geometry(*buffer, asset)) {
        auto kept = read_whole_source(engine, asset, *verified, token, progress, codec::EncoderDelay::Kept);
        if (!kept) return std::unexpected(std::move(kept.error()));
        if (matches_saved_geometry(*kept, asset)) buffer = std::move(kept);
    }
    // A file changed while it was read must not be cached.
    if (auto again = verify_asset_source(project, asset.id, token); !again) {
        return std::unexpected(to_engine_fault(std::move(again.error())));
    }
    auto shared = std::make_shared<const pcm::AudioBuffer>(*std::move(buffer));
    // Comes after the second verification, so a file that changed is reported as changed and not
    // as a geometry mismatch.
    if (!matches_saved_geometry(*shared, asset)) {
        return std::unexpected(EngineFault::invalid_input("decoded asset differs from its saved PCM geometry"));
    }
    store_cached_pcm(cache, *key, shared, asset_cache_owner(asset.fingerprint));
    // The held list keeps only a weak reference, so this does not prolong the buffer's life.
    engine.held_decodes().remember(*key, shared);
    return shared;
}

}  // namespace engine
