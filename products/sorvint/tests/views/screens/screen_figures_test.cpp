// The effect-screen figures on headless frames: each figure drawn alone into
// a known rectangle, its shapes read back from the frame's triangles.
#include "sorvint/views/screens/screen_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;
using kavri::testing::DrawnVertex;
using rack::ModuleKind;

// Expected positions are worked out by hand from the figure's rectangle and compared with what the
// painters really put on a headless frame. A test picks control values with values_of, runs one
// painter through draw, filters the resulting vertices by exact colour with of_colour, and reduces
// them to dot positions with cluster_centres. Colour is the only link between a vertex and the
// shape it belongs to, so a changed opacity or ink in a painter empties the filter and fails the
// test. A few painters take more arguments than a ScreenPaintInput and are wrapped in lambdas or
// given their own frame.
constexpr Rect kRect{20.0f, 20.0f, 320.0f, 120.0f};
constexpr Color kPrimary = Color::rgb(0xFF4060);
constexpr Color kSecondary = Color::rgb(0x30C0FF);
constexpr Color kCore = Color::rgb(0xFFFFFF);  // a lit marker dot's core

// What a painter gets besides its controls. The tests fill it by position, as in {4.0f, 0.7f,
// 0.0f, false}, so the order time, phase, level, lit must stay as it is. The defaults give a lit
// picture at a fixed time, which keeps draws without signals repeatable.
struct Signals {
    float time = 0.85f;
    float phase = 0.0f;
    float level = 0.0f;
    bool lit = true;
};

using Controls = std::vector<std::pair<const char*, float>>;
using Paint = std::function<void(const ScreenPaintInput&)>;

// The kind's defaults with `controls` written as given (no clamping).
rack::ModuleValues values_of(ModuleKind kind, const Controls& controls) {
    // Starting from the defaults means a case names only the controls it depends on; the others
    // follow the module's specification.
    rack::ModuleValues values = rack::module_default_values(kind).values;
    for (const auto& [id, value] : controls) {
        const auto position = rack::spec_control_position(rack::module_spec_of(kind), id);
        // An unknown id is reported with its name and then skipped, so a renamed control shows up
        // here as well as in the geometry checks. EXPECT is needed because an ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(position.has_value()) << id;
        if (position) values[*position] = value;
    }
    return values;
}

// Draws one figure and returns its vertices by value, so a test can hold two pictures and compare
// them after the second frame has replaced the first.
std::vector<DrawnVertex> draw(const Paint& paint, const rack::ModuleValues& values, const Signals& s = {}) {
    // One context serves every call. Its 360 by 160 points leave a margin around kRect on all
    // sides.
    static kavri::testing::HeadlessContext headless(360.0f, 160.0f);
    headless.frame([&] {
        paint(ScreenPaintInput{.painter = kavri::testing::frame_painter(),
                               .values = values,
                               .rect = kRect,
                               .primary = kPrimary,
                               .secondary = kSecondary,
                               .time = s.time,
                               .phase = s.phase,
                               .level = s.level,
                               .lit = s.lit});
    });
    return headless.drawn().vertices;
}

// The match is exact, so vertices of an anti-aliased rim, whose opacity differs, drop out and the
// points left belong to the opaque part of a shape.
std::vector<Point> of_colour(const std::vector<DrawnVertex>& vertices, Color colour) {
    std::vector<Point> out;
    for (const DrawnVertex& v : vertices) {
        if (v.color == colour) out.push_back(v.position);
    }
    return out;
}

// Groups of points closer than `gap` to the previous one of the group, in drawing order.
std::vector<Point> cluster_centres(const std::vector<Point>& points, float gap = 6.0f) {
    std::vector<std::vector<Point>> groups;
    for (const Point p : points) {
        // The distance is taken from the group's first point, so a group cannot creep along a row
        // of points. Only the latest group is looked at: points that return to an earlier place
        // open a new group, and the count relies on each dot's vertices being drawn in one run.
        if (groups.empty() || std::hypot(p.x - groups.back().front().x, p.y - groups.back().front().y) > gap) {
            groups.push_back({});
        }
        groups.back().push_back(p);
    }
    std::vector<Point> centres;
    for (const auto& g : groups) {
        Point c{};
        // The mean is summed in parts. A group gets its first point as soon as it is opened, so
        // the division is never by zero.
        for (const Point p : g) c = {c.x + p.x / g.size(), c.y + p.y / g.size()};
        centres.push_back(c);
    }
    return centres;
}

// Turns a fraction of the width into a frame position: 0.24 gives 20 + 0.24 x 300 = 92.
float x_at(float t) { return kRect.left + t * kRect.width(); }
// The same for the height, counted downward from the top: 2/68 gives about 22.9 and 64/68 about
// 114.1.
float y_at(float f) { return kRect.top + f * kRect.height(); }

// Checks that control values beyond the drawn range stop at its ends, then that unlit figures
// stand still.
TEST(VoiceScreenFigures, GateThresholdDeesserHumpAndUnlitClocks) {
    // The gate's threshold line: its secondary colour at 0.72.
    const auto gate_line_y = [](float threshold) {
        const auto drawn = draw(paint_gate_screen, values_of(ModuleKind::Gate, {{"threshold", threshold}}));
        const auto line = of_colour(drawn, kavri::scale_opacity(kSecondary, 0.72f));
        float sum = 0.0f;
        for (const Point p : line) sum += p.y;
        // The mean height of the line's vertices is its centre. Without a match the result is -1,
        // which lies outside the rectangle and so fails the comparison.
        return line.empty() ? -1.0f : sum / line.size();
    };
    // The de-esser's only marker dot sits at the hump.
    const auto hump_x = [](float freq) {
        const auto dots = cluster_centres(
            of_colour(draw(paint_deesser_screen, values_of(ModuleKind::Deesser, {{"freq", freq}})), kCore));
        // Anything other than exactly one dot gives -1, so a missing or an extra marker fails as
        // well as a misplaced one.
        return dots.size() == 1 ? dots[0].x : -1.0f;
    };
    // The measurement is a function so that it runs inside the loop, under the trace that names
    // the case. Both gate ends fit (-16 - threshold) / 68: -18 dB gives 2/68 and -80 dB gives
    // 64/68. The cases at 0 and -120 dB expect those same two places, which shows the clamping.
    struct Case {
        const char* name;
        std::function<float()> measure;
        float expected;
    } const cases[] = {
        {"gate -18 dB", [&] { return gate_line_y(-18.0f); }, y_at(2.0f / 68.0f)},
        {"gate above -18 dB", [&] { return gate_line_y(0.0f); }, y_at(2.0f / 68.0f)},
        {"gate -80 dB", [&] { return gate_line_y(-80.0f); }, y_at(64.0f / 68.0f)},
        {"gate below -80 dB", [&] { return gate_line_y(-120.0f); }, y_at(64.0f / 68.0f)},
        {"de-esser below 2500 Hz", [&] { return hump_x(1000.0f); }, x_at(0.24f)},
        {"de-esser above 12000 Hz", [&] { return hump_x(16000.0f); }, x_at(0.88f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a point: the line's stroke and the dot's rim are symmetric about their centres.
        EXPECT_NEAR(c.measure(), c.expected, 0.5f);
    }

    // Unlit, the pitch and gate pictures ignore the clock and the de-esser its level.
    struct Frozen {
        // The signals a and b differ only in what the unlit picture has to ignore: time and phase
        // for pitch and gate, level alone for the de-esser.
        const char* name;
        Paint paint;
        ModuleKind kind;
        Signals a;
        Signals b;
    } const frozen[] = {
        {"pitch", paint_pitch_screen, ModuleKind::Pitch, {1.0f, 0.1f, 0.0f, false}, {4.0f, 0.7f, 0.0f, false}},
        {"gate", paint_gate_screen, ModuleKind::Gate, {1.0f, 0.1f, 0.0f, false}, {4.0f, 0.7f, 0.0f, false}},
        {"de-esser", paint_deesser_screen, ModuleKind::Deesser, {0.85f, 0.0f, 0.0f, false}, {0.85f, 0.0f, 1.0f, false}},
    };
    for (const Frozen& f : frozen) {
        SCOPED_TRACE(f.name);
        const auto values = values_of(f.kind, {});
        const auto first = draw(f.paint, values, f.a);
        const auto second = draw(f.paint, values, f.b);
        // Equal sizes are asserted first because the loop indexes both lists with one counter.
        ASSERT_EQ(first.size(), second.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(first[i].position, second[i].position) << i;
        }
        // Lit, the same change moves the picture.
        Signals lit_a = f.a;
        // Without this second half a painter that ignored its signals altogether would pass the
        // unlit comparison.
        Signals lit_b = f.b;
        lit_a.lit = lit_b.lit = true;
        const auto moving_a = draw(f.paint, values, lit_a);
        const auto moving_b = draw(f.paint, values, lit_b);
        // A different number of vertices already counts as movement. The loop is then skipped,
        // which also keeps the index within both lists.
        bool moved = moving_a.size() != moving_b.size();
        for (std::size_t i = 0; !moved && i < moving_a.size(); ++i)
            moved = !(moving_a[i].position == moving_b[i].position);
        EXPECT_TRUE(moved);
    }
}

// Compares curve positions with the formulas behind them, and counts dots where a setting adds or
// removes a voice.
TEST(ToneScreenFigures, CompressorEqHarmonizerAndChorus) {
    // Unlit, the compressor's first dot (left of the needle gauge) sits on the
    // curve at the threshold; its hub is the second, at the gauge.
    const auto compressor_dot = [](const Controls& controls) {
        // Only the unlit picture draws its dots in the half-strength primary colour searched for
        // below; the literal there equals kPrimary.
        Signals unlit;
        unlit.lit = false;
        const auto dots =
            cluster_centres(of_colour(draw(paint_compressor_screen, values_of(ModuleKind::Comp, controls), unlit),
                                      kavri::scale_opacity(Color::rgb(0xFF4060), 0.5f)));
        // Drawing order decides which dot this is: the curve's dot has to be painted before the
        // gauge's hub. With no dot the point lies outside the rectangle.
        return dots.empty() ? Point{-1.0f, -1.0f} : dots.front();
    };
    // The graph's own scale: -48 to 0 dB of input over the left 68 % of the width, -48 to 0 dB of
    // output from the bottom up. An input of -20 and an output of -17 dB give x = 20 + 28/48 x 204
    // = 139 and y = 120 - 31/48 x 100, about 55.4.
    const auto graph = [](float in_db, float out_db) {
        return Point{kRect.left + (48.0f + in_db) / 48.0f * 0.68f * kRect.width(),
                     kRect.bottom - (48.0f + out_db) / 48.0f * kRect.height()};
    };
    // In the first case the expected output is -20 + 0.3 x 10 = -17 dB. In the second the dot sits
    // at 0 dB, the top of the input range, where even a ratio of 8 has nothing above the threshold
    // to reduce.
    struct DotCase {
        const char* name;
        Controls controls;
        Point expected;
    } const dots[] = {
        {"ratio 1 with blend 1 is the unity line raised by 0.3 x makeup",
         {{"threshold", -20.0f}, {"ratio", 1.0f}, {"blend", 1.0f}, {"makeup", 10.0f}},
         graph(-20.0f, -17.0f)},
        {"threshold 0 leaves the unity line",
         {{"threshold", 0.0f}, {"ratio", 8.0f}, {"blend", 1.0f}, {"makeup", 0.0f}},
         graph(0.0f, 0.0f)},
    };
    for (const DotCase& c : dots) {
        SCOPED_TRACE(c.name);
        const Point dot = compressor_dot(c.controls);
        EXPECT_NEAR(dot.x, c.expected.x, 0.5f);
        EXPECT_NEAR(dot.y, c.expected.y, 0.5f);
    }

    // The EQ's area fill runs through the curve's points exactly: with flat
    // gains its ends lie on the middle line unless an edge rolls them off.
    const auto eq_ends_at_middle = [](float hpf, float lpf) {
        const auto drawn = draw(
            paint_vocal_eq_screen,
            values_of(ModuleKind::Eq,
                      {{"body", 0.0f}, {"mud", 0.0f}, {"presence", 0.0f}, {"air", 0.0f}, {"hpf", hpf}, {"lpf", lpf}}));
        const float mid = 0.5f * (kRect.top + kRect.bottom);
        bool left = false;
        bool right = false;
        for (const DrawnVertex& v : drawn) {
            // Flat gains put the curve at y = 70. The narrow tolerance matters, since a slight
            // roll-off at an edge must already count as off the line.
            if (std::abs(v.position.y - mid) > 0.01f) continue;
            left = left || std::abs(v.position.x - kRect.left) < 0.01f;
            right = right || std::abs(v.position.x - kRect.right) < 0.01f;
        }
        return std::pair{left, right};
    };
    // The widest filter settings leave both ends flat. Each of the next two checks moves one
    // filter and expects only its own side to leave the middle: the high-pass the left, the
    // low-pass the right.
    EXPECT_EQ(eq_ends_at_middle(20.0f, 20000.0f), std::pair(true, true));
    EXPECT_EQ(eq_ends_at_middle(300.0f, 20000.0f), std::pair(false, true));
    EXPECT_EQ(eq_ends_at_middle(20.0f, 5000.0f), std::pair(true, false));

    // Lit, each drawn side voice of the harmonizer carries a marker dot.
    const auto harmonizer_dots = [](float voice2) {
        return cluster_centres(
                   of_colour(draw(paint_harmonizer_screen, values_of(ModuleKind::Harmonizer, {{"voice2", voice2}})),
                             kCore))
            .size();
    };
    EXPECT_EQ(harmonizer_dots(0.0f), 1u);  // "Off": the upper voice only
    // Any setting other than "Off" would bring the second side voice; 3 stands in for them here.
    EXPECT_EQ(harmonizer_dots(3.0f), 2u);

    // The chorus's LFO dot at x = centre + 0.38 w (0.25 + 0.75 depth) sin(cycles x time).
    const float time = std::numbers::pi_v<float> / 10.0f;
    // At this time one cycle gives sin(pi/10), about 0.31, and five cycles give sin(pi/2) = 1, so
    // the two rates land far apart: x is about 205 for the first and 284 for the second.
    struct ChorusCase {
        const char* name;
        float rate;
        float cycles;
    } const chorus[] = {{"0.05 Hz gives 1 cycle", 0.05f, 1.0f}, {"5 Hz gives 5 cycles", 5.0f, 5.0f}};
    for (const ChorusCase& c : chorus) {
        SCOPED_TRACE(c.name);
        Signals s;
        s.time = time;
        const auto dots = cluster_centres(of_colour(
            draw(paint_chorus_screen, values_of(ModuleKind::Chorus, {{"rate", c.rate}, {"depth", 1.0f}}), s), kCore));
        ASSERT_EQ(dots.size(), 1u);
        // With depth 1 the factor 0.25 + 0.75 x depth is 1 and drops out of the expected position.
        EXPECT_NEAR(dots[0].x, 0.5f * (kRect.left + kRect.right) + 0.38f * kRect.width() * std::sin(c.cycles * time),
                    0.5f);
    }
}

// Covers tap counts, axis limits that depend on the sample rate, label visibility, and marks that
// must stay visible at their smallest setting.
TEST(SpaceScreenFigures, DelayLimiterDynamicEqExpanderSuppressorAndDetune) {
    const float mid = 0.5f * (kRect.top + kRect.bottom);
    // Delay taps: lit cores for the first six, unlit half-strength dots after them.
    struct DelayCase {
        // Both dot counts are given, so a tap drawn in the wrong style fails twice. At 40 ms the
        // ten taps split into six lit and four dim ones.
        const char* name;
        float time_ms;
        float feedback;
        std::size_t lit_dots;
        std::size_t dim_dots;
    } const delays[] = {
        {"1200 ms: taps at 0 and 1200 ms", 1200.0f, 0.5f, 2, 0},
        {"40 ms: ten taps", 40.0f, 0.5f, 6, 4},
    };
    for (const DelayCase& c : delays) {
        SCOPED_TRACE(c.name);
        const auto drawn =
            draw(paint_delay_screen,
                 values_of(ModuleKind::Delay, {{"time", c.time_ms}, {"feedback", c.feedback}, {"routing", 0.0f}}));
        EXPECT_EQ(cluster_centres(of_colour(drawn, kCore)).size(), c.lit_dots);
        const auto dim = of_colour(drawn, kavri::scale_opacity(kPrimary, 0.5f));
        // Dim taps may take either ink, so both colours are counted and added; the result does not
        // depend on which side a tap falls.
        const auto dim_b = of_colour(drawn, kavri::scale_opacity(kSecondary, 0.5f));
        EXPECT_EQ(cluster_centres(dim).size() + cluster_centres(dim_b).size(), c.dim_dots);
    }
    {
        SCOPED_TRACE("feedback 0 keeps the 3-point minimum after the second tap");
        const auto tips = cluster_centres(
            of_colour(draw(paint_delay_screen,
                           values_of(ModuleKind::Delay, {{"time", 200.0f}, {"feedback", 0.0f}, {"routing", 0.0f}})),
                      kCore));
        ASSERT_EQ(tips.size(), 6u);
        // The check starts at the third tip. With no feedback the later taps would have no height,
        // yet they are expected 3 points above the middle, at y = 67.
        for (std::size_t i = 2; i < tips.size(); ++i) EXPECT_NEAR(tips[i].y, mid - 3.0f, 0.3f) << i;
    }
    {
        SCOPED_TRACE("limiter ceiling at 0 dB");
        const float ceiling = y_at(0.08f);
        // Full level at time 2 gives the limiter a signal to hold down.
        const auto drawn =
            draw(paint_limiter_screen, values_of(ModuleKind::Limiter, {{"ceiling", 0.0f}}), {2.0f, 0.0f, 1.0f, true});
        // Starting from the bottom edge lets the minimum find the highest vertex. If neither fill
        // colour is found, the value stays at 120 and the comparison fails.
        float top = kRect.bottom;
        for (const Color c : {kavri::scale_opacity(kPrimary, 0.36f), kavri::scale_opacity(kSecondary, 0.36f)}) {
            for (const Point p : of_colour(drawn, c)) top = std::min(top, p.y);
        }
        // Filled shapes keep their opaque part half a point inside the anti-aliased rim.
        EXPECT_NEAR(top, ceiling + 0.5f, 0.01f);
    }
    {
        SCOPED_TRACE("dynamic EQ at 8000 Hz: axis to 3920 Hz, band clamped to 3600 Hz");
        const Rect plot = kRect.expanded(-3.0f);
        // This painter also takes the frequency and the sample rate, and the frame leaves time,
        // phase, level and lit at the defaults of ScreenPaintInput.
        const auto drawn = [&] {
            static kavri::testing::HeadlessContext headless(360.0f, 160.0f);
            headless.frame([&] {
                paint_dynamic_eq_screen(
                    {.painter = kavri::testing::frame_painter(),
                     .values = values_of(ModuleKind::DynamicEq, {{"freq", 6000.0f}, {"gain", 6.0f}}),
                     .rect = kRect,
                     .primary = kPrimary,
                     .secondary = kSecondary},
                    6000.0f, 8000);
            });
            return headless.drawn().vertices;
        }();
        const auto fill = of_colour(drawn, kavri::scale_opacity(kPrimary, 0.25f));
        ASSERT_FALSE(fill.empty());
        // The axis is logarithmic from 20 Hz. Its end is 0.49 x 8000 = 3920 Hz and the band stops
        // at 0.45 x 8000 = 3600 Hz, although 6000 Hz was asked for. That places the band at 23 +
        // 0.984 x 294, about 312.3, just short of the plot's right edge at 317.
        const float band_x = plot.left + std::log(3600.0f / 20.0f) / std::log(3920.0f / 20.0f) * plot.width();
        // A fill vertex exactly at the band shows that the curve has a point of its own there.
        EXPECT_TRUE(std::any_of(fill.begin(), fill.end(), [&](Point p) { return std::abs(p.x - band_x) < 0.01f; }));
        float right = plot.left;
        for (const Point p : fill) right = std::max(right, p.x);
        EXPECT_NEAR(right, plot.right, 0.01f);
    }

    ViewFrames frames(360.0f, 160.0f);
    const kavri::TextCatalog catalog = text_catalog_for(kavri::UiLanguage::English);
    const auto labelled = [&](const std::function<void(const ScreenPaintInput&)>& paint, const std::string& text) {
        // The closure refers to the paint argument, so the frame has to run before this call
        // returns; the next call replaces the closure before it draws again.
        frames.draw = [&] {
            paint({.painter = kavri::testing::frame_painter(),
                   .rect = kRect,
                   .primary = kPrimary,
                   .secondary = kSecondary});
        };
        frames.frame();
        return frames.text_origin(text, 8.0f).has_value();
    };
    const auto expander = [&](float range) {
        // The range is copied because the returned closure outlives the call. The catalogue is
        // held by reference and lives until the test ends.
        return [&, range](const ScreenPaintInput& in) {
            ScreenPaintInput e = in;
            e.values = values_of(ModuleKind::Expander, {{"range", range}});
            paint_expander_screen(e, range, catalog);
        };
    };
    const auto suppressor = [&](std::uint32_t rate) {
        return [&, rate](const ScreenPaintInput& in) {
            ScreenPaintInput e = in;
            e.values = values_of(ModuleKind::ResonanceSuppressor, {});
            paint_suppressor_screen(e, rate, {}, catalog);
        };
    };
    // The 4k case keeps the hidden 10k case honest: labels are still drawn at 22050 Hz, so the
    // missing one is not just an empty axis.
    struct LabelCase {
        const char* name;
        std::function<void(const ScreenPaintInput&)> paint;
        const char* text;
        bool shown;
    } const labels[] = {
        {"expander range 30: 36 dB axis", expander(30.0f), "36", true},
        {"expander range 0: 12 dB axis", expander(0.0f), "12", true},
        {"suppressor at 22050 Hz hides 10k", suppressor(22050), "10k", false},
        {"suppressor at 22050 Hz shows 4k", suppressor(22050), "4k", true},
        {"suppressor at 48000 Hz shows 10k", suppressor(48000), "10k", true},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelled(c.paint, c.text), c.shown);
    }

    {
        SCOPED_TRACE("stereo detune: pan -1 and level 0");
        const auto drawn = draw([&](const ScreenPaintInput& in) { paint_detune_screen(in, false, catalog); },
                                values_of(ModuleKind::StereoDetune, {{"pan_a", -1.0f}, {"level_a", 0.0f}}));
        const auto dot = of_colour(drawn, kavri::scale_opacity(kPrimary, 0.48f));
        ASSERT_FALSE(dot.empty());
        const Point c = cluster_centres(dot).front();
        // The 3-point inset of the plot plus 3 more points put the dot at x = 26, so a full left
        // pan stays inside the frame.
        EXPECT_NEAR(c.x, kRect.left + 3.0f + 3.0f, 0.3f);
        float radius = 0.0f;
        // The radius runs over all vertices of this colour, not just the first group, so a second
        // dot elsewhere would fail the check too.
        for (const Point p : dot) radius = std::max(radius, std::hypot(p.x - c.x, p.y - c.y));
        // A 2-point dot: its opaque part ends half a point inside the anti-aliased rim.
        EXPECT_NEAR(radius, 1.5f, 0.15f);
    }
}

}  // namespace
}  // namespace sorvint::testing
