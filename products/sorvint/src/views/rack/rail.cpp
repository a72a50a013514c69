#include "sorvint/views/rack/rail.hpp"

namespace sorvint {

void modules_rail_show(kavri::KitContext&, const ModulesRail&) {}
void modules_rail_rows(kavri::KitContext&, const ModulesRail&) {}
ModuleTile rail_row_tiles(kavri::KitContext&, const ModulesRail&) { return [](rack::ModuleKind, float, float) {}; }
RailTileState rail_tile_state(const rack::RackState&, const EditorViewState&, rack::ModuleKind) { return {}; }
RailTileLook rail_tile_look(const kavri::ThemePalette&, const RailTileState&, bool, kavri::Color) { return {}; }
kavri::KitResponse rail_tile_show(kavri::KitContext&, const ModulesRail&, rack::ModuleKind, float, float) {
    return {};
}
CardFrameLook card_frame_look(const kavri::ThemePalette&, const CardFrame&, float) { return {}; }
kavri::KitResponse module_card_frame(kavri::KitContext&, const kavri::ThemePalette&, const CardFrame&,
                                     const std::function<void()>& content) {
    content();
    return {};
}
MacroStripResult macro_strip_show(kavri::KitContext&, const kavri::ThemePalette& palette, const MacroStripFrame&,
                                  const MacroStripContent& content) {
    return content(palette);
}
void card_drag_ghost_show(kavri::KitContext&, const CardDragGhost&, kavri::Point) {}

}  // namespace sorvint
