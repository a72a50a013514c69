/*
 * Drives the signal chain widget through simulated pointer and key input and checks what it
 * reports, what it draws and when it asks for a repaint. ChainScene keeps the spec, the nodes and
 * the last drawn mesh; its frame() feeds events in, shows the chain and returns that frame's
 * response. Pill positions come from the access nodes and the insertion line from the mesh, so
 * both describe the latest frame and need one to have run. Gestures are spread over several
 * frames: move, press, move again, release. The nodes stay in their first order, since a reported
 * move is checked but not applied.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri_studio/signal_chain.hpp"
#include "studio_scene.hpp"

namespace {

using kavri::Color;
using kavri::Rect;
using namespace studio_test;
using namespace kavri_studio;

// Also the colour by which line_y() picks the insertion line out of the mesh.
constexpr Color kInput = Color::rgb(0x22D3EE);

// Ids run from 10 to 14 in list order, so "Comp" at index 2 has id 12. The tests expect these ids
// in moves, selections and toggles, which keeps an id from being mistaken for an index.
std::vector<SignalChainNode> five_nodes() {
    std::vector<SignalChainNode> nodes;
    const char* names[] = {"Gate", "Pitch", "Comp", "Eq", "Reverb"};
    for (std::uint64_t k = 0; k < 5; ++k) {
        nodes.push_back({names[k], std::string(names[k]) + " summary", 10 + k, Color::rgb(0xA855F7), true, false});
    }
    return nodes;
}

// A chain 240 points wide at (20, 20), reorderable, without pulse.
class ChainScene {
public:
    explicit ChainScene(std::vector<SignalChainNode> nodes, bool reduced_motion = false)
        : scene_(true, reduced_motion), nodes_(std::move(nodes)) {
        spec.input_color = kInput;
        spec.id_source = kavri::KitId::of("test-chain");
        spec.reorderable = true;
    }

    // Without events this is an idle frame, which the tests use for a first layout and to see that
    // a report does not repeat.
    SignalChainResponse frame(const std::vector<kavri::InputEvent>& events = {}) {
        SignalChainResponse response;
        mesh = scene_.frame(events, [&] {
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("chain-region", {240.0f, 560.0f}, false, ImGuiWindowFlags_NoBackground);
            response = show_signal_chain(spec, nodes_, kavri::TextCatalog{});
            ImGui::EndChild();
        });
        return response;
    }

    // The pill of `name` in the last frame.
    Rect pill(std::string_view name) {
        for (const kavri::AccessNode& n : scene_.kit().access_nodes()) {
            if (n.label == name) return n.rect;
        }
        // The test carries on with an empty rectangle after this failure, so later position checks
        // may fail as a consequence.
        ADD_FAILURE() << "no pill " << name;
        return {};
    }

    // The insertion line's centre, if one is drawn between the pills.
    std::optional<float> line_y() {
        // Needs at least one node, as front() and back() of an empty vector are undefined. With a
        // single node both rectangles are the same pill.
        const Rect first = pill(nodes_.front().name);
        const Rect last = pill(nodes_.back().name);
        std::vector<DrawnVertex> line;
        for (const DrawnVertex& v : of_color(mesh, kInput)) {
            if (v.position.y > first.top - 8 && v.position.y < last.bottom + 8) line.push_back(v);
        }
        const auto b = bounds(line);
        if (!b) return std::nullopt;
        // Drawn vertices sit kLineOffset away from the layout coordinates on both axes, so it is
        // taken off before comparing with the pills and again from the returned height.
        EXPECT_NEAR(b->left - kLineOffset, first.left, 0.01f);
        EXPECT_NEAR(b->right - kLineOffset, first.right, 0.01f);
        return (b->top + b->bottom) * 0.5f - kLineOffset;
    }

    kavri::KitContext& kit() { return scene_.kit(); }
    Scene& scene() { return scene_; }

    SignalChainSpec spec;
    // Replaced by frame() alone: a frame run directly through scene() leaves the old mesh here,
    // and line_y() would then read a stale picture.
    DrawnMesh mesh;

private:
    Scene scene_;
    std::vector<SignalChainNode> nodes_;
};

kavri::Point centre(const Rect& r) { return {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f}; }

// The target is the index after the dragged node has been taken out. "Comp" starts at index 2, so
// a drop before index 4 gives 4 - 1 = 3, and one below the last pill gives 5 - 1 = 4. A drop
// before index 3 gives 2, its own place: no line is drawn, yet the move is still reported.
TEST(SignalChain, DraggingAPillReportsWhereItLands) {
    struct Case {
        const char* name;
        std::size_t over;  // the pill under the pointer at the drop
        bool upper_half;
        bool line;
        // The sign also picks the edge to measure from: negative means the top, otherwise the
        // bottom. Not read when no line is expected.
        float line_offset;  // from the pill's top (above) or bottom (below)
        std::size_t target;
    };
    const Case cases[] = {
        {"upper half of the next pill: no line", 3, true, false, 0, 2},
        {"upper half of index 4: a line above it", 4, true, true, -3.5f, 3},
        {"below the last midpoint: a line below it", 4, false, true, 3.5f, 4},
        {"upper half of the first pill", 0, true, true, -3.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainScene chain(five_nodes());
        chain.frame();
        const auto names = five_nodes();
        const Rect from = chain.pill("Comp");
        const Rect over = chain.pill(names[c.over].name);
        // Two points inside the edge keeps the pointer on the pill and well to one side of its
        // midpoint.
        const float y = c.upper_half ? over.top + 2 : over.bottom - 2;
        chain.frame({move_to(centre(from).x, centre(from).y)});
        chain.frame({press_at(centre(from).x, centre(from).y)});
        const SignalChainResponse moving = chain.frame({move_to(centre(over).x, y)});
        EXPECT_FALSE(moving.move);
        const std::optional<float> line = chain.line_y();
        ASSERT_EQ(line.has_value(), c.line);
        if (line) {
            EXPECT_NEAR(*line, (c.line_offset < 0 ? over.top : over.bottom) + c.line_offset, 0.01f);
        }
        const SignalChainResponse dropped = chain.frame({release_at(centre(over).x, y)});
        EXPECT_EQ(dropped.move, (ChainMove{12, c.target}));
        // A drop must not count as a click on the pill as well.
        EXPECT_FALSE(dropped.select);
        EXPECT_FALSE(chain.frame().move);  // reported once
    }
}

// With one node the sole target is index 0, where it already is, so the drop reports a move to 0
// although no line was shown.
TEST(SignalChain, TheOnlyNodeMovesToZeroWithoutALine) {
    ChainScene chain({five_nodes().front()});
    chain.frame();
    const Rect pill = chain.pill("Gate");
    chain.frame({move_to(centre(pill).x, centre(pill).y)});
    chain.frame({press_at(centre(pill).x, centre(pill).y)});
    chain.frame({move_to(centre(pill).x, pill.bottom + 40)});
    EXPECT_FALSE(chain.line_y());
    EXPECT_EQ(chain.frame({release_at(centre(pill).x, pill.bottom + 40)}).move, (ChainMove{10, 0}));
}

TEST(SignalChain, EscapeOrALostButtonEndsADragWithoutAMove) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "lost button");
        ChainScene chain(five_nodes());
        chain.frame();
        const Rect from = chain.pill("Pitch");
        const Rect over = chain.pill("Reverb");
        chain.frame({move_to(centre(from).x, centre(from).y)});
        chain.frame({press_at(centre(from).x, centre(from).y)});
        chain.frame({move_to(centre(over).x, over.top + 2)});
        // Proves that the drag is under way; otherwise the checks for no move below would pass
        // without testing anything.
        ASSERT_TRUE(chain.line_y());
        if (escape) {
            EXPECT_FALSE(chain.frame({kavri::KeyEvent{kavri::Key::Escape, true}}).move);
            EXPECT_FALSE(chain.line_y());
            EXPECT_FALSE(chain.frame({release_at(centre(over).x, over.top + 2)}).move);
        } else {
            // The release happens in a frame that does not show the chain.
            chain.scene().frame({release_at(centre(over).x, over.top + 2)}, [] {});
            // The chain now finds the button up without having seen the release, and must drop the
            // drag rather than take it as a landing. This frame also renews the mesh, so it has to
            // come before the line_y() check.
            EXPECT_FALSE(chain.frame().move);
            EXPECT_FALSE(chain.line_y());
        }
        EXPECT_FALSE(chain.frame().move);
    }
}

TEST(SignalChain, ClicksSelectAndToggle) {
    struct Case {
        const char* name;
        bool on_dot;
        int clicks;
        std::optional<std::uint64_t> select;  // in the frame of the last release
        std::optional<std::uint64_t> toggle;
    };
    const Case cases[] = {
        {"a click on the pill selects", false, 1, 12, std::nullopt},
        {"a double-click toggles and does not select", false, 2, std::nullopt, 12},
        {"a click on the dot toggles only", true, 1, std::nullopt, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainScene chain(five_nodes());
        chain.frame();
        const Rect pill = chain.pill("Comp");
        const float x = c.on_dot ? pill.left + 10 : centre(pill).x;
        const float y = centre(pill).y;
        chain.frame({move_to(x, y)});
        SignalChainResponse last;
        for (int k = 0; k < c.clicks; ++k) {
            // Selection waits for the release; the press alone reports none.
            EXPECT_FALSE(chain.frame({press_at(x, y)}).select);
            last = chain.frame({release_at(x, y)});
            if (k + 1 < c.clicks) {
                // The second release then toggles without selecting, so a double-click gives
                // select 12 first and toggle 12 after it.
                EXPECT_EQ(last.select, 12u);  // the first click of a double-click selects
            }
        }
        EXPECT_EQ(last.select, c.select);
        EXPECT_EQ(last.toggle, c.toggle);
        EXPECT_FALSE(last.move);
    }
}

TEST(SignalChain, AnEmptyChainReportsNothing) {
    ChainScene chain({});
    chain.frame();
    EXPECT_TRUE(chain.kit().access_nodes().empty());  // no pill
    // Steps down the middle of the 240-point region (20 + 120 = 140), from y = 20 to 134, pressing
    // and releasing at each height.
    for (float y = 20; y < 140; y += 6) {
        const SignalChainResponse r = chain.frame({press_at(140, y)});
        const SignalChainResponse released = chain.frame({release_at(140, y)});
        EXPECT_FALSE(r.select || r.toggle || r.move || released.select || released.toggle || released.move) << y;
    }
}

TEST(SignalChain, EndpointBoxesFollowTheLabelLength) {
    struct Case {
        std::string label;
        float width;
    };
    // Width is not proportional to length: from 10 to 20 characters it grows by 24 points, while
    // going down from 10 to 3 takes off just 12.
    for (const Case& c : {Case{"ABCDEFGHIJKLMNOPQRST", 112}, Case{"MIC", 76}, Case{"MASTER OUT", 88}}) {
        SCOPED_TRACE(c.label);
        Scene scene;
        const kavri::ThemePalette p = scene.palette();
        const auto mesh = scene.frame([&] { show_chain_endpoint(c.label, kInput, p); });
        const auto box = filled_rect(mesh, p.window);
        ASSERT_TRUE(box);
        EXPECT_NEAR(box->width(), c.width, 0.01f);
        EXPECT_NEAR(box->height(), 18, 0.01f);
    }
}

// The pulse dots' white cores, in drawing order.
std::vector<float> dot_rows(const DrawnMesh& mesh) {
    // Gives one height per vertex, not per dot. Two results are equal only if the vertices match
    // in number, order and height.
    const auto dots = of_color(mesh, Color::rgb(0xFFFFFF));
    std::vector<float> rows;
    for (const auto& v : dots) rows.push_back(v.position.y);
    return rows;
}

TEST(SignalChain, ReducedMotionHoldsThePulseDots) {
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        ChainScene chain(five_nodes(), reduced);
        chain.spec.pulse = true;
        chain.spec.double_pulse = true;
        chain.spec.reorderable = false;
        chain.frame();
        const std::vector<float> first = dot_rows(chain.mesh);
        chain.frame();
        chain.frame();
        const std::vector<float> later = dot_rows(chain.mesh);
        // Two empty lists would compare equal and let the reduced motion case pass with no dots
        // drawn.
        ASSERT_FALSE(first.empty());  // the dots show either way
        EXPECT_EQ(first == later, reduced);
        // Moving dots need a further frame, so a repaint deadline is set; held dots must leave
        // none, or an idle window would keep redrawing.
        EXPECT_EQ(chain.kit().repaint_deadline().has_value(), !reduced);
    }
}

}  // namespace
