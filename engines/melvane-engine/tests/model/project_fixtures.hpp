#pragma once
// Projects and an analysis with fixed identifiers, as the golden files hold them.

#include <string_view>

#include "engine/model/project.hpp"

namespace engine::testing {

json::Uuid uuid(std::string_view text);

inline constexpr std::string_view kLeadSha = "0d1f2e3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline constexpr std::string_view kGuideSha = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
inline constexpr std::string_view kMidiSha = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

AudioAsset lead_asset();

// One asset, one track without plug-in, one clip as create_clip makes it.
Project minimal_project();

pitch::NoteSequence lead_notes();

// Every clip key on the first track's first clip, a plug-in slot with every
// key on that track, and settings away from their defaults.
Project full_project();

// A short analysis of the lead take: one voiced and one unvoiced frame, one note.
AnalysisResult lead_analysis();

}  // namespace engine::testing
