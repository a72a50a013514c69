#pragma once
// New projects and tracks with the defaults every one starts from. [any-thread]

#include <cstdint>
#include <expected>
#include <string>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"

namespace engine {

// A fresh id, no assets or tracks, final natural rendering and float WAV
// export without dither at `sample_rate` Hz, the default correction and
// formant settings, concert pitch 440 Hz with automatic tuning. Errors: the
// first failure of validate_project, unchanged (a rate outside
// 8000..=192000 Hz, a name the name rule refuses).
[[nodiscard]] std::expected<Project, SessionError> create_project(std::string name, std::uint32_t sample_rate);

// A fresh id, 0 dB, centre pan, unmuted, unsoloed, no clips, no correction
// override, no plug-in. The name is checked when its project is validated.
Track create_track(std::string name);

}  // namespace engine
