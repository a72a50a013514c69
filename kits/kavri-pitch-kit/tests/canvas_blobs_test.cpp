/*
 * Tests the note blobs and their labels, partly by calling the shape, level and chip text
 * functions directly and partly by painting a scene and examining the mesh. The fixture's members
 * are the scene: a test sets notes, contour, selection or drag, then calls paint(), which draws
 * either the blobs or the labels in one frame. Drawn parts are told apart by exact colour alone,
 * so the expected colours are derived from the same level and scaling functions, and anti-aliasing
 * is off to keep vertex counts predictable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/canvas/blobs/blobs.hpp"
#include "components/canvas/blobs/note_shape.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/note_gain_colour.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using kavri::scale_channels;
using testing::argb;
using testing::note_at;

// Vertices of one colour: four a line or a quad with anti-aliasing off.
std::size_t vertices_of(const kavri::testing::DrawnMesh& mesh, Color colour) {
    // The match is exact, so a test must scale its expected colour by the same factor as the
    // painter; a slightly different factor counts as nothing drawn.
    return static_cast<std::size_t>(
        std::count_if(mesh.vertices.begin(), mesh.vertices.end(), [&](const auto& v) { return v.color == colour; }));
}

// Holds one editable scene that each test starts afresh. Members left alone mean no selection, no
// hovered note and an empty contour.
class CanvasBlobs : public ::testing::Test {
protected:
    void SetUp() override { testing::sharp_edges(context); }

    // Paints blobs or labels but not both, so a colour count for chips cannot pick up blob
    // vertices. The scene is rebuilt from the members on each call, which lets a test change one
    // and paint again.
    kavri::testing::DrawnMesh paint(bool labels = false) {
        const canvas::NotesScene scene{layout,  layout.frame, palette, notes,   contour,
                                       selection, hovered,    playhead, drag, mask};
        context.frame([&] {
            const kavri::Painter painter = kavri::testing::frame_painter();
            if (labels) {
                canvas::paint_note_labels(painter, scene);
            } else {
                canvas::paint_note_blobs(painter, scene);
            }
        });
        return context.drawn();
    }

    // A unit of the shape: the blob of `note` with the scene's contour.
    canvas::NoteShapeSpec spec_of(const NoteBlob& note) const {
        canvas::NoteShapeSpec spec;
        // The rectangle and the level take the drag into account while the pitch is the note's
        // own; the tests that call this leave the drag unset, so the three agree.
        spec.blob = canvas::note_blob_rect(note, layout, drag, mask);
        spec.start = note.start;
        spec.end = note.end;
        spec.display_pitch = note.pitch;
        spec.vibrato = note.vibrato;
        spec.level = canvas::note_level(note, drag);
        spec.contour = contour;
        return spec;
    }

    kavri::testing::HeadlessContext context{1200.0f, 1700.0f};
    CanvasLayout layout = testing::plain_layout();  // 100 points a second
    kavri::ThemePalette palette = kavri::dark_palette_base();
    std::vector<NoteBlob> notes;
    std::vector<ContourFrame> contour;
    NoteSelection selection;
    std::optional<NoteId> hovered;
    double playhead = 0.0;
    CanvasDrag drag;
    SnapMask mask;
};

TEST_F(CanvasBlobs, ShapePointsAndTextureStrokes) {
    struct Case {
        double seconds;
        float blob_width;
        std::size_t points;
        std::size_t strokes;
    };
    // A blob is at least 10 points wide, so 0.06 s gives 10 rather than 6. Outline points are one
    // per 4 points of width, held between 10 and 64: 100 / 4 = 25, while 400 / 4 = 100 is cut to
    // 64. Strokes are one per 2.5 points up to 180: 100 / 2.5 = 40, while 900 / 2.5 = 360 is cut
    // to 180.
    for (const Case& c : {Case{0.06, 10.0f, 10, 4}, Case{0.4, 40.0f, 10, 16}, Case{1.0, 100.0f, 25, 40},
                          Case{4.0, 400.0f, 64, 160}, Case{9.0, 900.0f, 64, 180}}) {
        SCOPED_TRACE(c.seconds);
        notes = {note_at(1, 1.0, 1.0 + c.seconds, 60.0f)};
        const canvas::NoteShapeSpec spec = spec_of(notes[0]);
        EXPECT_NEAR(spec.blob.width(), c.blob_width, 1e-3f);
        const canvas::NoteShape shape = canvas::note_shape(spec, layout);
        EXPECT_EQ(shape.centre.size(), c.points);
        EXPECT_EQ(shape.top.size(), c.points);
        // The last centre point must reach the right edge, also where the number of points is
        // capped and their spacing grows.
        EXPECT_NEAR(shape.centre.back().x, spec.blob.right, 1e-3f);

        // On the draw list: texture strokes in the unselected highlight.
        const float level = canvas::note_level(notes[0], drag);
        const Color texture = scale_channels(canvas::note_level_colours(level, true).highlight, 0.44f);
        EXPECT_EQ(vertices_of(paint(), texture), 4 * c.strokes);
    }
}

TEST_F(CanvasBlobs, LevelColours) {
    struct Case {
        float gain, loudness, level;
        bool dark;
        std::uint32_t fill;
    };
    // The level is the loudness times 10^(gain / 20), capped at 1.55: +12 dB would give 3.98, and
    // -24 dB gives 0.0631. Below 0.16 the fill stays at the first stop's colour. The last case,
    // 0.16 + 0.36 * 0.88 = 0.4768, lands on the second stop, so its fill is that stop's colour
    // unmixed.
    for (const Case& c : {Case{12.0f, 1.0f, 1.55f, true, 0xFFEA524A}, Case{12.0f, 1.0f, 1.55f, false, 0xFFD63C38},
                          Case{-24.0f, 1.0f, 0.0631f, true, 0xFFBC926E}, Case{-24.0f, 1.0f, 0.0631f, false, 0xFFD09E6A},
                          Case{0.0f, 0.4768f, 0.4768f, true, 0xFFE89E4A}}) {
        SCOPED_TRACE(::testing::Message() << c.gain << " dB, dark " << c.dark);
        NoteBlob note = note_at(1, 0.0, 1.0, 60.0f);
        note.gain = c.gain;
        note.loudness = c.loudness;
        const float level = canvas::note_level(note, drag);
        EXPECT_NEAR(level, c.level, 1e-3f);
        EXPECT_EQ(canvas::note_level_colours(level, c.dark).fill, argb(c.fill));
        EXPECT_EQ(note_gain_colour(level, c.dark), argb(c.fill));  // the views' name for the same ramp
    }
    // Halfway between the first two stops, each channel rounded.
    const canvas::NoteColours mid = canvas::note_level_colours(0.16f + 0.18f * 0.88f, true);
    EXPECT_EQ(mid.fill, mix_colour(argb(0xFFBC926E), argb(0xFFE89E4A), 0.5f));
    // Highlight and edge are mixed from the finished fill, not from the stops, so a change to the
    // fill carries into both.
    EXPECT_EQ(mid.highlight, mix_colour(mid.fill, argb(0xFFFFFAF2), 0.62f));
    EXPECT_EQ(mid.edge, mix_colour(mid.fill, argb(0xFFFFF5E8), 0.36f));
}

TEST_F(CanvasBlobs, VibratoLetsTheContourMoveTheCentre) {
    // The contour swings three semitones either side of the note.
    for (int i = 0; i <= 100; ++i) {
        const double t = 1.0 + 0.01 * i;
        // Ten frames high, then ten low, so the swing takes 0.2 s and repeats five times within
        // the note.
        contour.push_back({1, i % 20 < 10 ? 63.0f : 57.0f, t});
    }
    const float row = layout.row_height;
    for (const float vibrato : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(vibrato);
        NoteBlob note = note_at(1, 1.0, 2.0, 60.0f);
        note.vibrato = vibrato;
        const canvas::NoteShape shape = canvas::note_shape(spec_of(note), layout);
        const float base = row_centre_y(layout, 60.0f);
        float most = 0.0f;
        for (const kavri::Point& p : shape.centre) {
            most = std::max(most, std::abs(p.y - base));
        }
        // The expected shift does not grow with the three semitones of swing: it is limited to
        // 0.1575 of a row for each unit of vibrato, so 0.315 of a row at 2. At 0 the centre line
        // must be flat although the contour moves.
        EXPECT_NEAR(most, 0.35f * vibrato * 0.45f * row, 1e-3f);
    }
    // Unvoiced frames are no contour: the blob stays on its base line.
    for (ContourFrame& f : contour) {
        // The pitches stay in place, so the flag alone must be enough to make a frame count for
        // nothing.
        f.voiced = 0;
    }
    NoteBlob note = note_at(1, 1.0, 2.0, 60.0f);
    note.vibrato = 2.0f;
    for (const kavri::Point& p : canvas::note_shape(spec_of(note), layout).centre) {
        EXPECT_FLOAT_EQ(p.y, row_centre_y(layout, 60.0f));
    }
}

TEST_F(CanvasBlobs, DetectedPitchGhost) {
    const Color ghost_dot = color_from_unmultiplied(168, 178, 196, 132);
    // The note sits 0.3 semitone above its detected pitch, which is too little to show the ghost
    // while nothing is dragged.
    NoteBlob note = note_at(1, 1.0, 2.0, 60.3f);
    note.detected_pitch = 60.0f;
    notes = {note};
    EXPECT_EQ(vertices_of(paint(), ghost_dot), 0u) << "0.3 semitone outside a drag";

    // During the note move the two centre lines lie 6.6 points apart.
    NoteMoveDrag move;
    // The move's delta is left at its default, so the presence of the drag is what brings the
    // ghost out, not a larger distance.
    move.notes = {{1, 60.3f}};
    move.grabbed = 1;
    drag = move;
    EXPECT_GT(vertices_of(paint(), ghost_dot), 0u) << "0.3 semitone during a move";

    // The drag is cleared first, so that this case tests the distance alone.
    drag = std::monostate{};
    notes[0].pitch = 60.4f;
    EXPECT_GT(vertices_of(paint(), ghost_dot), 0u) << "0.4 semitone";
}

TEST_F(CanvasBlobs, SeamConnectors) {
    struct Case {
        std::string name;
        double next_start;  // the first note ends at 1.0
        bool joined;
    };
    // The cases put the longest bridged gap between 0.35 and 0.4 s, and the longest overlap
    // between 0.02 and 0.03 s.
    for (const Case& c : {Case{"0.4 s apart", 1.4, false}, Case{"0.35 s apart", 1.35, true},
                          Case{"touching", 1.0, true}, Case{"0.02 s of overlap", 0.98, true},
                          Case{"0.03 s of overlap", 0.97, false}}) {
        SCOPED_TRACE(c.name);
        notes = {note_at(1, 0.5, 1.0, 60.0f), note_at(2, c.next_start, c.next_start + 0.5, 62.0f)};
        const float level = canvas::note_level(notes[0], drag);
        // The connector takes its colour from the earlier note's fill. Both notes share a level
        // here, but the first is the one looked up.
        const Color seam = scale_channels(canvas::note_level_colours(level, true).fill, 0.48f);
        // Four vertices are one line, so a joined pair must get exactly one connector.
        EXPECT_EQ(vertices_of(paint(), seam), c.joined ? 4u : 0u);
    }
}

TEST_F(CanvasBlobs, PitchChipTexts) {
    struct Case {
        float pitch;
        bool selected;
        float width;
        std::string text;
    };
    // A selected note shows its cents at any of these widths, an unselected one only with room. A
    // small offset needs more room: 12 cents show at 42 points, yet 4 cents are still left out at
    // 50. One cent is dropped even when selected, and 68.9 rounds up to A4 with 10 cents below it.
    // The minus is the U+2212 sign, not a hyphen.
    for (const Case& c : {Case{69.12f, true, 30.0f, "A4 +12\u00a2"}, Case{69.12f, false, 30.0f, "A4"},
                          Case{69.12f, false, 42.0f, "A4 +12\u00a2"}, Case{69.04f, false, 50.0f, "A4"},
                          Case{69.04f, false, 76.0f, "A4 +4\u00a2"}, Case{68.9f, true, 10.0f, "A4 \u221210\u00a2"},
                          Case{60.01f, true, 100.0f, "C4"}}) {
        EXPECT_EQ(canvas::pitch_chip_text(c.pitch, c.selected, c.width), c.text) << c.pitch << " " << c.width;
    }
}

TEST_F(CanvasBlobs, CrowdedNotesLoseTheirChipsSelectedFirst) {
    const Color chip = color_from_unmultiplied(15, 17, 23, 214);
    // Two 30-point notes 10 points apart on one row: their chips would overlap.
    notes = {note_at(1, 1.0, 1.3, 60.0f), note_at(2, 1.1, 1.4, 60.0f), note_at(3, 3.0, 3.2, 60.0f)};
    const auto chips = [&] { return testing::shapes_of(testing::drawn_shapes(paint(true)), chip); };
    std::vector<testing::DrawnShape> shown = chips();
    ASSERT_EQ(shown.size(), 1u) << "the second note and the 20-point third go without";
    EXPECT_NEAR(shown[0].bounds.left, x_at_time(layout, 1.0), 0.5f);

    // Selected notes are placed before the others, so note 2 now wins over the earlier note 1, and
    // the 20-point note gets a chip despite its width.
    selection = {2, 3};
    shown = chips();
    ASSERT_EQ(shown.size(), 2u) << "selected notes keep theirs, the crowded unselected one loses its";
    std::vector<float> lefts{shown[0].bounds.left, shown[1].bounds.left};
    // Sorted so that the check does not depend on the order in which chips are drawn.
    std::sort(lefts.begin(), lefts.end());
    EXPECT_NEAR(lefts[0], x_at_time(layout, 1.1), 0.5f);
    EXPECT_NEAR(lefts[1], x_at_time(layout, 3.0), 0.5f);

    // Every note selected, as Ctrl+A leaves a long take: 300 notes 3 points
    // apart show chips only where they fit, none over another.
    notes.clear();
    selection.clear();
    for (NoteId id = 1; id <= 300; ++id) {
        // Each note is 2 points wide and the last ends at 902 points, inside the 1200-point
        // context, so missing chips are due to crowding and not to the edge.
        notes.push_back(note_at(id, 0.03 * static_cast<double>(id), 0.03 * static_cast<double>(id) + 0.02, 60.0f));
        selection.insert(id);
    }
    shown = chips();
    ASSERT_GT(shown.size(), 5u);
    ASSERT_LT(shown.size(), 100u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const kavri::Rect& a = shown[i].bounds;
            const kavri::Rect& b = shown[j].bounds;
            // The comparisons are strict, so chips that merely touch do not count as overlapping.
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << "chips " << i << " and " << j << " overlap";
        }
    }
}

TEST_F(CanvasBlobs, GainAndFormantChips) {
    const Color gain_text = argb(0xFFFBBF24);
    const Color formant_text = argb(0xFFC4B5FD);
    struct Case {
        std::string name;
        float gain, formant;
        double seconds;
        bool selected, gain_shown, formant_shown;
    };
    // Unselected, 100 points hold both chips and 70 only the gain. Selection overrides the width,
    // but not the minimum size: 0.2 of gain and 0.1 of formant stay hidden even on a wide selected
    // note.
    for (const Case& c : {Case{"wide enough for both", 3.0f, -1.5f, 1.0, false, true, true},
                          Case{"70 points: gain only", 3.0f, -1.5f, 0.7, false, true, false},
                          Case{"selected and narrow", 3.0f, -1.5f, 0.3, true, true, true},
                          Case{"too small to show", 0.2f, 0.1f, 1.0, true, false, false}}) {
        SCOPED_TRACE(c.name);
        NoteBlob note = note_at(1, 1.0, 1.0 + c.seconds, 60.0f);
        note.gain = c.gain;
        note.formant = c.formant;
        notes = {note};
        selection = c.selected ? NoteSelection{1} : NoteSelection{};
        const kavri::testing::DrawnMesh mesh = paint(true);
        // Only presence is checked, since the number of vertices in a text depends on its glyphs.
        EXPECT_EQ(vertices_of(mesh, gain_text) > 0, c.gain_shown);
        EXPECT_EQ(vertices_of(mesh, formant_text) > 0, c.formant_shown);
    }
}

}  // namespace
}  // namespace kavri_pitch
