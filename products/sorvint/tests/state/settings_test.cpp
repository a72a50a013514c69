/*
 * Covers the settings record kept as `settings.json` in the data folder: where that folder lies,
 * which texts load, what a write produces and what remains after a failure. Loading is strict: an
 * absent file gives the defaults, but a present file that breaks a rule gives an error and is left
 * as it was. A write has to replace the file in one step, which the tests with a blocked rename
 * and with two writing processes check. The closing tests cover two helpers that work on the audio
 * part alone.
 */
#include "build_paths.hpp"
#include "sorvint/state/settings.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "sorvint/state/data_folder.hpp"
#include "state/data_home.hpp"

namespace sorvint {
namespace {

using testing::DataHomeTest;
namespace fs = std::filesystem;

class SettingsTest : public DataHomeTest {
protected:
    fs::path settings_path() const { return data_ / "settings.json"; }
    // Puts raw text in place without settings_write, so a test can load forms that the writer
    // would not produce.
    std::expected<StoredSettings, PresetError> load_text(const std::string& text) {
        write(settings_path(), text);
        return settings_load();
    }
};

// Fills audio, voice and appearance so that a round trip covers all three parts. The quotes in the
// input name need escaping, and the rate tells two records apart.
StoredSettings voice_settings(std::uint32_t rate) {
    StoredSettings settings;
    settings.audio.sample_rate = rate;
    settings.audio.input = "Mic \"A\"";
    settings.last_preset = StoredVoice{"Studio Lead", "factory"};
    settings.appearance.appearance = "light";
    return settings;
}

TEST_F(SettingsTest, TheDataFolderFollowsAnAbsoluteDataHomeOnly) {
    EXPECT_EQ(data_dir(), data_);
    const char* xdg_before = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv calls below may invalidate the pointer from getenv. The optional
    // keeps unset apart from set but empty, so the end of the test can restore either.
    const std::optional<std::string> xdg_saved = xdg_before ? std::optional<std::string>(xdg_before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    // None of these is an absolute path: the tilde is an ordinary character here, as no shell
    // expands it. Each must fall back to the XDG folder and not resolve against the working
    // directory.
    for (const char* ignored : {"relative/home", "", "~/home"}) {
        SCOPED_TRACE(ignored);
        ::setenv("SORVINT_DATA_HOME", ignored, 1);
        EXPECT_EQ(data_dir(), home_ / "config" / "Quelor Software" / "Sorvint");
    }
    if (xdg_saved) {
        ::setenv("XDG_CONFIG_HOME", xdg_saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndCreatesNothing) {
    const auto settings = settings_load();
    ASSERT_TRUE(settings.has_value()) << settings.error().message();
    EXPECT_EQ(*settings, StoredSettings{});
    EXPECT_EQ(settings->audio.sample_rate, 48000u);
    EXPECT_EQ(settings->audio.buffer_frames, 256u);
    // Loading must not create even the outer folder; that is left to the first write.
    EXPECT_FALSE(fs::exists(home_ / "Quelor Software"));
}

TEST_F(SettingsTest, TheDefaultRecordIsWrittenInItsGoldenForm) {
    ASSERT_TRUE(settings_write(StoredSettings{}).has_value());
    // Compares the whole text, so key order, indentation and the final line ending are part of the
    // format.
    EXPECT_EQ(read(settings_path()), read(fs::path(build_paths::kGoldenDir) / "settings-default.json"));
    EXPECT_EQ(names_in(data_), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, ReadingRules) {
    const std::string not_json = "could not read `" + settings_path().string() + "`: the file is not valid settings JSON: ";
    // `lastPreset` may be null, a string or an object with a name and an optional bank. Every
    // other shape in the table gives this one message, whatever was wrong inside it.
    const std::string mismatch = not_json + "data did not match any variant of untagged enum Written";
    const std::string audio = R"("audio": {"sampleRate": 44100, "bufferFrames": 128})";
    // Sets just the two required audio values; the rest stays at its defaults. The minimal case
    // therefore also checks that absent optional keys load as defaults.
    StoredSettings minimal;
    minimal.audio.sample_rate = 44100;
    minimal.audio.buffer_frames = 128;
    StoredSettings named = minimal;
    // A plain string is the short form of a voice: it gives the name and leaves the bank absent,
    // not empty.
    named.last_preset = StoredVoice{"Lead", std::nullopt};
    StoredSettings banked = minimal;
    banked.last_preset = StoredVoice{"Lead", "user"};

    struct Case {
        const char* name;
        // Unknown and repeated keys are refused at each level, even when a repeated key has the
        // same value. Rates must be whole numbers that fit 32 bits: 4294967296 is one above the
        // largest. After the object only white space may follow, and a byte-order mark before it
        // is an error.
        std::string text;
        std::optional<StoredSettings> expected;  // none: fails
        // Texts built from not_json alone end in ": " and are matched by their start, because the
        // parser's detail is left open. The missing-field, voice, UTF-8 and schema texts are
        // compared in full.
        std::string message = {};                // the whole error text, or (ending in ": ") its start
    };
    const Case cases[] = {
        {"minimal", "{\"schemaVersion\": 1, " + audio + "}", minimal},
        {"white space after", "{\"schemaVersion\": 1, " + audio + "}\n \t", minimal},
        {"null last preset", "{\"schemaVersion\": 1, " + audio + ", \"lastPreset\": null}", minimal},
        {"last preset as a string", "{\"schemaVersion\": 1, " + audio + ", \"lastPreset\": \"Lead\"}", named},
        {"last preset as a voice", "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": "Lead", "bank": "user"}})",
         banked},
        {"voice without a name", "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"bank": "user"}})", std::nullopt,
         mismatch},
        {"voice with another key", "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": "L", "x": 1}})",
         std::nullopt, mismatch},
        {"voice with a number name", "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": 5}})", std::nullopt,
         mismatch},
        {"voice with a repeated key", "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": "a", "name": "b"}})",
         std::nullopt, mismatch},
        {"last preset a number", "{\"schemaVersion\": 1, " + audio + ", \"lastPreset\": 5}", std::nullopt, mismatch},
        {"last preset an array", "{\"schemaVersion\": 1, " + audio + ", \"lastPreset\": [\"Lead\"]}", std::nullopt, mismatch},
        {"extra root key", "{\"schemaVersion\": 1, " + audio + ", \"theme\": 1}", std::nullopt, not_json},
        {"extra audio key", R"({"schemaVersion": 1, "audio": {"sampleRate": 1, "bufferFrames": 1, "latency": 2}})",
         std::nullopt, not_json},
        {"extra appearance key", "{\"schemaVersion\": 1, " + audio + R"(, "appearance": {"font": null}})", std::nullopt,
         not_json},
        {"repeated root key", "{\"schemaVersion\": 1, \"schemaVersion\": 1, " + audio + "}", std::nullopt, not_json},
        {"repeated audio key", R"({"schemaVersion": 1, "audio": {"sampleRate": 1, "sampleRate": 2, "bufferFrames": 1}})",
         std::nullopt, not_json},
        {"missing audio", R"({"schemaVersion": 1})", std::nullopt, not_json + "missing field `audio`"},
        {"missing sample rate", R"({"schemaVersion": 1, "audio": {"bufferFrames": 1}})", std::nullopt,
         not_json + "missing field `sampleRate`"},
        {"missing schema", "{" + audio + "}", std::nullopt, not_json + "missing field `schemaVersion`"},
        {"negative rate", R"({"schemaVersion": 1, "audio": {"sampleRate": -48000, "bufferFrames": 1}})", std::nullopt,
         not_json},
        {"fractional rate", R"({"schemaVersion": 1, "audio": {"sampleRate": 48000.5, "bufferFrames": 1}})", std::nullopt,
         not_json},
        {"rate beyond 32 bits", R"({"schemaVersion": 1, "audio": {"sampleRate": 4294967296, "bufferFrames": 1}})",
         std::nullopt, not_json},
        {"rate as text", R"({"schemaVersion": 1, "audio": {"sampleRate": "48000", "bufferFrames": 1}})", std::nullopt,
         not_json},
        {"array instead of audio", R"({"schemaVersion": 1, "audio": [null, null, 48000, 256]})", std::nullopt, not_json},
        {"empty file", "", std::nullopt, not_json},
        {"byte-order mark", "\xEF\xBB\xBF{\"schemaVersion\": 1, " + audio + "}", std::nullopt, not_json},
        {"trailing text", "{\"schemaVersion\": 1, " + audio + "} {}", std::nullopt, not_json},
        {"invalid UTF-8", "{\"schemaVersion\": 1, " + audio + ", \"lastPreset\": \"\xC0\xAF\"}", std::nullopt,
         "could not read `" + settings_path().string() + "`: the file is not valid UTF-8"},
        {"schema 2", "{\"schemaVersion\": 2, " + audio + "}", std::nullopt,
         "settings schema version 2 is not supported (expected 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = load_text(c.text);
        if (c.expected) {
            ASSERT_TRUE(settings.has_value()) << settings.error().message();
            EXPECT_EQ(*settings, *c.expected);
        } else {
            ASSERT_FALSE(settings.has_value());
            const std::string message = settings.error().message();
            if (c.message.ends_with(": ")) {
                EXPECT_TRUE(message.starts_with(c.message)) << message;
                // The prefix alone is not enough: some reason must follow it.
                EXPECT_GT(message.size(), c.message.size()) << message;
            } else {
                EXPECT_EQ(message, c.message);
            }
        }
        EXPECT_EQ(read(settings_path()), c.text);  // loading never changes the file
    }
}

TEST_F(SettingsTest, OutsideFilesAreReadSafely) {
    // Larger than the cap.
    load_text(std::string((1u << 20) + 1, ' '));
    // The file holds 1,048,577 spaces, one byte over 1 MiB. As the error names the size and not
    // the JSON, the limit must apply before parsing.
    auto settings = settings_load();
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().message(), "could not read `" + settings_path().string() + "`: file is larger than 1 MiB");

    // A planted link is refused, not followed.
    fs::remove(settings_path());
    // The target is a valid record, so following the link would load it; the failure can come only
    // from the link itself.
    write(home_ / "elsewhere.json", R"({"schemaVersion": 1, "audio": {"sampleRate": 1, "bufferFrames": 1}})");
    // Creating a link fails if the path exists, hence the removal before it. The same holds for
    // the FIFO below.
    fs::create_symlink(home_ / "elsewhere.json", settings_path());
    settings = settings_load();
    ASSERT_FALSE(settings.has_value());
    EXPECT_TRUE(settings.error().message().starts_with("could not read `")) << settings.error().message();

    // A FIFO does not block the reader.
    fs::remove(settings_path());
    // Nothing opens the other end, so an ordinary blocking open for reading would hang the test
    // here. The loader has to open without waiting and then check the file type.
    ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0);
    settings = settings_load();
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().message(), "could not read `" + settings_path().string() + "`: not a regular file");
}

TEST_F(SettingsTest, WrittenRecordsReadBackAndAStringVoiceIsWrittenAsAnObject) {
    const StoredSettings settings = voice_settings(96000);
    ASSERT_TRUE(settings_write(settings).has_value());
    EXPECT_EQ(settings_load(), settings);

    load_text(R"({"schemaVersion": 1, "audio": {"sampleRate": 1, "bufferFrames": 2}, "lastPreset": "Lead"})");
    auto loaded = settings_load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(settings_write(*loaded).has_value());
    const std::string text = read(settings_path());
    // The short string form is accepted on loading but not kept: writing the same record gives the
    // object form.
    EXPECT_NE(text.find("\"lastPreset\": {\n    \"name\": \"Lead\"\n  }"), std::string::npos) << text;
    // An absent bank is left out entirely, not written as null.
    EXPECT_EQ(text.find("bank"), std::string::npos);
}

TEST_F(SettingsTest, StringsEscapeOnlyQuotesBackslashesAndControlCharacters) {
    StoredSettings settings;
    // One string holds a multi-byte character, quotes, a slash, a backslash and a tab, so the load
    // at the end has to undo exactly what the writer escaped.
    settings.audio.input = "Mikrofon \xE2\x80\x93 \"A\" / B\\C\t";
    ASSERT_TRUE(settings_write(settings).has_value());
    const std::string text = read(settings_path());
    // The dash stays raw UTF-8 and the slash unescaped; the tab becomes \t.
    EXPECT_NE(text.find("\"input\": \"Mikrofon \xE2\x80\x93 \\\"A\\\" / B\\\\C\\t\""), std::string::npos) << text;
    EXPECT_EQ(settings_load(), settings);
}

TEST_F(SettingsTest, AFailedRenameLeavesTheOldEntryAndNoTemporaryFile) {
    // A folder with content in the settings file's place: the rename over it fails.
    write(settings_path() / "keep", "old");
    // The new text is written to a temporary file first, and a file cannot be renamed over a
    // folder. The write therefore fails at its last step, after the temporary file exists.
    const auto written = settings_write(voice_settings(44100));
    ASSERT_FALSE(written.has_value());
    const auto* io = std::get_if<PresetError::Io>(&written.error().value);
    ASSERT_NE(io, nullptr);
    // The operation is Save and not Create, since the data folder was already there.
    EXPECT_EQ(io->operation, rack::IoOperation::Save);
    EXPECT_EQ(io->path, settings_path().string());
    EXPECT_EQ(read(settings_path() / "keep"), "old");
    EXPECT_EQ(names_in(data_), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, AnUncreatableDataFolderFailsTheWriteWithCreate) {
    // This blocks the parent of the data folder, yet the error names the folder that was wanted,
    // not the file in its way.
    write(home_ / "Quelor Software", "a file in the way");
    const auto written = settings_write(StoredSettings{});
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message().starts_with("could not create `" + data_.string() + "`: "))
        << written.error().message();
}

TEST_F(SettingsTest, TwoProcessesWritingLeaveAWholeRecordEveryTime) {
    constexpr int kWrites = 300;
    const StoredSettings a = voice_settings(44100);
    StoredSettings b = voice_settings(192000);
    // The two records differ in length as well as in values, so a mix of them would not equal
    // either one.
    b.audio.output = std::string(3000, 'o');  // a longer file, so a torn write would show
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // The child writes its own record 300 times and returns the outcome as its exit status,
        // because the parent cannot see its gtest failures. _exit keeps it from running the
        // fixture's teardown on the folder both processes share.
        if (children[i] == 0) {
            const StoredSettings& mine = i == 0 ? a : b;
            int failures = 0;
            for (int n = 0; n < kWrites; ++n) failures += settings_write(mine).has_value() ? 0 : 1;
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    int bad_reads = 0;
    int running = 2;
    while (running > 0) {
        const auto loaded = settings_load();
        // The defaults are accepted because the first reads may come before either child has
        // written, when no file exists. A failed load or any other mix of values counts as a bad
        // read.
        if (!loaded || !(*loaded == a || *loaded == b || *loaded == StoredSettings{})) ++bad_reads;
        for (pid_t& child : children) {
            int status = 0;
            // WNOHANG returns at once if the child is still running, so the parent goes on reading
            // while the writes happen.
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                // Marks the child as collected. The `child > 0` test then skips it, which matters
                // because waitpid with -1 would wait for any child.
                child = -1;
                --running;
            }
        }
    }
    EXPECT_EQ(bad_reads, 0);
    const auto last = settings_load();
    ASSERT_TRUE(last.has_value());
    // Both children have finished, so the defaults are no longer an acceptable result; whichever
    // wrote last wins.
    EXPECT_TRUE(*last == a || *last == b);
    // Writers running at the same time must not leave temporary files behind either.
    EXPECT_EQ(names_in(data_), std::vector<std::string>{"settings.json"});
}

// The latency is frames × 1000 / rate: 512 × 1000 / 48000 is about 10.67 ms. A rate of 0 counts as
// 1 to avoid dividing by zero, so 300 frames give 300000 ms, and 0 frames give 0.
TEST(BufferLatency, FramesOverTheRate) {
    struct Case {
        std::uint32_t frames;
        std::uint32_t rate;
        float expected;
    } const cases[] = {{512, 48000, 10.666667f}, {256, 48000, 5.3333335f}, {300, 0, 300000.0f}, {0, 44100, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.rate));
        StoredAudio audio;
        audio.buffer_frames = c.frames;
        audio.sample_rate = c.rate;
        EXPECT_FLOAT_EQ(buffer_latency_ms(audio), c.expected);
    }
}

TEST(StoredAudioDiffers, ComparesRatesFramesAndOptionalNames) {
    // The absent output lets the last case show that an empty name and no name are different
    // choices. Names are compared with case, so `in` differs from `In`.
    const StoredAudio base{"In", std::nullopt, 48000, 256};
    struct Case {
        const char* name;
        StoredAudio other;
        bool differs;
    } const cases[] = {
        {"same", base, false},
        {"rate", {"In", std::nullopt, 44100, 256}, true},
        {"frames", {"In", std::nullopt, 48000, 512}, true},
        {"input name", {"in", std::nullopt, 48000, 256}, true},
        {"input absent", {std::nullopt, std::nullopt, 48000, 256}, true},
        {"empty against absent output", {"In", "", 48000, 256}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored_audio_differs(c.other, base), c.differs);
        // The order of the arguments must not matter, so each case is also checked the other way
        // round.
        EXPECT_EQ(stored_audio_differs(base, c.other), c.differs);
    }
}

}  // namespace
}  // namespace sorvint
