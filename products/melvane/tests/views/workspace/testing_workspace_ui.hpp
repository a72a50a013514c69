#pragma once
// Headless frames for the workspace views: a themed kit context, the
// English catalogue and a click helper.

#include <imgui.h>

#include <functional>

#include "app/i18n/app_texts.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace app::views::testing {

class WorkspaceUi {
public:
    explicit WorkspaceUi(float width = 1280.0f, float height = 800.0f) : headless_(width, height) {}

    kavri::KitContext& kit() { return headless_.kit(); }
    kavri::TextCatalog texts() const { return app_text_catalog(kavri::UiLanguage::English); }

    void frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw) {
        headless_.frame(events, [&] {
            kavri::install_kit_theme(palette_, headless_.kit());
            draw();
        });
    }
    void frame(const std::function<void()>& draw) { frame({}, draw); }

    // Moves there, presses and releases over three frames, then one quiet frame.
    void click(float x, float y, const std::function<void()>& draw) {
        frame({kavri::PointerMoved{x, y}}, draw);
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}}, draw);
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, draw);
        frame(draw);
    }

    kavri::testing::DrawnMesh drawn() const { return headless_.drawn(); }

private:
    kavri::testing::HeadlessContext headless_;
    kavri::ThemePalette palette_ = kavri::dark_palette_base();
};

}  // namespace app::views::testing
