#include "engine/model/project_creation.hpp"

#include <utility>

#include "engine/model/project_validation.hpp"

namespace engine {

std::expected<Project, SessionError> create_project(std::string name, std::uint32_t sample_rate) {
    Project project;
    project.id = new_uuid_v4();
    project.name = std::move(name);
    project.render_settings = codec::new_render_settings(sample_rate);
    project.export_settings = codec::new_export_settings(sample_rate);
    // Correction, formant and tuning keep their record defaults, those of a new project.
    if (auto valid = validate_project(project); !valid) return std::unexpected(std::move(valid.error()));
    return project;
}

Track create_track(std::string name) {
    Track track;
    track.id = new_track_id();
    track.name = std::move(name);
    return track;
}

}  // namespace engine
