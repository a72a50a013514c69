// melvane-window-driver OUTPUT_DIR TAKE [START | --edges]: the application's main window with
// the null output host, a dialog runner that answers from the road's script,
// and the road's synthetic input pushed at frame boundaries. Exit code 0 when
// the road passed; its log and screenshots stay in OUTPUT_DIR. It answers
// the plug-in probe modes as the program does, for the companion discovery.
// With START the program starts on that file, as when it is named on the
// command line, and walks the start-path steps (START equal to TAKE: the
// file opens). With --edges it walks the rough-edges steps instead.

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/probe_mode.hpp"
#include "app/window/main_window.hpp"
#include "road.hpp"
#include "audio_device/hosts/null_output_host.hpp"
#include "state/files/scripted_dialogs.hpp"

int main(int argc, char** argv) {
    // The companion discovery probes plug-ins in children of this program.
    const std::vector<platform::OsString> arguments(argv + 1, argv + argc);
    if (const app::ProbeAnswer probe = app::answer_vst3_probe(arguments); probe.handled) return probe.exit_code;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: melvane-window-driver OUTPUT_DIR TAKE [START | --edges]\n");
        return 2;
    }
    const app::road::RoadFixture fixture{argv[1], argv[2]};
    const bool edges = argc == 4 && std::string_view(argv[3]) == "--edges";
    std::optional<platform::OsString> start;
    if (argc == 4 && !edges) start = platform::OsString(argv[3]);
    app::road::Road road(fixture, edges   ? app::road::edges_steps()
                                  : start ? app::road::start_path_steps(std::string_view(argv[3]) == argv[2])
                                          : app::road::road_steps());
    app::MainWindowSeams seams;
    // The null device asks for audio at the real rate, as a sound card does.
    audio_device::NullHostConfig output;
    output.pace = audio_device::NullPace::RealTime;
    seams.playback = engine::PlaybackEnvironment{std::make_shared<audio_device::NullOutputHost>(output)};
    seams.file_dialogs = std::make_unique<app::testing::ScriptedDialogs>(fixture.dialogs);
    seams.after_frame = [&road](app::AppState& state, kavri::KitContext& kit) { return road.after_frame(state, kit); };
    if (auto ran = app::launch_main_window(std::move(start), std::move(seams)); !ran) {
        road.check(false, "the window did not start: " + ran.error());
    }
    return road.finish_after_loop() ? 0 : 1;
}
