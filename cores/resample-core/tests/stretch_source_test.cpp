/*
 * Checks where transients are detected in PCM, and that detection through prepared pages finds the
 * same ones. Hand-placed clicks and generated syllables go through a PCM view, then either
 * straight to the detector or into pages that are analysed later; the two routes must agree, also
 * after some pages are replaced. Further tests cover size limits, byte accounting, mapping of
 * positions to render time, refusals and cancellation.
 */
#include "resample/stretch_source.hpp"

#include <gtest/gtest.h>

#include <string>

#include "resample/stretch_pages.hpp"
#include "resample/wsola.hpp"
#include "stretch_fixtures.hpp"

namespace resample {
namespace {

using namespace resample::testing;
using Kind = StretchError::Kind;
using Positions = std::vector<std::uint64_t>;

// Built on first use and then shared between the tests; value() throws if the rate is refused.
const WsolaProfile& profile48k() {
    static const WsolaProfile profile = wsola_profile_for_rate(48000).value();
    return profile;
}

std::vector<float> clicks(std::uint64_t frames, const Positions& at) {
    std::vector<float> s(frames, 0.0f);
    // Positions must be below frames, since the index is not checked.
    for (std::uint64_t x : at) s[x] = 1.0f;
    return s;
}

// The view gets the buffer's own rate, but the profile is for 48 kHz, so the helper suits 48 kHz
// buffers; value() throws on an error.
Positions detect(const pcm::AudioBuffer& buffer) {
    return detect_transients(profile48k(), stretch_pcm_view(buffer, buffer.sample_rate).value()).value();
}

// Speech-like test material: a tone with syllable envelopes, noise bursts and clicks.
std::vector<float> syllables(std::uint64_t frames, std::uint64_t seed) {
    std::vector<float> s = sine(frames, 180.0, 48000, 0.4);
    const std::vector<float> n = noise(frames, seed, 0.3);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // One syllable takes 9000 frames: 6000 of tone, 1000 of silence, 300 of noise, then
        // silence again. Frame 16100 has phase 7100 and so falls in a burst.
        const std::uint64_t phase = i % 9000;
        const double envelope = phase < 6000 ? 1.0 : 0.0;
        const double burst = phase >= 7000 && phase < 7300 ? 1.0 : 0.0;
        s[i] = static_cast<float>(s[i] * envelope + n[i] * burst);
    }
    return s;
}

TEST(Transients, DetectionRules) {
    struct Case {
        std::string name;
        std::vector<float> samples;
        Positions expected;
    };
    std::vector<float> tone = sine(48000, 440.0, 48000, 0.5);
    std::vector<float> delayed_tone(48000, 0.0f);
    std::copy(tone.begin(), tone.begin() + 38000, delayed_tone.begin() + 10000);
    std::vector<float> quiet_click = clicks(48000, {5000});
    quiet_click[5000] = 0.005f;  // below the 0.006 floor
    // At 48 kHz, 10 ms is 480 frames and 30 ms is 1440. The second click of the closer pair is
    // suppressed, while the wider pair yields both.
    const Case cases[] = {
        {"silence", std::vector<float>(48000, 0.0f), {}},
        {"one click", clicks(48000, {12345}), {12345}},
        {"clicks 10 ms apart", clicks(48000, {10000, 10480}), {10000}},
        {"clicks 30 ms apart", clicks(48000, {10000, 11440}), {10000, 11440}},
        {"click below the floor", quiet_click, {}},
        // The first frame above the threshold is the zero crossing's neighbour, 1 frame in.
        {"steady tone only at its onset", delayed_tone, {10001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(mono(c.samples)), c.expected);
    }
}

TEST(Transients, StereoUsesTheLouderLane) {
    std::vector<float> planar(2 * 4800, 0.0f);
    // Planar lanes lie one after the other, so the right lane starts at index 4800 and this is
    // frame 1234. The negative sample shows that magnitude counts, not sign.
    planar[4800 + 1234] = -0.9f;  // right lane only
    EXPECT_EQ(detect(stereo(planar, true)), (Positions{1234}));
    std::vector<float> interleaved(2 * 4800, 0.0f);
    // Frame 2000 keeps its right sample at index 4001; the detector must report the frame, not the
    // index.
    interleaved[2 * 2000 + 1] = 0.9f;
    EXPECT_EQ(detect(stereo(interleaved, false)), (Positions{2000}));
}

TEST(StretchPages, PagesFindTheTransientsOfThePcm) {
    const std::vector<float> left = syllables(200000, 1), right = syllables(200000, 2);
    std::vector<float> planar = left;
    planar.insert(planar.end(), right.begin(), right.end());
    // The 100-frame buffer is shorter than one page, so it covers a source made of a single
    // partial page.
    const pcm::AudioBuffer buffers[] = {mono(left), stereo(planar, true), mono(syllables(100, 3))};
    for (const pcm::AudioBuffer& buffer : buffers) {
        SCOPED_TRACE(buffer.samples.size());
        const StretchPcmView view = stretch_pcm_view(buffer, 48000).value();
        const StretchPages pages = prepare_stretch_pages(profile48k(), view).value();
        EXPECT_EQ(pages.page_frames, 256u * 48);
        // Rounds up so that a partial last page counts: 200000 frames at 12288 per page give 17
        // pages, and 100 frames give 1.
        EXPECT_EQ(pages.pages.size(), (buffer.frame_count() + pages.page_frames - 1) / pages.page_frames);
        const StretchSource from_pages = analyze_stretch_profile(pages).value();
        EXPECT_EQ(from_pages, stretch_source_from_pcm(profile48k(), view).value());
    }
    // Equal results would prove little if both routes found nothing, so the material must contain
    // transients.
    EXPECT_FALSE(detect(mono(left)).empty());
}

TEST(StretchPages, UpdateSwapsOnlyTheRebuiltPages) {
    std::vector<float> samples = syllables(100000, 4);
    const pcm::AudioBuffer original = mono(samples);
    StretchPages pages = prepare_stretch_pages(profile48k(), stretch_pcm_view(original, 48000).value()).value();
    // Kept from before the update to show which pages were replaced, and that the old set still
    // analyses as it did.
    const StretchPages before = pages;
    const std::uint64_t p = pages.page_frames;

    // Re-record pages 2 and 3 with clicks in silence.
    const FrameRange range{2 * p, 4 * p};
    // Positions count from the range start, so both clicks land in page 2, as 9000 is below 12288;
    // page 3 becomes silent.
    std::vector<float> replacement = clicks(2 * p, {100, 9000});
    // The same edit goes into the plain samples, so a full detection can be compared with the
    // updated pages.
    std::copy(replacement.begin(), replacement.end(), samples.begin() + static_cast<std::ptrdiff_t>(range.start));
    ASSERT_TRUE(update_stretch_pages(profile48k(), pages, range, mono(replacement)).has_value());

    ASSERT_EQ(pages.pages.size(), before.pages.size());
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages.pages[i] == before.pages[i], i != 2 && i != 3);
    }
    EXPECT_EQ(analyze_stretch_profile(pages).value().transients, detect(mono(samples)));
    EXPECT_EQ(analyze_stretch_profile(before).value().transients, detect(original));

    // The tail page is shorter than P: its range ends at the source length.
    const std::uint64_t tail = (pages.source_frames / p) * p;
    // 100000 frames at 12288 per page leave a tail that starts at 98304 and is 1696 frames long.
    const pcm::AudioBuffer tail_pcm = mono(std::vector<float>(pages.source_frames - tail, 0.0f));
    ASSERT_TRUE(update_stretch_pages(profile48k(), pages, {tail, pages.source_frames}, tail_pcm).has_value());
    EXPECT_EQ(pages.pages.back()->ladder_values.size(), 0u);
}

TEST(StretchPages, UpdateRefusals) {
    const pcm::AudioBuffer original = mono(syllables(50000, 5));
    const StretchPages pages =
        prepare_stretch_pages(profile48k(), stretch_pcm_view(original, 48000).value()).value();
    const std::uint64_t p = pages.page_frames;
    const bool yes = true;
    auto cancelled = [&] { return yes; };
    struct Case {
        std::string name;
        FrameRange range;
        pcm::AudioBuffer pcm;
        StretchCancel cancel;
        Kind expected;
    };
    // Apart from the named fault the inputs agree: the unaligned range, for one, comes with
    // exactly its p - 100 samples. Otherwise another check could produce the same error and hide
    // the one meant.
    const Case cases[] = {
        {"range not page-aligned", {100, p}, mono(std::vector<float>(p - 100)), {}, Kind::SourceFormat},
        {"PCM of the wrong length", {0, p}, mono(std::vector<float>(p - 1)), {}, Kind::SourceFormat},
        {"PCM at another rate", {0, p}, mono(std::vector<float>(p), 44100), {}, Kind::SourceFormat},
        {"nonfinite PCM", {0, p}, mono(std::vector<float>(p, std::nanf(""))), {}, Kind::SourceFormat},
        {"range past the source", {0, 50001}, mono(std::vector<float>(50001)), {}, Kind::SourceFormat},
        {"cancelled", {0, p}, mono(std::vector<float>(p)), cancelled, Kind::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, compared with the original afterwards: a refused update must
        // leave the pages as they were.
        StretchPages copy = pages;
        auto result = update_stretch_pages(profile48k(), copy, c.range, c.pcm, c.cancel);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), StretchError::of(c.expected));
        EXPECT_EQ(copy.pages, pages.pages);
    }
}

TEST(StretchPages, ExpandedPageBounds) {
    // The page list can stay empty, because the bounds follow from the 1000 source frames and the
    // page length of 256.
    const StretchPages pages{{}, 1000, 256, 48000};
    struct Case {
        std::string name;
        FrameRange range;
        std::expected<FrameRange, StretchError> expected;
    };
    // The start rounds down and the end rounds up to multiples of 256, so 300 to 600 becomes 256
    // to 768. An end of 1000 would round up to 1024 and is held at the source length. An empty
    // range comes back unexpanded.
    const Case cases[] = {
        {"inner range", {300, 600}, FrameRange{256, 768}},
        {"to the source end", {300, 1000}, FrameRange{256, 1000}},
        {"empty range", {500, 500}, FrameRange{500, 500}},
        {"aligned range", {256, 512}, FrameRange{256, 512}},
        {"past the source", {300, 1001}, std::unexpected(StretchError::of(Kind::SourceFormat))},
        {"reversed", {600, 300}, std::unexpected(StretchError::of(Kind::SourceFormat))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expanded_page_bounds(pages, c.range), c.expected);
    }
}

// Units up to 256 frames keep every ladder offset; longer units are refused
// rather than wrapping the 8-bit offsets.
TEST(StretchPages, PageLengthBounds) {
    const std::uint64_t big_unit = 256;
    std::vector<float> s(4 * 256 * big_unit, 0.0f);
    // Offset 255 is the largest that 8 bits hold, which makes this the hardest frame of a
    // 256-frame unit.
    s[3 * big_unit + 255] = 1.0f;  // last frame of unit 3
    const pcm::AudioBuffer buffer = mono(s);
    const StretchPcmView view = stretch_pcm_view(buffer, 48000).value();
    auto built = build_stretch_pages(profile48k(), view, 256 * big_unit);
    ASSERT_TRUE(built.has_value());
    const StretchPages pages{*built, buffer.frame_count(), 256 * big_unit, 48000};
    EXPECT_EQ(analyze_stretch_profile(pages).value().transients, (Positions{3 * big_unit + 255}));

    // A page is 256 units: 255 and 300 frames can't be split into whole units of equal length, and
    // 256 * 257 would need offset 256, one beyond 8 bits.
    for (std::uint64_t page_frames : {std::uint64_t{255}, std::uint64_t{300}, 256 * (big_unit + 1)}) {
        SCOPED_TRACE(page_frames);
        auto refused = build_stretch_pages(profile48k(), view, page_frames);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), StretchError::of(Kind::Capacity));
    }
    // The page length of 256 is valid, so the rate mismatch is what gets refused.
    const pcm::AudioBuffer other = mono({0.0f}, 44100);
    EXPECT_EQ(build_stretch_pages(profile48k(), stretch_pcm_view(other, 44100).value(), 256).error(),
              StretchError::of(Kind::SourceFormat));
}

TEST(StretchPages, HeapBytes) {
    // 600 frames at P = 256: pages of 256, 256 and 88 units; the click and the
    // ramp add ladder entries.
    std::vector<float> s(600, 0.0f);
    s[10] = 0.5f;
    s[300] = 0.25f;
    s[301] = 0.5f;
    const pcm::AudioBuffer buffer = mono(s);
    const StretchPages pages{
        build_stretch_pages(profile48k(), stretch_pcm_view(buffer, 48000).value(), 256).value(), 600, 256, 48000};
    ASSERT_EQ(pages.pages.size(), 3u);
    // The list is counted by its capacity, not its size, so the expected value reads the capacity
    // instead of assuming 3.
    const std::uint64_t list = 48 + 8 * pages.pages.capacity();
    // A unit costs 4 bytes and a ladder entry 4 + 1. That makes 48 + 1024 + 5 = 1077 here, 1082
    // with the two ramp entries and 400 for the tail of 88 units.
    const std::uint64_t page0 = 48 + 4 * 256 + 4 * 1 + 1;
    const std::uint64_t page1 = 48 + 4 * 256 + 4 * 2 + 2;
    const std::uint64_t page2 = 48 + 4 * 88;
    EXPECT_EQ(stretch_pages_heap_bytes(pages), list + page0 + page1 + page2);
}

TEST(Transients, MapToRender) {
    const StretchSource source{{100, 250, 251, 400, 900, 999}, 1000, 48000};
    struct Case {
        std::string name;
        std::vector<WarpMarker> markers;
        std::expected<RenderTransients, StretchError> expected;
    };
    // In the cut case 250 and 251 lie in the removed source 200 to 300 and vanish; 400 is halfway
    // through a segment squeezed from 200 to 50 frames and lands on 200 + 25 = 225; 900 lands on
    // 250 + 400 = 650. Halving sends both 250 and 251 to 125, which is kept once.
    const Case cases[] = {
        {"identity", {{0, 0}, {1000, 1000}}, RenderTransients{{100, 250, 251, 400, 900, 999}, 1000, 48000}},
        {"cut drops, squeeze merges",
         {{0, 0}, {200, 200}, {300, 200}, {500, 250}, {1000, 750}},
         RenderTransients{{100, 225, 650, 749}, 750, 48000}},
        {"halved positions collapse", {{0, 0}, {1000, 500}}, RenderTransients{{50, 125, 200, 450, 499}, 500, 48000}},
        {"map shorter than the source", {{0, 0}, {900, 900}}, std::unexpected(StretchError::of(Kind::SourceFormat))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_transients_to_render(source, time_map_from_markers(c.markers).value()), c.expected);
    }
}

TEST(Transients, BadViewsAndCancellation) {
    // Three samples can't form whole stereo frames.
    const pcm::AudioBuffer odd{pcm::ChannelLayout::stereo(), {0.0f, 1.0f, 2.0f}, 48000, false};
    EXPECT_EQ(stretch_pcm_view(odd, 48000).error(), StretchError::of(Kind::SourceFormat));
    const pcm::AudioBuffer buffer = mono(clicks(48000, {100}));
    EXPECT_EQ(stretch_pcm_view(buffer, 44100).error(), StretchError::of(Kind::SourceFormat));

    const StretchPcmView view = stretch_pcm_view(buffer, 48000).value();
    const WsolaProfile profile44 = wsola_profile_for_rate(44100).value();
    EXPECT_EQ(detect_transients(profile44, view).error(), StretchError::of(Kind::SourceFormat));
    int polls = 0;
    // Turns true on the fourth poll, so detection has to stop partway through the source.
    auto cancel_later = [&] { return ++polls > 3; };
    EXPECT_EQ(detect_transients(profile48k(), view, cancel_later).error(), StretchError::of(Kind::Cancelled));
    EXPECT_EQ(polls, 4);  // first test, then units 0, 32 and 64
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    token.cancel();
    // Prepared without the token, so that the next check cancels the analysis and not the
    // preparation.
    const StretchPages pages = prepare_stretch_pages(profile48k(), view).value();
    EXPECT_EQ(analyze_stretch_profile(pages, token).error(), StretchError::of(Kind::Cancelled));
    EXPECT_EQ(prepare_stretch_pages(profile48k(), view, token).error(), StretchError::of(Kind::Cancelled));
}

}  // namespace
}  // namespace resample
