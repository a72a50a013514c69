// Golden images of the floating surfaces and the fader drawn by the CPU
// raster renderer from headless frames, in both appearances, through the
// project's golden check. English texts only: the headless atlas holds the
// Latin families.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/fader.hpp"
#include "kavri/components/inset_panel.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/dialogs/confirm_dialog.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/testing/golden_image.hpp"
#include "raster/testing/headless_frames.hpp"

namespace kavri {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

const fs::path kGoldens = fs::path(build_paths::kTestSourceDir) / "goldens";

// One set lives through all passes of a picture, and a new set is made for the next, so no picture
// depends on another's values.
struct Values {
    float level = 6.0f;
    float mix = 0.35f;
    float broken = 0.0f;
};

void show_fader_rows(KitContext& kit, Values& v) {
    show_fader(kit, {.default_value = 0.0f, .id_source = "level", .value = v.level, .label = "Level", .unit = "dB",
                     .decimals = 1, .min = -24.0f, .max = 12.0f, .bipolar = true});
    ImGui::Dummy({1.0f, 8.0f});
    show_fader(kit, {.default_value = 1.0f, .id_source = "mix", .value = v.mix, .label = "Dry / wet mix", .decimals = 2});
    ImGui::Dummy({1.0f, 8.0f});
    // The minimum of 1 lies above the maximum of −1, so there is no span to place the value in;
    // the picture records how the fader shows that.
    show_fader(kit, {.id_source = "broken", .value = v.broken, .label = "No range", .min = 1.0f, .max = -1.0f});
}

// A page with an Add FX button whose popover is open below it.
void draw_popover_scene(KitContext& kit, const ThemePalette& palette, Values& v) {
    // Covers the whole picture first, so that every pixel behind the widgets has the palette's
    // colour.
    testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {}, palette.window);
    ImGui::SetCursorScreenPos({40.0f, 40.0f});
    // The button's rectangle is kept because the popover is placed by it.
    const KitResponse add = show_text_button(secondary_button("Add FX"));
    ImGui::SetCursorScreenPos({40.0f, 420.0f});
    // The child bounds the panel to 320 by 150 points. It draws no background of its own, so the
    // window colour filled above stays visible around the panel.
    ImGui::BeginChild("page", {320.0f, 150.0f}, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_inset_panel(kit, palette, [&] { ImGui::TextUnformatted("Latency 0 samples at 48 kHz"); });
    ImGui::EndChild();
    // Set anew on every pass, so the popover is asked for as open each time, whatever it did to
    // the flag in the pass before.
    bool open = true;
    show_add_fx_popover(kit, add.rect, open, [&](float width, KitId) {
        for (const char* name : {"De-esser", "Compressor", "Saturation", "Doubler"}) {
            show_text_button(ghost_button(name));
        }
        ImGui::Dummy({width, 2.0f});
        show_fader_rows(kit, v);
    });
}

// Faders on an inset panel: bipolar, unipolar and one without a range.
void draw_fader_scene(KitContext& kit, const ThemePalette& palette, Values& v) {
    testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {}, palette.window);
    ImGui::SetCursorScreenPos({40.0f, 40.0f});
    ImGui::BeginChild("faders", {360.0f, 400.0f}, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_inset_panel(kit, palette, [&] { show_fader_rows(kit, v); });
    ImGui::EndChild();
}

// A delete confirmation over the fader page with "Lead" of "Lead Vox" typed.
void draw_confirm_scene(KitContext& kit, const ThemePalette& palette, Values& v) {
    // The page is drawn first, in the same pass, so the dialog has something to lie over.
    draw_fader_scene(kit, palette, v);
    // Title and button labels are left unset, so the picture shows what the dialog does without
    // them. The detail and the token are the same name.
    const ConfirmDialogSpec spec{.title = std::nullopt,
                                 .detail = "Lead Vox",
                                 .confirm_label = std::nullopt,
                                 .cancel_label = std::nullopt,
                                 .token = "Lead Vox",
                                 .message = "The voice and its settings are removed from this computer.",
                                 .id = KitId::of("golden-confirm"),
                                 .kind = ConfirmKind::Delete};
    // Written before the dialog is drawn on each pass, so it finds the partial text without any
    // key events. "Lead" is not the whole token, which keeps the confirmation incomplete.
    write_ui_state(kit, spec.id.with("dk-confirm-typed"), std::string("Lead"));
    confirm_dialog_default(kit, spec);
}

// Renders one scene in one appearance and returns its pixels. The context is made here, so open
// popups, focus and stored state cannot pass from one picture to the next.
std::vector<std::uint32_t> draw_frames(bool dark,
                                       const std::function<void(KitContext&, const ThemePalette&, Values&)>& scene) {
    // The context and the raster image must have the same size, since the scenes fill and place by
    // it.
    testing::HeadlessContext headless{static_cast<float>(kWidth), static_cast<float>(kHeight)};
    Values values;
    return raster::test::render_headless_passes(headless, kWidth, kHeight, 30, [&] {
        KitContext& kit = headless.kit();
        const ThemePalette palette = theme_for_appearance({true, true, dark ? Appearance::Dark : Appearance::Light, {}}, kit);
        // Installed before the scene runs, so widgets that look up the theme use the same palette
        // as the code that is handed it.
        install_kit_theme(palette, kit);
        scene(kit, palette, values);
    });
}

// Three scenes in two appearances give six pictures, named like floating-popover-dark.png.
TEST(FloatingSurfacesGolden, PopoverFadersAndConfirmationInBothAppearances) {
    struct Scene {
        const char* name;
        std::function<void(KitContext&, const ThemePalette&, Values&)> draw;
    };
    const Scene scenes[] = {{"floating-popover", draw_popover_scene}, {"floating-faders", draw_fader_scene},
                            {"floating-confirm", draw_confirm_scene}};
    for (const Scene& scene : scenes) {
        for (const bool dark : {true, false}) {
            const std::string name = std::string(scene.name) + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            const std::vector<std::uint32_t> drawn = draw_frames(dark, scene.draw);
            const raster::testing::GoldenResult result =
                raster::testing::check_golden(kGoldens / (name + ".png"), drawn, kWidth, kHeight);
            // A mismatch does not stop the loops, so one run reports every picture that differs.
            EXPECT_TRUE(result.passed) << result.message;
        }
    }
}

}  // namespace
}  // namespace kavri
