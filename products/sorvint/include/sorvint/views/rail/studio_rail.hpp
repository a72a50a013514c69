#pragma once
// The right-hand studio rail's content: "Output" with the master level
// control, then "Signal flow" with the rack's chain between "MIC IN" and
// "MASTER OUT". Clicks and drags on the chain become queued editor actions;
// a click also marks its module selected in the view at once.
//
// [editor-thread, inside a pass]

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_studio/signal_chain.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"

namespace sorvint {

// Draws the master level control under the "Output" title; empty: nothing.
using RailSection = std::function<void()>;

// `width` is the rail's available width in points; the content is at least
// that wide. `rack` is the rack the editor shows this frame; the chain's
// connectors pulse while `signal_moving` (audio moved the meters lately).
void show_studio_rail_content(kavri::KitContext& kit, float width, const rack::RackState& rack, bool signal_moving,
                              EditorViewState& view, EditorActionList& actions, const RailSection& master_level);

// One node per kind of `chain`, in its order: the catalogue name and
// description in the catalogue's language, the catalogue colour, the rack's
// switch. With `selected` none, the compressor's node is the selected one.
std::vector<kavri_studio::SignalChainNode> build_chain_nodes(std::span<const rack::ModuleKind> chain,
                                                            const rack::RackState& rack,
                                                            const kavri::TextCatalog& catalog,
                                                            std::optional<rack::ModuleKind> selected);

// The master level's value text: one decimal, "+" above 0.0005, " dB", in
// the catalogue's language ("+3.0 dB", "-12,0 dB").
std::string format_master_level_text(double level_db, const kavri::TextCatalog& catalog);

}  // namespace sorvint
