/*
 * Runs the counting, level and reading passes over a scripted source and checks their results,
 * their errors and how many packets they read before stopping. FakeSource supplies packets, errors
 * and a hook for cancelling mid-read, and packets() builds contiguous scripts with recognisable
 * sample values. A recording allocator exposes the capacities that the reading pass requests under
 * its byte budget.
 */
#include "pcm/source_passes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pcm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Comparable so that tests can check that a pass hands back the source's description unchanged.
struct FakeDescription {
    std::uint64_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint64_t> declared_frames;
    friend bool operator==(const FakeDescription&, const FakeDescription&) = default;
};

// Stands for an error of the source's own type, which the passes must return as it is instead of
// turning it into a fault.
struct FakeError {
    std::string text;
    friend bool operator==(const FakeError&, const FakeError&) = default;
};

struct FakePacket {
    std::uint64_t first_frame = 0;
    std::vector<float> samples;
};

// Plays back a script of packets and errors, then ends. `on_read` runs after
// each read with the number of reads so far.
struct FakeSource {
    using Description = FakeDescription;
    using Error = FakeError;

    FakeDescription spec;
    std::vector<std::variant<FakePacket, FakeError>> script;
    // May be empty; next_packet() tests it before calling.
    std::function<void(std::size_t)> on_read;
    // Counts every call of next_packet(), including those that return an error or the end of the
    // stream.
    std::size_t reads = 0;

    const FakeDescription& description() const { return spec; }

    std::expected<std::optional<DecodedPacket>, FakeError> next_packet() {
        // The index is taken before the increment, so the hook on the next line sees 1 during the
        // first read.
        const std::size_t at = reads++;
        if (on_read) on_read(reads);
        // Reading past the script keeps reporting the end, so an extra read shows up in the count
        // instead of failing.
        if (at >= script.size()) return std::nullopt;
        if (const auto* error = std::get_if<FakeError>(&script[at])) return std::unexpected(*error);
        const FakePacket& packet = std::get<FakePacket>(script[at]);
        return DecodedPacket{packet.first_frame, packet.samples};
    }
};

// Reports a mismatch with the stream concept here, before the pass templates are instantiated.
static_assert(SourceStream<FakeSource>);

using Error = SourcePassError<FakeError>;

// Contiguous packets of the given sample counts; sample i is i / 1024.
std::vector<std::variant<FakePacket, FakeError>> packets(std::uint64_t channels, std::vector<std::size_t> sizes) {
    std::vector<std::variant<FakePacket, FakeError>> script;
    std::uint64_t frame = 0;
    // Runs on across packets, so a lost, repeated or reordered sample is visible in the joined
    // output. Dividing by 1024 is exact in float for the sizes used here.
    std::size_t sample = 0;
    for (std::size_t n : sizes) {
        FakePacket packet{frame, {}};
        for (std::size_t i = 0; i < n; ++i) packet.samples.push_back(static_cast<float>(sample++) / 1024.0f);
        // Integer division drops a partial frame, so a size that is not a multiple of the channel
        // count gives a deliberately malformed packet.
        frame += n / channels;
        script.emplace_back(std::move(packet));
    }
    return script;
}

// Alternative 0 of the error holds a fault of the pass itself, alternative 1 the source's own
// error.
Error invalid(SourceInputError e) {
    return Error(std::in_place_index<0>, SourcePassFault{SourcePassFault::InvalidInput{e}});
}
Error fault(SourcePassFault f) { return Error(std::in_place_index<0>, std::move(f)); }

TEST(SourcePassFault, TextsMatchTheEngine) {
    using F = SourcePassFault;
    // The 1 << 66 case shows that the byte count is printed in full when it needs more than 64
    // bits.
    const std::pair<F, std::string> cases[] = {
        {{F::InvalidInput{SourceInputError::Format}},
         "invalid input: source must be mono or stereo at 8000 to 192000 Hz"},
        {{F::InvalidInput{SourceInputError::Packet}},
         "invalid input: source decoder produced an invalid or discontinuous PCM packet"},
        {{F::InvalidInput{SourceInputError::FrameOverflow}}, "invalid input: source frame count overflowed"},
        {{F::InvalidInput{SourceInputError::NoFrames}}, "invalid input: source has no audio frames"},
        {{F::Cancelled{}}, "operation cancelled"},
        {{F::ImportLimit{4004, 4000}}, "decoded audio needs 4004 PCM bytes, configured import limit is 4000"},
        {{F::ImportLimit{static_cast<unsigned __int128>(1) << 66, 8}},
         "decoded audio needs 73786976294838206464 PCM bytes, configured import limit is 8"},
        {{F::ImportAllocation{2000}}, "cannot allocate 2000 PCM samples"},
    };
    for (const auto& [f, text] : cases) EXPECT_EQ(f.message(), text);
    EXPECT_EQ(empty_source_error(), "source has no audio frames");
}

// Every failure that the three passes share, with the packets read before it.
TEST(SourcePasses, SharedFailures) {
    constexpr std::size_t kAtStart = 0;
    // No script reaches this read number, so the token stays uncancelled.
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::string name;
        FakeSource source;
        std::size_t cancel_at_read;  // kAtStart: before the pass; n: while packet n is read
        Error expected;
        // Expected calls of next_packet(). An empty stream needs 1, because only a read can reveal
        // the end; a bad format needs 0.
        std::size_t reads;
    };
    auto stereo = [](std::vector<std::variant<FakePacket, FakeError>> script, std::uint32_t rate = 48000) {
        return FakeSource{{2, rate, std::nullopt}, std::move(script), {}, 0};
    };
    // Builds a valid script and then replaces one sample, so that the value is the only thing
    // wrong with it.
    auto with_sample = [](std::vector<std::size_t> sizes, std::size_t packet, std::size_t index, float value) {
        auto script = packets(2, std::move(sizes));
        std::get<FakePacket>(script[packet]).samples[index] = value;
        return script;
    };
    // Moves the start of one packet while its samples stay valid, which breaks only the
    // continuity.
    auto starting_at = [](std::vector<std::size_t> sizes, std::size_t packet, std::uint64_t first) {
        auto script = packets(2, std::move(sizes));
        std::get<FakePacket>(script[packet]).first_frame = first;
        return script;
    };
    const Error cancelled = fault({SourcePassFault::Cancelled{}});
    // The case with 0 channels and a cancelled token fixes the order of checks: the format error
    // wins. In the continuity case 240 stereo samples are 120 frames, so a second packet at 100
    // overlaps the first.
    const Case cases[] = {
        {"3 channels", FakeSource{{3, 48000, std::nullopt}, packets(3, {3}), {}, 0}, kNever,
         invalid(SourceInputError::Format), 0},
        {"7999 Hz", stereo(packets(2, {4}), 7999), kNever, invalid(SourceInputError::Format), 0},
        {"192001 Hz", stereo(packets(2, {4}), 192001), kNever, invalid(SourceInputError::Format), 0},
        {"format before cancellation", FakeSource{{0, 48000, std::nullopt}, {}, {}, 0}, kAtStart,
         invalid(SourceInputError::Format), 0},
        {"cancelled before the first packet", stereo(packets(2, {4})), kAtStart, cancelled, 0},
        {"cancelled while the first packet is read", stereo(packets(2, {4, 4})), 1, cancelled, 1},
        {"no packets", stereo({}), kNever, invalid(SourceInputError::NoFrames), 1},
        {"discontinuous first packet", stereo(starting_at({4}, 0, 1)), kNever, invalid(SourceInputError::Packet), 1},
        {"second packet at 100 after 120 frames", stereo(starting_at({240, 20}, 1, 100)), kNever,
         invalid(SourceInputError::Packet), 2},
        {"3 samples in stereo", stereo(packets(2, {4, 3})), kNever, invalid(SourceInputError::Packet), 2},
        {"empty packet", stereo(packets(2, {4, 0})), kNever, invalid(SourceInputError::Packet), 2},
        {"NaN sample", stereo(with_sample({4, 4}, 1, 3, kNaN)), kNever, invalid(SourceInputError::Packet), 2},
        {"infinite sample", stereo(with_sample({4}, 0, 0, -kInf)), kNever, invalid(SourceInputError::Packet), 1},
        {"source error passes unchanged", stereo({FakePacket{0, {1, 2}}, FakeError{"codec broke"}}), kNever,
         Error(std::in_place_index<1>, FakeError{"codec broke"}), 2},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each pass its own copy of the source and a new token, so neither the read count
        // nor a cancellation carries over from the pass before.
        auto run = [&](auto pass) {
            FakeSource source = c.source;
            const concurrency::CancelToken token = concurrency::new_cancel_token();
            if (c.cancel_at_read == kAtStart) token.cancel();
            // Cancels while the read is still in progress, so a packet is returned with the token
            // already cancelled; the pass must notice that after the read.
            source.on_read = [&](std::size_t reads) {
                if (reads == c.cancel_at_read) token.cancel();
            };
            auto result = pass(source, token);
            EXPECT_EQ(source.reads, c.reads);
            return result;
        };
        const auto counted =
            run([](FakeSource& s, const concurrency::CancelToken& t) { return count_source_frames(s, t); });
        ASSERT_FALSE(counted.has_value());
        EXPECT_EQ(counted.error(), c.expected);

        // Made anew for each case because the pass writes into it. The layout is valid, so an
        // error can only come from the source or the token.
        auto bins = new_waveform_bins(1000, 4, 2);
        const auto levels =
            run([&](FakeSource& s, const concurrency::CancelToken& t) { return source_waveform_levels(s, t, *bins); });
        ASSERT_FALSE(levels.has_value());
        EXPECT_EQ(levels.error(), c.expected);

        const auto read = run([](FakeSource& s, const concurrency::CancelToken& t) {
            std::vector<float> samples;
            // A budget of 1 MiB is far above what these scripts hold, so the import limit cannot
            // hide the expected error.
            return read_source_pcm(s, t, samples, 1 << 20);
        });
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(SourcePasses, FrameCountOverflowIsRefused) {
    const float samples[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Four samples in stereo are two frames: kMax - 1 + 2 would wrap.
    EXPECT_EQ(detail::check_source_packet({kMax - 1, samples}, 2, kMax - 1).error(), SourceInputError::FrameOverflow);
    // One frame earlier the total lands exactly on kMax, which is still accepted.
    EXPECT_EQ(detail::check_source_packet({kMax - 2, samples}, 2, kMax - 2), std::uint64_t{2});
}

TEST(SourcePasses, CountAndLevelsAcceptTheFormatEdges) {
    // The largest finite value, a negative subnormal and both zeros are all finite, so the packet
    // check must let them through.
    const float extremes[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::denorm_min(), 0.0f,
                              -0.0f};
    struct Case {
        std::string name;
        FakeDescription spec;
        std::vector<std::size_t> sizes;
        std::uint64_t frames;
    };
    // The two rates are the inclusive limits of the accepted range. The second case has 12 samples
    // in stereo, hence 6 frames.
    const Case cases[] = {
        {"mono at 8000 Hz", {1, 8000, 5}, {3, 2}, 5},
        {"stereo at 192000 Hz", {2, 192000, std::nullopt}, {4, 6, 2}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource source{c.spec, packets(c.spec.channels, c.sizes), {}, 0};
        // Takes as many extremes as the packet had samples, 3 for mono and 4 for stereo, so the
        // frame positions of later packets stay right.
        std::get<FakePacket>(source.script[0]).samples.assign(std::begin(extremes), std::begin(extremes) + c.sizes[0]);
        const auto counted = count_source_frames(source, concurrency::new_cancel_token());
        ASSERT_TRUE(counted.has_value());
        EXPECT_EQ(counted->frames, c.frames);
        EXPECT_EQ(counted->description, c.spec);
        // The extra read is the one that finds the end of the stream.
        EXPECT_EQ(source.reads, c.sizes.size() + 1);
    }
}

TEST(SourcePasses, LevelsOfAStereoStream) {
    // Two packets of two frames each, placed so that the second begins at the edge between the two
    // bins.
    FakeSource source{
        {2, 44100, std::nullopt}, {FakePacket{0, {0.5f, -1.0f, 0.25f, 0.25f}}, FakePacket{2, {0, 0, -0.5f, 0}}}, {}, 0};
    auto bins = new_waveform_bins(4, 2, 2);
    const auto summary = source_waveform_levels(source, concurrency::new_cancel_token(), *bins);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->frames, 4u);
    const WaveformLevels levels = finish_waveform_bins(std::move(*bins));
    // One level with both bins, then one with the two merged.
    ASSERT_EQ(levels.size(), 2u);
    // The first bin sums 0.25 + 1 + 0.0625 + 0.0625 = 1.375 over four samples, and its peak is 1
    // because -1.0 counts by magnitude. In the second only -0.5 is nonzero, giving 0.25 over four.
    EXPECT_EQ(levels[0], (std::vector<WaveformLevel>{{0, 2, 1.0f, static_cast<float>(std::sqrt(1.375 / 4.0))},
                                                     {2, 4, 0.5f, static_cast<float>(std::sqrt(0.25 / 4.0))}}));
}

// Records every allocation size and refuses those above `fail_above` samples.
template <class T>
struct RecordingAllocator {
    using value_type = T;
    // Points to a log owned by the test, which must outlive every container using the allocator;
    // copies of the allocator write to the same log.
    std::vector<std::size_t>* sizes;
    std::size_t fail_above;

    // Containers may rebind the allocator to another element type, and this conversion carries the
    // log and limit along.
    template <class U>
    RecordingAllocator(const RecordingAllocator<U>& other) : sizes(other.sizes), fail_above(other.fail_above) {}
    RecordingAllocator(std::vector<std::size_t>* s, std::size_t limit) : sizes(s), fail_above(limit) {}

    T* allocate(std::size_t n) {
        // Throws before logging, so the log holds granted requests only.
        if (n > fail_above) throw std::bad_alloc();
        sizes->push_back(n);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    friend bool operator==(const RecordingAllocator&, const RecordingAllocator&) = default;
};

// The read pass under its byte budget: which capacities it reserves and where it stops.
TEST(SourcePasses, ReadUnderBudget) {
    struct Case {
        std::string name;
        std::vector<std::size_t> sizes;
        std::uint64_t budget_bytes;
        std::size_t fail_above;
        std::optional<SourcePassFault> expected;
        // Granted capacities in samples, in order; a refused request does not appear.
        std::vector<std::size_t> allocations;
        // Samples left in the vector when the pass ends, after a failure too.
        std::size_t kept_samples;
    };
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    // Sizes are mono samples of 4 bytes. 400 + 601 samples need 4004 bytes against 4000, and a
    // budget of 4003 still holds only 1000 whole samples. Capacity doubles from 1000 to 2000, but
    // 4000 would pass the cap of 12000 / 4 = 3000, so 3000 is requested. With refusals above 1500,
    // the request for 2000 fails and the first 1000 samples remain.
    const Case cases[] = {
        {"budget exactly reached", {400, 600}, 4000, kNever, std::nullopt, {400, 1000}, 1000},
        {"one sample over",
         {400, 601},
         4000,
         kNever,
         SourcePassFault{SourcePassFault::ImportLimit{4004, 4000}},
         {400},
         400},
        {"budget rounds down to whole samples",
         {1001},
         4003,
         kNever,
         SourcePassFault{SourcePassFault::ImportLimit{4004, 4003}},
         {},
         0},
        {"capacity doubles up to the cap", {1000, 1000, 1000}, 12000, kNever, std::nullopt, {1000, 2000, 3000}, 3000},
        {"capacity stops at the cap", {1000, 1000, 500}, 10000, kNever, std::nullopt, {1000, 2000, 2500}, 2500},
        {"failed reservation names the capacity",
         {1000, 1000},
         12000,
         1500,
         SourcePassFault{SourcePassFault::ImportAllocation{2000}},
         {1000},
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource source{{1, 16000, std::nullopt}, packets(1, c.sizes), {}, 0};
        std::vector<std::size_t> allocations;
        // The allocator writes to the log declared just above, so the log has to be declared
        // before the vector.
        std::vector<float, RecordingAllocator<float>> samples(RecordingAllocator<float>(&allocations, c.fail_above));
        std::vector<std::uint64_t> progress;
        const auto read =
            read_source_pcm_with_progress(source, concurrency::new_cancel_token(), samples, c.budget_bytes,
                                          [&](const FakeDescription& d, std::uint64_t frames) {
                                              EXPECT_EQ(d, source.spec);
                                              progress.push_back(frames);
                                          });
        EXPECT_EQ(allocations, c.allocations);
        ASSERT_EQ(samples.size(), c.kept_samples);
        // Checks that growth moved the earlier samples intact and that a refused packet left
        // nothing behind.
        for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], static_cast<float>(i) / 1024.0f);
        // In each of these cases every accepted packet needs exactly one allocation, so the
        // callback count equals the allocation count.
        EXPECT_EQ(progress.size(), c.allocations.size());
        if (c.expected) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), fault(*c.expected));
            // The refused packet has been read but not reported, which accounts for the one extra
            // read.
            EXPECT_EQ(source.reads, progress.size() + 1);
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->frames, c.kept_samples);
            // Progress reports a running total of frames, so the last value covers the whole
            // stream.
            EXPECT_EQ(progress.back(), c.kept_samples);
        }
    }
}

// The callback runs after a packet is stored, so cancelling there keeps that packet but must
// prevent another read.
TEST(SourcePasses, CancellingFromTheProgressCallbackStopsBeforeTheNextPacket) {
    FakeSource source{{2, 48000, 6}, packets(2, {4, 4, 4}), {}, 0};
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    std::vector<float> samples;
    std::vector<std::uint64_t> progress;
    const auto read = read_source_pcm_with_progress(source, token, samples, 1 << 20,
                                                    [&](const FakeDescription&, std::uint64_t frames) {
                                                        progress.push_back(frames);
                                                        // Takes effect during the first callback, when two
                                                        // frames have been stored.
                                                        token.cancel();
                                                    });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), fault({SourcePassFault::Cancelled{}}));
    EXPECT_EQ(source.reads, 1u);
    // A single entry of 2 frames, from 4 stereo samples, shows that the callback did not run
    // again.
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{2}));
    // Samples stored before the cancellation stay in the caller's vector.
    EXPECT_EQ(samples.size(), 4u);
}

TEST(SourcePasses, ReadBufferLayoutFollowsTheChannelCount) {
    struct Case {
        std::string name;
        std::uint64_t channels;
        ChannelLayout layout;
    };
    const Case cases[] = {{"mono", 1, ChannelLayout::mono()}, {"stereo", 2, ChannelLayout::stereo()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same six samples are six frames in mono and three in stereo.
        FakeSource source{{c.channels, 22050, std::nullopt}, packets(c.channels, {4, 2}), {}, 0};
        // A budget of 24 bytes is exactly six 4-byte samples, so the read also has to succeed at
        // its limit.
        const auto read = read_source_buffer(source, concurrency::new_cancel_token(), 24);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->description, source.spec);
        // The samples stay in stream order and the planar flag is off for both layouts.
        const AudioBuffer expected{
            c.layout, {0.0f, 1 / 1024.0f, 2 / 1024.0f, 3 / 1024.0f, 4 / 1024.0f, 5 / 1024.0f}, 22050, false};
        EXPECT_EQ(read->buffer, expected);
    }
}

}  // namespace
}  // namespace pcm
