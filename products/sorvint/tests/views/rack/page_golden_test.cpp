// The rack page's toolbar with the Add FX picker open, drawn by the CPU
// raster renderer from headless frames over the editor's window colour,
// through the project's golden check. English: the headless atlas holds the
// Latin families only.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "raster/testing/golden_image.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/views/rack/page.hpp"

namespace sorvint::testing {
namespace {

namespace fs = std::filesystem;

TEST(RackPageGolden, TheToolbarWithTheAddFxPopoverOpen) {
    // A short chain, so that the picker offers kinds of all four groups.
    rack::RackState rack = rack::rack_default();
    rack.chain_len = 0;
    for (const rack::ModuleKind k : {rack::ModuleKind::Gate, rack::ModuleKind::Pitch, rack::ModuleKind::Comp,
                                     rack::ModuleKind::Eq, rack::ModuleKind::Reverb}) {
        rack.chain[rack.chain_len++] = k;
    }
    ShellModel model;
    model.rack = &rack;
    ViewFrames f(480.0f, 400.0f);
    kavri::write_ui_state(f.kit(), kAddFxOpenId, true);
    f.draw = [&] {
        ImGui::SetCursorScreenPos({16.0f, 16.0f});
        ImGui::BeginGroup();
        rack_toolbar_show(f.kit(), model, f.view, true, f.actions);
        ImGui::EndGroup();
    };
    const auto drawn = f.render(30);
    EXPECT_TRUE(kavri::read_ui_state<bool>(f.kit(), kAddFxOpenId).value_or(false));
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        fs::path(build_paths::kGoldenDir) / "rack" / "toolbar-add-fx-open.png", drawn, 480, 400);
    EXPECT_TRUE(result.passed) << result.message;
}

}  // namespace
}  // namespace sorvint::testing
