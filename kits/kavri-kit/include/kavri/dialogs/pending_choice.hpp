#pragma once
// The pending-choice latch of the kit's dialogs: a choice made in a pass
// whose output the toolkit throws away is kept under the dialog's id and
// reported in the next kept pass, once. ImGui keeps every pass, so the
// latch only passes outcomes through there; it stays for the discard paths
// that may come.
//
// Kept in UI memory under the dialog id's child "decision".
//
// [UI thread]

#include <optional>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"

namespace kavri {

inline KitId pending_choice_id(KitId dialog) { return dialog.with("decision"); }

// `Choice{}` means "nothing this pass". In a discarded pass a choice is
// stored and nothing is reported; in a kept pass the stored one is taken,
// and this pass's choice wins over it when there is one.
template <class Choice>
Choice latch_pending_choice(KitContext& context, KitId dialog, Choice outcome) {
    const KitId slot = pending_choice_id(dialog);
    const bool none = outcome == Choice{};
    if (context.will_discard()) {
        if (!none) write_ui_state<Choice>(context, slot, std::move(outcome));
        return Choice{};
    }
    std::optional<Choice> stored = take_ui_state<Choice>(context, slot);
    if (!none || !stored) return outcome;
    return std::move(*stored);
}

}  // namespace kavri
