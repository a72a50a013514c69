// The inspector's note faders and pitch-nudge buttons stand out at 3:1 from
// the panel they sit on, and the labels the page paints itself read at 4.5:1
// on their fills, in both appearances and with every accent.
#include <gtest/gtest.h>

#include "app/views/workspace/note_fader.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "kavri_studio/waveform_preview.hpp"
#include "views/workspace/note_controls.hpp"
#include "views/workspace/page.hpp"

namespace app::views {
namespace {

using kavri::contrast_ratio;
using kavri::kControlContrast;

TEST(ControlContrast, FaderTracksThumbsAndNudgeButtonsReachThreeToOneInBothAppearances) {
    kavri::testing::HeadlessContext headless;
    for (const auto& [name, palette] : kavri::testing::every_palette(headless.kit())) {
        SCOPED_TRACE(name);
        for (const bool overridden : {false, true}) {
            for (const bool lit : {false, true}) {
                SCOPED_TRACE(overridden ? "overridden" : "inherited");
                SCOPED_TRACE(lit ? "hovered" : "at rest");
                const FaderColours c = note_fader_colours(palette, overridden, lit);
                EXPECT_GE(contrast_ratio(c.groove_line, palette.surface), kControlContrast) << "the track";
                EXPECT_GE(contrast_ratio(c.value, c.groove), kControlContrast) << "the value part";
                EXPECT_GE(contrast_ratio(c.thumb_line, palette.surface), kControlContrast) << "the thumb";
                EXPECT_GE(contrast_ratio(c.thumb_line, c.groove), kControlContrast) << "the thumb on its track";
            }
        }
        EXPECT_GE(contrast_ratio(nudge_button_outline(palette), palette.surface), kControlContrast)
            << "the nudge buttons";
    }
}

TEST(ControlContrast, TheOverviewLabelReadsAtFourAndAHalfToOneOnTheStrip) {
    kavri::testing::HeadlessContext headless;
    for (const auto& [name, palette] : kavri::testing::every_palette(headless.kit())) {
        SCOPED_TRACE(name);
        const kavri::Color strip = kavri_studio::waveform_preview_well(kavri_studio::WaveformStyle::Bars, palette);
        // As drawn: a translucent colour would show lighter than its stored bytes.
        EXPECT_GE(kavri::contrast_ratio(kavri::blend_over(overview_label_colour(palette), strip), strip),
                  kavri::kTextContrast);
    }
}

}  // namespace
}  // namespace app::views
