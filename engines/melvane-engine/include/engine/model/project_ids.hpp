#pragma once
// Identifiers of a project's assets, tracks and clips: three distinct 128-bit
// types over one UUID, ordered by their bytes. The all-zero ("nil") value is
// reserved and invalid for all three.

#include <string>
#include <string_view>

#include "json/uuid.hpp"

namespace engine {

namespace detail {

template <class Tag>
struct ProjectId {
    json::Uuid uuid;

    friend constexpr bool operator==(const ProjectId&, const ProjectId&) = default;
    friend constexpr auto operator<=>(const ProjectId&, const ProjectId&) = default;
};

struct AssetIdTag {
    static constexpr std::string_view kTypeName = "AssetId";
};
struct TrackIdTag {
    static constexpr std::string_view kTypeName = "TrackId";
};
struct ClipIdTag {
    static constexpr std::string_view kTypeName = "ClipId";
};

}  // namespace detail

using AssetId = detail::ProjectId<detail::AssetIdTag>;
using TrackId = detail::ProjectId<detail::TrackIdTag>;
using ClipId = detail::ProjectId<detail::ClipIdTag>;

// A random version-4 UUID: 128 bits from the system's random source, version
// nibble 4, variant bits 10. Also the project and session ids. [any-thread]
json::Uuid new_uuid_v4();

inline AssetId new_asset_id() { return {new_uuid_v4()}; }
inline TrackId new_track_id() { return {new_uuid_v4()}; }
inline ClipId new_clip_id() { return {new_uuid_v4()}; }

// All 128 bits zero.
bool is_nil_id(const json::Uuid& id);
template <class Tag>
bool is_nil_id(const detail::ProjectId<Tag>& id) {
    return is_nil_id(id.uuid);
}

// The 36-character lower-case hyphenated form, as written in JSON and in
// messages ("6f9619ff-8b86-4d01-b42d-00cf4fc964ff").
inline std::string format_id_hyphenated(const json::Uuid& id) { return json::format_uuid(id); }
template <class Tag>
std::string format_id_hyphenated(const detail::ProjectId<Tag>& id) {
    return json::format_uuid(id.uuid);
}

// The type name and the hyphenated form in parentheses: "TrackId(6f9619ff-…)".
template <class Tag>
std::string format_id_debug(const detail::ProjectId<Tag>& id) {
    std::string text(Tag::kTypeName);
    text += '(';
    text += json::format_uuid(id.uuid);
    text += ')';
    return text;
}

}  // namespace engine
