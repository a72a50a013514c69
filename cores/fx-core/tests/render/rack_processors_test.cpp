// Properties every rack processor keeps, run through fx-render's processor
// table: reset equals fresh, block sizes do not matter, dry/wet 0 is the
// input, no subnormal output; and the fx-render program itself.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "run_program.hpp"
#include "tools/rack_effects.hpp"

namespace fx::render {
namespace {

// Both channels must have the same length, because run() steps by the left one and slices the
// right one alike.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// The same seed gives the same noise within a build, but the distribution may differ between
// standard libraries, so tests compare runs with each other and not with stored samples.
Stereo noise(std::size_t frames, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.8f, 0.8f);
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t n = 0; n < frames; ++n) {
        s.left[n] = dist(rng);
        s.right[n] = dist(rng);
    }
    return s;
}

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The named effect, or the problem with its settings.
struct Built {
    // Null when the options do not parse or the name is unknown. It can also be set together with
    // a problem, so `problem` decides whether it may be used.
    std::unique_ptr<RackEffect> effect;
    std::optional<std::string> problem;
};

Built try_build(const std::string& name, const KeyValues& keys, float rate = 48000.0f) {
    std::vector<std::string> args;
    for (const auto& [key, value] : keys) args.push_back(key + "=" + value);
    auto options = RenderOptions::parse(args);
    if (!options) return {nullptr, "not KEY=VALUE"};
    // Braces evaluate from left to right, so the problem is asked for only after the effect has
    // been made from the options. Swapping the fields would ask too early.
    Built built{make_rack_effect(name, rate, *options), options->problem()};
    // A problem with the options takes precedence over the unknown name.
    if (!built.effect && !built.problem) built.problem = "unknown processor " + name;
    return built;
}

std::unique_ptr<RackEffect> build(const std::string& name, const KeyValues& keys, float rate = 48000.0f) {
    Built built = try_build(name, keys, rate);
    // The message is evaluated only when the check fails, so an empty `problem` is not
    // dereferenced.
    EXPECT_FALSE(built.problem.has_value()) << *built.problem;
    return built.problem ? nullptr : std::move(built.effect);
}

// Runs `in` through `p` in blocks of the given sizes, repeated to the end.
Stereo run(RackEffect& p, Stereo in, const std::vector<std::size_t>& sizes) {
    // `in` is a copy, so the caller's signal stays intact and can serve again for another run or
    // as the reference.
    std::size_t at = 0;
    for (std::size_t i = 0; at < in.left.size(); ++i) {
        // The sizes repeat in a cycle, and the last block is cut to what is left. The list must
        // not be empty, and a list of zeros would never advance.
        const std::size_t n = std::min(sizes[i % sizes.size()], in.left.size() - at);
        p.process(std::span(in.left).subspan(at, n), std::span(in.right).subspan(at, n));
        at += n;
    }
    return in;
}

// Stricter than ==: it tells -0 from +0, and it lets NaNs with the same bits match.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Case {
    std::string name;
    std::string processor;
    KeyValues keys;
};

// Each processor with its paths switched on: filters, modulation, feedback.
const std::vector<Case>& busy_cases() {
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const std::vector<Case> cases = {
        {"compressor, filtered RMS key, half link, hold", "compressor",
         {{"threshold_db", "-30"}, {"attack_ms", "2"}, {"release_ms", "40"}, {"key_low_cut_hz", "120"},
          {"key_high_cut_hz", "6000"}, {"rms_blend", "0.6"}, {"limit_db", "12"}, {"hold_ms", "5"},
          {"program", "0.7"}, {"link", "0.5"}, {"channels", "0.5"}}},
        {"compressor listening to its key", "compressor", {{"key_low_cut_hz", "400"}, {"listen", "1"}}},
        {"delay, ping-pong, offset, filters, width", "delay",
         {{"delay_ms", "4"}, {"feedback", "0.7"}, {"mix", "0.6"}, {"ping_pong", "1"}, {"offset_ms", "-1.5"},
          {"low_cut_hz", "150"}, {"high_cut_hz", "7000"}, {"width", "1.4"}}},
        {"plate, filters and width", "plate",
         {{"decay", "0.9"}, {"predelay_ms", "3"}, {"low_cut_hz", "200"}, {"high_cut_hz", "8000"}, {"width", "0.5"}}},
        {"chorus, four voices", "chorus", {{"enabled", "1"}, {"voices", "4"}, {"triangle_blend", "0.5"}}},
        {"ensemble, four voices", "ensemble", {{"voices", "4"}, {"base_ms", "2"}, {"depth", "1"}, {"mix", "0.7"}}},
    };
    return cases;
}

TEST(RackProcessors, ResetAfterNoiseEqualsFresh) {
    // Two seconds of noise load the delay lines, envelopes and modulators, leaving plenty behind
    // for an incomplete reset to betray. The probe uses another seed.
    const Stereo warm_up = noise(2 * 48000, 1);
    const Stereo probe = noise(24000, 2);
    for (const Case& c : busy_cases()) {
        SCOPED_TRACE(c.name);
        auto used = build(c.processor, c.keys);
        auto fresh = build(c.processor, c.keys);
        // The output is thrown away; only the state it leaves in `used` matters.
        run(*used, warm_up, {512});
        used->reset();
        const Stereo a = run(*used, probe, {512});
        const Stereo b = run(*fresh, probe, {512});
        EXPECT_TRUE(same_bits(a.left, b.left));
        EXPECT_TRUE(same_bits(a.right, b.right));
    }
}

TEST(RackProcessors, BlockSizesDoNotChangeTheOutput) {
    const Stereo in = noise(2048, 3);
    const std::uint32_t seed = 77;
    std::mt19937 rng(seed);
    std::vector<std::size_t> random_sizes(64);
    // Both ends are included: 0 would be an empty block, while sizes up to 700 also exceed the
    // usual 512. The fixed seed makes a failure repeatable.
    for (std::size_t& size : random_sizes) size = std::uniform_int_distribution<std::size_t>(1, 700)(rng);
    for (const Case& c : busy_cases()) {
        SCOPED_TRACE(c.name + ", block seed " + std::to_string(seed));
        const Stereo whole = run(*build(c.processor, c.keys), in, {512});
        // Blocks of one frame expose anything computed once per call instead of once per frame.
        const Stereo ones = run(*build(c.processor, c.keys), in, {1});
        const Stereo mixed = run(*build(c.processor, c.keys), in, random_sizes);
        // Without this check a processor that passes its input through would satisfy the
        // comparisons below.
        EXPECT_FALSE(same_bits(whole.left, in.left)) << "the case must change the signal";
        EXPECT_TRUE(same_bits(whole.left, ones.left) && same_bits(whole.right, ones.right));
        EXPECT_TRUE(same_bits(whole.left, mixed.left) && same_bits(whole.right, mixed.right));
    }
}

TEST(RackProcessors, DryWetZeroReturnsTheInputExactly) {
    // The compressor case uses a ratio of 1 in place of a mix of 0: the threshold of -60 dB puts
    // most of the noise above it, yet the gain must not move. The others set feedback, width or
    // filters beside a mix of 0, to show that these do not reach the dry signal.
    const std::vector<Case> cases = {
        {"compressor ratio 1", "compressor", {{"ratio", "1"}, {"threshold_db", "-60"}, {"knee_db", "0"}}},
        {"delay mix 0", "delay", {{"delay_ms", "3"}, {"feedback", "0.9"}, {"mix", "0"}, {"width", "0"}}},
        {"plate mix 0", "plate", {{"mix", "0"}, {"low_cut_hz", "300"}}},
        {"chorus mix 0", "chorus", {{"enabled", "1"}, {"mix", "0"}}},
        {"ensemble mix 0", "ensemble", {{"mix", "0"}}},
    };
    const Stereo in = noise(48000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo out = run(*build(c.processor, c.keys), in, {512});
        // Bit equality demands that the dry path is not even rounded.
        EXPECT_TRUE(same_bits(out.left, in.left));
        EXPECT_TRUE(same_bits(out.right, in.right));
    }
}

TEST(RackProcessors, NoSubnormalOutputAfterAnImpulse) {
    // Fast releases and short decays bring the tails to the subnormal range
    // within the run.
    const std::vector<Case> cases = {
        {"compressor", "compressor", {{"threshold_db", "-60"}, {"release_ms", "1"}, {"rms_blend", "1"},
                                      {"key_low_cut_hz", "50"}, {"link", "0.3"}}},
        {"delay", "delay", {{"delay_ms", "1"}, {"feedback", "0.3"}, {"mix", "1"}, {"low_cut_hz", "100"}}},
        {"plate", "plate", {{"decay", "0.2"}, {"mix", "1"}, {"high_cut_hz", "5000"}}},
        {"chorus", "chorus", {{"enabled", "1"}, {"mix", "1"}}},
        {"ensemble", "ensemble", {{"mix", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = build(c.processor, c.keys);
        // Four seconds at 48 kHz. With a feedback of 0.3 and 1 ms per repeat, for example,
        // feedback alone takes a unit impulse below the smallest normal float, about 1.2e-38,
        // after some 73 repeats.
        Stereo signal{std::vector<float>(4 * 48000), std::vector<float>(4 * 48000)};
        // Unequal levels of opposite sign feed both the sum and the difference of the channels, so
        // neither path stays silent.
        signal.left[0] = 1.0f;
        signal.right[0] = -0.5f;
        const Stereo out = run(*p, signal, {512});
        std::size_t subnormal = 0;
        for (const auto* channel : {&out.left, &out.right}) {
            // Adds 1 for a subnormal sample and 0 otherwise. An exact zero is a class of its own,
            // so a tail that ends in silence passes.
            for (float x : *channel) subnormal += std::fpclassify(x) == FP_SUBNORMAL;
        }
        EXPECT_EQ(subnormal, 0u);
    }
}

TEST(RackProcessors, UnknownNamesAndMalformedValuesAreRefused) {
    struct Refusal {
        std::string name;
        std::string processor;
        KeyValues keys;
        std::string error;
    };
    // Covers values that a lenient parser would take: a number with trailing text, "nan", a word
    // for a flag and a negative count. The message has to name the key at fault.
    const std::vector<Refusal> refusals = {
        {"unknown processor", "flanger", {}, "unknown processor flanger"},
        {"unknown key", "delay", {{"delay", "3"}}, "unknown key delay"},
        {"malformed number", "plate", {{"decay", "0.5x"}}, "malformed value of decay"},
        {"not finite", "chorus", {{"mix", "nan"}}, "malformed value of mix"},
        {"malformed flag", "compressor", {{"listen", "yes"}}, "malformed value of listen"},
        {"malformed count", "ensemble", {{"voices", "-1"}}, "malformed value of voices"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // The optional equals the text only if it holds a value, so a setting that was accepted
        // fails here too.
        EXPECT_EQ(try_build(r.processor, r.keys).problem, r.error);
    }
}

fx_test::ProgramRun run_fx_render(std::vector<std::string> args, const std::vector<float>& input) {
    // The program's path goes first, ahead of its arguments.
    args.insert(args.begin(), build_paths::kFxRender);
    return fx_test::run_program(std::move(args), input);
}

TEST(FxRender, RendersAsTheProcessorDoesInItsBlocks) {
    // 1000 frames in blocks of 300: the last block is shorter.
    const Stereo in = noise(1000, 5);
    // The program reads and writes left and right samples in turn, while the processors take
    // separate channels.
    std::vector<float> interleaved;
    for (std::size_t n = 0; n < 1000; ++n) {
        interleaved.push_back(in.left[n]);
        interleaved.push_back(in.right[n]);
    }
    // These must match the command line below, as must the rate of 44100 and the block of 300
    // given to the direct run; otherwise the two outputs could not agree.
    const KeyValues keys = {{"delay_ms", "2"}, {"feedback", "0.5"}, {"mix", "1"}, {"offset_ms", "1"}};
    const fx_test::ProgramRun ran = run_fx_render({"--rate", "44100", "--block", "300", "delay", "delay_ms=2", "feedback=0.5",
                                          "mix=1", "offset_ms=1"},
                                         interleaved);
    // Stops on failure and shows the program's error text, as its output would mean nothing.
    ASSERT_EQ(ran.exit_code, 0) << ran.errors;
    const Stereo expected = run(*build("delay", keys, 44100.0f), in, {300});
    // Must hold before the loop, which indexes the output up to twice the frame count.
    ASSERT_EQ(ran.output.size(), interleaved.size());
    for (std::size_t n = 0; n < 1000; ++n) {
        // Compares bits, so a different sign of zero counts, and stops at the first mismatch
        // instead of reporting thousands.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ran.output[2 * n]), std::bit_cast<std::uint32_t>(expected.left[n])) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ran.output[2 * n + 1]), std::bit_cast<std::uint32_t>(expected.right[n]))
            << n;
    }
}

TEST(FxRender, BadCommandLinesPrintTheUsageAndExitTwo) {
    // Each list holds only the arguments after the program's path. They range from a missing
    // processor to an option without its value, and all must end in the same way.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"no processor", {}},
        {"unknown processor", {"flanger"}},
        {"unknown key", {"plate", "size=3"}},
        {"malformed value", {"compressor", "ratio=four"}},
        {"not a pair", {"delay", "feedback"}},
        {"malformed rate", {"--rate", "fast", "delay"}},
        {"missing block size", {"delay", "--block"}},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(name);
        const fx_test::ProgramRun ran = run_fx_render(args, {});
        EXPECT_EQ(ran.exit_code, 2);
        EXPECT_NE(ran.errors.find("usage: fx-render [--rate HZ] [--block FRAMES] [--report] PROCESSOR"),
                  std::string::npos)
            << ran.errors;
        // Nothing may reach the output on a refused command line, so whatever reads it does not
        // mistake stray data for audio.
        EXPECT_TRUE(ran.output.empty());
    }
}

}  // namespace
}  // namespace fx::render
