#pragma once
// The take made fresh and the take committed in the engine's data folder,
// each made once per test program.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "demo_take/demo_take.hpp"
#include "test_support/temp_folder.hpp"

namespace demo_take {

inline const DemoTake& fresh_take() {
    static const DemoTake take = synthesize_demo_take();
    return take;
}

inline std::vector<std::byte> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

inline const std::filesystem::path kDataFolder = build_paths::kDataDir;

inline pcm::AudioBuffer decode_file(const std::filesystem::path& path) {
    const auto decoded = codec::decode_audio_bytes(file_bytes(path), codec::DecodeLimits::unlimited());
    EXPECT_TRUE(decoded.has_value()) << path << ": " << decoded.error().message();
    return decoded ? *decoded : pcm::AudioBuffer{};
}

inline const pcm::AudioBuffer& committed_take() {
    static const pcm::AudioBuffer take = decode_file(kDataFolder / "demo-take.flac");
    return take;
}

// A fresh folder of its own, removed with everything in it.
using test_support::TempFolder;

}  // namespace demo_take
