/*
 * Checks the synthesized melody in three forms: the files written from it, its score, and its
 * samples. The file tests write a fresh take to a temporary folder and compare it with the
 * committed one, or hand the committed stream to the flac command line tools. The score test reads
 * only note data, while the level test uses the note frames as windows into the samples. Both
 * takes are built once and shared by reference, so the tests here only read them, and no test
 * depends on another having run first.
 */
#include "demo_take/demo_take.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "demo_take_fixtures.hpp"

namespace demo_take {
namespace {

// Gathers a shell command's output through a pipe that the unique_ptr closes on return. The exit
// status is dropped, so a caller that needs it must have the command print something on success.
// If the pipe can't be opened the text is empty.
std::string capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

double seconds(std::uint64_t frames) { return static_cast<double>(frames) / kDemoTakeRate; }

// Takes an amplitude ratio, not a power ratio: one half is about -6 dB. A ratio of 0 gives minus
// infinity, which passes the "at most" checks, so digital silence counts as quiet enough.
double db(double ratio) { return 20.0 * std::log10(ratio); }

// RMS of frames [from, to) of the take, clamped to it.
double rms(std::span<const float> samples, double from_seconds, double to_seconds) {
    // Negative times are raised to 0 before the cast, because converting a negative double to an
    // unsigned type is undefined. A window that reaches back before the take is thus shortened.
    const auto from = static_cast<std::size_t>(std::max(0.0, from_seconds) * kDemoTakeRate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to_seconds) * kDemoTakeRate));
    double squares = 0.0;
    for (std::size_t i = from; i < to; ++i) squares += static_cast<double>(samples[i]) * samples[i];
    // An empty window reports 0 instead of dividing by zero.
    return to > from ? std::sqrt(squares / static_cast<double>(to - from)) : 0.0;
}

TEST(DemoTake, RegeneratingGivesTheCommittedFiles) {
    TempFolder folder;
    ASSERT_TRUE(write_demo_take_files(folder.path(), fresh_take()).has_value());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    // Comparing whole sets catches an extra file as well as a missing one.
    EXPECT_EQ(names, (std::set<std::string>{"demo-take.flac", "score.json"}));

    const pcm::AudioBuffer regenerated = decode_file(folder.path() / "demo-take.flac");
    ASSERT_EQ(regenerated.frame_count(), committed_take().frame_count());
    // The audio is compared as decoded samples, so a different FLAC encoding of the same samples
    // passes; the score has to match byte for byte.
    EXPECT_TRUE(regenerated.samples == committed_take().samples) << "the take differs from the committed one";
    EXPECT_TRUE(file_bytes(folder.path() / "score.json") == file_bytes(kDataFolder / "score.json"));
}

TEST(DemoTake, GeneratorWritesOnlyIntoAnExistingFolder) {
    TempFolder folder;
    const auto written = write_demo_take_files(folder.path() / "missing", fresh_take());
    ASSERT_FALSE(written.has_value());
    // The failed write must also leave nothing behind, not even the missing folder itself.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(DemoTake, CommittedStreamIsMono16BitAt44100Hz) {
    const std::string file = (kDataFolder / "demo-take.flac").string();
    // The word "passed" is printed only if flac decodes the stream and exits with zero.
    const std::string tested = capture("flac -t -s '" + file + "' && echo passed");
    if (tested.find("not found") != std::string::npos) GTEST_SKIP() << "flac is not installed";
    EXPECT_NE(tested.find("passed"), std::string::npos) << tested;
    const std::string info =
        capture("metaflac --show-sample-rate --show-channels --show-bps --show-total-samples '" + file + "'");
    unsigned rate = 0, channels = 0, bits = 0;
    unsigned long long frames = 0;
    // The values arrive in the order of the options, and %u skips the line breaks between them.
    // Fewer than four conversions means the output wasn't the expected numbers.
    ASSERT_EQ(std::sscanf(info.c_str(), "%u %u %u %llu", &rate, &channels, &bits, &frames), 4) << info;
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(bits, 16u);
    EXPECT_GE(seconds(frames), 14.0);
    EXPECT_LE(seconds(frames), 18.0);
}

TEST(DemoTake, ScoreIsASortedCMajorMelodyInsideTheTake) {
    const DemoTake& take = fresh_take();
    const auto& notes = take.notes;
    ASSERT_GE(notes.size(), 16u);
    const std::set<int> c_major = {0, 2, 4, 5, 7, 9, 11};
    std::set<int> classes;
    int phrases = 1, vibrato_notes = 0, glides = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const ScoreNote& n = notes[i];
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_LT(n.start_frame, n.end_frame);
        EXPECT_LE(n.end_frame, take.audio.frame_count());
        EXPECT_GE(n.midi_note, 55);
        EXPECT_LE(n.midi_note, 76);
        // The remainder by 12 is the pitch class counted from C: note 55 gives 7, which is G, and
        // 76 gives 4, which is E.
        EXPECT_TRUE(c_major.contains(n.midi_note % 12));
        classes.insert(n.midi_note % 12);
        const double length = seconds(n.end_frame - n.start_frame);
        EXPECT_GE(length, 0.2);
        EXPECT_LE(length, 1.5);
        if (n.vibrato()) {
            ++vibrato_notes;
            EXPECT_GE(length, 0.6);
            EXPECT_GE(n.vibrato_rate_hz, 5.0);
            EXPECT_LE(n.vibrato_rate_hz, 6.5);
        }
        // The remaining checks compare a note with the one before it, which the first note lacks.
        if (i == 0) continue;
        EXPECT_LE(notes[i - 1].end_frame, n.start_frame);
        if (n.glide_in) {
            ++glides;
            // A glide leaves no gap: the note starts on the very frame where the previous one
            // ends.
            EXPECT_EQ(notes[i - 1].end_frame, n.start_frame);
        }
        // The count starts at 1 for the opening phrase, so two rests longer than 0.3 s make three
        // phrases.
        if (seconds(n.start_frame - notes[i - 1].end_frame) > 0.3) ++phrases;
    }
    EXPECT_EQ(notes.front().midi_note % 12, 0);
    EXPECT_EQ(notes.back().midi_note % 12, 0);
    // F and B set C major apart from its nearest keys: G major has F sharp, and F major has B
    // flat.
    EXPECT_TRUE(classes.contains(5) && classes.contains(11));
    EXPECT_GE(vibrato_notes, 3);
    EXPECT_GE(glides, 2);
    EXPECT_GE(phrases, 2);
    EXPECT_LE(phrases, 3);
}

TEST(DemoTake, LevelsOnsetsAndBreathAreAsSung) {
    const DemoTake& take = fresh_take();
    const std::span<const float> x = take.audio.samples;
    const double length = seconds(take.audio.frame_count());
    EXPECT_GE(length, 14.0);
    EXPECT_LE(length, 18.0);
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::abs(v));
    EXPECT_GE(db(peak), -12.0);
    EXPECT_LE(db(peak), -1.0);

    double sung_squares = 0.0, sung_seconds = 0.0;
    for (const ScoreNote& n : take.notes) {
        const double r = rms(x, seconds(n.start_frame), seconds(n.end_frame));
        // Squares are weighted by duration, so long notes count for more. One second at 0.2 and
        // half a second at 0.1 give sqrt(0.045 / 1.5), about 0.173.
        sung_squares += r * r * seconds(n.end_frame - n.start_frame);
        sung_seconds += seconds(n.end_frame - n.start_frame);
    }
    const double singing = std::sqrt(sung_squares / sung_seconds);

    // A fresh onset follows at least 50 ms at least 30 dB down, and reaches
    // full voice (within 3 dB of the note's level, in 5 ms steps) 15 to 40 ms
    // after it starts.
    for (const ScoreNote& n : take.notes) {
        // A glided note follows the previous one directly, so it has no quiet stretch before it to
        // measure.
        if (n.glide_in) continue;
        SCOPED_TRACE("note at " + std::to_string(seconds(n.start_frame)) + " s");
        const double start = seconds(n.start_frame);
        const double level = rms(x, start, seconds(n.end_frame));
        EXPECT_LE(db(rms(x, start - 0.050, start) / level), -30.0);
        double full = start;
        while (full < start + 0.1 && rms(x, full, full + 0.005) < level * 0.708) full += 0.005;
        // `full` is the start of the first 5 ms window that is loud enough, so 0.010 stands for
        // the window from 10 to 15 ms. A note that never gets there stops the search near 0.1 s
        // and fails the upper bound.
        EXPECT_GE(full - start, 0.010);
        EXPECT_LE(full - start, 0.040);
    }

    // Between phrases: silence, but for one breath of 150 to 400 ms at least
    // 25 dB under the singing.
    int breaths = 0;
    for (std::size_t i = 1; i < take.notes.size(); ++i) {
        // The first 50 ms after a note are left out of the gap, so sound there isn't counted as
        // breath. With the 0.3 s limit below, notes must lie at least 0.35 s apart to be examined.
        const double gap_start = seconds(take.notes[i - 1].end_frame) + 0.05;
        const double gap_end = seconds(take.notes[i].start_frame);
        if (gap_end - gap_start < 0.3) continue;
        double sounding = 0.0, loudest = 0.0;
        for (double t = gap_start; t + 0.01 <= gap_end; t += 0.01) {
            const double r = rms(x, t, t + 0.01);
            loudest = std::max(loudest, r);
            // Each 10 ms window above -70 dB adds its length, so a 200 ms breath is about 20
            // windows.
            if (db(r / singing) > -70.0) sounding += 0.01;
        }
        if (sounding == 0.0) continue;
        ++breaths;
        EXPECT_GE(sounding, 0.15);
        EXPECT_LE(sounding, 0.40);
        EXPECT_LE(db(loudest / singing), -25.0);
    }
    // Gaps without sound were skipped above, so exactly one gap in the whole take may hold a
    // breath.
    EXPECT_EQ(breaths, 1);
}

}  // namespace
}  // namespace demo_take
