/*
 * Tests the measure of spectral change between neighbouring pitch frames, from its arithmetic up
 * to the full analysis. The signal tests build a synthetic track, fill a take of the track's
 * length from a formula and pass both to the code under test. The track decides which frames are
 * voiced and where the windows sit, while the samples decide the spectra. Expected flux is either
 * a limit that can be worked out by hand, such as 1 for sound after silence, or a value computed
 * directly in the test.
 */
#include "pitch/notes/note_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "fft/stft_plan.hpp"
#include "notes/note_spectrum_grid.hpp"
#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

using testing::make_track;

// Shared by the tests that must run to the end, so it must never be cancelled; the cancellation
// test makes its own token.
const concurrency::CancelToken kLive = concurrency::new_cancel_token();

// The pitch need not match the tone in the take: tests pair it with 300 Hz and 500 Hz sines, since
// their expected flux depends on voicing and samples alone.
std::optional<float> always_voiced(std::size_t) { return 220.0f; }

// Mono take of `frames` frames: `value(q)` at frame q.
pcm::AudioBuffer mono_take(std::uint32_t rate, std::uint64_t frames, const std::function<float(std::uint64_t)>& value) {
    pcm::AudioBuffer audio;
    audio.layout = pcm::ChannelLayout::mono();
    audio.sample_rate = rate;
    audio.samples.resize(frames);
    for (std::uint64_t q = 0; q < frames; ++q) audio.samples[q] = value(q);
    return audio;
}

// The phase is computed from q directly instead of being accumulated, so samples can be asked for
// in any order and rounding does not build up over the take.
float sine(std::uint32_t rate, double hz, std::uint64_t q) {
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(q) / rate));
}

TEST(NoteSpectrumGeometry, DecimationAndFrameSize) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t decimation;
        std::uint64_t frame_size;
    };
    // Decimation is the smallest divisor that brings the rate to 48000 or below, hence the step
    // between 48000 and 48001. The frame sizes in the table agree with the power of two nearest to
    // 32 ms at the effective rate, ties going up: 24000 gives 768 samples, halfway between 512 and
    // 1024, and expects 1024.
    const Case cases[] = {{8000, 1, 256},   {16000, 1, 512},  {22050, 1, 512},  {24000, 1, 1024},
                          {32000, 1, 1024}, {44100, 1, 1024}, {48000, 1, 2048}, {48001, 2, 1024},
                          {96000, 2, 2048}, {144000, 3, 2048}, {192000, 4, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto g = detail::note_spectrum_geometry(c.rate);
        EXPECT_EQ(g.decimation, c.decimation);
        // Integer division: 48001 / 2 gives 24000.
        EXPECT_EQ(g.effective_rate, c.rate / c.decimation);
        EXPECT_EQ(g.frame_size, c.frame_size);
    }
}

TEST(SpectralFlux, MeanOfIncreasesOverCommonBins) {
    const float previous[] = {1.0f, 2.0f, 3.0f};
    const float current[] = {2.0f, 1.0f, 5.0f, 9.0f};
    EXPECT_EQ(spectral_flux(previous, current), 1.0f);  // (1 + 0 + 2) / 3; the fourth bin is ignored
    // With no common bins the result must be 0, not a division by zero.
    EXPECT_EQ(spectral_flux({}, current), 0.0f);
}

TEST(ComputeNoteFlux, SteadySineIsNewOnlyAfterSilence) {
    // Frames 0..11 voiced, 12 unvoiced, 13..23 voiced, over one steady sine.
    const PitchTrack track = make_track(24, 16000, [](std::size_t k) -> std::optional<float> {
        return k == 12 ? std::nullopt : std::optional(440.0f);
    });
    const auto audio = mono_take(16000, track.source_frames, [](std::uint64_t q) { return sine(16000, 440.0, q); });
    // An unvoiced frame breaks the chain: it has flux 0 itself, and the voiced frame after it is
    // compared with silence. Its whole normalised spectrum then counts as increase, which is why
    // frames 0 and 13 expect 1. This is the sum of the increases, not their mean over the bins.
    const auto flux = compute_note_flux(track, audio, track.frames, kLive);
    ASSERT_TRUE(flux);
    ASSERT_EQ(flux->size(), 24u);
    // Tolerance: a float sum over 257 normalised bins.
    EXPECT_NEAR((*flux)[0], 1.0f, 1e-5f);
    EXPECT_NEAR((*flux)[13], 1.0f, 1e-5f);
    EXPECT_EQ((*flux)[12], 0.0f);
    // Each of these frames follows a voiced one, and both windows lie wholly inside the take, so
    // neither a fresh start nor zero padding adds to the flux.
    for (std::size_t k : {3u, 6u, 9u, 16u, 20u}) {
        SCOPED_TRACE(k);
        // The window holds 440 Hz with a phase that moves from frame to frame;
        // leakage differences stay small.
        EXPECT_LT((*flux)[k], 0.05f);
    }
}

TEST(ComputeNoteFlux, WindowsAreZeroPaddedAtBothEndsOfTheTake) {
    // Last frame at 2304; the take ends 100 frames later, inside its window.
    PitchTrack track = make_track(10, 16000, always_voiced);
    // Shortens the take from 2560 to 2404 frames while frame 9, at 2304, stays inside it. The
    // audio below takes its length from this field, so it must be set first.
    track.source_frames = 9 * 256 + 100;
    const auto audio = mono_take(16000, track.source_frames, [](std::uint64_t q) {
        // The scrambled index makes the second term jump about like noise, so neighbouring windows
        // differ clearly. A plain sine would leave little flux to compare.
        return sine(16000, 300.0, q) + 0.2f * sine(16000, 1234.0, q * q % 977);
    });
    const auto plan = fft::new_stft_plan(512);
    ASSERT_TRUE(plan);
    // Normalised spectrum of the window [p - 256, p + 256), zero outside the take.
    auto spectrum_at = [&](std::int64_t p) {
        std::vector<float> window(512, 0.0f);
        for (std::int64_t k = 0; k < 512; ++k) {
            // Signed arithmetic is needed here: for p = 0 the first 256 positions are negative and
            // must stay zero. For p = 2304 the window is [2048, 2560), with 356 samples from the
            // take and 156 zeros.
            const std::int64_t q = p - 256 + k;
            if (q >= 0 && q < static_cast<std::int64_t>(audio.samples.size())) window[k] = audio.samples[q];
        }
        auto m = *fft::stft_magnitude_spectrum(*plan, window, 512);
        float total = 0.0f;
        for (float v : m) total += v;
        // Dividing by the total removes loudness, so only the shape of the spectrum is compared.
        // It needs a window that is not silent, which holds at the positions used here.
        for (float& v : m) v /= total;
        return m;
    };
    auto increases = [](const std::vector<float>& from, const std::vector<float>& to) {
        float sum = 0.0f;
        // Falling bins add nothing, and the sum is not divided by the number of bins, to match the
        // scale of compute_note_flux.
        for (std::size_t k = 0; k < to.size(); ++k) sum += std::max(to[k] - from[k], 0.0f);
        return sum;
    };
    const auto flux = compute_note_flux(track, audio, track.frames, kLive);
    ASSERT_TRUE(flux);
    // Tolerance: summation order differs from the oracle's.
    EXPECT_NEAR((*flux)[1], increases(spectrum_at(0), spectrum_at(256)), 1e-5f);
    EXPECT_NEAR((*flux)[9], increases(spectrum_at(8 * 256), spectrum_at(9 * 256)), 1e-5f);
    EXPECT_GT((*flux)[9], 0.01f);  // the padding is visible
}

TEST(ComputeNoteFlux, StereoIsMixedToTheMeanOfItsChannels) {
    const PitchTrack track = make_track(8, 16000, always_voiced);
    const auto mono = mono_take(16000, track.source_frames, [](std::uint64_t q) { return sine(16000, 500.0, q); });
    // Builds the same signal in both sample orders: planar puts the whole right channel after the
    // left, at n + q, while interleaved alternates them at 2q and 2q + 1.
    auto stereo_of = [&](float right_sign, bool planar) {
        pcm::AudioBuffer audio;
        audio.layout = pcm::ChannelLayout::stereo();
        audio.sample_rate = 16000;
        audio.planar = planar;
        const std::size_t n = mono.samples.size();
        audio.samples.resize(2 * n);
        for (std::size_t q = 0; q < n; ++q) {
            const float l = mono.samples[q], r = right_sign * mono.samples[q];
            if (planar) {
                audio.samples[q] = l;
                audio.samples[n + q] = r;
            } else {
                audio.samples[2 * q] = l;
                audio.samples[2 * q + 1] = r;
            }
        }
        return audio;
    };
    const auto reference = compute_note_flux(track, mono, track.frames, kLive);
    ASSERT_TRUE(reference);
    for (bool planar : {false, true}) {
        SCOPED_TRACE(planar);
        // Exact equality is fair, because the mean of two equal floats is that same float.
        EXPECT_EQ(compute_note_flux(track, stereo_of(1.0f, planar), track.frames, kLive), reference);
        // Opposite channels cancel: digital silence gives no onset at all.
        EXPECT_EQ(compute_note_flux(track, stereo_of(-1.0f, planar), track.frames, kLive),
                  std::vector<float>(8, 0.0f));
    }
}

TEST(ComputeNoteFlux, HighRatesReadEveryDecimatedFrameWithoutFiltering) {
    // Sound only on odd frames: at 96000 Hz (every second frame read, positions
    // even) it is never seen; at 44100 Hz it is.
    auto odd_only = [](std::uint64_t q) { return q % 2 == 1 ? 0.5f : 0.0f; };
    // At 96000 Hz frame k sits at 1536k, which is even, and a step of 2 stays on even frames. A
    // low-pass filter before decimation would spread the odd samples into them and make the flux
    // nonzero. At 44100 Hz the step is 1, so the odd frames are read.
    for (std::uint32_t rate : {96000u, 44100u}) {
        SCOPED_TRACE(rate);
        const PitchTrack track = make_track(6, rate, always_voiced);
        const auto flux = compute_note_flux(track, mono_take(rate, track.source_frames, odd_only), track.frames, kLive);
        ASSERT_TRUE(flux);
        if (rate == 96000) {
            EXPECT_EQ(*flux, std::vector<float>(6, 0.0f));
        } else {
            EXPECT_NEAR((*flux)[0], 1.0f, 1e-5f);  // tolerance: float sum of 513 bins
        }
    }
}

TEST(AnalyzeNoteSpectrum, CopiesTheGridAndVoicedFlags) {
    // Frames 3 and 7 are unvoiced. At 22050 Hz source positions need rounding, as frame 1 falls at
    // 352.8, so the source and analysis grids really differ.
    const PitchTrack track = make_track(9, 22050, [](std::size_t k) -> std::optional<float> {
        return k % 4 == 3 ? std::nullopt : std::optional(330.0f);
    });
    const auto audio = mono_take(22050, track.source_frames, [](std::uint64_t q) { return sine(22050, 330.0, q); });
    const auto spectrum = analyze_note_spectrum(track, audio, kLive);
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(spectrum->voiced, (std::vector<bool>{true, true, true, false, true, true, true, false, true}));
    EXPECT_EQ(spectrum->flux, *compute_note_flux(track, audio, track.frames, kLive));
    EXPECT_EQ(spectrum->source_frames, track.source_frames);
    EXPECT_EQ(spectrum->source_rate, 22050u);
    EXPECT_EQ(spectrum->analysis_rate, 16000u);
    EXPECT_EQ(spectrum->analysis_hop, 256u);
}

TEST(AnalyzeNoteSpectrum, RefusesBadInput) {
    const PitchTrack good = make_track(6, 16000, always_voiced);
    const auto audio = mono_take(16000, good.source_frames, [](std::uint64_t q) { return sine(16000, 220.0, q); });
    constexpr const char* kBadTrack = "invalid vocal note input: invalid pitch track for spectrum";
    constexpr const char* kOtherSource = "invalid vocal note input: note spectrum source differs from pitch analysis";
    struct Case {
        const char* name;
        std::function<void(PitchTrack&, pcm::AudioBuffer&)> spoil;
        const char* text;
    };
    // Each row spoils one thing in an otherwise valid pair. At 16000 Hz both position fields of
    // frame k equal 256k, so adding 1 to either leaves the grid. A take of 1280 frames excludes
    // frame 5, whose position is 1280; the audio length then differs as well, but the track error
    // must be the one reported.
    const Case cases[] = {
        {"no hop", [](PitchTrack& t, pcm::AudioBuffer&) { t.analysis_hop = 0; }, kBadTrack},
        {"no frames", [](PitchTrack& t, pcm::AudioBuffer&) { t.frames.clear(); }, kBadTrack},
        {"analysis position off grid", [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[2].analysis_position += 1; },
         kBadTrack},
        {"source position not rounded", [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[3].source_position += 1; },
         kBadTrack},
        {"position past the take", [](PitchTrack& t, pcm::AudioBuffer&) { t.source_frames = 5 * 256; }, kBadTrack},
        {"confidence above 1", [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[1].confidence = 1.5f; }, kBadTrack},
        {"raw confidence NaN",
         [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[1].raw_confidence = std::numeric_limits<float>::quiet_NaN(); },
         kBadTrack},
        {"level infinite",
         [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[0].level_dbfs = -std::numeric_limits<float>::infinity(); },
         kBadTrack},
        {"raw pitch negative", [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[4].raw_pitch_hz = -3.0; }, kBadTrack},
        {"accepted pitch NaN",
         [](PitchTrack& t, pcm::AudioBuffer&) { t.frames[4].pitch = std::numeric_limits<float>::quiet_NaN(); },
         kBadTrack},
        {"NaN sample",
         [](PitchTrack&, pcm::AudioBuffer& a) { a.samples[7] = std::numeric_limits<float>::quiet_NaN(); },
         "invalid vocal note input: invalid PCM for note spectrum"},
        {"other rate", [](PitchTrack&, pcm::AudioBuffer& a) { a.sample_rate = 16001; }, kOtherSource},
        {"one frame longer", [](PitchTrack&, pcm::AudioBuffer& a) { a.samples.push_back(0.0f); }, kOtherSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for every case, so that one case's damage does not hide the error expected
        // from the next.
        PitchTrack track = good;
        pcm::AudioBuffer take = audio;
        c.spoil(track, take);
        const auto result = analyze_note_spectrum(track, take, kLive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.text);
    }
}

TEST(AnalyzeNoteSpectrum, StopsWhenCancelled) {
    const PitchTrack track = make_track(6, 16000, always_voiced);
    const auto audio = mono_take(16000, track.source_frames, [](std::uint64_t q) { return sine(16000, 220.0, q); });
    const auto token = concurrency::new_cancel_token();
    // Cancelled before the call, with valid input, so cancellation is the only reason left for
    // failing.
    token.cancel();
    const auto result = analyze_note_spectrum(track, audio, token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "note analysis cancelled");
}

}  // namespace
}  // namespace pitch
