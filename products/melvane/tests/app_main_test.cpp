/*
 * Checks how a command line is turned into an exit code, output text and a started window.
 * `run_command_line` gets its effects as a set of callbacks, and `Recorder` supplies ones that
 * note each call instead of doing the work; only the probe callback is the real
 * `answer_vst3_probe`. The probe modes are then tested beneath that layer: first the handled flag
 * and exit code, then the parsed request from `recognise_probe_request`. Expected texts are
 * compared exactly, so a change of wording or of a newline in the application has to be made here
 * too.
 */
#include "app/app_main.hpp"
#include "app/probe_mode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {
namespace {

// Records which road was taken and what was written.
struct Recorder {
    // Both texts accumulate over calls, with a newline after each line written, so a recorder used
    // for a second run needs them cleared first.
    std::string out;
    std::string err;
    std::optional<std::string> acceptance_dir;
    bool window_started = false;
    // Empty both when no window was started and when one was started without a path;
    // `window_started` tells the two apart.
    std::optional<platform::OsString> start_path;
    bool acceptance_fails = false;

    // The callbacks capture `this`, so the recorder must stay alive and in place for as long as
    // the returned roads, or a copy of them, may be called.
    CommandLineRoads roads() {
        return CommandLineRoads{
            .answer_vst3_probe = answer_vst3_probe,
            .run_acceptance_smoke = [this](const platform::OsString& dir) -> std::expected<std::string, engine::EngineFault> {
                acceptance_dir = dir;
                // The directory is stored before this point, so a failing run still shows which
                // one was passed on. The fault's text reaches the error line as "operation
                // cancelled".
                if (acceptance_fails) return std::unexpected(engine::EngineFault::cancelled());
                // Has no newline of its own: the expected "{\"ok\":true}\n" gets it from the line
                // writer.
                return std::string("{\"ok\":true}");
            },
            .launch_main_window = [this](std::optional<platform::OsString> path) -> std::expected<void, std::string> {
                window_started = true;
                start_path = std::move(path);
                return {};
            },
            .write_stdout_line = [this](std::string_view line) { out.append(line).push_back('\n'); },
            .write_stderr_line = [this](std::string_view line) { err.append(line).push_back('\n'); },
        };
    }
};

// The closing newline here and in `kHelp` is the one the recorder's line writer appends.
constexpr const char* kAcceptanceUsage = "Usage: melvane --acceptance-smoke --output-dir <existing-directory>\n";
constexpr const char* kHelp =
    "Melvane\n\nUsage: melvane [VOCAL_AUDIO | PROJECT.melvane | --acceptance-smoke --output-dir <dir> | --version | "
    "--help]\n";

TEST(RunCommandLine, Roads) {
    struct Case {
        const char* name;
        std::vector<platform::OsString> arguments;
        ExitCode exit_code;
        std::string out;
        std::string err;
        bool window;                              // the main window was started
        std::optional<platform::OsString> path;  // with this start path
    };
    // The arguments exclude the program name. `--version` and `--help` count only when alone and
    // in lower case; otherwise the window starts. Only the first argument can become the start
    // path: "a.wav", "b.wav" gives "a.wav", while "-x", "take.wav" gives none, because the first
    // looks like an option and the second isn't considered. Acceptance needs exactly three
    // arguments, and a wrong count or misspelling yields 2 with the usage text rather than a
    // window.
    const Case cases[] = {
        {"no arguments", {}, 0, "", "", true, std::nullopt},
        {"version", {"--version"}, 0, "melvane 0.1.0\n", "", false, std::nullopt},
        {"help", {"--help"}, 0, kHelp, "", false, std::nullopt},
        {"version with one more argument", {"--version", "x.wav"}, 0, "", "", true, std::nullopt},
        {"help with one more argument", {"--help", "x"}, 0, "", "", true, std::nullopt},
        {"version in capitals", {"--VERSION"}, 0, "", "", true, std::nullopt},
        {"unknown option and a file", {"-x", "take.wav"}, 0, "", "", true, std::nullopt},
        {"one file", {"take.wav"}, 0, "", "", true, "take.wav"},
        {"two files", {"a.wav", "b.wav"}, 0, "", "", true, "a.wav"},
        {"project", {"song.melvane"}, 0, "", "", true, "song.melvane"},
        {"non-UTF-8 path passed unchanged", {"voc\xE9.wav"}, 0, "", "", true, "voc\xE9.wav"},
        {"non-UTF-8 option-like argument", {"-\xFF"}, 0, "", "", true, std::nullopt},
        {"acceptance without directory", {"--acceptance-smoke", "--output-dir"}, 2, "", kAcceptanceUsage, false,
         std::nullopt},
        {"acceptance alone", {"--acceptance-smoke"}, 2, "", kAcceptanceUsage, false, std::nullopt},
        {"acceptance with a fourth argument", {"--acceptance-smoke", "--output-dir", "d", "e"}, 2, "",
         kAcceptanceUsage, false, std::nullopt},
        {"acceptance with misspelt option", {"--acceptance-smoke", "--outputdir", "d"}, 2, "", kAcceptanceUsage,
         false, std::nullopt},
        {"acceptance runs", {"--acceptance-smoke", "--output-dir", "out"}, 0, "{\"ok\":true}\n", "", false,
         std::nullopt},
        {"probe with wrong count", {"--vst3-probe", "a"}, 2, "", "", false, std::nullopt},
        {"presets with wrong count", {"--vst3-presets", "a", "b", "c"}, 2, "", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row, since flags and texts from the previous row would otherwise
        // carry over.
        Recorder recorder;
        EXPECT_EQ(run_command_line(c.arguments, recorder.roads()), c.exit_code);
        EXPECT_EQ(recorder.out, c.out);
        EXPECT_EQ(recorder.err, c.err);
        EXPECT_EQ(recorder.window_started, c.window);
        EXPECT_EQ(recorder.start_path, c.path);
    }
}

// Failures while running give 1, as distinct from the 2 for malformed arguments.
TEST(RunCommandLine, AcceptanceFailureAndWindowFailure) {
    Recorder recorder;
    recorder.acceptance_fails = true;
    const std::vector<platform::OsString> acceptance = {"--acceptance-smoke", "--output-dir", "out"};
    EXPECT_EQ(run_command_line(acceptance, recorder.roads()), 1);
    EXPECT_EQ(recorder.acceptance_dir, "out");
    EXPECT_EQ(recorder.err, "Melvane acceptance smoke failed: operation cancelled\n");

    // A copy with one callback replaced; its writers still point at `recorder`, so the message
    // below lands in the same `err`.
    CommandLineRoads roads = recorder.roads();
    roads.launch_main_window = [](std::optional<platform::OsString>) -> std::expected<void, std::string> {
        return std::unexpected(std::string("no display"));
    };
    // Without this the acceptance message would still stand in front of the window's.
    recorder.err.clear();
    EXPECT_EQ(run_command_line({}, roads), 1);
    EXPECT_EQ(recorder.err, "Melvane could not start: no display\n");
}

// An unhandled command line carries exit code 0, so `handled` has to be read first. The presets
// rows have 6 and 8 arguments, one either side of the 7 that a complete request takes, mode
// included.
TEST(AnswerVst3Probe, RecognisesOnlyItsModes) {
    const struct {
        std::vector<platform::OsString> arguments;
        bool handled;
        ExitCode exit_code;
    } cases[] = {
        {{}, false, 0},
        {{"take.wav"}, false, 0},
        {{"--vst3-probe"}, true, 2},
        {{"--vst3-probe", "a", "b", "c"}, true, 2},
        {{"--vst3-presets", "a", "b", "c", "d", "e"}, true, 2},
        {{"--vst3-presets", "a", "b", "c", "d", "e", "f", "g"}, true, 2},
    };
    for (const auto& c : cases) {
        const ProbeAnswer answer = answer_vst3_probe(c.arguments);
        EXPECT_EQ(answer.handled, c.handled);
        EXPECT_EQ(answer.exit_code, c.exit_code);
    }
}

TEST(RecogniseProbeRequest, PresetsArguments) {
    // Both paths hold bytes that are not UTF-8 in every case, so the accepted rows prove that only
    // the class id is rejected for its encoding. The class id sits at index 3, which the check at
    // the end of the loop relies on.
    const auto presets = [](std::string uid, std::string rate, std::string block) {
        return std::vector<platform::OsString>{"--vst3-presets", "b\xFF.vst3", "m\xFE.so", uid, "Host", rate, block};
    };
    struct Case {
        const char* name;
        std::vector<platform::OsString> arguments;
        // Set or empty together with `block`: the loop tests only the rate before it reads both.
        std::optional<double> rate;           // none: malformed, exit code 2
        std::optional<std::uint64_t> block;
    };
    // Each number must be used up entirely and fit its type. The block may have one leading plus
    // and goes up to 2^64 - 1; one more is refused, not wrapped round. The rate must be finite:
    // "nan" and "inf" are refused, and so is 1e400, which lies beyond the largest double, about
    // 1.8e308.
    const Case cases[] = {
        {"plain", presets("uid", "48000", "512"), 48000.0, 512},
        {"fraction", presets("uid", "44100.5", "512"), 44100.5, 512},
        {"exponent", presets("uid", "4.8e4", "512"), 48000.0, 512},
        {"block with plus", presets("uid", "48000", "+512"), 48000.0, 512},
        {"largest block", presets("uid", "48000", "18446744073709551615"), 48000.0, UINT64_MAX},
        {"block past 64 bits", presets("uid", "48000", "18446744073709551616"), std::nullopt, std::nullopt},
        {"negative block", presets("uid", "48000", "-1"), std::nullopt, std::nullopt},
        {"block with letters", presets("uid", "48000", "12a"), std::nullopt, std::nullopt},
        {"empty block", presets("uid", "48000", ""), std::nullopt, std::nullopt},
        {"two pluses", presets("uid", "48000", "++5"), std::nullopt, std::nullopt},
        {"empty rate", presets("uid", "", "512"), std::nullopt, std::nullopt},
        {"word rate", presets("uid", "fast", "512"), std::nullopt, std::nullopt},
        {"nan rate", presets("uid", "nan", "512"), std::nullopt, std::nullopt},
        {"infinite rate", presets("uid", "inf", "512"), std::nullopt, std::nullopt},
        {"overflowing rate", presets("uid", "1e400", "512"), std::nullopt, std::nullopt},
        {"rate with trailing text", presets("uid", "48000Hz", "512"), std::nullopt, std::nullopt},
        {"non-UTF-8 class id", presets("\xC3\x28", "48000", "512"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeRecognition recognition = recognise_probe_request(c.arguments);
        // Malformed values still count as a probe, which is what leads to exit code 2 instead of
        // the main window.
        EXPECT_TRUE(recognition.is_probe);
        // Must be an ASSERT, since the request is dereferenced below; a mismatch ends the whole
        // test, not just this row.
        ASSERT_EQ(recognition.request.has_value(), c.rate.has_value());
        // A well-formed request is answered by a child process of its own
        // (tests/probe_child.sh): here it would take over this process's output.
        if (!c.rate) {
            EXPECT_EQ(answer_vst3_probe(c.arguments).exit_code, 2);
            continue;
        }
        // `std::get` throws if the request was recognised as the other kind, so this also checks
        // the mode.
        const auto& request = std::get<PresetsProbe>(*recognition.request);
        EXPECT_EQ(request.sample_rate, *c.rate);
        EXPECT_EQ(request.block_size, *c.block);
        // The paths are taken as operating-system strings, unchanged.
        EXPECT_EQ(request.bundle_path, "b\xFF.vst3");
        EXPECT_EQ(request.module_path, "m\xFE.so");
        EXPECT_EQ(request.class_id, c.arguments[3]);
        EXPECT_EQ(request.host_name, "Host");
    }
}

TEST(RecogniseProbeRequest, ClassesArgumentsAndOtherFirstArguments) {
    const std::vector<platform::OsString> classes = {"--vst3-probe", "b\xFF", "m"};
    const ProbeRecognition recognition = recognise_probe_request(classes);
    ASSERT_TRUE(recognition.request.has_value());
    EXPECT_EQ(std::get<ClassesProbe>(*recognition.request).bundle_path, "b\xFF");
    EXPECT_EQ(std::get<ClassesProbe>(*recognition.request).module_path, "m");

    // The mode must match byte for byte: neither a stray invalid byte nor an extra letter after
    // the name may be dropped or taken as a prefix match.
    const std::vector<platform::OsString> not_utf8 = {"--vst3-probe\xFF", "b", "m"};
    EXPECT_FALSE(recognise_probe_request(not_utf8).is_probe);
    const std::vector<platform::OsString> other = {"--vst3-probes", "b", "m"};
    EXPECT_FALSE(recognise_probe_request(other).is_probe);
}

}  // namespace
}  // namespace app
