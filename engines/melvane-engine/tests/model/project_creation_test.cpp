/*
 * Creates projects and tracks and checks the rules for a new project's name and sample rate, the
 * values it starts with, and that new tracks fit into it. A table runs names and rates at and just
 * beyond their limits through create_project and compares the whole error text. The other tests
 * read the defaults back field by field, so a changed default has to be changed here too.
 */
#include "engine/model/project_creation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/model/project_validation.hpp"

namespace engine {
namespace {

constexpr std::string_view kRate = "invalid project: project sample rate must be between 8000 and 192000 Hz";
constexpr std::string_view kName = "invalid project: name must contain 1 to 255 UTF-8 bytes";

TEST(ProjectCreation, ChecksNameAndRate) {
    struct Case {
        const char* name;
        std::string project_name;
        std::uint32_t rate;
        std::string_view expected;  // empty: created
    };
    // Fills up to 252 bytes with 126 two-byte characters, then adds one of three bytes to land
    // exactly on 255, the longest name allowed. The limit counts bytes, not characters.
    std::string two_byte;
    while (two_byte.size() + 2 <= 252) two_byte += "\xc3\xa9";  // U+00E9
    two_byte += "\xe2\x82\xac";                                 // and one 3-byte character: 255 bytes
    ASSERT_EQ(two_byte.size(), 255u);
    // The case with an empty name and a rate of 7999 breaks both rules and expects the name error,
    // which fixes the order of the checks. U+0085 is a control character beyond ASCII, so a test
    // for small byte values would miss it, and the byte 0xff cannot occur in UTF-8.
    const Case cases[] = {
        {"lowest rate", "Song", 8000, ""},
        {"highest rate", "Song", 192000, ""},
        {"rate below", "Song", 7999, kRate},
        {"rate above", "Song", 192001, kRate},
        {"the name is checked before the rate", "", 7999, kName},
        {"a name of multi-byte characters, 255 bytes", two_byte, 48000, ""},
        {"only spaces", "    ", 48000, kName},
        {"256 bytes", std::string(256, 'x'), 48000, kName},
        {"a control character", "Song\x01", 48000, kName},
        {"U+0085", "Song\xc2\x85", 48000, kName},
        {"invalid UTF-8", "Song\xff", 48000, kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = create_project(c.project_name, c.rate);
        if (c.expected.empty()) {
            ASSERT_TRUE(project.has_value()) << project.error().message();
            EXPECT_EQ(project->name, c.project_name);
            // The one rate passed in has to reach both the render and the export settings.
            EXPECT_EQ(project->render_settings.sample_rate, c.rate);
            EXPECT_EQ(project->export_settings.sample_rate, c.rate);
        } else {
            ASSERT_FALSE(project.has_value());
            ASSERT_TRUE(std::holds_alternative<SessionError::Invalid>(project.error().value));
            EXPECT_EQ(project.error().message(), c.expected);
        }
    }
}

// Two projects made from the same arguments must differ in their id, so the id does not come from
// the name or the rate.
TEST(ProjectCreation, NewProjectDefaults) {
    const auto first = create_project("Song", 44100);
    const auto second = create_project("Song", 44100);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->id, second->id);
    EXPECT_TRUE(first->assets.empty());
    EXPECT_TRUE(first->tracks.empty());
    EXPECT_EQ(first->render_settings.quality, codec::RenderQuality::Final);
    EXPECT_EQ(first->render_settings.engine, codec::RenderEngine::Natural);
    EXPECT_EQ(first->export_settings.format, codec::ExportFormat::audio(codec::AudioEncoding::WavFloat));
    EXPECT_TRUE(std::holds_alternative<codec::NoDither>(first->export_settings.dither));
    EXPECT_EQ(first->tuning.concert_pitch_hz, 440.0);
    EXPECT_FALSE(first->tuning.rules.has_value());
    EXPECT_TRUE(first->tuning.automatic);
    EXPECT_EQ(first->formant, (fx::FormantSettings{0.0f, 1.0f, 0.0f}));
    const pitch::CorrectionParams& c = first->correction;
    EXPECT_EQ(c.modulation, 1.0f);
    EXPECT_EQ(c.vibrato_preserve, 1.0f);
    EXPECT_EQ(c.scale, 1.0f);
    // There are 1200 cents in an octave, so the starting limit is two octaves.
    EXPECT_EQ(c.limit_cents, 2400.0f);
    EXPECT_EQ(c.center, 0.0f);
    EXPECT_EQ(c.retune_ms, 0.0f);
}

// Checks both tracks alike, apart from their ids, which must be different and not nil even though
// the names are the same.
TEST(ProjectCreation, NewTracks) {
    const Track a = create_track("Lead");
    const Track b = create_track("Lead");
    EXPECT_NE(a.id, b.id);
    for (const Track* track : {&a, &b}) {
        EXPECT_FALSE(is_nil_id(track->id));
        EXPECT_EQ(track->name, "Lead");
        EXPECT_EQ(track->gain_db, 0.0f);
        EXPECT_EQ(track->pan, 0.0f);
        EXPECT_FALSE(track->mute);
        EXPECT_FALSE(track->solo);
        EXPECT_TRUE(track->clips.empty());
        EXPECT_EQ(track->correction, pitch::ParameterPatch{});
        EXPECT_FALSE(track->vocal_plugin.has_value());
    }
    // A new track joins a new project as it is.
    auto project = create_project("Song", 48000);
    ASSERT_TRUE(project.has_value());
    // Both tracks are called "Lead" and the project still validates, so track names need not be
    // unique.
    project->tracks = {a, b};
    EXPECT_TRUE(validate_project(*project).has_value());
}

}  // namespace
}  // namespace engine
