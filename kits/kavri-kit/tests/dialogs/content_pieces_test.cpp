/*
 * Draws the smaller content pieces of the dialogs and the hosted window into a headless
 * NoticeScene and checks what came out. Each test runs a piece inside the scene's frame, then
 * reads back the painted mesh, the access nodes found by label, or positions noted by the
 * callbacks it handed in. Expected positions count from 20, where the scene's content starts on
 * both axes. Clicks and hovers need an earlier pass, because their target point comes from the
 * layout that pass produced. Each table row builds its own scene, so no state passes from one case
 * to the next.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/about_content.hpp"
#include "kavri/dialogs/decision_footer.hpp"
#include "kavri/dialogs/subject_file.hpp"
#include "kavri/hosted/hosted_chrome_pieces.hpp"
#include "kavri/painter.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/text_layout.hpp"

namespace {

using namespace notice_test;
using kavri::Color;
using kavri::KitId;
using kavri::Rect;

constexpr Color kFactColor{40, 200, 90, 255};
// Separators are found in the mesh by this colour alone. It must differ from the fact colour,
// since a fact and the line under it share an edge.
constexpr Color kSeparatorColor{200, 40, 160, 255};

// Tops of the rectangles painted in `color`, in drawing order, one per rectangle.
std::vector<float> tops_in(const kavri::testing::DrawnMesh& mesh, Color color) {
    // The set sorts by y and merges equal values, so the four corners of a rectangle collapse to
    // two entries, its top and its bottom. Rounding keeps tiny float differences from splitting an
    // edge in two.
    std::set<float> tops;
    for (const auto& v : mesh.vertices) {
        if (v.color == color) {
            tops.insert(std::round(v.position.y));
        }
    }
    // Each rectangle below is 1 or 20 points high: its top and bottom both land here.
    return {tops.begin(), tops.end()};
}

// The size of the tooltip on screen after the last pass; none when none is.
std::optional<ImVec2> visible_tooltip(kavri::KitContext& kit) {
    // ImGui keeps windows in this list after they stop being drawn, so the flag alone is not
    // enough: Active means submitted in the last pass, and Hidden rules out a tooltip still being
    // measured.
    for (ImGuiWindow* w : kit.imgui()->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active && !w->Hidden) {
            return w->Size;
        }
    }
    return std::nullopt;
}

TEST(ContentPieces, AboutFactsHaveSeparatorsBetweenThemAndTheirIds) {
    struct Case {
        const char* name;
        std::size_t facts;
        bool closing;
        std::size_t separators;
    };
    // One separator goes between neighbouring facts and one more above the closing row: 3 facts
    // give 2, or 3 with the closing row. With no facts the closing row still gets its line.
    const Case cases[] = {
        {"three facts", 3, false, 2},
        {"three facts and the path row", 3, true, 3},
        {"one fact", 1, false, 0},
        {"only the path row", 0, true, 1},
    };
    const KitId facts = KitId::of("about-test").with("facts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        std::vector<KitId> ids;
        std::vector<float> fact_tops;
        std::vector<float> separator_tops;
        kavri::AboutFactsList list;
        list.count = c.facts;
        // The cursor is read before Dummy, which moves it on. Read afterwards, it would give the
        // top of the next row.
        list.fact_row = [&](std::size_t, KitId id) {
            ids.push_back(id);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            fact_tops.push_back(at.y);
            ImGui::Dummy({100.0f, 20.0f});
            kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + 100.0f, at.y + 20.0f}, {}, kFactColor);
        };
        list.separator = [&] {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            separator_tops.push_back(at.y);
            ImGui::Dummy({100.0f, 1.0f});
            kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + 100.0f, at.y + 1.0f}, {},
                                                           kSeparatorColor);
        };
        if (c.closing) {
            // Returns true in its only pass, so closing_clicked must end up equal to c.closing:
            // the row's answer is passed on, and without a row the flag stays false.
            list.closing_row = [] {
                ImGui::Dummy({100.0f, 20.0f});
                return true;
            };
        }
        bool closing_clicked = false;
        scene.frame([&] { kavri::show_about_facts_list(facts, list, closing_clicked); });

        EXPECT_EQ(closing_clicked, c.closing);
        // Stops before the loop below could index past the recorded ids.
        ASSERT_EQ(ids.size(), c.facts);
        for (std::size_t i = 0; i < c.facts; ++i) {
            // Each fact's id comes from the list's id, a fixed word and the 64-bit index, so it
            // depends on position and not on the fact's text.
            EXPECT_EQ(ids[i], facts.with("spec-fact").with(std::uint64_t{i}));
        }
        // What the draw list shows: one 1-point line per separator, none above the first fact, and no spacing.
        const std::vector<float> drawn = tops_in(scene.headless.drawn(), kSeparatorColor);
        // Two entries per separator, its top and bottom edge. Two separators at 40 and 61 give 40,
        // 41, 61 and 62.
        EXPECT_EQ(drawn.size(), 2 * c.separators);
        ASSERT_EQ(separator_tops.size(), c.separators);
        for (std::size_t i = 0; i < separator_tops.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(separator_tops[i], 20.0f + 21.0f * static_cast<float>(i) + 20.0f * (c.facts > 0));
        }
        if (!fact_tops.empty()) {
            EXPECT_FLOAT_EQ(fact_tops.front(), 20.0f);
        }
    }
}

TEST(ContentPieces, ThePathRowButtonSetsTheOwnersFlag) {
    NoticeScene scene;
    bool clicked = false;
    const auto draw = [&] {
        kavri::show_about_path_row([] { ImGui::Dummy({120.0f, 30.0f}); }, "Reveal", clicked);
    };
    // This pass has no input. It lays out the button so that its rectangle can be looked up, and
    // shows that drawing alone leaves the flag false.
    scene.frame(draw);
    const kavri::AccessNode* button = node_labelled(scene.kit(), "Reveal");
    ASSERT_NE(button, nullptr);
    EXPECT_GT(button->rect.left, 20.0f + 120.0f);  // after the detail row
    EXPECT_FALSE(clicked);
    scene.click(centre(button->rect), draw);
    EXPECT_TRUE(clicked);
}

TEST(ContentPieces, ThePathRowKeepsItsButtonInsideTheRow) {
    NoticeScene scene;
    constexpr float kWidth = 300.0f;
    bool clicked = false;
    // Starts negative so that the check for a positive room fails if the row never calls the
    // detail callback.
    float detail_room = -1.0f;
    scene.frame([&] {
        ImGui::BeginChild("row", {kWidth, 60.0f});
        kavri::show_about_path_row(
            [&] {
                detail_room = ImGui::GetContentRegionAvail().x;
                // The detail takes all the width it is offered. The button can only fit inside the
                // row if its space was set aside before this callback ran.
                ImGui::Dummy({detail_room, 30.0f});
            },
            "Open preset folder", clicked);
        ImGui::EndChild();
    });
    const kavri::AccessNode* button = node_labelled(scene.kit(), "Open preset folder");
    ASSERT_NE(button, nullptr);
    // The row starts at 20 and is 300 wide, so the button has to end at 320.
    EXPECT_NEAR(button->rect.right, 20.0f + kWidth, 0.5f);
    EXPECT_GT(detail_room, 0.0f);
    EXPECT_LE(20.0f + detail_room, button->rect.left);
}

// The subject-file block in a column `width` wide.
struct SubjectScene {
    NoticeScene scene;
    float width = 360.0f;
    std::string name;
    kavri::SubjectFile file;

    explicit SubjectScene(std::string n) : name(std::move(n)) {
        file.file_name = name;
        file.badge = {"Unsaved", kavri::Tone::Warning};
        file.detail = "Changed 2 minutes ago";
        // The name gets a colour of its own, because name_extent picks out its vertices by exact
        // colour.
        file.colors = {{120, 130, 250, 255}, {230, 231, 232, 255}, {150, 151, 152, 255}};
    }
    void draw() {
        ImGui::BeginChild("col", {width, 200.0f});
        kavri::show_subject_file_block(file);
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // Left and right of what was painted in the name's colour.
    std::pair<float, float> name_extent() const {
        // The limits start inverted. If nothing is painted in the name's colour they stay that
        // way, and lo > hi is how a caller recognises a missing name.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : scene.headless.drawn().vertices) {
            if (v.color == file.colors.name) {
                lo = std::min(lo, v.position.x);
                hi = std::max(hi, v.position.x);
            }
        }
        return {lo, hi};
    }
};

TEST(ContentPieces, ALongSubjectFileNameIsCutAndShownWholeOnHover) {
    struct Case {
        const char* name;
        std::string file;
        bool cut;
    };
    // The long name has 73 characters, far more than fit in a column of 360 points that also holds
    // the badge.
    const Case cases[] = {
        {"short", "lead.wav", false},
        {"long", "lead-vocal-take-" + std::string(40, 'x') + "-final-master.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubjectScene s(c.file);
        s.frame();
        // The name's room: the column less the badge's text and 32, less 26.
        float room = 0.0f;
        float full = 0.0f;
        float shown = 0.0f;
        // Measuring needs the current window's painter, so it happens inside a pass. The block is
        // drawn in that same pass, so the mesh read afterwards matches these widths.
        s.scene.frame([&] {
            const kavri::Painter p = kavri::Painter::for_current_window();
            const float badge = kavri::measure_text_width(p, "Unsaved", {kavri::FontFamily::Proportional, 11.0f});
            // With the column at 360 this is 302 less the badge's text width.
            room = s.width - (badge + 32.0f) - 26.0f;
            full = kavri::measure_text_width(p, c.file, {kavri::FontFamily::Proportional, 12.2f});
            // Uses the same font, size and room as the block is expected to use. If the block's
            // layout changes, these numbers have to follow or the comparison means nothing.
            const kavri::ElidedText e = kavri::layout_elided_text(p, c.file, {kavri::FontFamily::Proportional, 12.2f}, room);
            EXPECT_EQ(e.elided, c.cut);
            if (c.cut) {
                EXPECT_TRUE(e.text.text.ends_with("…"));
            }
            shown = e.text.width;
            s.draw();
        });
        const auto [lo, hi] = s.name_extent();
        // The name starts at about 20 + 14 + 7 = 41. The tolerance is there because the vertices
        // are glyph edges, which need not sit exactly on the text's origin.
        EXPECT_NEAR(lo, 20.0f + 14.0f + 7.0f, 2.0f);  // after the icon and 7 points
        EXPECT_LE(hi - lo, shown + 1.0f);
        EXPECT_LE(hi - lo, room + 1.0f);
        if (c.cut) {
            EXPECT_GT(full, room);
        }

        // Hovering the name: the tooltip window stays hidden in its first pass, which asks for the next.
        const kavri::Point over{lo + 10.0f, 20.0f + 9.0f};
        s.frame({move_to(over)});
        // Only a cut name has a tooltip to bring up, so only then may hovering ask for another
        // pass.
        EXPECT_EQ(s.scene.repaint, c.cut);
        // No new event is needed: the pointer stays over the name, and this second pass is the one
        // that can show the tooltip.
        s.frame();
        const std::optional<ImVec2> tip = visible_tooltip(s.scene.kit());
        EXPECT_EQ(tip.has_value(), c.cut);
        if (tip) {
            EXPECT_GT(tip->x, room);  // the whole name
        }
    }
}

TEST(ContentPieces, WithoutANameOnlyTheBadgeIsShown) {
    SubjectScene s("lead.wav");
    s.file.file_name.reset();
    s.file.detail.reset();
    s.frame();
    const auto [lo, hi] = s.name_extent();
    EXPECT_GT(lo, hi);  // nothing in the name's colour
    const kavri::AccessNode* badge = node_labelled(s.scene.kit(), "Unsaved");
    ASSERT_NE(badge, nullptr);
    // With no name the badge moves to the column's left edge, leaving no gap for an icon or text.
    EXPECT_FLOAT_EQ(badge->rect.left, 20.0f);
}

TEST(ContentPieces, DecisionFooterButtonsAnswer) {
    struct Case {
        const char* name;
        bool extra;
        const char* clicked;
        std::uint8_t result;
        bool flag;
    };
    // The first button of the pair changes meaning. With an extra button, the extra answers 2 and
    // Cancel only sets the flag, leaving the result at 0. Without one, Cancel itself answers 2 and
    // the flag stays false. Save answers 3 either way.
    const Case cases[] = {
        {"extra", true, "Don't Save", 2, false},
        {"first of the pair with extra", true, "Cancel", 0, true},
        {"second of the pair with extra", true, "Save", 3, false},
        {"first of the standard pair", false, "Cancel", 2, false},
        {"second of the standard pair", false, "Save", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        kavri::DecisionFooterLabels labels{std::nullopt, "Cancel", "Save"};
        if (c.extra) {
            labels.extra = "Don't Save";
        }
        bool flag = false;
        std::uint8_t result = 0;
        const auto draw = [&] {
            const std::uint8_t r = kavri::show_decision_footer_buttons(labels, flag);
            // Keeps the last nonzero answer, so a pass that answers 0 cannot wipe out the one
            // given by the click.
            result = r != 0 ? r : result;
        };
        scene.frame(draw);
        EXPECT_EQ(node_labelled(scene.kit(), "Don't Save") != nullptr, c.extra);
        const kavri::AccessNode* button = node_labelled(scene.kit(), c.clicked);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(result, 0);
        scene.click(centre(button->rect), draw);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(ContentPieces, HostedControlsHideTheThirdInState2) {
    for (const std::uint8_t state : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(state));
        NoticeScene scene;
        std::vector<float> lefts;
        // Builds a control that notes its left edge and reports a fixed answer. The inner lambda
        // copies pressed, because that parameter is gone by the time the control is drawn.
        const auto control = [&](bool pressed) {
            return [&, pressed] {
                lefts.push_back(ImGui::GetCursorScreenPos().x);
                ImGui::Dummy({24.0f, 24.0f});
                return pressed;
            };
        };
        // The third control always answers true, so a false third flag in state 2 can only mean
        // that its callback was not run or its answer was dropped. The count of left edges settles
        // which.
        kavri::HostedControls controls{control(false), control(true), control(true), state};
        kavri::HostedControlFlags flags;
        scene.frame([&] { flags = kavri::show_hosted_window_controls(controls); });
        EXPECT_FALSE(flags.close);
        EXPECT_TRUE(flags.second);
        EXPECT_EQ(flags.third, state != 2);
        ASSERT_EQ(lefts.size(), state != 2 ? 3u : 2u);
        EXPECT_FLOAT_EQ(lefts[1] - lefts[0], 24.0f + 4.0f);
        if (lefts.size() == 3) {
            // Left edges step by 28 and then by 30, as the third control has 2 extra points before
            // it.
            EXPECT_FLOAT_EQ(lefts[2] - lefts[1], 24.0f + 4.0f + 2.0f);
        }
    }
}

TEST(ContentPieces, HostedLabelStaysOnOneLineWithinTheItemWidth) {
    struct Case {
        const char* name;
        std::string text;
        float item_width;
    };
    // The second text has 54 characters for 120 points, little more than 2 points each, so it
    // cannot fit uncut.
    const Case cases[] = {
        {"fits", "Sorvint", 200.0f},
        {"cut", "Sorvint Vocal Companion " + std::string(30, 'x'), 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        Rect label;
        scene.frame([&] {
            ImGui::PushItemWidth(c.item_width);
            kavri::show_hosted_window_label(c.text);
            // These calls describe the last item submitted, so they must follow the label
            // directly.
            label = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                     ImGui::GetItemRectMax().y};
            ImGui::PopItemWidth();
        });
        EXPECT_LE(label.width(), c.item_width + 0.5f);
        EXPECT_LT(label.height(), 2.0f * 13.0f);  // one line
    }
}

}  // namespace
