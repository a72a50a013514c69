#pragma once
// align_guide_to_lead with the MIDI guide's one read replaced, for tests that
// hand in bytes which no longer match the recorded identity.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/alignment/guide_alignment.hpp"

namespace engine {

using MidiBytesReader =
    std::function<std::expected<std::vector<std::uint8_t>, SessionError>(const std::filesystem::path&)>;

[[nodiscard]] std::expected<pitch::SavedAlignment, EngineFault> align_guide_to_lead(
    const SessionSnapshot& snapshot, ClipId clip, const ReferenceTrack& reference,
    const concurrency::CancelToken& token, const MidiBytesReader& read_guide);

}  // namespace engine
