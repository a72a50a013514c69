/*
 * Gives clips, tracks and projects memberwise copying, moving and equality, and adds the test for
 * a well-formed fingerprint and the builder that lays a new clip over the full length of an asset.
 */
#include "engine/model/project.hpp"

#include <algorithm>
#include <utility>

namespace engine {

Clip::Clip() = default;
Clip::Clip(const Clip&) = default;
Clip::Clip(Clip&&) noexcept = default;
Clip& Clip::operator=(const Clip&) = default;
Clip& Clip::operator=(Clip&&) noexcept = default;
Clip::~Clip() = default;
bool operator==(const Clip&, const Clip&) = default;

Track::Track() = default;
Track::Track(const Track&) = default;
Track::Track(Track&&) noexcept = default;
Track& Track::operator=(const Track&) = default;
Track& Track::operator=(Track&&) noexcept = default;
Track::~Track() = default;
bool operator==(const Track&, const Track&) = default;

Project::Project() = default;
Project::Project(const Project&) = default;
Project::Project(Project&&) noexcept = default;
Project& Project::operator=(const Project&) = default;
Project& Project::operator=(Project&&) noexcept = default;
Project::~Project() = default;
bool operator==(const Project&, const Project&) = default;

bool is_immutable_fingerprint(const AssetFingerprint& fingerprint) {
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // An upper-case digest is refused along with a zero byte count, so a digest has one accepted
    // spelling and two fingerprints can be compared as plain text.
    return fingerprint.encoded_bytes != 0 && fingerprint.sha256.size() == 64 &&
           std::all_of(fingerprint.sha256.begin(), fingerprint.sha256.end(), lower_hex);
}

Clip create_clip(const AudioAsset& asset, std::string name, std::uint64_t position) {
    Clip clip;
    clip.id = new_clip_id();
    clip.asset = asset.id;
    clip.name = std::move(name);
    clip.position = position;
    // validate_clip wants the map's source end to equal source_frames, so the map is built from
    // that count and not from a render length.
    clip.time_map = resample::identity_time_map(asset.source_frames);
    clip.warp_transients = WarpTransients::Recording;
    clip.voice_warp_transients = WarpTransients::Recording;
    return clip;
}

}  // namespace engine
