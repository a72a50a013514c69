// The render and export settings against their golden texts.

#include <gtest/gtest.h>

#include <vector>

#include "codec/export_settings.hpp"
#include "record_golden.hpp"

namespace codec {
namespace {

using json::testing::list_reader;
using json::testing::list_writer;

// Each case ties a list of values to the writer and reader of its record type, so one stored text
// can serve both directions.
TEST(SettingsRecordsGolden, WritersMatchTheStoredTexts) {
    const std::vector<RenderSettings> renders = {new_render_settings(48000),
                                                 {8000, RenderQuality::Preview, RenderEngine::Classic}};
    // The rows mix the project defaults with both dither forms, the largest 64-bit seed and MIDI,
    // which has no encoding.
    const std::vector<ExportSettings> exports = {
        new_export_settings(44100),
        {96000, ExportFormat::audio(AudioEncoding::Flac16), TpdfDither{~0ULL}},
        {48000, ExportFormat::audio(AudioEncoding::Wav24), TpdfDither{42}},
        {22050, ExportFormat::midi(), NoDither{}},
    };
    const json::testing::GoldenRecord cases[] = {
        json::testing::golden("render_settings", renders, list_writer(write_render_settings),
                              list_reader(read_render_settings)),
        json::testing::golden("export_settings", exports, list_writer(write_export_settings),
                              list_reader(read_export_settings)),
    };
    // Changing, adding or reordering a value above alters the written text, so the stored text has
    // to change with it.
    for (const auto& c : cases) json::testing::expect_golden(c);
}

}  // namespace
}  // namespace codec
