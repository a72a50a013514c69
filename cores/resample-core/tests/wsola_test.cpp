/*
 * Tests the time stretcher from its rate-dependent profile to the finished samples. The usual path
 * detects transients in a buffer, plans a render range over a time map, binds PCM to the plan and
 * renders parts of it. Much of the testing rests on bit equality: split, parallel, sub-range and
 * scalar renders must match one whole render exactly. The rest covers pitch, fades around edits,
 * protected transients, refused input, cancellation, and which output has to be rendered again
 * after a change.
 */
#include "resample/wsola.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "resample/kernel_paths.hpp"
#include "resample/stretch_source.hpp"
#include "stretch_fixtures.hpp"
#include "wsola_correlation.hpp"

namespace resample {
namespace {

using namespace resample::testing;
using Kind = StretchError::Kind;
using Markers = std::vector<WarpMarker>;

// For lists known to be valid: value() throws on a bad one.
TimeMap map_of(Markers markers) { return time_map_from_markers(std::move(markers)).value(); }

// One 48 kHz profile, built on first use, serves the tests; another rate needs its own profile.
const WsolaProfile& profile48k() {
    static const WsolaProfile profile = wsola_profile_for_rate(48000).value();
    return profile;
}

// A tone with a noisy, moving envelope and a few clicks: something for the
// similarity search and the transient detector to work on.
std::vector<float> busy_signal(std::uint64_t frames, std::uint64_t seed) {
    std::vector<float> s = sine(frames, 220.0, 48000, 0.3);
    const std::vector<float> n = noise(frames, seed, 0.05);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The tone's gain swings between 0.2 and 1.0 over roughly 18850 frames, while the noise
        // keeps its level, so stretches of the signal differ from one another.
        s[i] = static_cast<float>(s[i] * (0.6 + 0.4 * std::sin(static_cast<double>(i) / 3000.0)) + n[i]);
    }
    // Clicks stay more than 10 frames clear of the end. With 30000 frames they fall on 7000 and
    // 24011.
    for (std::uint64_t at = 7000; at + 10 < frames; at += 17011) s[at] = 0.95f;
    return s;
}

// Stereo interleaved from two mono signals.
std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> s;
    // The right signal must be at least as long as the left, whose length sets the loop.
    for (std::size_t i = 0; i < left.size(); ++i) {
        s.push_back(left[i]);
        s.push_back(right[i]);
    }
    return s;
}

StretchSource source_of(const pcm::AudioBuffer& buffer) {
    return stretch_source_from_pcm(profile48k(), stretch_pcm_view(buffer, 48000).value()).value();
}

// Runs detection, planning and rendering over the full render range, which gives the reference for
// the bitwise comparisons. A failure is recorded and an empty buffer returned, so callers that
// compare two renders should also check that they aren't empty.
pcm::AudioBuffer render_whole(const pcm::AudioBuffer& buffer, const TimeMap& map) {
    auto out = plan_and_render_wsola(source_of(buffer), profile48k(), stretch_pcm_view(buffer, 48000).value(), map,
                                     time_map_render_range(map));
    EXPECT_TRUE(out.has_value()) << message(out.error());
    return out.value_or(pcm::AudioBuffer{});
}

// Stretched, squeezed, straight, cut and gap segments over 2 s.
const Markers kMixedMap{{0, 0},         {12000, 24000}, {24000, 30000}, {30000, 36000},
                        {36000, 36000}, {36000, 40000}, {60000, 70000}, {96000, 100000}};

TEST(WsolaProfile, ConstantsPerRate) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t grain, radius, step, fade;
    };
    // The lengths scale with the rate and are cut down to whole frames: the grain is 12 ms, the
    // radius 9 ms and the fade 5 ms. At 44100 Hz these are 529.2, 396.9 and 220.5, hence 529, 396
    // and 220. The coarse step also grows with the rate but stays at least 1, as at 8000 Hz.
    const Case cases[] = {{8000, 96, 72, 1, 40}, {44100, 529, 396, 3, 220}, {48000, 576, 432, 4, 240},
                          {192000, 2304, 1728, 16, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto p = wsola_profile_for_rate(c.rate);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->grain_frames, c.grain);
        EXPECT_EQ(p->search_radius, c.radius);
        EXPECT_EQ(p->coarse_step, c.step);
        EXPECT_EQ(p->edge_fade, c.fade);
        ASSERT_EQ(p->crossfade.size(), c.grain);
        // The ramp must begin at exactly 0 and end at exactly 1, not merely near them, and must
        // not fall in between.
        EXPECT_EQ(p->crossfade.front(), 0.0f);
        EXPECT_EQ(p->crossfade.back(), 1.0f);
        EXPECT_TRUE(std::is_sorted(p->crossfade.begin(), p->crossfade.end()));
    }
    // One hertz outside either end of the accepted 8000 to 192000.
    EXPECT_EQ(wsola_profile_for_rate(7999).error(), StretchError::of(Kind::SampleRate));
    EXPECT_EQ(wsola_profile_for_rate(192001).error(), StretchError::of(Kind::SampleRate));
}

TEST(Wsola, IdentityMapRendersTheSourceBitIdentically) {
    const std::vector<float> left = busy_signal(30000, 3), right = busy_signal(30000, 4);
    const pcm::AudioBuffer buffers[] = {mono(left), stereo(interleave(left, right), false)};
    for (const pcm::AudioBuffer& buffer : buffers) {
        SCOPED_TRACE(buffer.layout.channel_count());
        const pcm::AudioBuffer out = render_whole(buffer, identity_time_map(buffer.frame_count()));
        // An unstretched piece has to copy the samples without blending or rescaling, so the bytes
        // are compared and no tolerance is given.
        EXPECT_TRUE(same_bytes(out.samples, buffer.samples));
        EXPECT_EQ(out.layout, buffer.layout);
    }
}

TEST(Wsola, TwoTimesStretchKeepsEdgesAndPitch) {
    const pcm::AudioBuffer tone = mono(sine(48000, 440.0));
    const pcm::AudioBuffer out = render_whole(tone, map_of({{0, 0}, {48000, 96000}}));
    ASSERT_EQ(out.frame_count(), 96000u);
    EXPECT_EQ(out.samples.front(), tone.samples.front());
    EXPECT_EQ(out.samples.back(), tone.samples.back());
    // Skips 4800 frames, or 100 ms, at each end, so the measurement rests on the body of the
    // stretched tone.
    const double hz = measured_frequency(out.samples, 4800, 91200, 48000);
    // 5 cents is the audible-pitch budget of the stretcher.
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 5.0) << hz << " Hz";
    // Grains are blended, never amplified: the tone's 0.5 peak bounds the output.
    float peak = 0.0f;
    for (float v : out.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 0.5f + 1e-6f);  // 1e-6: float rounding of the blends
}

TEST(Wsola, SplitRendersJoinByteIdentically) {
    const pcm::AudioBuffer buffer = stereo(interleave(busy_signal(96000, 11), busy_signal(96000, 12)), false);
    // The mixed map takes in the different kinds of segment: source 0 to 12000 doubles, 12000 to
    // 24000 halves, 24000 to 30000 is straight, 30000 to 36000 is cut, render 36000 to 40000 is a
    // gap, then 24000 frames grow to 30000 and the last 36000 shrink to 30000.
    const TimeMap map = map_of(kMixedMap);
    const pcm::AudioBuffer whole = render_whole(buffer, map);
    ASSERT_EQ(whole.frame_count(), 100000u);

    const StretchSource source = source_of(buffer);
    // Without transients the joins would not be tried against protected pieces that come from
    // detection.
    ASSERT_FALSE(source.transients.empty());
    // One plan for the full range serves the split renders, so the cuts alone differ between
    // rounds.
    const WsolaPlan plan = plan_wsola_range(source, map, 0, 100000, profile48k()).value();
    const StretchSourceView view = bind_stretch_source(profile48k(), plan, buffer, 0).value();
    const std::uint64_t seed = 20240611;
    std::mt19937_64 random(seed);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::uint64_t> cuts{0, 100000};
        // The modulus lets a cut fall on 0 or 100000 as well. Cuts may also coincide, which makes
        // an empty part that must render without an error. Six cuts and the two ends give seven
        // parts.
        for (int k = 0; k < 6; ++k) cuts.push_back(random() % 100001);
        std::sort(cuts.begin(), cuts.end());
        std::vector<float> joined;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            // A part may begin in the middle of a stretched piece, so its samples must not depend
            // on where the request starts.
            auto part = stretch_render_range(view, cuts[k], cuts[k + 1]);
            ASSERT_TRUE(part.has_value()) << message(part.error());
            joined.insert(joined.end(), part->samples.begin(), part->samples.end());
        }
        // The seed is fixed and printed with the round, so a failure can be repeated.
        EXPECT_TRUE(same_bytes(joined, whole.samples)) << "seed " << seed << " round " << round;
    }
}

// The vector search must pick the grains the scalar search picks: the renders
// agree bit for bit, over stretches, squeezes and reads reflected at piece ends.
TEST(Wsola, VectorSearchGivesTheScalarBits) {
    struct Case {
        const char* name;
        pcm::AudioBuffer buffer;
        Markers markers;
    };
    const std::vector<float> left = busy_signal(96000, 21), right = busy_signal(96000, 22);
    std::vector<float> planar = left;
    planar.insert(planar.end(), right.begin(), right.end());
    const Case cases[] = {
        {"mono mixed", mono(left), kMixedMap},
        {"mono squeezed", mono(left), {{0, 0}, {96000, 61000}}},
        {"stereo interleaved", stereo(interleave(left, right), false), kMixedMap},
        {"stereo planar stretched", stereo(planar, true), {{0, 0}, {50000, 81000}, {96000, 110000}}},
    };
    // Restores the vector kernels on leaving the scope, even if the render throws. The switch
    // belongs to no plan or buffer, so leaving it on would make later comparisons scalar against
    // scalar.
    struct ScalarKernels {
        ScalarKernels() { force_scalar_kernels(true); }
        ~ScalarKernels() { force_scalar_kernels(false); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeMap map = map_of(c.markers);
        // Rendered before the guard exists, so it takes the normal kernel choice.
        const pcm::AudioBuffer fast = render_whole(c.buffer, map);
        pcm::AudioBuffer scalar;
        {
            const ScalarKernels forced;
            scalar = render_whole(c.buffer, map);
        }
        // Two failed renders would both be empty and compare equal, so the result must hold
        // samples.
        ASSERT_FALSE(fast.samples.empty());
        EXPECT_TRUE(same_bytes(fast.samples, scalar.samples));
    }
}

// Every candidate's sums equal the scalar loop's bit for bit, for any count
// (whole vector groups, single vectors and padding) and both lane counts.
TEST(WsolaCorrelation, VectorSumsAreTheScalarSums) {
    struct Case {
        std::size_t count, terms, lanes;
    };
    const Case cases[] = {{1, 144, 1}, {5, 576, 1}, {17, 144, 2}, {217, 144, 1}, {9, 576, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " candidates, " << c.terms << " terms, " << c.lanes);
        // Candidate k reads terms samples starting at k, so the last one needs terms - 1 beyond
        // its own start. Even without padding, 217 candidates of 144 terms need 217 + 143 = 360
        // samples; the padded count is used because the kernel may work on the padding too.
        const std::size_t size = detail::padded_candidates(c.count) + c.terms - 1;
        // The run stores raw pointers into these vectors, so they must stay alive and keep their
        // size until both calls are done.
        std::vector<double> samples[2], reference[2];
        detail::CorrelationRun run;
        run.lanes = c.lanes;
        run.terms = c.terms;
        run.count = c.count;
        for (std::size_t l = 0; l < c.lanes; ++l) {
            // The lanes get different seeds, so mixing them up would change the sums. The noise is
            // made as float and widened to double below.
            const std::vector<float> q = noise(size, 31 + l, 0.7), r = noise(c.terms, 41 + l, 0.7);
            samples[l].assign(q.begin(), q.end());
            reference[l].assign(r.begin(), r.end());
            run.samples[l] = samples[l].data();
            run.reference[l] = reference[l].data();
        }
        const std::size_t padded = detail::padded_candidates(c.count);
        std::vector<double> cross(padded), energy(padded), scalar_cross(padded), scalar_energy(padded);
        detail::correlate_candidates(run, cross.data(), energy.data());
        // Both calls get the same run and write to separate arrays, so the kernel choice is the
        // one difference. The switch goes back before the comparisons.
        force_scalar_kernels(true);
        detail::correlate_candidates(run, scalar_cross.data(), scalar_energy.data());
        force_scalar_kernels(false);
        // Stops at count: entries beyond it are padding, and their values are not part of the
        // promise.
        for (std::size_t k = 0; k < c.count; ++k) {
            EXPECT_EQ(std::memcmp(&cross[k], &scalar_cross[k], sizeof(double)), 0) << "candidate " << k;
            EXPECT_EQ(std::memcmp(&energy[k], &scalar_energy[k], sizeof(double)), 0) << "candidate " << k;
        }
    }
}

// A plan of a sub-range reads only its support: bound to just that window it
// renders what the whole render holds there.
TEST(Wsola, SubRangeRendersFromItsSupportAlone) {
    const pcm::AudioBuffer buffer = mono(busy_signal(96000, 21));
    const TimeMap map = map_of(kMixedMap);
    const pcm::AudioBuffer whole = render_whole(buffer, map);
    const StretchSource source = source_of(buffer);
    const WsolaPlan all = plan_wsola_range(source, map, 0, 100000, profile48k()).value();
    const std::uint64_t seed = 77;
    std::mt19937_64 random(seed);
    for (int round = 0; round < 12; ++round) {
        std::uint64_t a = random() % 100001, q = random() % 100001;
        // Puts the two random positions in order; equal ones make an empty selection, which must
        // still plan.
        if (a > q) std::swap(a, q);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " [" << a << ", " << q << ")");
        const WsolaPlan plan = plan_wsola_range(source, map, a, q, profile48k()).value();
        // The whole plan cut to the range is the range's own plan.
        const WsolaPlan cut = restrict_wsola_plan(profile48k(), all, a, q).value();
        EXPECT_EQ(cut.pieces, plan.pieces);
        EXPECT_EQ(cut.support, plan.support);
        // Without a support there is no source window to cut out, so the round ends once the two
        // plans have been compared.
        if (!plan.support) continue;
        const pcm::AudioBuffer window =
            pcm::slice_buffer_frames(buffer, plan.support->start, plan.support->end).value();
        // The window's first sample is source frame support->start, and that offset is passed
        // along. A render that needed a frame outside the window would find none.
        auto view = bind_stretch_source(profile48k(), plan, window, plan.support->start);
        ASSERT_TRUE(view.has_value()) << message(view.error());
        // The request stays in render positions of the whole map, although the window holds just
        // part of the source.
        auto part = stretch_render_range(*view, a, q);
        ASSERT_TRUE(part.has_value()) << message(part.error());
        const std::vector<float> expected(whole.samples.begin() + static_cast<std::ptrdiff_t>(a),
                                          whole.samples.begin() + static_cast<std::ptrdiff_t>(q));
        EXPECT_TRUE(same_bytes(part->samples, expected));
    }
    // The first range ends one frame past the 100000 rendered, the second is reversed; both count
    // as a bad render range.
    EXPECT_EQ(restrict_wsola_plan(profile48k(), all, 10, 100001).error().kind, Kind::RenderRange);
    EXPECT_EQ(restrict_wsola_plan(profile48k(), all, 20, 10).error().kind, Kind::RenderRange);
}

TEST(Wsola, ParallelRangesMatchASerialRender) {
    const pcm::AudioBuffer buffer = stereo(interleave(busy_signal(96000, 5), busy_signal(96000, 6)), true);
    const TimeMap map = map_of(kMixedMap);
    const pcm::AudioBuffer whole = render_whole(buffer, map);
    const WsolaPlan plan = plan_wsola_range(source_of(buffer), map, 0, 100000, profile48k()).value();
    const StretchSourceView view = bind_stretch_source(profile48k(), plan, buffer, 0).value();
    // Uneven parts, one of them a single frame long, from 50000 to 50001.
    const std::uint64_t bounds[] = {0, 23456, 50000, 50001, 81234, 100000};
    // Sized before the threads start, so each worker writes to its own element and the vector
    // never reallocates under them.
    std::vector<pcm::AudioBuffer> parts(5);
    {
        // The inner scope joins the threads: jthread's destructor waits, so the parts are complete
        // when they are read below.
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            // k is captured by value, because the loop changes it while earlier workers may still
            // be starting.
            workers.emplace_back([&, k] { parts[k] = stretch_render_range(view, bounds[k], bounds[k + 1]).value(); });
        }
    }
    std::vector<pcm::BufferPiece> pieces;
    for (auto& p : parts) pieces.emplace_back(std::move(p));
    EXPECT_EQ(pcm::concat_buffers(std::move(pieces)).value(), whole);
}

TEST(Wsola, GapsAndCutsGetSilenceAndShortFades) {
    const pcm::AudioBuffer tone = mono(sine(48000, 440.0));
    const std::uint64_t fade = profile48k().edge_fade;
    struct Case {
        std::string name;
        Markers markers;
        std::uint64_t before_end, after_start;  // render ends of the pieces around the edit
        std::uint64_t source_before_end, source_after_start;
    };
    // The gap inserts 6000 silent frames at 24000, and the cut drops source 24000 to 30000. For
    // the cut both render positions are 24000, so the silence loop has nothing to check and the
    // zero samples on either side of the join do the work.
    const Case cases[] = {
        {"gap", {{0, 0}, {24000, 24000}, {24000, 30000}, {48000, 54000}}, 24000, 30000, 24000, 24000},
        {"cut", {{0, 0}, {24000, 24000}, {30000, 24000}, {48000, 42000}}, 24000, 24000, 24000, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pcm::AudioBuffer out = render_whole(tone, map_of(c.markers));
        const auto& s = out.samples;
        for (std::uint64_t i = c.before_end; i < c.after_start; ++i) ASSERT_EQ(s[i], 0.0f) << i;
        EXPECT_EQ(s[c.before_end - 1], 0.0f);
        EXPECT_EQ(s[c.after_start], 0.0f);
        // Untouched just outside the fades, faded inside them.
        EXPECT_EQ(s[c.before_end - 1 - fade], tone.samples[c.source_before_end - 1 - fade]);
        EXPECT_EQ(s[c.after_start + fade], tone.samples[c.source_after_start + fade]);
        // The middle of the fade-in is 120 frames in. Source 24120 is 221.1 periods of the tone
        // and 30120 is 276.1, so neither is at a zero crossing and a faded sample is sure to
        // differ from the original.
        const std::uint64_t mid = fade / 2;
        EXPECT_LT(std::fabs(s[c.after_start + mid]), std::fabs(tone.samples[c.source_after_start + mid]) + 1e-6f);
        EXPECT_NE(s[c.after_start + mid], tone.samples[c.source_after_start + mid]);
    }
}

TEST(Wsola, TransientsInsideAStretchPlayUnstretched) {
    const pcm::AudioBuffer buffer = mono(busy_signal(48000, 9));
    const TimeMap map = map_of({{0, 0}, {48000, 96000}});
    // Frames around a transient that play at their original speed.
    const std::uint64_t pre = 48, post = 480;  // 1 ms before, 10 ms after at 48 kHz
    struct Case {
        std::string name;
        std::uint64_t transient;
        bool protected_;
    };
    // A protected piece has to fit inside the stretched segment. At 48 the span would begin at 0,
    // right on the segment start, and at 47600 it would end at 48080, past the source; both are
    // left to the ordinary stretch.
    const Case cases[] = {
        {"well inside", 24000, true},
        {"1 ms after the start", 48, false},
        {"within 10 ms of the end", 48000 - 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transient is set by hand, so the outcome doesn't hinge on what the detector finds in
        // the buffer.
        const StretchSource source{{c.transient}, 48000, 48000};
        const WsolaPlan plan = plan_wsola_range(source, map, 0, 96000, profile48k()).value();
        // Protection splits the stretch into three: stretched, straight, stretched. Without it one
        // piece remains.
        ASSERT_EQ(plan.pieces.size(), c.protected_ ? 3u : 1u);
        if (!c.protected_) continue;
        // The map doubles positions, so transient 24000 sits at render 48000. Source 23952 to
        // 24480 then plays at 47952 to 48480, the same 528 frames on both sides.
        const WsolaSpan expected{c.transient - pre, c.transient + post, 2 * c.transient - pre,
                                 2 * c.transient + post, false, false};
        EXPECT_EQ(plan.pieces[1], expected);
        const StretchSourceView view = bind_stretch_source(profile48k(), plan, buffer, 0).value();
        const pcm::AudioBuffer out = stretch_render_range(view, 0, 96000).value();
        for (std::uint64_t k = 0; k < pre + post; ++k) {
            ASSERT_EQ(out.samples[expected.render_start + k], buffer.samples[expected.source_start + k]) << k;
        }
    }
}

TEST(Wsola, BadInput) {
    const pcm::AudioBuffer buffer = mono(busy_signal(48000, 1));
    const StretchSource source = source_of(buffer);
    const TimeMap map = map_of({{0, 0}, {48000, 60000}});
    const WsolaPlan plan = plan_wsola_range(source, map, 1000, 50000, profile48k()).value();
    ASSERT_TRUE(plan.support.has_value());
    // One frame less than the plan reads, to show that the support is checked to its exact end.
    const pcm::AudioBuffer short_window =
        pcm::slice_buffer_frames(buffer, plan.support->start, plan.support->end - 1).value();
    const pcm::AudioBuffer other_rate = mono(busy_signal(48000, 1), 44100);
    const pcm::AudioBuffer nan_pcm = mono({0.0f, std::nanf("")});
    // Its 100 frames match the maps of the two ratio cases, so the length check passes and the
    // ratio is what fails.
    const StretchSource short_source{{}, 100, 48000};
    const StretchSourceView view = bind_stretch_source(profile48k(), plan, buffer, 0).value();
    const WsolaProfile profile44 = wsola_profile_for_rate(44100).value();
    const bool yes = true;
    auto cancelled = [&] { return yes; };

    struct Case {
        std::string name;
        // Runs the call when the case is reached. The lambdas capture by reference, so the plan,
        // view and buffers above must outlive the table.
        std::function<std::optional<StretchError>()> run;
        StretchError expected;
    };
    // Reduces results of different success types to an optional error, with nothing meaning that
    // the call succeeded.
    auto error_of = [](const auto& result) -> std::optional<StretchError> {
        if (result) return std::nullopt;
        return result.error();
    };
    // The input is valid but for the named fault in most cases. A shift of 1 makes the 48000-frame
    // buffer end at 48001, past the source, which is a format error. An offset of 2^64 - 11 would
    // wrap when the length is added, which is a capacity error. The plan selects render 1000 to
    // 50000, so requests from 999 or up to 50001 fall outside it, although the map itself reaches
    // 60000.
    const Case cases[] = {
        {"segment more than four times shorter",
         [&] { return error_of(plan_wsola_range(short_source, map_of({{0, 0}, {100, 24}}), 0, 24, profile48k())); },
         StretchError::unsupported_ratio(0, 100)},
        {"segment more than four times longer",
         [&] { return error_of(plan_wsola_range(short_source, map_of({{0, 0}, {100, 401}}), 0, 401, profile48k())); },
         StretchError::unsupported_ratio(0, 100)},
        {"window one frame short",
         [&] { return error_of(bind_stretch_source(profile48k(), plan, short_window, plan.support->start)); },
         StretchError::of(Kind::SourceFormat)},
        {"window past the source",
         [&] { return error_of(bind_stretch_source(profile48k(), plan, buffer, 1)); },
         StretchError::of(Kind::SourceFormat)},
        {"window offset overflows",
         [&] { return error_of(bind_stretch_source(profile48k(), plan, buffer, ~std::uint64_t{0} - 10)); },
         StretchError::of(Kind::Capacity)},
        {"PCM at another rate", [&] { return error_of(bind_stretch_source(profile48k(), plan, other_rate, 0)); },
         StretchError::of(Kind::SourceFormat)},
        {"nonfinite PCM", [&] { return error_of(bind_stretch_source(profile48k(), plan, nan_pcm, 0)); },
         StretchError::of(Kind::SourceFormat)},
        {"map shorter than the source",
         [&] { return error_of(plan_wsola_range(source, map_of({{0, 0}, {40000, 40000}}), 0, 10, profile48k())); },
         StretchError::of(Kind::SourceFormat)},
        {"source rate differs from the profile",
         [&] { return error_of(plan_wsola_range(source, map, 0, 10, profile44)); },
         StretchError::of(Kind::SourceFormat)},
        {"render end past the map",
         [&] { return error_of(plan_wsola_range(source, map, 0, 60001, profile48k())); },
         StretchError::of(Kind::RenderRange)},
        {"empty map with a source", [&] { return error_of(plan_wsola_range(source, TimeMap{}, 0, 0, profile48k())); },
         StretchError::of(Kind::SourceFormat)},
        {"request before the selection", [&] { return error_of(stretch_render_range(view, 999, 2000)); },
         StretchError::of(Kind::RenderRange)},
        {"request after the selection", [&] { return error_of(stretch_render_range(view, 2000, 50001)); },
         StretchError::of(Kind::RenderRange)},
        {"unbound window too short",
         [&] {
             // This route skips binding and hands over a view that carries its own offset, so the
             // render call itself has to notice the missing frame.
             const StretchPcmView pcm = stretch_pcm_view(short_window, 48000, plan.support->start).value();
             return error_of(render_wsola_range(profile48k(), plan, 1000, 50000, pcm));
         },
         StretchError::of(Kind::SourceFormat)},
        {"cancelled plan", [&] { return error_of(plan_wsola_range(source, map, 0, 10, profile48k(), cancelled)); },
         StretchError::of(Kind::Cancelled)},
        {"cancelled render", [&] { return error_of(stretch_render_range(view, 1000, 2000, cancelled)); },
         StretchError::of(Kind::Cancelled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StretchError> error = c.run();
        // Must hold before the error is read, since dereferencing an empty optional is undefined.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected) << debug_name(*error);
    }
    EXPECT_EQ(message(StretchError::unsupported_ratio(0, 100)),
              "time stretch on source frames 0..100 exceeds the supported 1/4 to 4 times duration");
}

// Cancellation raised in the middle of a stretched piece stops the render.
TEST(Wsola, CancellationDuringAStretchedPiece) {
    const pcm::AudioBuffer tone = mono(sine(48000, 440.0));
    const TimeMap map = map_of({{0, 0}, {48000, 96000}});
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    int polls = 0;
    // Counts the polls of planning and rendering together and raises the token on the tenth. Later
    // polls would also return true, so the count tells whether the work went on after the first
    // one.
    auto cancel_after_ten = [&] {
        if (++polls == 10) token.cancel();
        return token.is_cancelled();
    };
    auto out = plan_and_render_wsola(source_of(tone), profile48k(), stretch_pcm_view(tone, 48000).value(), map,
                                     {0, 96000}, cancel_after_ten);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), StretchError::of(Kind::Cancelled));
    // Exactly ten: the first true answer ends the work, and nothing polls again.
    EXPECT_EQ(polls, 10);
}

TEST(Wsola, ChangedOutput) {
    const StretchSource source{{}, 48000, 48000};
    const WsolaProfile& p = profile48k();
    // Three pieces: straight up to 10000, source 10000 to 20000 doubled onto render 10000 to
    // 30000, then straight again with an offset of 10000. The moved map puts the second marker at
    // 28000 but ends at 58000 too, so both plans select the same range.
    const TimeMap base = map_of({{0, 0}, {10000, 10000}, {20000, 30000}, {48000, 58000}});
    const TimeMap moved = map_of({{0, 0}, {10000, 10000}, {20000, 28000}, {48000, 58000}});
    const WsolaPlan plan = plan_wsola_range(source, base, 0, 58000, p).value();
    const WsolaPlan moved_plan = plan_wsola_range(source, moved, 0, 58000, p).value();
    // Selects less of the same map, which makes it unfit for comparison with the full plan.
    const WsolaPlan part_plan = plan_wsola_range(source, base, 0, 40000, p).value();
    struct Case {
        std::string name;
        const WsolaPlan* old_plan;
        const WsolaPlan* new_plan;
        // Changed ranges are given in source frames, while the expected ones are render frames.
        std::vector<FrameRange> changed;
        std::expected<std::vector<FrameRange>, StretchError> expected;
    };
    // In a straight piece the two overlapping changes merge into 2000 to 4000. In the doubled
    // piece a single changed source frame marks all of 10000 to 30000. With the moved marker the
    // pieces on both sides of it differ, so 10000 to 58000 is rendered again although no source
    // changed.
    const Case cases[] = {
        {"same plan, nothing changed", &plan, &plan, {}, std::vector<FrameRange>{}},
        {"change inside a straight piece moves to render time", &plan, &plan, {{2000, 3000}, {2500, 4000}},
         std::vector<FrameRange>{{2000, 4000}}},
        {"change inside a stretched piece renders it whole", &plan, &plan, {{12000, 12001}},
         std::vector<FrameRange>{{10000, 30000}}},
        {"moved marker renders both pieces around it", &plan, &moved_plan, {},
         std::vector<FrameRange>{{10000, 58000}}},
        {"empty changed ranges are ignored", &plan, &plan, {{5000, 5000}}, std::vector<FrameRange>{}},
        {"different selections", &plan, &part_plan, {}, std::unexpected(StretchError::of(Kind::SourceFormat))},
        {"changed range past the source", &plan, &plan, {{47000, 48001}},
         std::unexpected(StretchError::of(Kind::SourceFormat))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changed_wsola_output(*c.old_plan, *c.new_plan, c.changed), c.expected);
    }
}

}  // namespace
}  // namespace resample
