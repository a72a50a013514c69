#pragma once
// The built-in demo take: a FLAC stream the program carries, decoded on
// demand and written once as the WAV file the engine imports like any take.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine {

inline constexpr std::string_view kDemoVocalFileName = "studio-singing-demo-v5.wav";

// The carried stream's identity. The configure refuses a data file that does
// not match these three lines.
inline constexpr std::uint64_t kDemoTakeBytes = 574974;
inline constexpr std::string_view kDemoTakeSha256 = "13d555a241518f052d21ebe3ef7589a12d82a63ee1274edfc1a3d7b7c4181bf0";
inline constexpr std::uint64_t kDemoTakeFrames = 691268;

// The carried FLAC stream, starting with "fLaC". [any-thread]
std::span<const std::byte> carried_demo_take();

// Codec errors below print the codec's own text; until EngineFault has a
// Codec case they travel as its Io case.

// [any-thread] `stream` decoded whole, without limits, as interleaved mono at
// its own rate; two or more channels become the mean of each frame's
// channels. Errors: the decoder's codec error, or "decode failed: audio
// declares <expected_frames> frames but decoded <n>" when the count differs.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> decode_demo_vocal(std::span<const std::byte> stream,
                                                                             std::uint64_t expected_frames);

// [any-thread] The carried take, decoded as above against kDemoTakeFrames.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> decode_demo_vocal();

// [any-thread] Creates `directory` with its parents and makes sure it holds
// kDemoVocalFileName: the carried take as mono 32-bit float WAV, byte for
// byte what the WAV writer makes of it. A regular file of that length and
// SHA-256 is kept untouched; anything else there (another file, a symbolic
// link, a FIFO) is replaced whole through a part file. Returns the file's
// path. Errors, with nothing written: Io when the folder cannot be made, for
// a folder at the path ("is a directory") or a read-only file there
// ("permission denied"), or when publishing fails; the codec error when the
// take does not decode or the writer fails.
[[nodiscard]] std::expected<std::filesystem::path, EngineFault> ensure_demo_vocal_file(
    const std::filesystem::path& directory);

}  // namespace engine
