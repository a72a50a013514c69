#pragma once
// The toolbar's two-way switch between hearing the original take and the
// edited one: a segmented control of two segments whose labels come from
// the caller's catalogue ("transport.original", "transport.edited").
//
// [UI thread, inside a pass]

#include <cstddef>

#include "kavri/components/segmented_control.hpp"
#include "kavri/i18n/text_catalog.hpp"

namespace kavri {

// The selected index: 0 the original, 1 the edited take.
inline constexpr std::size_t kAbOriginal = 0;
inline constexpr std::size_t kAbEdited = 1;

// Draws the switch at the cursor, `width` points wide, or wider where a
// label needs more room in its half (a negative width gives 0; a
// non-finite one leaves the natural width), inside a disabled
// region when `enabled` is false. A click updates `selected` in place and
// sets `changed`; the switch queues nothing and keeps no focus after a click.
SegmentedResponse show_ab_switch(bool enabled, float width, std::size_t& selected, const TextCatalog& catalog);

}  // namespace kavri
