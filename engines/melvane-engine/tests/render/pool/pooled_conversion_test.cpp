/*
 * Converts stereo noise from 44100 to 48000 Hz, with and without a render pool, and requires the
 * same bytes each time. The serial results are made first and serve as the reference. The order of
 * the later steps matters: the pool has to be still unbuilt for the short take, is started by the
 * long one, and is then locked by the test itself.
 */
#include "engine/render/pooled_conversion.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace engine {
namespace {

pcm::AudioBuffer noise(std::uint64_t frames) {
    // The fixed seed makes every run use the same samples, and makes the short take equal to the
    // first 1000 frames of the long one.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames), 44100, false};
    for (float& s : b.samples) s = sample(rng);
    return b;
}

// Comparing bytes is stricter than comparing floats, for example 0.0 and -0.0 differ. The size
// test comes first so that memcmp stays inside both buffers.
bool same_bytes(const pcm::AudioBuffer& a, const pcm::AudioBuffer& b) {
    return a.samples.size() == b.samples.size() &&
           std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0;
}

// A short conversion leaves the pool unbuilt; a long one runs on it, holds the
// render lock only while it runs, and runs serially while another render holds
// it; every answer is the serial pass's.
TEST(PooledConversion, LongConversionsTakeTheRenderPoolForTheirBlocksOnly) {
    const RenderPool pool(6, std::uint64_t{1} << 30);
    const pcm::AudioBuffer short_take = noise(1000);
    const pcm::AudioBuffer long_take = noise(40000);
    const auto short_serial = resample::convert_sample_rate(short_take, 48000);
    const auto long_serial = resample::convert_sample_rate(long_take, 48000);
    ASSERT_TRUE(short_serial && long_serial);

    const auto short_pooled = resample::convert_sample_rate(short_take, 48000, render_pool_conversion(&pool));
    ASSERT_TRUE(short_pooled.has_value());
    EXPECT_TRUE(same_bytes(*short_pooled, *short_serial));
    EXPECT_EQ(pool.running_threads(), 0u) << "a short conversion builds no pool";

    const auto long_pooled = resample::convert_sample_rate(long_take, 48000, render_pool_conversion(&pool));
    ASSERT_TRUE(long_pooled.has_value());
    EXPECT_TRUE(same_bytes(*long_pooled, *long_serial));
    EXPECT_EQ(pool.running_threads(), 6u);
    // The temporary context gives the lock back at the end of this statement, otherwise the next
    // one could not take it.
    EXPECT_EQ(parallel_render_context(pool).kind(), RenderContext::Kind::Locked) << "the render lock was released";

    // Kept in a named variable so that the lock stays taken during the conversion below.
    const RenderContext other = parallel_render_context(pool);
    ASSERT_EQ(other.kind(), RenderContext::Kind::Locked);
    const auto while_held = resample::convert_sample_rate(long_take, 48000, render_pool_conversion(&pool));
    ASSERT_TRUE(while_held.has_value());
    EXPECT_TRUE(same_bytes(*while_held, *long_serial));

    const auto unpooled = resample::convert_sample_rate(long_take, 48000, render_pool_conversion(nullptr));
    ASSERT_TRUE(unpooled.has_value());
    EXPECT_TRUE(same_bytes(*unpooled, *long_serial));
}

}  // namespace
}  // namespace engine
