#pragma once
// Codecs of the note identity and frame ranges that the pitch records share.

#include "json/record.hpp"
#include "pitch/notes/note_sequence.hpp"

namespace pitch {

// A nonzero u64.
inline constexpr auto kNoteIdJson = json::wrapper(&NoteId::value, json::checked(json::read_nonzero_u64));
// A sample span [start, end], not reversed.
inline constexpr auto kFrameRangeJson = json::span_as<FrameRange>();

}  // namespace pitch
