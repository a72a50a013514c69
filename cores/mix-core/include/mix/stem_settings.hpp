#pragma once
// The fader and pan limits every stem of a mix must keep.

namespace mix {

// 0 <= fader <= 16 and |pan| <= 1; a non-finite value fails.
bool stem_settings_valid(float fader, float pan);

}  // namespace mix
