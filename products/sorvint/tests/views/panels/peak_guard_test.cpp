/*
 * Runs the peak guard's options body frame by frame over fixed options and checks what it shows
 * and what it queues. A harness installs a draw callback that passes the options and an action
 * list to the body; a test sets the options, runs frames, then reads accessibility nodes, recorded
 * cells and queued actions. Nothing here carries out the queued actions, so the options keep the
 * values the test gave them. The width and explanation functions are also called directly, without
 * a frame.
 */
#include "sorvint/views/panels/peak_guard.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// Shared by the draw callback and by the explanation cases, which keep its address, so it has to
// outlive every test body.
const kavri::TextCatalog kEnglish = text_catalog_for(kavri::UiLanguage::English);

// The order matters: the grid test compares cell i with row i, so Ceiling and Release belong to
// the upper row, Hold and AutoRelease to the lower one.
std::array<PeakGuardControlRow, 4> guard_rows() {
    const fx::PeakGuardSettings settings;
    return {peak_guard_control_row(settings, fx::PeakGuardControl::Ceiling),
            peak_guard_control_row(settings, fx::PeakGuardControl::Release),
            peak_guard_control_row(settings, fx::PeakGuardControl::Hold),
            peak_guard_control_row(settings, fx::PeakGuardControl::AutoRelease)};
}

// The body over fixed options, with cells that note their index and place.
struct GuardFrames : ViewFrames {
    // The default of 302 leaves a body 278 wide, as the width test confirms. The callback captures
    // this, so a copied or moved harness would still draw through the old object.
    explicit GuardFrames(float content_width = 278.0f + 24.0f) {
        options.content_width = content_width;
        options.switch_label = "Peak Guard";
        options.lookahead_ms = 7.5f;
        options.popover = kavri::KitId::of("rack-peak-guard");
        options.controls = rows;
        draw = [this] {
            // Keeps only the cells of the latest draw. Without it, tests that run several frames
            // would collect four more cells per draw and fail their size checks.
            cells.clear();
            show_peak_guard_options(kit(), kEnglish, options, actions,
                                    [this](std::size_t index, const PeakGuardControlRow& row) {
                                        // Both column edges are read before the dummy is placed,
                                        // because placing an item moves the cursor that these
                                        // calls measure from.
                                        const float left = ImGui::GetCursorScreenPos().x;
                                        const float right = left + ImGui::GetContentRegionAvail().x;
                                        // A fixed 40 by 30 item stands for the real control, so
                                        // the item rectangle read next depends on the layout
                                        // alone.
                                        ImGui::Dummy({40.0f, 30.0f});
                                        cells.push_back({index, std::string(row.name), ImGui::GetItemRectMin(),
                                                         ImGui::GetItemRectMax(), left, right});
                                    });
        };
    }
    struct Cell {
        std::size_t index;
        std::string name;
        ImVec2 at;
        ImVec2 end;
        float column_left;  // the column the cell was given
        float column_right;
    };
    std::array<PeakGuardControlRow, 4> rows = guard_rows();
    PeakGuardOptions options;
    std::vector<Cell> cells;
};

TEST(PeakGuardOptions, TheBodyIsAtLeast80PointsWide) {
    struct Case {
        float content_width;
        float width;
    };
    // The cases fit a body 24 narrower than the content with a floor of 80: 302 gives 278, while
    // 100 would give 76 and 60 would give 36, so both are raised to 80.
    for (const Case c : {Case{100.0f, 80.0f}, Case{60.0f, 80.0f}, Case{302.0f, 278.0f}}) {
        SCOPED_TRACE(c.content_width);
        EXPECT_FLOAT_EQ(peak_guard_options_width(c.content_width), c.width);
        GuardFrames f(c.content_width);
        f.frame();
        const std::vector<kavri::AccessNode> modes = f.nodes(AccessRole::RadioButton);
        // Must hold before front and back are used, and it also makes those two the left and right
        // segments whose outer edges are measured.
        ASSERT_EQ(modes.size(), 2u);
        // The segments sit 2 points inside the control's track, which spans the body.
        EXPECT_NEAR(modes.back().rect.right - modes.front().rect.left, c.width - 4.0f, 0.5f);
    }
}

TEST(PeakGuardOptions, TheSwitchQueuesTheNewStateAndShowsTheOldOneUntilItRuns) {
    // Both states are tried because the queued value is the negation of the shown one: a switch
    // that is off queues true, one that is on queues false.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        GuardFrames f;
        f.options.enabled = enabled;
        f.frame();
        ASSERT_TRUE(f.click_node(AccessRole::CheckBox, "Peak Guard"));
        EXPECT_EQ(f.actions, (EditorActionList{action::SetMasterEnabled{!enabled}}));
        // Looked up again after the click, so this is the node drawn since then, still fed by the
        // unchanged option.
        const kavri::AccessNode* shown = f.node(AccessRole::CheckBox, "Peak Guard");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->selected, enabled) << "the flag changes only when the action has run";
    }
}

TEST(PeakGuardOptions, TheModeQueuesItsActionAndTheExplanationKeepsThePreviousModeThatFrame) {
    struct Case {
        fx::GuardMode before;
        const char* segment;
        fx::GuardMode queued;
        const char* explanation;
    };
    // The explanation belongs to the mode before the click: going from Live to true peak queues
    // TruePeak while the text still speaks of zero latency.
    const Case cases[] = {
        {fx::GuardMode::Live, "True peak", fx::GuardMode::TruePeak, "Zero-latency sample-peak protection"},
        {fx::GuardMode::TruePeak, "Live monitoring", fx::GuardMode::Live, "Lookahead 7.50 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        GuardFrames f;
        f.options.mode = c.before;
        f.frame();
        const kavri::AccessNode* segment = f.node(AccessRole::RadioButton, c.segment);
        ASSERT_NE(segment, nullptr);
        // Copied out of the node so that the frames below do not depend on a pointer into an
        // earlier frame's nodes.
        const kavri::Point at = centre(segment->rect);
        // The click is spelled out so that no frame follows the release; the text checked below is
        // then the one drawn in the very frame that queued the action.
        f.frame({move_to(at)});
        f.frame({press_at(at)});
        f.frame({release_at(at)});
        EXPECT_EQ(f.actions, (EditorActionList{action::SetGuardMode{c.queued}}));
        EXPECT_TRUE(f.text_origin(c.explanation, 12.0f)) << "drawn in the frame of the click";
    }
}

TEST(PeakGuardOptions, TheExplanationFollowsPendingLatencyAndMode) {
    const kavri::TextCatalog german = text_catalog_for(kavri::UiLanguage::German);
    struct Case {
        const char* name;
        const kavri::TextCatalog* catalog;
        fx::GuardMode mode;
        bool pending;
        std::string expected;
    };
    // A pending latency wins over either mode. Otherwise live has a fixed text, and true peak
    // shows the lookahead with two decimals, 7.5 becoming 7.50.
    const Case cases[] = {
        {"pending in true peak", &kEnglish, fx::GuardMode::TruePeak, true, "Awaiting host latency update"},
        {"pending in live", &kEnglish, fx::GuardMode::Live, true, "Awaiting host latency update"},
        {"true peak", &kEnglish, fx::GuardMode::TruePeak, false, "Lookahead 7.50 ms"},
        {"live", &kEnglish, fx::GuardMode::Live, false, "Zero-latency sample-peak protection"},
        {"true peak in German", &german, fx::GuardMode::TruePeak, false,
         kavri::translate_and_format(german, "Lookahead {time}",
                                     std::array<kavri::MessageArg, 1>{{{"time", "7,50 ms"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peak_guard_explanation(*c.catalog, c.mode, 7.5f, c.pending), c.expected);
    }
    // The German row above builds its expected text through the catalog; this looks for the
    // literal number, so the decimal comma is checked in the finished sentence.
    EXPECT_NE(peak_guard_explanation(german, fx::GuardMode::TruePeak, 7.5f, false).find("7,50 ms"), std::string::npos);
}

TEST(PeakGuardOptions, TheGridShowsEachControlOnceInTwoRowsOfTwo) {
    GuardFrames f;
    f.frame();
    ASSERT_EQ(f.cells.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.cells[i].index, i);
        EXPECT_EQ(f.cells[i].name, f.rows[i].name);
    }
    // Cells 0 and 1 share one height and 2 and 3 a lower one, while cell 2 starts at the same x as
    // cell 0: the grid fills by rows.
    EXPECT_FLOAT_EQ(f.cells[0].at.y, f.cells[1].at.y);
    EXPECT_FLOAT_EQ(f.cells[2].at.y, f.cells[3].at.y);
    EXPECT_GT(f.cells[2].at.y, f.cells[0].at.y);
    EXPECT_GT(f.cells[1].at.x, f.cells[0].at.x);
    EXPECT_FLOAT_EQ(f.cells[2].at.x, f.cells[0].at.x);
    EXPECT_TRUE(f.actions.empty());
}

TEST(PeakGuardOptions, TheTwoColumnsShareTheBodysWidthAndHoldTheirCells) {
    // The popover's own content width and a wider one.
    for (const float content_width : {278.0f, 302.0f}) {
        SCOPED_TRACE(content_width);
        GuardFrames f(content_width);
        // A host that sizes itself by its content, as a popover card may.
        const std::function<void()> body = f.draw;
        f.draw = [&] {
            ImGui::Begin("fitted", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
            body();
            ImGui::End();
        };
        // ImGui sizes an auto-resizing window from the content measured in the previous frame, so
        // one frame is not enough for stable columns.
        f.settle(3);
        const std::vector<kavri::AccessNode> modes = f.nodes(AccessRole::RadioButton);
        ASSERT_EQ(modes.size(), 2u);
        // Steps back over the 2 point inset of the segments to reach the body's own left edge.
        const float left = modes.front().rect.left - 2.0f;
        const float right = left + peak_guard_options_width(content_width);
        const float padding = ImGui::GetStyle().CellPadding.x;
        ASSERT_EQ(f.cells.size(), 4u);
        for (const GuardFrames::Cell& cell : f.cells) {
            SCOPED_TRACE(cell.name);
            const bool first = cell.index % 2 == 0;
            // Even indexes are the left column, measured at its left edge, odd ones the right
            // column, measured at its right edge. Each may sit one cell padding inside the body.
            EXPECT_NEAR(first ? cell.column_left : cell.column_right, first ? left : right, padding + 0.5f);
            // A column is half the body, 139 of 278 at content width 302, give or take the padding
            // on its two sides.
            EXPECT_NEAR(cell.column_right - cell.column_left, (right - left) / 2.0f, 2.0f * padding + 0.5f);
            EXPECT_GE(cell.at.x, cell.column_left);
            EXPECT_LE(cell.end.x, cell.column_right);
        }
        EXPECT_LE(f.cells[0].column_right, f.cells[1].column_left);
    }
}

}  // namespace
}  // namespace sorvint::testing
