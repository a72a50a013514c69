#include "recording/take_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// A run captured at another rate is converted when the take finishes; on the
// render pool the take is the serial one to the byte.
TEST(TakeBuffer, ARunOfAnotherRateConvertsOnThePoolAsSerially) {
    std::vector<float> first(4800);
    std::vector<float> run(44100);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = 0.5f * std::sin(0.02f * static_cast<float>(i));

    const RenderPool pool(6, std::uint64_t{1} << 30);
    std::vector<pcm::AudioBuffer> takes;
    for (const RenderPool* p : {static_cast<const RenderPool*>(nullptr), &pool}) {
        TakeBuffer take(p);
        ASSERT_EQ(take.append(first, 48000).value(), first.size());
        ASSERT_EQ(take.append(run, 44100).value(), run.size());
        auto finished = take.finish();
        ASSERT_TRUE(finished.has_value());
        takes.push_back(std::move(*finished));
    }
    EXPECT_EQ(pool.running_threads(), 6u) << "the run was converted on the pool";
    ASSERT_EQ(takes[0].samples.size(), first.size() + 48000);
    ASSERT_EQ(takes[1].samples.size(), takes[0].samples.size());
    EXPECT_EQ(std::memcmp(takes[0].samples.data(), takes[1].samples.data(), takes[0].samples.size() * sizeof(float)),
              0);
}

}  // namespace
}  // namespace engine
