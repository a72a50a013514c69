#pragma once
// An effect chain as a vertical flow: the input label, one pill per module
// joined by connectors along which dots pulse, the output label, and
// optionally the selected module's name and summary. A click on a pill asks
// to select its module, a click on its dot (or a double-click on the pill)
// to switch it on or off, and a pill dragged to a new place (when
// reorderable) to move it. The widget only reports; the caller applies.
//
// Kept across frames under the chain id (the spec's id source under the
// enclosing UI): the dragged node's key under "drag", the floating pill's
// area "drag-pill", the pulse loop "pulse".
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri_studio {

struct SignalChainSpec {
    std::optional<kavri::Color> input_color;   // input label, first connector, insertion line; none: the accent
    std::optional<kavri::Color> output_color;  // none: the accent
    kavri::KitId id_source;
    // None: the catalogue texts "INPUT", "OUTPUT" and "Empty chain".
    std::optional<std::string_view> input_label;
    std::optional<std::string_view> output_label;
    std::optional<std::string_view> empty_text;
    float pulse_period = 0.85f;      // seconds
    float node_height = 22.0f;       // points, an enabled module's pill
    float bypassed_node_height = 18.0f;
    bool pulse = false;              // connectors animate
    bool reorderable = false;        // pills can be dragged
    bool double_pulse = false;       // two dots per connector, half a period apart
    bool show_details = false;       // the selected node's name and summary below the chain
};

struct SignalChainNode {
    std::string name;
    std::string summary;
    std::uint64_t key = 0;  // compared and returned only
    kavri::Color color;
    bool enabled = true;
    bool selected = false;
};

struct ChainMove {
    std::uint64_t key = 0;
    std::size_t index = 0;  // counted in the chain without the moved node
    friend bool operator==(const ChainMove&, const ChainMove&) = default;
};

// Where a row dragged from index `dragged` of `rows` (top to bottom) lands
// with the pointer at `pointer_y`: before the first row whose middle lies
// below the pointer, else last; `index` counts the list without the dragged
// row. The insertion line sits `line_gap` above that row (or below the last
// one), none where the drop would leave the row in place.
struct ListDropTarget {
    std::size_t index = 0;
    std::optional<float> line_y;
};
ListDropTarget list_drop_target(std::span<const kavri::Rect> rows, std::size_t dragged, float pointer_y,
                                float line_gap);

// What the user asked for in this frame.
struct SignalChainResponse {
    std::optional<std::uint64_t> select;  // the pill clicked
    std::optional<std::uint64_t> toggle;  // the dot clicked or the pill double-clicked
    std::optional<ChainMove> move;        // the pill dropped
};

// The chain at the cursor, as wide as the available width. `catalog` holds
// the default texts and the pills' hover texts (English keys); it looks up
// in the active UI language.
SignalChainResponse show_signal_chain(const SignalChainSpec& spec, std::span<const SignalChainNode> nodes,
                                      const kavri::TextCatalog& catalog);

// One pill at the cursor, centred in the available width; starts a drag by
// storing its key under `drag_id`. Returns the pill's rect.
kavri::Rect show_chain_node(const SignalChainSpec& spec, const SignalChainNode& node, const kavri::ThemePalette& palette,
                            kavri::KitId chain_id, kavri::KitId drag_id, std::optional<std::uint64_t>& current_drag,
                            SignalChainResponse& response, const kavri::TextCatalog& catalog);
// A 16 × 8 connector; with `pulse`, dots at `phase` (0..1) in `color`.
void show_chain_connector(bool pulse, float phase, kavri::Color color, bool double_pulse);
// The label box of an end of the chain.
void show_chain_endpoint(std::string_view label, kavri::Color color, const kavri::ThemePalette& palette);
// The floating pill of a drag, from `origin` (its top-left corner).
void paint_drag_pill(const kavri::Painter& painter, kavri::Point origin, const SignalChainNode& node, kavri::Color fill,
                     kavri::Color text);

}  // namespace kavri_studio
