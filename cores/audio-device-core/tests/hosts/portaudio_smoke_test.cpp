/*
 * Runs the separate player program against a default ALSA device that writes its input to a file,
 * then checks the file's samples bit by bit. The configuration goes into a temporary home folder,
 * and the child sees only the environment built here, so the machine's own audio settings for the
 * user are not used. The file should hold leading silence, 12000 frames of ramp, and then silence
 * to the end.
 */
#include "build_paths.hpp"
#include "device/fixtures.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "test_support/temp_folder.hpp"

extern char** environ;

namespace audio_device {
namespace {

// The player program beside the test binary.
const char* const kPlayer = build_paths::kSmokePlayer;

using test_support::TempFolder;

// Runs `program` with only `environment`; its exit status, or -1.
int run(const char* program, std::vector<std::string> environment) {
    std::vector<char*> envp;
    // The pointers refer to the strings in environment, which is taken by value and lives until
    // the child has been waited for.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = 0;
    // The path is used as given, with no search through PATH.
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status and also counts as -1.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(PortAudioSmoke, DefaultDeviceReceivesTheRenderedSamples) {
    TempFolder home;
    ASSERT_FALSE(home.path().empty());
    const std::filesystem::path raw = home.path() / "out.raw";
    {
        // The inner scope closes the file, so its text is on disk before the player starts.
        std::ofstream config(home.path() / ".asoundrc");
        config << "pcm.!default { type plug; slave.pcm \"capture\" }\n"
               << "pcm.capture { type file; slave.pcm \"null\"; file \"" << raw.string() << "\"; format \"raw\" }\n";
    }
    // HOME makes ALSA read the .asoundrc above, in which the file device records the samples and
    // passes them on to the null device.
    std::vector<std::string> environment = {"HOME=" + home.path().string(), "JACK_NO_START_SERVER=1"};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    ASSERT_EQ(run(kPlayer, environment), 0);

    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));

    // PortAudio primes the device with silence; the signal starts at -1.
    std::size_t start = 0;
    while (start < samples.size() && samples[start] == 0.0f) ++start;
    constexpr std::uint64_t kSignalFrames = 12000;
    // Needs 24000 samples after the leading zeros. The subtraction cannot wrap, because start
    // stops at the size.
    ASSERT_GE(samples.size() - start, kSignalFrames * 2) << "of " << samples.size() << " samples";
    for (std::uint64_t frame = 0; frame < kSignalFrames; ++frame) {
        const float value = testing::ramp_value(frame);
        // Comparing bytes also checks the sign of zero: at frame 1000 the right channel has to be
        // -0.0.
        ASSERT_EQ(std::memcmp(&samples[start + 2 * frame], &value, sizeof value), 0) << "left, frame " << frame;
        const float negated = -value;
        ASSERT_EQ(std::memcmp(&samples[start + 2 * frame + 1], &negated, sizeof negated), 0) << "right, frame " << frame;
    }
    // After the signal the renderer gave silence.
    for (std::size_t i = start + kSignalFrames * 2; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
}

}  // namespace
}  // namespace audio_device
