#pragma once
// The built-in demo take as a complete session, exactly as an imported take
// would be. [job-thread; the application's construction]

#include "app/state/jobs/loaded_session.hpp"

#include "engine/service/engine_fault.hpp"
#include "engine/service/engine_service.hpp"
#include "sync/cancel_token.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

namespace app {

inline constexpr std::string_view kDemoProjectName = "Vuvizavir Vocal Take";
inline constexpr std::uint32_t kDemoProjectRate = 44100;
inline constexpr std::string_view kDemoClipName = "Vuvizavir Take";

// ensure_demo_vocal_file in `work_folder` (the written take is reused while
// it is byte for byte the built-in one), a new session "Vuvizavir Vocal Take"
// at 44100 Hz with the take imported, then build_take_session with clip
// "Vuvizavir Take", nothing reported. Errors: the demo file's fault; Project
// carrying the session error when the session or the import fails (Cancelled
// when cancelled); "demo asset missing after import"; build_take_session's.
[[nodiscard]] std::expected<LoadedSession, engine::EngineFault> build_demo_session(
    const engine::EngineService& engine, const std::filesystem::path& work_folder,
    const concurrency::CancelToken& token);

}  // namespace app
