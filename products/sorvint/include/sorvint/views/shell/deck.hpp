#pragma once
// The deck, the strip under the title bar (show_deck of the shell's
// regions): the voice picker, the A/B pair and, from 820 points of row
// width on, the IN and OUT meters. It keeps nothing between frames; its
// controls queue actions.
//
// Pure functions; show_deck runs [editor-thread, inside a pass].

#include <cstddef>
#include <optional>
#include <span>

#include "sorvint/state/editor/voice_bank.hpp"
#include "sorvint/state/settings.hpp"

namespace sorvint {

inline constexpr float kDeckHeight = 40.0f;  // points

// Where the current voice lies in the list: the first voice of its name and
// kind (a user voice's bank is "user", any other is a factory voice's).
struct VoicePlace {
    bool found = false;
    std::size_t index = 0;  // the list's length when not found
};
VoicePlace find_current_voice(const CurrentVoice& current, std::span<const StoredVoice> voices);

// The voice before (or after, `forward`) the found one, wrapping at either
// end; without a found voice the last (or the first); none for an empty list.
std::optional<StoredVoice> step_voice(VoicePlace place, std::span<const StoredVoice> voices, bool forward);

}  // namespace sorvint
