/*
 * Decodes the built-in demo take to mono audio and keeps a WAV copy of it in a folder the caller
 * picks. ensure_demo_vocal_file creates the folder, decodes and encodes the take in memory, and
 * writes only if the file there does not already hold those exact bytes. Failures from the audio
 * and folder steps come back as EngineFault values.
 */
#include "engine/demo/demo_vocal.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codec/audio_error.hpp"
#include "codec/audio_export.hpp"
#include "codec/memory_byte_sink.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "codec/export_progress.hpp"
#include "codec/wav_writer.hpp"
#include "onnx/sha256.hpp"
#include "platform/folder.hpp"
#include "platform/regular_file.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

namespace {

// The demo file's bytes: mono 32-bit float WAV without dither.
std::expected<std::vector<std::byte>, EngineFault> demo_file_bytes(const pcm::AudioBuffer& take) {
    codec::MemoryByteSink sink;
    // The token is created here and handed to nobody else, so no caller can cancel this write.
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const codec::ExportProgress cancellation_only;
    codec::ExportProgressHook hook(token, cancellation_only);
    if (auto written = codec::write_wav(sink, take, codec::WavSampleFormat::Float32, codec::NoDither{}, hook);
        !written) {
        return std::unexpected(to_engine_fault(written.error()));
    }
    return std::move(sink).take();
}

std::string sha256_of(std::span<const std::byte> bytes) {
    return onnx::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Whether `path` is a regular file holding exactly `bytes`. Links and FIFOs
// are not opened through; an unreadable file does not hold them.
bool holds_bytes(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    auto file = platform::RegularFile::open(path.string());
    // Comparing sizes first spares hashing a file that cannot match.
    if (!file || file->size() != bytes.size()) return false;
    const auto digest = onnx::sha256_hex(*file);
    // A failed hash counts as no match, so the caller goes on to write the file.
    return digest && *digest == sha256_of(bytes);
}

}  // namespace

std::expected<pcm::AudioBuffer, EngineFault> decode_demo_vocal(std::span<const std::byte> stream,
                                                               std::uint64_t expected_frames) {
    auto decoded = codec::decode_audio_bytes(stream, codec::DecodeLimits::unlimited());
    if (!decoded) return std::unexpected(to_engine_fault(decoded.error()));
    // Two or more channels are folded to one, so callers get mono whatever the stream's layout.
    if (decoded->layout.channel_count() >= 2) *decoded = pcm::downmix_to_mono(*decoded);
    // A stream that decodes cleanly but to another length is still an error, so a shortened take
    // is not passed on.
    if (decoded->frame_count() != expected_frames) {
        return std::unexpected(
            to_engine_fault(codec::AudioError::decode("audio declares " + std::to_string(expected_frames) +
                                                  " frames but decoded " + std::to_string(decoded->frame_count()))));
    }
    return std::move(*decoded);
}

std::expected<pcm::AudioBuffer, EngineFault> decode_demo_vocal() {
    return decode_demo_vocal(carried_demo_take(), kDemoTakeFrames);
}

std::expected<std::filesystem::path, EngineFault> ensure_demo_vocal_file(const std::filesystem::path& directory) {
    // The folder has to exist before the file can be compared or written.
    if (auto made = platform::create_folders(directory); !made) {
        return std::unexpected(EngineFault{EngineFault::Io{made.error()}});
    }
    std::filesystem::path path = directory / kDemoVocalFileName;
    const auto take = decode_demo_vocal();
    if (!take) return std::unexpected(take.error());
    const auto bytes = demo_file_bytes(*take);
    if (!bytes) return std::unexpected(bytes.error());
    // The file is compared with freshly encoded bytes, so the decode and encode run on each call,
    // even when nothing needs writing.
    if (holds_bytes(path, *bytes)) return path;
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // Reached when the file is absent, unreadable or different from the expected bytes.
    if (auto written = codec::write_output_bytes(path, *bytes, true, token); !written) {
        return std::unexpected(to_engine_fault(written.error()));
    }
    return path;
}

}  // namespace engine
