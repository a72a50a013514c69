// The formant settings against their golden texts.

#include <gtest/gtest.h>

#include <vector>

#include "fx/formant_shift_json.hpp"
#include "record_golden.hpp"

namespace fx {
namespace {

// Covers the defaults, ordinary values with 0.1f, which binary cannot hold exactly, and very small
// and large exponents with a negative zero, whose sign is easily lost in text.
TEST(FormantRecordsGolden, WritersMatchTheStoredTexts) {
    const std::vector<FormantSettings> settings = {{}, {-3.5f, 0.1f, 24.0f}, {1e-7f, 2.5e13f, -0.0f}};
    json::testing::expect_golden(json::testing::golden("formant_settings", settings,
                                                       json::testing::list_writer(write_formant_settings),
                                                       json::testing::list_reader(read_formant_settings)));
}

}  // namespace
}  // namespace fx
