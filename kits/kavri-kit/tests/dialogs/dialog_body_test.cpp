/*
 * Checks how a dialog body lays out its text column, its busy row and its decisions. Every test
 * goes through run_body, which draws the body in a child window of a given width and hands it two
 * callbacks, one for the column and one for the decisions. The callbacks note in Seen what they
 * were given and where they were drawn, and the tests compare those notes with the spec. The busy
 * row has no callback, so it is found through its access node and the draw data.
 */
#include "kavri/dialogs/dialog_body.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

#include "components/notice_scene.hpp"
#include "kavri/buttons.hpp"

namespace {

using kavri::KitId;
using kavri::Tone;
using notice_test::node_labelled;
using notice_test::NoticeScene;

// The optional fields stay empty unless their callback runs, which is how a test tells a part that
// was left out from one drawn at position 0.
struct Seen {
    std::optional<float> column_width;
    kavri::IconId icon = 0;
    float column_left = 0.0f;
    float column_bottom = 0.0f;
    std::optional<float> decisions_at;
    std::uint8_t result = 0;
    float item_spacing = 0.0f;  // the scene's, read inside its frame
};

Seen run_body(NoticeScene& scene, float available, const kavri::DialogBodySpec& spec, std::uint8_t answer) {
    Seen seen;
    scene.frame([&] {
        // Has to be read inside the frame, while the scene's own ImGui context and style are
        // current.
        seen.item_spacing = ImGui::GetStyle().ItemSpacing.y;
        ImGui::BeginChild("body", {available, 300.0f});
        seen.result = kavri::show_dialog_body(
            spec,
            [&](float width, kavri::IconId icon) {
                seen.column_width = width;
                seen.icon = icon;
                // Fills the column with a block 40 high. The two reads after it describe the last
                // item, so nothing may be submitted in between.
                ImGui::Dummy({width, 40.0f});
                seen.column_left = ImGui::GetItemRectMin().x;
                seen.column_bottom = ImGui::GetItemRectMax().y;
            },
            [&] {
                seen.decisions_at = ImGui::GetCursorScreenPos().y;
                // This answer should come back as the body's own result, which lets a test see
                // whether the decisions were asked.
                return answer;
            });
        ImGui::EndChild();
    });
    return seen;
}

TEST(DialogBody, ColumnWidthAndToneIcon) {
    struct Case {
        float available;
        Tone tone;
        float width;
        kavri::IconId icon;
    };
    // The column is the available width less 88: 452 gives 364. At 200 that would leave 112, so
    // the minimum of 160 applies. Danger has an icon of its own, while Warning and Accent share
    // one.
    const Case cases[] = {
        {452.0f, Tone::Warning, 452.0f - 88.0f, 133},
        {452.0f, Tone::Danger, 452.0f - 88.0f, 134},
        {200.0f, Tone::Accent, 160.0f, 133},  // never narrower than 160
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        NoticeScene scene;
        kavri::DialogBodySpec spec;
        spec.tone = c.tone;
        const Seen seen = run_body(scene, c.available, spec, 0);
        ASSERT_TRUE(seen.column_width.has_value());
        EXPECT_FLOAT_EQ(*seen.column_width, c.width);
        EXPECT_EQ(seen.icon, c.icon);
    }
}

TEST(DialogBody, DecisionsOnlyWithADecisionPart) {
    struct Case {
        bool confirm, cancel;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.confirm << c.cancel);
        NoticeScene scene;
        kavri::DialogBodySpec spec;
        spec.offers_confirm = c.confirm;
        spec.offers_cancel = c.cancel;
        // The callback would answer 3, so a result of 0 shows that it never ran.
        const Seen seen = run_body(scene, 452.0f, spec, 3);
        const bool shown = c.confirm || c.cancel;
        EXPECT_EQ(seen.decisions_at.has_value(), shown);
        EXPECT_EQ(seen.result, shown ? 3 : 0);
        if (shown) {
            // 14 points below the column (the scene's item spacing adds to the gap).
            EXPECT_GE(*seen.decisions_at - seen.column_bottom, 14.0f);
            // The upper bound allows for two item spacings, so the test does not depend on how
            // many items the body puts between column and decisions.
            EXPECT_LE(*seen.decisions_at - seen.column_bottom, 14.0f + 2.0f * seen.item_spacing);
        }
    }
}

TEST(DialogBody, BusyRowShowsSpinnerAndStatus) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        NoticeScene scene;
        kavri::DialogBodySpec spec;
        spec.id = KitId::of("confirm");
        spec.busy = busy;
        spec.status = "Saving changes…";
        spec.spinner_color = scene.palette.accent;
        spec.status_color = scene.palette.weak_text;
        const Seen seen = run_body(scene, 452.0f, spec, 0);
        const kavri::AccessNode* status = node_labelled(scene.kit(), "Saving changes…");
        EXPECT_EQ(status != nullptr, busy);
        // An idle body has no status row, so there is nothing further to measure.
        if (status == nullptr) continue;
        EXPECT_GE(status->rect.top - seen.column_bottom, 12.0f);
        // The spinner (14) and 8 points before the text, from the row's left edge.
        EXPECT_NEAR(status->rect.left, seen.column_left + 14.0f + 8.0f, 0.5f);
        // A spinner arc in the accent colour is on the scene's draw list.
        bool accent_stroke = false;
        // GetDrawData reads the current context, so the scene's context is made current for the
        // scan and the previous one is put back afterwards.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(scene.kit().imgui());
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
            // One vertex in the accent colour is enough. The status text uses the weak text
            // colour, so it does not count as a match.
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                accent_stroke = accent_stroke || v.col == kavri::to_imgui_color(scene.palette.accent);
            }
        }
        ImGui::SetCurrentContext(previous);
        EXPECT_TRUE(accent_stroke);
    }
}

}  // namespace
