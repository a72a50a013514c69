// Render and export buffers through the companion stand-ins: the render path
// over the live registry and the export path through frozen snapshots.
#include "engine/plugins/offline_inserts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>

#include "engine/plugins/insert_registries.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "plugin_host_fixture.hpp"

namespace engine_test {
namespace {

// A session whose lead track carries the companion stand-in `stem`.
struct InsertedTrack {
    // The members initialise in declaration order: the lead id and the host both read the session,
    // so it has to be declared before them. A failed load is recorded with EXPECT, so the body of
    // the test still runs after it.
    explicit InsertedTrack(std::string_view stem)
        : session(two_track_session()),
          lead(track_at(session, 0)),
          host(host_with_companion(companion_fixture(stem), project_of(session))) {
        auto loaded = engine::load_companion_into_track(host, lead, std::nullopt);
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
        registry = engine::clone_fx_registry(host);
    }
    // Copies the entry out under the registry lock, which is released when the statement ends. The
    // copy still points at the live insert's rate cell and processor, so a test can lock those
    // without holding the registry. A track without an entry makes at() throw.
    engine::TrackInsertEntry entry() const { return registry->lock()->at(lead); }

    engine::EditingSession session;
    engine::TrackId lead;
    engine::TrackFxHost host;
    std::shared_ptr<engine::FxRegistry> registry;
};

// The fixture's call log in a file of its own while the value lives.
class FixtureCalls {
public:
    // The variable belongs to the whole process: with two of these alive, the later path would win
    // and the first to go would unset it for both.
    FixtureCalls() : path_(folder_.path() / "calls.log") { ::setenv("FIXTURE_CALL_LOG", path_.c_str(), 1); }
    ~FixtureCalls() { ::unsetenv("FIXTURE_CALL_LOG"); }
    // Counts the lines that contain the part, not its occurrences, so a line holding it twice adds
    // 1. A log that was never written does not open and gives 0.
    std::size_t count(std::string_view part) const {
        std::ifstream in(path_);
        std::size_t found = 0;
        for (std::string line; std::getline(in, line);) found += line.find(part) != std::string::npos;
        return found;
    }

private:
    TempFolder folder_;
    fs::path path_;
};

// The sample count is not checked against the layout, which lets the tests below build partial
// frames on purpose.
pcm::AudioBuffer buffer_of(pcm::ChannelLayout layout, std::vector<float> samples, std::uint32_t rate = 48000,
                           bool planar = false) {
    return pcm::AudioBuffer{layout, std::move(samples), rate, planar};
}

// Mono, sample i = (i + 1) / frames.
pcm::AudioBuffer mono_ramp(std::size_t frames, std::uint32_t rate = 48000) {
    std::vector<float> samples(frames);
    // Starting from i + 1 keeps the first sample off zero, so zeroed or shifted output differs
    // from the input. With 1000 frames the values run from 0.001 to 1.0.
    for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i + 1) / static_cast<float>(frames);
    return buffer_of(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

// Both sides of a mono buffer, interleaved, each sample scaled.
std::vector<float> doubled(const pcm::AudioBuffer& mono, float gain) {
    std::vector<float> out;
    // Each mono sample becomes one stereo frame: {0.5, 1} with a gain of 0.5 gives {0.25, 0.25,
    // 0.5, 0.5}.
    for (float x : mono.samples) out.insert(out.end(), {x * gain, x * gain});
    return out;
}

TEST(SplitStereoChannels, EachLayoutGivesItsLeftAndRight) {
    using L = pcm::ChannelLayout;
    struct Case {
        const char* name;
        pcm::AudioBuffer buffer;
        std::vector<float> left;
        std::vector<float> right;
    };
    // Incomplete frames are dropped. Five stereo samples hold two frames, so the 5 goes; planar,
    // the same five split into {1, 2} and {3, 4}. Seven samples in three channels also hold two
    // frames, and the third channel (3 and 6) is left out.
    const Case cases[] = {
        {"mono", buffer_of(L::mono(), {1, 2, 3}), {1, 2, 3}, {1, 2, 3}},
        {"stereo, odd last sample", buffer_of(L::stereo(), {1, 2, 3, 4, 5}), {1, 3}, {2, 4}},
        {"stereo planar", buffer_of(L::stereo(), {1, 2, 3, 4, 5}, 48000, true), {1, 2}, {3, 4}},
        {"three channels, partial frame", buffer_of(L::channels(3), {1, 2, 3, 4, 5, 6, 7}), {1, 4}, {2, 5}},
        {"one channel of a count", buffer_of(L::channels(1), {1, 2}), {1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [left, right] = engine::split_stereo_channels(c.buffer);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(InterleaveStereo, KeepsTheShorterSideAndZeroesWhatIsNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    // The right side has two samples, so two frames come out and the 3.0 is lost. The NaN on the
    // left and the infinity on the right each become 0 without disturbing the other side of their
    // frame.
    const std::vector<float> left{1.0f, std::nanf(""), 3.0f};
    const std::vector<float> right{-inf, 2.0f};
    const pcm::AudioBuffer out = engine::interleave_stereo(left, right, 44100);
    EXPECT_EQ(out.layout, pcm::ChannelLayout::stereo());
    EXPECT_EQ(out.sample_rate, 44100u);
    EXPECT_THAT(out.samples, ::testing::ElementsAre(1.0f, 0.0f, 0.0f, 2.0f));
}

TEST(RunOfflineInsertChain, AMonoBufferComesBackStereoThroughTheInsert) {
    InsertedTrack track("CompanionGain");
    const pcm::AudioBuffer input = mono_ramp(1000);
    const auto out = engine::run_offline_insert_chain(*track.registry, track.lead, input);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->layout, pcm::ChannelLayout::stereo());
    EXPECT_EQ(out->samples, doubled(input, 0.5f)) << "the stand-in's gain of 0.5 on both sides";

    struct Case {
        const char* name;
        pcm::AudioBuffer buffer;
    };
    // Each row lacks something the render needs: a channel, one whole frame (two samples cannot
    // fill three channels) or a rate. The answer is an empty optional, not an empty buffer.
    const Case unusable[] = {
        {"no channels", buffer_of(pcm::ChannelLayout::channels(0), {1, 2})},
        {"less than a frame", buffer_of(pcm::ChannelLayout::channels(3), {1, 2})},
        {"no rate", buffer_of(pcm::ChannelLayout::mono(), {1, 2}, 0)},
    };
    for (const Case& c : unusable) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(engine::run_offline_insert_chain(*track.registry, track.lead, c.buffer).has_value());
    }
    EXPECT_FALSE(engine::run_offline_insert_chain(*track.registry, track_at(track.session, 1), input).has_value())
        << "a track without an insert";
}

// The insert starts at 48000, so the first render has to set it up again for 44100. The second
// finds the rate cell already at 44100 and must leave the setup alone, hence one logged call for
// two renders.
TEST(RunOfflineInsertChain, ReactivatesOnceForANewRate) {
    InsertedTrack track("CompanionGain");
    FixtureCalls calls;
    ASSERT_TRUE(engine::run_offline_insert_chain(*track.registry, track.lead, mono_ramp(500, 44100)).has_value());
    ASSERT_TRUE(engine::run_offline_insert_chain(*track.registry, track.lead, mono_ramp(500, 44100)).has_value());
    EXPECT_EQ(calls.count("setupProcessing 44100"), 1u);
    EXPECT_EQ(*track.entry().activation_rate->lock(), 44100u);
}

// The bypass is set after the render may have passed its first look at the insert but before it
// can get the rate cell. The render must therefore look at the bypass again once it holds the
// cell.
TEST(RunOfflineInsertChain, ABypassWhileWaitingForTheRateCellKeepsTheTrackDry) {
    InsertedTrack track("CompanionGain");
    const engine::TrackInsertEntry entry = track.entry();
    // Declared outside the block because the future of std::async waits for its task when
    // destroyed. Inside, it would go before the cell's guard and wait for a render that is itself
    // waiting for that guard.
    std::future<std::optional<pcm::AudioBuffer>> render;
    {
        // The guard lives to the end of the block, so the bypass is in place before the render can
        // take the cell.
        auto cell = entry.activation_rate->lock();
        render = std::async(std::launch::async, [&] {
            return engine::run_offline_insert_chain(*track.registry, track.lead, mono_ramp(100));
        });
        // Let the render reach the cell; it finds the bypass either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine::set_insert_bypass(track.host, track.lead, true);
    }
    EXPECT_FALSE(render.get().has_value());
}

// The expected samples are compared exactly and in full length, so a shift by a single frame or a
// missing end fails the row as surely as a wrong value.
TEST(RunOfflineInsertChain, WhatTheInsertsGiveBackIsCleanAndLinedUp) {
    struct Case {
        const char* name;
        const char* stem;
        std::vector<float> first;  // rendered before, through the same insert
        pcm::AudioBuffer input;
        std::vector<float> expected;
    };
    const pcm::AudioBuffer ramp = mono_ramp(1000);
    std::vector<float> nan_zeroed = doubled(ramp, 1.0f);
    // The samples are interleaved, so a step of 8 is every fourth frame and both of its sides are
    // cleared: frames 0, 4, 8 and on, 250 of the 1000.
    for (std::size_t i = 0; i < nan_zeroed.size(); i += 8) nan_zeroed[i] = nan_zeroed[i + 1] = 0.0f;
    const Case cases[] = {
        {"not-a-number samples become 0", "CompanionNan", {}, ramp, nan_zeroed},
        {"latency 100 lines up with the input", "CompanionDelay100", {}, ramp, doubled(ramp, 1.0f)},
        {"no tail of the render before", "CompanionEcho", std::vector<float>(1000, 1.0f),
         buffer_of(pcm::ChannelLayout::mono(), std::vector<float>(600, 0.0f)), std::vector<float>(1200, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row loads an insert of its own, so the only earlier signal a processor can remember
        // is the row's own first buffer.
        InsertedTrack track(c.stem);
        // For the echo row this fills the processor with ones. The silent render that follows
        // would show any remainder as samples other than 0.
        if (!c.first.empty()) {
            ASSERT_TRUE(engine::run_offline_insert_chain(*track.registry, track.lead,
                                                         buffer_of(pcm::ChannelLayout::mono(), c.first))
                            .has_value());
        }
        const auto out = engine::run_offline_insert_chain(*track.registry, track.lead, c.input);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->samples, c.expected);
    }
}

// Clearing the processor's memory needs its lock. A render that skipped the reset when the lock
// was taken would return the echo of the loud buffer instead of silence, so it has to wait.
TEST(RunOfflineInsertChain, ARenderMeetingABusyProcessorWaitsAndStillResets) {
    InsertedTrack track("CompanionEcho");
    const pcm::AudioBuffer loud = buffer_of(pcm::ChannelLayout::mono(), std::vector<float>(1000, 1.0f));
    ASSERT_TRUE(engine::run_offline_insert_chain(*track.registry, track.lead, loud).has_value());
    std::future<std::optional<pcm::AudioBuffer>> render;
    {
        // The UI thread holds the processor (an editor, a state capture) as the render starts.
        auto busy = vst3host::lock_insert_processor(track.entry().insert);
        ASSERT_TRUE(busy.has_value());
        render = std::async(std::launch::async, [&] {
            return engine::run_offline_insert_chain(*track.registry, track.lead,
                                                    buffer_of(pcm::ChannelLayout::mono(), std::vector<float>(600)));
        });
        // Gives the render time to run into the held lock. If it starts later it finds the lock
        // free and the result is the same, so a slow machine cannot make the test fail here.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto out = render.get();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->samples, std::vector<float>(1200, 0.0f)) << "the echo of the render before leaked in";
}

// Two locks can be poisoned, the registry's and a single processor's, and the messages differ: the
// second names the plug-in class whose state could not be captured.
TEST(CaptureInsertsForExport, FailuresAreNamed) {
    {
        InsertedTrack track("CompanionGain");
        poison(*track.registry);
        EXPECT_EQ(engine::capture_export_inserts(track.host, std::vector{track.lead}).error(),
                  "track FX registry unavailable");
    }
    // A second insert is needed because the registry of the first stays poisoned.
    InsertedTrack track("CompanionGain");
    const engine::TrackInsertEntry entry = track.entry();
    poison(*entry.insert.processor);
    EXPECT_EQ(engine::capture_export_inserts(track.host, std::vector{track.lead}).error(),
              "Could not capture " + entry.class_record.name +
                  " for audio export (the shared VST3 processor is unavailable)");
}

// The capture freezes the bypass along with the insert. Lifting it on the live track afterwards
// must not reach the snapshot, or an edit made during an export would change its sound.
TEST(ExportThroughInsert, ATrackBypassedAtTheStartExportsDry) {
    InsertedTrack track("CompanionGain");
    engine::set_insert_bypass(track.host, track.lead, true);
    auto registry = engine::capture_export_inserts(track.host, std::vector{track.lead});
    ASSERT_TRUE(registry.has_value()) << registry.error();
    engine::set_insert_bypass(track.host, track.lead, false);
    EXPECT_FALSE((*registry)->is_track_insert_enabled(track.lead));
    auto exported = (*registry)->export_through_insert(track.lead, mono_ramp(100));
    // The result has two layers: the outer one tells whether the export worked, and an empty inner
    // one means the track has no processed audio and stays dry.
    ASSERT_TRUE(exported.has_value());
    EXPECT_FALSE(exported->has_value());
}

TEST(ExportThroughInsert, EveryCallStartsFromTheCapturedState) {
    InsertedTrack track("CompanionEcho");
    auto registry = engine::capture_export_inserts(track.host, std::vector{track.lead});
    ASSERT_TRUE(registry.has_value()) << registry.error();
    ASSERT_TRUE((*registry)->is_track_insert_enabled(track.lead));
    // An export registry answers the render call with nothing even though the track's insert is
    // enabled; processed audio comes from export_through_insert.
    EXPECT_FALSE((*registry)->run_offline_insert_chain(track.lead, mono_ramp(100)).has_value());
    const pcm::AudioBuffer input = mono_ramp(2000, 44100);
    auto first = (*registry)->export_through_insert(track.lead, input);
    auto second = (*registry)->export_through_insert(track.lead, input);
    ASSERT_TRUE(first.has_value() && first->has_value()) << (first ? "" : first.error().message());
    ASSERT_TRUE(second.has_value() && second->has_value());
    // An echo or any other state carried over from the first call would make the second buffer
    // differ.
    EXPECT_EQ(**first, **second);
    EXPECT_EQ((*first)->sample_rate, 44100u);
    ASSERT_EQ((*first)->samples.size(), 4000u) << "the input's length";
    // Index 2 * 480 is the left side of frame 480. The ramp gives 481 / 2000 there, and the echo
    // adds half of frame 0: 0.2405 + 0.00025 = 0.24075.
    EXPECT_EQ((*first)->samples[2 * 480], input.samples[480] + 0.5f * input.samples[0]) << "the echo is in";
    EXPECT_EQ(*track.entry().activation_rate->lock(), 48000u) << "the live insert is not touched";
}

TEST(ExportThroughInsert, AReplacementThatDoesNotLoadFailsTheExport) {
    InsertedTrack track("CompanionFixture");
    // Takes the raw snapshots instead of a finished registry, so that the test can alter a state
    // before the registry takes them over.
    auto snapshots = engine::capture_inserts_for_export(*track.registry, std::vector{track.lead});
    ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
    // The stand-in refuses a component state that begins with 'X'.
    snapshots->at(track.lead).state.component_state = vst3host::StateBytes{'X'};
    engine::ExportInsertRegistry registry(std::move(*snapshots));
    // Building the registry reports nothing; the refused state shows up at the first export. It
    // must come back as an error and not as a dry track, or the export would silently lose the
    // effect.
    auto exported = registry.export_through_insert(track.lead, mono_ramp(100));
    ASSERT_FALSE(exported.has_value());
    EXPECT_THAT(exported.error().message(),
                ::testing::StartsWith("Could not prepare track vocal insert for export ("));
}

}  // namespace
}  // namespace engine_test
