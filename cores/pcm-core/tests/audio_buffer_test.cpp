/*
 * Pins down the results and error values of the AudioBuffer operations. Most cases sit in one
 * table whose entries are run lazily and compared with an expected buffer or error; operations
 * that return no buffer are adapted to that shape. Separate tests cover the message texts, the
 * planar flag of a mono downmix and the size limits of silent buffers.
 */
#include "pcm/audio_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace pcm {
namespace {

AudioBuffer mono(std::vector<float> s, std::uint32_t rate = 48000) {
    return {ChannelLayout::mono(), std::move(s), rate, false};
}
// Samples are left, right, left, right by default; with planar set, all left samples come before
// all right ones.
AudioBuffer stereo(std::vector<float> s, bool planar = false, std::uint32_t rate = 48000) {
    return {ChannelLayout::stereo(), std::move(s), rate, planar};
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares the exact wording, so changing a message means changing it here too.
TEST(PcmError, EveryCaseHasItsText) {
    const std::pair<PcmError, std::string_view> cases[] = {
        {PcmError::InvalidFormat, "PCM needs a sample rate and complete mono or stereo frames"},
        {PcmError::NonfiniteSample, "PCM contains a nonfinite sample"},
        {PcmError::OutOfRange, "range is outside the PCM buffer"},
        {PcmError::FormatMismatch, "PCM formats must share a sample rate and channel layout"},
        {PcmError::GainOverflow, "gain is nonfinite or would overflow the PCM sample"},
        {PcmError::Capacity, "edited PCM does not fit in memory"},
    };
    for (auto [error, text] : cases) EXPECT_EQ(message(error), text);
    EXPECT_EQ(message(SilentBufferError::Capacity), "formant result exceeds memory or integer position limits");
}

// Every fallible operation against one table of buffers and expected outcomes.
TEST(AudioBuffer, EdgeCases) {
    using Result = std::expected<AudioBuffer, PcmError>;
    // The operation is stored as a function so that it runs inside the loop, under the trace that
    // carries the case's name.
    struct Case {
        std::string name;
        std::function<Result()> run;
        Result expected;
    };
    // Fits operations that return only success or an error into the table. The buffer comes by
    // reference and is copied after the operation has run, so an overwrite case returns the
    // modified target.
    auto as_result = [](std::expected<void, PcmError> r, const AudioBuffer& b) -> Result {
        if (!r) return std::unexpected(r.error());
        return b;
    };
    // One and a half stereo frames: validation, slicing and joining refuse it, whereas the downmix
    // averages 1 and 2 to 1.5 and drops the 3.
    const AudioBuffer odd_stereo = stereo({1, 2, 3});
    // Three frames, with 1, 2, 3 on the left and 10, 20, 30 on the right; the downmix averages the
    // pairs to 5.5, 11 and 16.5.
    const AudioBuffer planar = stereo({1, 2, 3, 10, 20, 30}, true);
    // Two interleaved frames of four channels, whose means are 12 / 4 = 3 and 20 / 4 = 5.
    const AudioBuffer quad{ChannelLayout::channels(4), {1, 2, 3, 6, 5, 6, 7, 2}, 44100, false};
    const AudioBuffer nan_mono = mono({0.5f, kNaN});
    const AudioBuffer empty_mono = mono({});
    const AudioBuffer two_frames = stereo({1, 2, 3, 4});

    // Slice ends are exclusive, so 3 is a valid end for three frames and 4 is not. Planar joins
    // regroup by channel: {1, 2 | 10, 20} and {3, 4, 5 | 30, 40, 50} give all five left samples
    // first. In the gain overflow case 1e10 × 1e30 = 1e40 exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"odd stereo fails validation", [&] { return as_result(validate_pcm(odd_stereo), odd_stereo); },
         std::unexpected(PcmError::InvalidFormat)},
        {"odd stereo fails slicing", [&] { return slice_buffer_frames(odd_stereo, 0, 1); },
         std::unexpected(PcmError::InvalidFormat)},
        {"odd stereo fails joining", [&] { return concat_buffers({std::cref(odd_stereo)}); },
         std::unexpected(PcmError::InvalidFormat)},
        {"a piece overwrites planar frames in each channel",
         [&] {
             // Works on a copy because the table's other cases share the same planar buffer.
             // Frames 1 and 2 change in each channel, while frame 0 keeps 1 and 10.
             AudioBuffer target = planar;
             return as_result(overwrite_buffer_frames(target, 1, stereo({7, 8, 70, 80}, true)), target);
         },
         stereo({1, 7, 8, 10, 70, 80}, true)},
        {"a piece overwrites interleaved frames",
         [&] {
             // Frame 1 starts at sample 2 in interleaved stereo, so 8 and 9 replace 3 and 4.
             AudioBuffer target = two_frames;
             return as_result(overwrite_buffer_frames(target, 1, stereo({8, 9})), target);
         },
         stereo({1, 2, 8, 9})},
        {"a piece past the end is refused",
         [&] {
             // Two frames written at frame 1 would end at frame 3, one past the end of the target.
             AudioBuffer target = two_frames;
             return as_result(overwrite_buffer_frames(target, 1, stereo({8, 9, 10, 11})), target);
         },
         std::unexpected(PcmError::OutOfRange)},
        {"a piece of another layout is refused",
         [&] {
             // The single mono sample would fit by length, so only the layout check can refuse it.
             AudioBuffer target = two_frames;
             return as_result(overwrite_buffer_frames(target, 0, mono({8})), target);
         },
         std::unexpected(PcmError::FormatMismatch)},
        {"odd stereo downmix drops the last sample", [&] { return Result(downmix_to_mono(odd_stereo)); },
         mono({1.5f})},
        {"zero rate fails validation", [&] { return as_result(validate_pcm(mono({1}, 0)), empty_mono); },
         std::unexpected(PcmError::InvalidFormat)},
        {"channel count layout fails validation", [&] { return as_result(validate_pcm(quad), quad); },
         std::unexpected(PcmError::InvalidFormat)},
        {"four channels downmix to their mean", [&] { return Result(downmix_to_mono(quad)); },
         AudioBuffer{ChannelLayout::mono(), {3.0f, 5.0f}, 44100, false}},
        {"zero channels downmix to empty mono",
         [&] { return Result(downmix_to_mono({ChannelLayout::channels(0), {1, 2}, 44100, false})); },
         AudioBuffer{ChannelLayout::mono(), {}, 44100, false}},
        {"planar stereo downmix", [&] { return Result(downmix_to_mono(planar)); }, mono({5.5f, 11.0f, 16.5f})},
        {"planar stereo slice stays planar", [&] { return slice_buffer_frames(planar, 1, 3); },
         stereo({2, 3, 20, 30}, true)},
        {"interleaved slice", [&] { return slice_buffer_frames(two_frames, 1, 2); }, stereo({3, 4})},
        {"slice to the frame count", [&] { return slice_buffer_frames(planar, 0, 3); }, planar},
        {"slice one past the frame count", [&] { return slice_buffer_frames(planar, 0, 4); },
         std::unexpected(PcmError::OutOfRange)},
        {"reversed slice", [&] { return slice_buffer_frames(planar, 2, 1); }, std::unexpected(PcmError::OutOfRange)},
        {"empty slice keeps the format", [&] { return slice_buffer_frames(planar, 2, 2); }, stereo({}, true)},
        {"join across rates",
         [&] { return concat_buffers({mono({1}, 44100), mono({2}, 48000)}); },
         std::unexpected(PcmError::FormatMismatch)},
        {"join mono to stereo", [&] { return concat_buffers({mono({1}), stereo({1, 2})}); },
         std::unexpected(PcmError::FormatMismatch)},
        {"join planar to interleaved", [&] { return concat_buffers({stereo({1, 2}, true), stereo({1, 2})}); },
         std::unexpected(PcmError::FormatMismatch)},
        {"join nothing", [&] { return concat_buffers({}); }, std::unexpected(PcmError::InvalidFormat)},
        {"join planar stereo runs",
         [&] { return concat_buffers({stereo({1, 2, 10, 20}, true), stereo({3, 4, 5, 30, 40, 50}, true)}); },
         stereo({1, 2, 3, 4, 5, 10, 20, 30, 40, 50}, true)},
        {"join owned and borrowed interleaved",
         [&] { return concat_buffers({stereo({1, 2}), std::cref(two_frames)}); }, stereo({1, 2, 1, 2, 3, 4})},
        {"join slices", [&] {
             // Mixes a borrowed buffer with an owned one; the borrowed one outlives the call
             // because it is a local of the test.
             const BufferPiece pieces[] = {std::cref(two_frames), stereo({5, 6})};
             return concat_buffer_slices(pieces);
         },
         stereo({1, 2, 3, 4, 5, 6})},
        {"NaN fails validation", [&] { return as_result(validate_pcm(nan_mono), nan_mono); },
         std::unexpected(PcmError::NonfiniteSample)},
        {"empty mono passes validation", [&] { return as_result(validate_pcm(empty_mono), empty_mono); }, empty_mono},
        {"gain zero silences", [&] { return apply_buffer_gain(stereo({1, -2}), 0.0f); }, stereo({0, -0.0f})},
        {"infinite gain", [&] { return apply_buffer_gain(mono({1}), kInf); }, std::unexpected(PcmError::GainOverflow)},
        {"gain overflows the sample", [&] { return apply_buffer_gain(mono({1, 1e10f}), 1e30f); },
         std::unexpected(PcmError::GainOverflow)},
        {"NaN input wins over a bad gain", [&] { return apply_buffer_gain(nan_mono, kInf); },
         std::unexpected(PcmError::NonfiniteSample)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = c.run();
        // A fatal check: going on after a mismatch would read a value from a result that holds an
        // error, or the reverse.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        } else {
            EXPECT_EQ(got.error(), c.expected.error());
        }
    }
}

// A mono input comes back unchanged, planar flag included, although the downmix of planar stereo
// yields a buffer with the flag cleared.
TEST(AudioBuffer, MonoDownmixKeepsPlanarFlag) {
    const AudioBuffer m{ChannelLayout::mono(), {1, 2}, 8000, true};
    EXPECT_EQ(downmix_to_mono(m), m);
}

TEST(AudioBuffer, SilentBufferLikeTakesTheShape) {
    // Holds three channels despite its name, so four silent frames need 3 × 4 = 12 samples. The
    // input's own single sample does not matter, only its shape.
    const AudioBuffer quad{ChannelLayout::channels(3), {9}, 22050, true};
    const auto silent = silent_buffer_like(quad, 4);
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent, (AudioBuffer{ChannelLayout::channels(3), std::vector<float>(12, 0.0f), 22050, true}));
    // Two channels times the largest 64-bit frame count overflows the sample count itself.
    EXPECT_EQ(silent_buffer_like(stereo({}), std::numeric_limits<std::uint64_t>::max()).error(),
              SilentBufferError::Capacity);
    // Here the sample count, about 2^63, still fits in 64 bits, but four bytes for each sample do
    // not, so the size must be refused at a later stage.
    EXPECT_EQ(silent_buffer_like(stereo({}), std::numeric_limits<std::uint64_t>::max() / 4).error(),
              SilentBufferError::Capacity);
}

}  // namespace
}  // namespace pcm
