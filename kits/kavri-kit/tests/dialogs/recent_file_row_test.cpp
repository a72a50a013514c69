/*
 * Checks how a recent file's path is split and shortened, which icon it gets, and how its row
 * paints and reacts. The string helpers are tested through tables, the painted row through
 * `RowScene`, which draws one row inside a child window of a headless ImGui context. Each call of
 * its `frame` runs one pass and then copies the row's rectangle from the access node. `extent`
 * looks up painted vertices inside that rectangle, so it gives a meaningful answer only after a
 * `frame`. Colours serve as the key to what was painted: name, parent and hover fill are told
 * apart by them.
 */
#include "kavri/dialogs/recent_file_row.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "components/notice_scene.hpp"
#include "kavri/icons.hpp"
#include "kavri/text_layout.hpp"

namespace {

using namespace notice_test;
using kavri::KitId;
using kavri::Rect;

// Runs the split and the shortening together, since the parent found by the first is the input of
// the second.
TEST(RecentFiles, PathSplitAndShortenedParent) {
    struct Case {
        const char* path;
        std::string name;
        std::optional<std::string> parent;
        std::string shown;  // the shortened parent; empty without one
    };
    // Both slash kinds separate. Trailing ones are dropped first, so "/home/ana/Music//" gives the
    // name "Music" and the parent "/home/ana", shown as "~". A path made up of separators alone is
    // its own name and has no parent, while "/take.wav" has the parent "/". "/home" stays as it
    // is: the tilde needs a user's folder below it.
    const Case cases[] = {
        {"/home/ana/Takes/lead.wav", "lead.wav", "/home/ana/Takes", "~/Takes"},
        {"/home/ana", "ana", "/home", "/home"},
        {"/Users/bo/x.flac", "x.flac", "/Users/bo", "~"},
        {"/srv/a/b.mid", "b.mid", "/srv/a", "/srv/a"},
        {"C:\\Takes\\x.wav", "x.wav", "C:\\Takes", "C:\\Takes"},
        {"name-only.wav", "name-only.wav", {}, ""},
        {"/home/ana/Music//", "Music", "/home/ana", "~"},
        {"/take.wav", "take.wav", "/", "/"},
        {"/", "/", {}, ""},
        {"//\\", "//\\", {}, ""},
        {"", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const kavri::RecentPathParts parts = kavri::split_recent_path(c.path);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.parent, c.parent);
        // The parent is optional and is dereferenced only when present; a path without one
        // compares as an empty string.
        EXPECT_EQ(parts.parent ? kavri::shorten_parent(*parts.parent) : std::string(), c.shown);
    }
}

// The ending is matched whole and without regard to case: "TAKE.WAV" gets 57, but "take.wave" does
// not, although it begins the same way. "wav" has no dot, hence no ending, and gets the same 197
// as the empty path.
TEST(RecentFiles, FileTypeIcons) {
    struct Case {
        const char* path;
        int icon;
    };
    const Case cases[] = {{"/a/TAKE.WAV", 57}, {"guide.Mid", 115}, {"x.aif", 197},
                          {"take.wave", 197},  {"wav", 197},       {"", 197},
                          {"log.pcapng", 56},  {"notes.MD", 54},   {"score.musicxml", 115}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kavri::file_type_icon(c.path), c.icon);
    }
}

// One row in a column of the given width, with the texts it painted.
struct RowScene {
    NoticeScene scene;
    float width = 420.0f;
    std::string path = "/home/ana/Takes/lead.wav";
    // Stays the same from frame to frame, because the access node and the keyboard focus are both
    // looked up by it.
    KitId id = KitId::of("recent-test").with("recent").with(std::uint64_t{0});
    // Adds up over the passes drawn, so a report repeated in a later pass would show as a higher
    // count.
    int clicks = 0;
    // Only `rect` is filled in, by `frame`.
    kavri::KitResponse row;
    float name_room = 0.0f;

    // The child window sets the width the row may use. Tests hand this method to the scene's own
    // click helper as well, so clicks made there are counted too.
    void draw() {
        ImGui::BeginChild("col", {width, 100.0f});
        clicks += kavri::show_recent_file_row(scene.palette, id, path) ? 1 : 0;
        ImGui::EndChild();
    }
    // The rectangle is read after the pass, when the row has registered its node. Should no node
    // be found, the rectangle of the previous pass stays.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
        if (const kavri::AccessNode* n = scene.kit().find_access_node(id)) {
            row.rect = n->rect;
        }
    }
    // Left and right of the vertices in `color` within the row, from `from` on.
    std::optional<std::pair<float, float>> extent(kavri::Color color, float from = -1e9f) const {
        // The bounds start crossed over. If no vertex matches, `lo` stays above `hi` and the
        // result is empty rather than a zero-width range.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : scene.headless.drawn().vertices_in(row.rect)) {
            if (v.position.x < from) {
                continue;
            }
            // An exact match, alpha included: a vertex in a half-faded colour does not count.
            if (v.color == color) {
                lo = std::min(lo, v.position.x);
                hi = std::max(hi, v.position.x);
            }
        }
        return lo <= hi ? std::optional(std::pair{lo, hi}) : std::nullopt;
    }
};

// Where space is short, the name gives up its end and the parent its front, so the start of the
// file name and the nearest folder stay readable.
TEST(RecentFiles, NameElidedAtTheEndParentAtTheFront) {
    struct Case {
        const char* name;
        float width;
        std::string path;
        bool parent_shown;
    };
    const std::string long_name = "/home/ana/Takes/" + std::string(30, 'v') + "-lead-vocal-final-final.wav";
    // The long name shows how the room is divided. At 200 points the room is 200 - 34 - 10 = 156
    // and the name may take 120, which leaves 22 after the gap of 14: no parent is painted. At 300
    // the room is 256, the name gets about 159, and the remaining 83 or so are enough for a
    // shortened parent.
    const Case cases[] = {
        {"both fit", 420.0f, "/home/ana/Takes/lead.wav", true},
        {"narrow row, long name", 200.0f, long_name, false},
        {"long name, wider row", 300.0f, long_name, true},
        {"long parent", 420.0f, "/srv/" + std::string(60, 'p') + "/tail/lead.wav", true},
        {"no parent", 420.0f, "lead.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowScene s;
        // The colours are compared exactly after a single frame, so no fade may be under way.
        s.scene.palette.reduced_motion = true;
        s.width = c.width;
        s.path = c.path;
        s.frame();
        EXPECT_FLOAT_EQ(s.row.rect.height(), 34.0f);
        EXPECT_FLOAT_EQ(s.row.rect.width(), std::max(c.width, 180.0f));
        const auto name = s.extent(s.scene.palette.text);
        ASSERT_TRUE(name.has_value());
        // The name begins 34 points in, to the right of the icon; the half point allows for glyph
        // placement.
        EXPECT_GE(name->first, s.row.rect.left + 34.0f - 0.5f);
        // Cut at the end to its share of the room: 62 % (at least 120) beside a parent.
        const float room = std::max(s.row.rect.right - 10.0f - (s.row.rect.left + 34.0f), 60.0f);
        // Asks whether the path has a parent, not whether one was painted. In the 200-point case
        // the parent is hidden, yet the name is still held to 120 points.
        const bool has_parent = kavri::split_recent_path(c.path).parent.has_value();
        EXPECT_LE(name->second, s.row.rect.left + 34.0f + (has_parent ? std::max(0.62f * room, 120.0f) : room) + 0.5f);
        // The icon is weak text too at rest: the parent lies right of the name's start.
        const auto parent = s.extent(s.scene.palette.weak_text, s.row.rect.left + 34.0f);
        // Has to stop the test on a mismatch, as the checks below read the parent's extent.
        ASSERT_EQ(parent.has_value(), c.parent_shown);
        if (parent) {
            EXPECT_NEAR(parent->second, s.row.rect.right - 10.0f, 1.5f);  // right-aligned, 10 points in
            EXPECT_GT(parent->first, name->second + 14.0f - 1.0f);        // cut at the front to its room
        }
    }
}

// Calls the layout directly, with widths chosen so that the cut falls inside the long run of "p".
TEST(RecentFiles, ALongParentKeepsItsTailBehindAnEllipsis) {
    NoticeScene scene;
    const std::string parent = "/srv/" + std::string(60, 'p') + "/tail";
    const kavri::TextFont font{kavri::FontFamily::Proportional, 11.0f};
    // The painter belongs to the current window, so the layout can only be tried inside a frame.
    scene.frame([&] {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const kavri::ElidedText cut = kavri::layout_front_elided_text(painter, parent, font, 120.0f);
        EXPECT_TRUE(cut.elided);
        EXPECT_TRUE(cut.text.text.starts_with("\u2026"));
        EXPECT_TRUE(cut.text.text.ends_with("pp/tail"));
        EXPECT_LE(cut.text.width, 120.0f);
        // With 141 points instead of 120 more of the tail must survive; a cut to a fixed number of
        // characters would fail here.
        const kavri::ElidedText more = kavri::layout_front_elided_text(painter, parent, font, 121.0f + 20.0f);
        EXPECT_GT(more.text.text.size(), cut.text.text.size());  // the largest tail that fits
        const kavri::ElidedText whole = kavri::layout_front_elided_text(painter, "~/Takes", font, 120.0f);
        EXPECT_FALSE(whole.elided);
        EXPECT_EQ(whole.text.text, "~/Takes");
        // With next to no width the ellipsis is still returned, alone, instead of an empty string.
        EXPECT_EQ(kavri::layout_front_elided_text(painter, parent, font, 2.0f).text.text, "\u2026");
    });
}

TEST(RecentFiles, AClickAndEnterReport) {
    RowScene s;
    // A first pass is needed to learn where the row lies before it can be clicked.
    s.frame();
    s.scene.click(centre(s.row.rect), [&] { s.draw(); });
    EXPECT_EQ(s.clicks, 1);
    // Enter goes to the focused row; the request comes before the frame that carries the key.
    s.scene.kit().focus().request(s.id);
    s.frame({key_press(kavri::Key::Enter)});
    EXPECT_EQ(s.clicks, 2);
    // A pass without input must add nothing: one key press is one report.
    s.frame();
    EXPECT_EQ(s.clicks, 2);
}

// The fill is shared by hover and focus, while the tooltip belongs to the pointer alone.
TEST(RecentFiles, HoverShowsThePathAndKeepsItsLookWhileFocused) {
    RowScene s;
    s.scene.palette.reduced_motion = true;
    s.frame();
    // The palette's control colour at alpha 220, compared exactly, which is why motion is reduced
    // above.
    const kavri::Color hover_fill = kavri::with_alpha(s.scene.palette.control, 220);
    EXPECT_FALSE(s.extent(hover_fill).has_value());
    // One pass delivers the pointer and a second one paints with it in place.
    s.frame({move_to(centre(s.row.rect))});
    s.frame();
    EXPECT_TRUE(s.extent(hover_fill).has_value());
    const auto tip = shown_tooltip(s.scene.kit());
    EXPECT_TRUE(tip.has_value());
    s.scene.kit().focus().request(s.id);
    // The pointer leaves the row, so from here on the fill can only come from the focus.
    s.frame({move_to({700.0f, 390.0f})});
    s.frame();
    EXPECT_TRUE(s.extent(hover_fill).has_value());
    EXPECT_FALSE(shown_tooltip(s.scene.kit()).has_value());
}

}  // namespace
