// Golden images of a module's controls drawn by the CPU raster renderer:
// the compressor's main controls in its colour and its detail sections
// with "Sidechain" open, and the expander bypassed beside it, each in both
// appearances.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "kavri/components/disclosure.hpp"
#include "raster/testing/golden_image.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/rack/module_detail.hpp"

namespace sorvint::testing {
namespace {

namespace fs = std::filesystem;

// One module's card controls and details in a column at `x`.
void show_module_column(ViewFrames& f, const char* id, float x, const rack::ModuleState& module,
                        const rack::ModuleSpec& spec) {
    const kavri::ThemePalette p = f.palette();
    ImGui::SetCursorScreenPos({x, 16.0f});
    ImGui::BeginChild(id, {420.0f, 560.0f});
    const kavri::DisclosureHeader first = kavri::disclosure_header(module_detail_id(spec.kind).with(1).value(), "");
    kavri::set_disclosure_open_state(f.kit(), kavri::disclosure_id(first), true);
    const ControlGridContext grid{spec, module, parse_hex_colour(spec.colour), p, f.actions};
    control_grid_show(f.kit(), grid, 0, module_main_control_count(spec));
    module_detail_show(f.kit(), grid);
    ImGui::EndChild();
}

TEST(ModuleControlsGolden, TheCompressorEnabledAndTheExpanderBypassed) {
    for (const bool dark : {true, false}) {
        const std::string name = std::string("module-controls-") + (dark ? "dark" : "light");
        SCOPED_TRACE(name);
        ViewFrames f(880.0f, 600.0f);
        f.theme = dark ? kDarkTheme : kLightTheme;
        rack::ModuleState comp = rack::module_default_values(rack::ModuleKind::Comp);
        comp.enabled = 1;
        rack::ModuleState expander = rack::module_default_values(rack::ModuleKind::Expander);
        expander.enabled = 0;
        f.draw = [&] {
            show_module_column(f, "comp", 16.0f, comp, rack::module_spec_of(rack::ModuleKind::Comp));
            show_module_column(f, "expander", 448.0f, expander, rack::module_spec_of(rack::ModuleKind::Expander));
        };
        const std::vector<std::uint32_t> drawn = f.render(6);
        const raster::testing::GoldenResult result =
            raster::testing::check_golden(fs::path(build_paths::kGoldenDir) / "rack" / (name + ".png"), drawn,
                                          static_cast<std::uint32_t>(f.size.x), static_cast<std::uint32_t>(f.size.y));
        EXPECT_TRUE(result.passed) << result.message;
    }
}

}  // namespace
}  // namespace sorvint::testing
