/*
 * Runs a stub program in place of the scanner and checks how its replies, exit codes, delays and
 * launch failures turn into results or ScanError messages. The fixture writes each reply to a file
 * that the stub sends back; run_probe_child collects the bytes and parse_classes_reply or
 * parse_presets_reply reads them. Options and cancel token are fixture members, so a test can
 * change them without touching the next one.
 */
#include "build_paths.hpp"
#include "vst3host/discovery/probe_launcher.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "fixture_bundles.hpp"
#include "vst3host/discovery/probe_reply.hpp"

namespace vst3host {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kStub = build_paths::kProbeStub;
const FactoryClass kClass{"000102030405060708090a0b0c0d0e0f", "Gain", "Quelor", "1.0", "Fx", std::nullopt};

// GoogleTest builds a new fixture object for each test, so the timeout, token, folder and file
// counter start afresh each time.
class ProbeLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "probe-launcher-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer; the pattern then holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file holding `bytes`, for the stub to write.
    fs::path reply_file(const std::string& bytes) {
        // The counter gives every reply its own file, so building a second command does not
        // overwrite the bytes of the first.
        const fs::path path = dir_ / ("reply-" + std::to_string(++files_));
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The stub's command: exit code, sleep and the bytes it writes.
    ProbeCommand stub(int code, int sleep_ms, const std::string& bytes) {
        // The arguments travel as text in this order. A sleep of -1 is used by the tests that need
        // a child which does not finish by itself.
        return {kStub, {std::to_string(code), std::to_string(sleep_ms), reply_file(bytes).native()}};
    }
    static std::string classes_reply(std::vector<FactoryClass> classes) {
        return write_reply(ClassesReply{1, std::move(classes)}).value();
    }

    // Five seconds is the limit for tests that do not set their own; the cancel test relies on it
    // being well above its own 2s bound.
    ProbeOptions options_{kStub, 5s};
    concurrency::CancelToken cancel_ = concurrency::new_cancel_token();
    fs::path dir_;
    int files_ = 0;
};

// Pads the error text so that the whole reply has exactly the given size. The last three
// characters are the closing quote and two braces, so the insertion lands between the quotes. The
// bare reply has 33 bytes: a size of 100 adds 67 letters. A size below 33 would wrap the unsigned
// subtraction.
std::string padded_reply(std::size_t size) {
    std::string reply = R"({"version":1,"result":{"Err":""}})";
    reply.insert(reply.size() - 3, size - reply.size(), 'a');
    return reply;
}

TEST_F(ProbeLauncher, RepliesAndTheirFailures) {
    struct Case {
        const char* name;
        int code;
        std::string bytes;
        const char* message;  // null: classes read
    };
    const Case cases[] = {
        {"a class", 0, classes_reply({kClass}), nullptr},
        {"exit 0, nothing written", 0, "",
         "invalid VST3 scanner reply: invalid JSON: parse error at line 1, column 1: syntax error while parsing "
         "value - unexpected end of input; expected '[', '{', or a literal"},
        {"the size limit exactly", 0, padded_reply(kReplySizeLimit),
         nullptr},  // an "Err" reply: inspection failed, checked below
        {"one byte over", 0, padded_reply(kReplySizeLimit + 1), "VST3 scanner reply exceeded 4194304 bytes"},
        {"version 2", 0, R"({"version":2,"result":{"Ok":[]}})", "invalid VST3 scanner reply: unsupported version 2"},
        {"4097 classes", 0, classes_reply(std::vector<FactoryClass>(4097, kClass)),
         "invalid VST3 scanner reply: too many classes"},
        {"a uid xyz", 0, classes_reply({kClass, FactoryClass{"xyz", "X", "Q", "", "", std::nullopt}}),
         "invalid VST3 scanner reply: invalid VST3 UID string: xyz"},
        {"the child's failure", 0, R"({"version":1,"result":{"Err":"no factory"}})",
         "VST3 factory inspection failed: no factory"},
        {"a non-zero exit", 3, classes_reply({kClass}), "VST3 scanner exited with 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures come from two stages. An oversized reply or a non-zero exit already fails here,
        // even if the bytes written were a valid reply; all other faults pass as plain bytes and
        // show up in parsing.
        auto bytes = run_probe_child(options_, stub(c.code, 0, c.bytes), cancel_);
        if (!bytes) {
            ASSERT_NE(c.message, nullptr) << bytes.error().message();
            EXPECT_EQ(bytes.error().message(), c.message);
            continue;
        }
        EXPECT_EQ(*bytes, c.bytes) << "received whole";
        auto classes = parse_classes_reply(*bytes, "/b/Gain.vst3", "/b/Gain.vst3/Contents/x86_64-linux/Gain.so");
        // Two cases have a null message: the single class, which parses, and the reply of exactly
        // the size limit, which arrives whole but carries an "Err".
        if (c.message == nullptr && classes) {
            ASSERT_EQ(classes->size(), 1u);
            EXPECT_EQ(classes->front().uid, kClass.uid);
            // The reply holds neither category nor paths: the paths are those passed to the
            // parser, and the category is filled in on reading.
            EXPECT_EQ(classes->front().category, "Audio Module Class");
            EXPECT_EQ(classes->front().bundle_path, "/b/Gain.vst3");
        } else if (c.message == nullptr) {
            EXPECT_EQ(classes.error().kind, ScanError::Kind::InspectionFailed) << "the padded Err reply";
        } else {
            ASSERT_FALSE(classes.has_value());
            EXPECT_EQ(classes.error().message(), c.message);
        }
    }
}

TEST_F(ProbeLauncher, AHangingChildIsKilledAtTheTimeOut) {
    options_.timeout = 300ms;
    ProbeCommand command = stub(0, -1, "");
    // Taken before the child starts and handed to wait_probe_child, so the time limit also covers
    // the launch.
    const auto started = std::chrono::steady_clock::now();
    auto pipe = platform::OutputPipe::create();
    ASSERT_TRUE(pipe.has_value());
    auto child = platform::PipedChild::start(command.program, command.arguments, std::move(*pipe));
    ASSERT_TRUE(child.has_value());
    // The pid must be read now, because the child is moved into the guard below.
    const int pid = child->pid();
    {
        // The inner scope ends the guard's life before the pid is checked, so its clean-up has run
        // by then.
        ChildGuard guard(std::move(*child));
        auto waited = wait_probe_child(guard.child(), started, options_.timeout, cancel_);
        ASSERT_FALSE(waited.has_value());
        EXPECT_EQ(waited.error().message(), "VST3 scan timed out after 300ms");
        EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    }
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // waited for would still exist as a zombie, so ESRCH proves that it was reaped too.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "no child process is left";

    auto run = run_probe_child(options_, stub(0, -1, ""), cancel_);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, ScanError::Kind::TimedOut);
}

TEST_F(ProbeLauncher, CancellingEndsTheWaitAndReapsTheChild) {
    // The thread holds a copy of the token; cancelling the copy must reach cancel_, so copies
    // share one state.
    std::thread canceller([token = cancel_] {
        std::this_thread::sleep_for(50ms);
        token.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    auto run = run_probe_child(options_, stub(0, -1, ""), cancel_);
    // Joined before the first ASSERT, since an early return with a joinable thread would end the
    // program.
    canceller.join();
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().message(), "VST3 scan cancelled");
    // Far below the 5s timeout, so the cancellation and not the time limit ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // A set token stops every call before anything starts.
    EXPECT_EQ(probe_bundle_classes(options_, "/nowhere.vst3", cancel_).error().message(), "VST3 scan cancelled");
}

TEST_F(ProbeLauncher, LaunchAndPathFailures) {
    options_.program = dir_ / "no-such-program";
    auto missing = run_probe_child(options_, {options_.program, {}}, cancel_);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "could not launch VST3 scanner " + options_.program.string() + ": No such file or directory");

    // The program is still the missing one, so this error and the two after it must arise before
    // any launch; otherwise the launch failure would be reported instead.
    EXPECT_EQ(probe_bundle_classes(options_, "", cancel_).error().message(),
              "VST3 scanner I/O: cannot make an empty path absolute");
    EXPECT_EQ(probe_bundle_classes(options_, dir_ / "Missing.vst3", cancel_).error().message(),
              "VST3 bundle not found at " + (dir_ / "Missing.vst3").string());
    ClassRecord bad;
    bad.uid = "xyz";
    EXPECT_EQ(probe_plugin_presets(options_, bad, "Melvane", 48000.0, 4096, cancel_).error().message(),
              "invalid VST3 UID string: xyz");
}

TEST_F(ProbeLauncher, PresetsRepliesAreReturnedAsReceived) {
    const PluginPresetCatalog catalog{{{0, 1, "Warm", "", false}, {1, 1, "Mine", "user", true}}};
    // The catalog goes through the writer and back, so both sides must agree on every field,
    // including the empty category.
    EXPECT_EQ(parse_presets_reply(write_reply(PresetsReply{1, catalog}).value()).value(), catalog);
    EXPECT_EQ(parse_presets_reply(R"({"version":1,"result":{"Err":"boom"}})").error().message(),
              "VST3 factory inspection failed: boom");
}

TEST(ScanErrorText, DurationsInShortForm) {
    const struct {
        std::chrono::nanoseconds timeout;
        // Whole and fractional values use the largest unit that gives at least one: 1500ms becomes
        // 1.5s, while 500ms stays in milliseconds.
        const char* text;
    } cases[] = {{8s, "8s"}, {1500ms, "1.5s"}, {500ms, "500ms"}, {300ms, "300ms"}, {2500us, "2.5ms"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScanError::timed_out(c.timeout).message(), std::string("VST3 scan timed out after ") + c.text);
    }
}

}  // namespace
}  // namespace vst3host
