// Linking and verifying source files against real files: audio made at test
// time by the encoders themselves, MIDI files written byte by byte, and the
// file kinds that must never be read (links, FIFOs, devices).

#include "build_paths.hpp"
#include "engine/project/source_link.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/import/asset_importer.hpp"
#include "engine/service/engine_config.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Tests the functions that link a source file to a project and later check that it is unchanged,
// for audio and for MIDI. Each fixture test works in its own temporary directory: it writes or
// encodes files there, calls the linking code, and compares the result with shell tools such as
// sha256sum and soxi or with exact error texts. Records returned by linking are then passed to the
// verify functions, after the file on disk has been edited or renamed. The limit below has all 64
// bits set, so no file size can exceed it.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// Standard output of a shell command, trailing white space cut.
std::string capture(const std::string& command) {
    // The deleter closes the pipe and drops the exit status, so a failing command looks like one
    // that printed little or nothing. The appended redirection binds to the last command of a
    // pipeline only.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::string out;
    // fgets takes at most 255 characters a turn, so a longer line arrives in pieces that are
    // joined again in the result.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Asks the shell to look the name up on its path; a zero status means it was found.
bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// sha256sum prints the digest, then the file name, and cut keeps the first field. The path sits in
// single quotes, so it may contain spaces but no single quote.
std::string sha256sum(const fs::path& path) { return capture("sha256sum '" + path.string() + "' | cut -d' ' -f1"); }

// Gives each test a fresh directory and a token that is not cancelled. Helpers return full paths
// inside that directory, and whatever a test leaves there is removed afterwards.
class SourceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
        // string and is read again afterwards.
        std::string pattern = (fs::temp_directory_path() / "source-link-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Linked records are compared with paths built from this directory. If the system's
        // temporary directory is itself reached through a link, an unresolved prefix would make
        // those comparisons fail.
        dir_ = fs::canonical(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. An existing file of that name is replaced, which the edited
        // MIDI test relies on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path sized(const std::string& name, std::uint64_t size) const {
        const fs::path path = write(name, "");
        // Growing an empty file this way sets its length without writing the bytes one by one; the
        // added range reads as zeros.
        fs::resize_file(path, size);
        return path;
    }

    fs::path dir_;
    // Shared by the ordinary calls. Tests of cancellation create their own token, so this one must
    // stay uncancelled.
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

TEST_F(SourceLinkTest, SourceCheckHashesRegularFilesWithinTheLimitAndRefusesEverythingElse) {
    // Ten bytes, so the limits 10 and 9 in the table fall on either side of the boundary: a file
    // as long as the limit is accepted.
    const fs::path exact = write("exact.bin", "0123456789");
    const fs::path empty = write("empty.bin", "");
    fs::create_symlink(exact, dir_ / "link.bin");
    fs::create_directory(dir_ / "folder");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

    // The refusals of non-regular files below run with kNoLimit and expect this text; the text
    // that mentions the limit is expected where a limit of 9 is exceeded.
    const std::string not_regular = "invalid project: file is not a regular source";
    const std::string over_limit =
        "invalid project: file is not a regular source or exceeds the project resource limit";
    struct Case {
        const char* name;
        fs::path path;
        std::uint64_t limit;
        std::optional<std::string> error;  // none: the identity of sha256sum
    };
    const Case cases[] = {
        {"exactly the limit", exact, 10, std::nullopt},
        {"one byte over the limit", exact, 9, over_limit},
        {"no limit", exact, kNoLimit, std::nullopt},
        {"empty file", empty, 0, std::nullopt},
        {"link to a regular file", dir_ / "link.bin", kNoLimit, not_regular},
        {"folder", dir_ / "folder", kNoLimit, not_regular},
        // Neither blocks nor is read: the test would hang otherwise.
        {"FIFO", dir_ / "fifo", kNoLimit, not_regular},
        {"endless device", "/dev/zero", kNoLimit, not_regular},
    };
    // A failed ASSERT leaves the whole test, not just the current case, so later rows are not run
    // after one. The trace names the row in the failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = check_source_file(c.path, c.limit, token_);
        if (c.error) {
            ASSERT_FALSE(identity.has_value());
            EXPECT_EQ(identity.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(identity.has_value()) << identity.error().message();
        EXPECT_EQ(identity->sha256, sha256sum(c.path));
        EXPECT_EQ(identity->size, fs::file_size(c.path));
    }
    // The digest of zero bytes is a fixed value, so it is written out here and checked without
    // relying on the sha256sum tool. A limit of 0 still admits an empty file.
    const auto nothing = check_source_file(empty, 0, token_);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(SourceLinkTest, SourceCheckFailsOnCancellationMissingFilesAndBytesBeyondTheLengthFound) {
    const fs::path file = write("take.bin", "abc");
    // Cancelled before the call, so the outcome does not depend on timing. The file itself is
    // valid and would otherwise be hashed.
    const auto cancelled_token = concurrency::new_cancel_token();
    cancelled_token.cancel();
    const auto cancelled = check_source_file(file, kNoLimit, cancelled_token);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message(), "project operation cancelled");

    const auto missing = check_source_file(dir_ / "absent.bin", kNoLimit, token_);
    ASSERT_FALSE(missing.has_value());
    // The error's kind is checked instead of its text: a missing file is an Io error, not an
    // invalid project.
    EXPECT_TRUE(std::holds_alternative<SessionError::Io>(missing.error().value)) << missing.error().message();

    // A procfs file has length 0 when it is opened and bytes when it is read,
    // as a file growing while it is hashed does.
    const fs::path growing = "/proc/self/status";
    // The length found at opening is 0, which passes the limit of 16 as well. The content is
    // longer than 16 bytes, yet the expected error is still the changed identity and not the
    // exceeded limit.
    for (const std::uint64_t limit : {kNoLimit, std::uint64_t{16}}) {
        SCOPED_TRACE(limit);
        const auto grown = check_source_file(growing, limit, token_);
        ASSERT_FALSE(grown.has_value());
        EXPECT_EQ(grown.error().message(), "audio asset bytes differ from the recorded identity at /proc/self/status");
    }
}

// Adds real encoders to the base fixture. A machine lacking one of the tools skips these tests
// instead of failing them; tests built directly on SourceLinkTest do not make this check.
class AudioLinkTest : public SourceLinkTest {
protected:
    void SetUp() override {
        // The base step must run first, since it creates the directory that the helpers write
        // into.
        SourceLinkTest::SetUp();
        for (const char* tool : {"sox", "soxi", "flac", "lame", "oggenc", "sha256sum"}) {
            // Skipping inside SetUp returns at once and keeps the test body from running.
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
        }
    }

    // Links with the limits and packet size of the default engine configuration, so the tests
    // exercise the same settings that a default engine would get.
    std::expected<AudioAsset, SessionError> link(const fs::path& path) const {
        const EngineConfig config = default_engine_config();
        return link_audio_asset(path, import_decode_limits(config), config.packet_frame_capacity, token_);
    }

    // Half a second of a chord, made by sox.
    fs::path made_by_sox(const std::string& name, int rate, int channels) const {
        const fs::path path = dir_ / name;
        // The null input supplies no audio, so synth sets the length: 0.5 seconds at 48000 Hz is
        // 24000 frames. The container follows from the extension of the name, WAV or AIFF here.
        const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                    " -b 16 '" + path.string() + "' synth 0.5 sine 220 sine 330 >/dev/null 2>&1";
        // An ASSERT macro cannot be used in a function that returns a value, so a failed command
        // is recorded here and the test carries on to its next check.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
};

// Each container is encoded from sox output with known rate and channels, then linked; digest,
// size and frame count are compared with what outside tools say about the same file.
TEST_F(AudioLinkTest, LinksEveryAssetContainerWithItsIdentityAndGeometry) {
    const fs::path wav = made_by_sox("take.wav", 48000, 1);
    const fs::path mp3 = dir_ / "take.mp3";
    const fs::path ogg = dir_ / "take.ogg";
    ASSERT_EQ(std::system(("lame --quiet '" + wav.string() + "' '" + mp3.string() + "'").c_str()), 0);
    ASSERT_EQ(std::system(("oggenc -Q '" + wav.string() + "' -o '" + ogg.string() + "'").c_str()), 0);
    const fs::path flac = dir_ / "take.flac";
    // The FLAC source differs from the mono WAV in both rate and channel count, so values carried
    // over from the wrong file would show up.
    const fs::path stereo = made_by_sox("stereo.wav", 44100, 2);
    ASSERT_EQ(std::system(("flac -s '" + stereo.string() + "' -o '" + flac.string() + "'").c_str()), 0);
    const fs::path aiff = made_by_sox("take.aiff", 22050, 2);
    // The directory has to exist, because the operating system resolves "sub/.." by passing
    // through it.
    fs::create_directory(dir_ / "sub");

    struct Case {
        const char* name;
        fs::path given;  // as the caller names it
        fs::path file;
        std::uint32_t rate;
        std::uint8_t channels;
        bool frames_known;  // soxi -s counts the frames exactly
    };
    const Case cases[] = {
        {"WAV through a relative detour", dir_ / "sub" / ".." / "take.wav", wav, 48000, 1, true},
        {"FLAC", flac, flac, 44100, 2, true},
        {"MP3", mp3, mp3, 48000, 1, false},
        {"AIFF", aiff, aiff, 22050, 2, true},
        {"Ogg", ogg, ogg, 48000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asset = link(c.given);
        ASSERT_TRUE(asset.has_value()) << asset.error().message();
        // For the detour case the given path and the expected one differ as text, so this shows
        // that the record stores the resolved path.
        EXPECT_EQ(asset->path, c.file);
        EXPECT_EQ(asset->fingerprint.sha256, sha256sum(c.file));
        EXPECT_EQ(asset->fingerprint.encoded_bytes, fs::file_size(c.file));
        EXPECT_EQ(asset->sample_rate, c.rate);
        EXPECT_EQ(asset->channels, c.channels);
        EXPECT_FALSE(is_nil_id(asset->id));
        if (c.frames_known) {
            EXPECT_EQ(std::to_string(asset->source_frames), capture("soxi -s '" + c.file.string() + "'"));
        } else {
            // Lossy encoders may pad the audio, so no exact count is demanded for MP3 and Ogg,
            // only that there is some audio.
            EXPECT_GT(asset->source_frames, 0u);
        }
    }
    const auto again = link(wav);
    ASSERT_TRUE(again.has_value());
    // Linking the same unchanged file again yields another id, so an id names one act of linking
    // and cannot be used to recognise equal content.
    EXPECT_NE(again->id, link(wav)->id);
}

// A mono 32-bit float WAV of `samples`.
std::string float_wav(const std::vector<float>& samples) {
    // WAV stores numbers with the lowest byte first, so the value is shifted out from the bottom:
    // 16 becomes the bytes 16, 0, 0, 0.
    const auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    const auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // Four bytes per sample: 4800 samples give 19200 data bytes, a RIFF size of 19236 and a file
    // of 19244 bytes.
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 4);
    // The 36 counts what follows the RIFF size field up to the samples: 4 bytes of "WAVE", 24 of
    // format chunk and 8 of data chunk header. Format tag 3 means floating-point samples.
    std::string wav = "RIFF" + u32(36 + data_bytes) + "WAVEfmt " + u32(16) + u16(3) + u16(1) + u32(48000) +
                      u32(48000 * 4) + u16(4) + u16(32) + "data" + u32(data_bytes);
    // The samples are copied in the byte order of the host, which matches the WAV layout on a
    // little-endian machine.
    wav.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
    return wav;
}

// The finite file acts as the control: it has the same header and length as the NaN file, so its
// success shows that the refusal comes from the sample value alone.
TEST_F(AudioLinkTest, RefusesAudioThatIsNotAnAssetOrNotFinite) {
    std::vector<float> samples(4800, 0.25f);
    const fs::path finite = write("finite.wav", float_wav(samples));
    // A single bad sample well inside the file, so checking just the first few samples would not
    // find it.
    samples[1234] = std::numeric_limits<float>::quiet_NaN();
    const fs::path nan = write("nan.wav", float_wav(samples));
    const fs::path text = write("notes.wav", "these are words about a take, not a take\n");

    const auto linked = link(finite);
    ASSERT_TRUE(linked.has_value()) << linked.error().message();
    EXPECT_EQ(linked->source_frames, 4800u);

    const auto refused = link(nan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "invalid project: original audio contains nonfinite samples");

    const auto words = link(text);
    ASSERT_FALSE(words.has_value());
    // The .wav name does not help: the content fails to decode, which is reported as an Audio
    // error, unlike the NaN file, whose refusal is an invalid project.
    EXPECT_TRUE(std::holds_alternative<SessionError::Audio>(words.error().value)) << words.error().message();
}

TEST_F(AudioLinkTest, VerificationFindsMovedAndEditedSources) {
    const fs::path wav = made_by_sox("take.wav", 48000, 1);
    const auto asset = link(wav);
    ASSERT_TRUE(asset.has_value()) << asset.error().message();
    Project project;
    // verify_asset_source finds the asset by its id in this list and takes path and fingerprint
    // from there, so the project must hold the linked record.
    project.assets = {*asset};

    const auto same = verify_asset_source(project, asset->id, token_);
    ASSERT_TRUE(same.has_value()) << same.error().message();
    EXPECT_EQ(*same, wav);

    // A fresh id that was never added to the project, so the lookup fails before any file matters.
    const AssetId unknown = new_asset_id();
    const auto none = verify_asset_source(project, unknown, token_);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "project object does not exist: " + format_id_hyphenated(unknown));

    // The same length, one byte changed near the end.
    {
        // Opening for both input and output keeps the existing content; output alone would
        // truncate it. The inner scope closes the stream, so the edit is on disk before the checks
        // below.
        std::fstream file(wav, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(-3, std::ios::end);
        file.put('\x7f');
    }
    // Confirms that the length still matches the record, which leaves the digest as the thing that
    // can reveal the edit.
    ASSERT_EQ(fs::file_size(wav), asset->fingerprint.encoded_bytes);
    // This variant takes the asset and the path directly, without a project lookup.
    const auto edited = verify_audio_source(*asset, wav, token_);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error().message(), "audio asset bytes differ from the recorded identity at " + wav.string());

    // The file still exists in the same directory under another name, but verification does not
    // search for it: it reports the recorded path as missing, together with the asset id.
    fs::rename(wav, dir_ / "moved.wav");
    const auto moved = verify_asset_source(project, asset->id, token_);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().message(),
              "audio asset " + format_id_hyphenated(asset->id) + " is missing at " + wav.string());
}

TEST_F(AudioLinkTest, SampleProgramPrintsTheLinkOrTheErrorAlone) {
    const fs::path wav = made_by_sox("take.wav", 44100, 2);
    // Named like a WAV so that the refusal must come from the kind of file and not from its
    // extension.
    const fs::path folder = dir_ / "folder.wav";
    fs::create_directory(folder);
    const std::string program = build_paths::kProjectFileSample;
    struct Case {
        const char* name;
        fs::path path;
        std::string output;
        int exit_code;
    };
    // On success the line holds the digest, byte size, sample rate, channels and frame count. The
    // asset id is absent from it, which keeps the output the same from run to run.
    const Case cases[] = {
        {"stereo WAV", wav,
         "ok " + sha256sum(wav) + " " + std::to_string(fs::file_size(wav)) + " 44100 2 " +
             capture("soxi -s '" + wav.string() + "'"),
         0},
        {"folder", folder, "invalid project: file is not a regular source", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = "'" + program + "' link '" + c.path.string() + "'";
        // capture discards the program's error stream, so the error text, too, has to arrive on
        // standard output and be all that is printed there.
        EXPECT_EQ(capture(command), c.output);
        // The program runs a second time because capture loses the exit status. system returns a
        // wait status, from which WEXITSTATUS extracts the code.
        EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/null").c_str())), c.exit_code);
    }
}

TEST(AssetSampleRateTest, RefusesOnlyZero) {
    EXPECT_EQ(check_asset_sample_rate(1).value(), 1u);
    // Far above usual audio rates, to show that no ordinary upper bound is applied; the neighbours
    // of the refused value are covered by 1.
    EXPECT_EQ(check_asset_sample_rate(4000000).value(), 4000000u);
    ASSERT_FALSE(check_asset_sample_rate(0).has_value());
    EXPECT_EQ(check_asset_sample_rate(0).error().message(), "invalid project: invalid asset sample rate");
}

// A format-1 file: a tempo track and one track with one note.
std::string two_track_midi() {
    // The explicit lengths 14, 11 and 13 are needed because the data contains zero bytes, at which
    // a string built from the bare literal would end. They must be updated with any change to the
    // bytes.
    const std::string header{"MThd\0\0\0\x06\0\x01\0\x02\x01\xe0", 14};
    const std::string tempo{"\0\xff\x51\x03\x07\xa1\x20\0\xff\x2f\0", 11};
    const std::string notes{"\0\x90\x3c\x60\x83\x60\x80\x3c\0\0\xff\x2f\0", 13};
    const auto chunk = [](const std::string& body) {
        // Chunk lengths are written highest byte first, the reverse of the WAV helper: 13 becomes
        // 0, 0, 0, 13. The whole file is 14 + (8 + 11) + (8 + 13) = 54 bytes.
        const auto n = static_cast<std::uint32_t>(body.size());
        return std::string("MTrk") + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) +
               static_cast<char>(n >> 8) + static_cast<char>(n) + body;
    };
    return header + chunk(tempo) + chunk(notes);
}

TEST_F(SourceLinkTest, MidiReferencesLinkWithinSixteenMebibytesAndTheirTracks) {
    const fs::path midi = write("guide.mid", two_track_midi());
    // One byte past the limit; setting the length alone avoids writing 16 MiB of data.
    const fs::path huge = sized("huge.mid", kMidiReferenceLimit + 1);
    const fs::path garbage = write("garbage.mid", "MThd but nothing after it");
    fs::create_symlink(midi, dir_ / "link.mid");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.mid").c_str(), 0600), 0);

    const std::string too_large = "invalid project: MIDI input must be a regular file of at most 16 MiB";
    struct Case {
        const char* name;
        fs::path path;
        // Tracks count from zero. The file has two, so 1 is the last valid index and 2 is already
        // outside; an absent value leaves the choice open and is accepted.
        std::optional<std::uint64_t> track;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"second track", midi, 1, std::nullopt},
        {"melody picked later", midi, std::nullopt, std::nullopt},
        {"track past the end", midi, 2, "invalid project: MIDI reference track index is outside the file"},
        {"one byte over 16 MiB", huge, std::nullopt, too_large},
        {"FIFO", dir_ / "fifo.mid", std::nullopt, too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = link_midi_reference(c.path, c.track, token_);
        if (c.error) {
            ASSERT_FALSE(link.has_value());
            EXPECT_EQ(link.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(link.has_value()) << link.error().message();
        EXPECT_EQ(link->path, midi);
        EXPECT_EQ(link->fingerprint.sha256, sha256sum(midi));
        EXPECT_EQ(link->fingerprint.encoded_bytes, fs::file_size(midi));
    }

    // Reading is on the path as given: a link there is refused, not followed.
    const auto through_link = read_midi_reference(dir_ / "link.mid", token_);
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error().message(), too_large);

    const auto parsed = read_midi_reference(garbage, token_);
    ASSERT_FALSE(parsed.has_value());
    ASSERT_TRUE(std::holds_alternative<SessionError::Invalid>(parsed.error().value));
    // Just the start of the message is fixed here, so the parser is free to word its own reason
    // after it.
    EXPECT_TRUE(parsed.error().message().starts_with("invalid project: midi parse failed: "))
        << parsed.error().message();

    const auto missing = link_midi_reference(dir_ / "absent.mid", std::nullopt, token_);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(std::holds_alternative<SessionError::Io>(missing.error().value)) << missing.error().message();

    const auto cancelled_token = concurrency::new_cancel_token();
    cancelled_token.cancel();
    EXPECT_EQ(link_midi_reference(midi, 1, cancelled_token).error().message(), "project operation cancelled");
}

TEST_F(SourceLinkTest, EditedMidiReferencesAreReportedAsChanged) {
    const fs::path midi = write("guide.mid", two_track_midi());
    const auto link = link_midi_reference(midi, 1, token_);
    ASSERT_TRUE(link.has_value()) << link.error().message();
    // Left empty on purpose: a MIDI reference carries its own path, track and fingerprint, so
    // checking it needs no asset in the project.
    Project project;
    const ReferenceSource source{ReferenceSource::Midi{midi, 1, link->fingerprint}};

    const auto same = verify_reference_source(project, source, token_);
    ASSERT_TRUE(same.has_value()) << same.error().message();
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(*same, (VerifiedReference{VerifiedReference::Midi{1}, midi}));

    std::string edited = two_track_midi();
    edited[edited.size() - 8] = '\x3e';  // another key, the same length
    // Replaces the file under the same name and at the same length, so path and size still agree
    // with the link and the digest does not.
    write("guide.mid", edited);
    const std::string changed = "audio asset bytes differ from the recorded identity at " + midi.string();
    // The same change is checked twice, directly on the file and through the reference, and both
    // must give the same text. That text speaks of an audio asset for MIDI files as well.
    const auto by_file = verify_midi_source(midi, link->fingerprint, token_);
    ASSERT_FALSE(by_file.has_value());
    EXPECT_EQ(by_file.error().message(), changed);
    const auto by_reference = verify_reference_source(project, source, token_);
    ASSERT_FALSE(by_reference.has_value());
    EXPECT_EQ(by_reference.error().message(), changed);
}

TEST_F(SourceLinkTest, MidiClipReferencesCheckTheirConfigurationFirst) {
    const fs::path midi = write("guide.mid", two_track_midi());
    const std::vector<pitch::ManualMatch> manual = {{pitch::NoteId{3}, std::nullopt}};

    const auto made = make_midi_reference(midi, 1, pitch::AlignmentConfig{}, manual, token_);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    // get_if yields null when the reference holds another kind of source, hence the check before
    // its fields are read.
    const auto* source = std::get_if<ReferenceSource::Midi>(&made->source.value);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->path, midi);
    EXPECT_EQ(source->track, std::optional<std::uint64_t>(1));
    EXPECT_EQ(source->fingerprint.sha256, sha256sum(midi));
    // The manual matches come back equal to the ones passed in.
    EXPECT_EQ(made->manual, manual);

    pitch::AlignmentConfig bad;
    bad.pitch_strength = 1.5f;
    // The expected text is built from the validator's own message, so the test stays valid if that
    // wording changes. It depends on 1.5 being refused as a pitch strength.
    const std::string expected = "invalid project: " + pitch::validate_alignment_config(bad).error().message();
    // The configuration is refused before the file is looked at.
    const auto refused = make_midi_reference(dir_ / "absent.mid", 1, bad, manual, token_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), expected);
}

}  // namespace
}  // namespace engine
