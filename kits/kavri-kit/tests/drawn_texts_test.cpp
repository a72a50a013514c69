/*
 * Checks which texts a DrawnTextRecorder collects from the frames drawn during its lifetime,
 * whether they come from the painter or from ImGui widgets. Recorders nest: the innermost one
 * alive takes the frame.
 */
#include "kavri/testing/drawn_texts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"

namespace kavri::testing {
namespace {

// Draws one frame with a painter text, a plain label and a button, in that order, which the
// recorded lists must repeat.
void draw_both(HeadlessContext& headless, const char* painted, const char* label) {
    headless.frame([&] {
        frame_painter().text({10.0f, 10.0f}, FontFamily::Proportional, 13.0f, Color::rgb(0xffffff), painted);
        ImGui::TextUnformatted(label);
        ImGui::Button("Press##hidden-id");
    });
}

TEST(DrawnTextRecorder, KeepsPainterTextsAndWidgetLabelsInOrderWhileItLives) {
    HeadlessContext headless;
    // Drawn with no recorder alive, so neither text may turn up later.
    draw_both(headless, "before", "unseen");
    std::vector<std::string> outer_texts;
    {
        DrawnTextRecorder outer;
        draw_both(headless, "painted", "label");
        {
            DrawnTextRecorder inner;
            draw_both(headless, "inner", "inner label");
            EXPECT_EQ(inner.texts(), (std::vector<std::string>{"inner", "inner label", "Press"}));
        }
        draw_both(headless, "again", "last");
        outer_texts = outer.texts();
    }
    // Widget ids after "##" are not drawn; the inner recorder took its pass.
    EXPECT_EQ(outer_texts, (std::vector<std::string>{"painted", "label", "Press", "again", "last", "Press"}));
}

}  // namespace
}  // namespace kavri::testing
