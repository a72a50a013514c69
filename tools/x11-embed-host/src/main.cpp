// x11-embed-host [--section NAME] [--size WxH] [--appearance dark|light] [--seconds N] [--still]
// x11-embed-host --bundle PATH [--instances N] [--audio TAKE] [--seconds N]
// Opens the kit's child window inside an X11 host window and runs one editor
// frame per 16 ms timer tick, as the plug-in's editor shell does: the frame
// input at scale 1, a kit gallery section, the CPU renderer with red and
// blue swapped, the present. Prints "x11-embed-host: ready" after the first
// present; ends when the window closes or after N seconds. With --still it
// presents that one frame and stops its timer: a window showing a static
// image, the floor of the display stack that the benches compare with. With
// --bundle it hosts VST3 editor views instead (bundle_host.hpp).

#include <fmt/format.h>
#include <imgui.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundle_host.hpp"
#include "embed_host.hpp"
#include "gallery.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shell/child_window.hpp"
#include "platform/process.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/raster_renderer.hpp"

namespace {

constexpr const char* kUsage =
    "usage: x11-embed-host [--section NAME] [--size WxH] [--appearance dark|light] [--seconds N] [--still]\n"
    "       x11-embed-host --bundle PATH [--instances N] [--audio TAKE] [--seconds N]";
constexpr std::uint64_t kFrameNanoseconds = 16'000'000;

struct Options {
    const gallery::Section* section = nullptr;  // null: every section
    platform::x11::WindowSize size{1200, 760};
    kavri::Appearance appearance = kavri::Appearance::Dark;
    std::optional<double> seconds;
    bool still = false;
    std::optional<std::filesystem::path> bundle;
    std::uint32_t instances = 1;
    std::optional<std::filesystem::path> audio;
};

template <class T>
bool parse_number(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::optional<Options> parse(std::span<const std::string> arguments) {
    Options o;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--still") {
            o.still = true;
            continue;
        }
        if (i + 1 >= arguments.size()) return std::nullopt;
        const std::string_view value = arguments[++i];
        if (arg == "--section") {
            o.section = gallery::find_section(value);
            if (o.section == nullptr) return std::nullopt;
        } else if (arg == "--size") {
            const auto x = value.find('x');
            std::uint32_t w = 0, h = 0;
            if (x == std::string_view::npos || !parse_number(value.substr(0, x), w) ||
                !parse_number(value.substr(x + 1), h) || w == 0 || h == 0 || w > kavri::kMaxChildSide ||
                h > kavri::kMaxChildSide) {
                return std::nullopt;
            }
            o.size = {w, h};
        } else if (arg == "--appearance" && (value == "dark" || value == "light")) {
            o.appearance = value == "dark" ? kavri::Appearance::Dark : kavri::Appearance::Light;
        } else if (arg == "--bundle") {
            o.bundle = std::filesystem::path(value);
        } else if (arg == "--instances") {
            if (!parse_number(value, o.instances) || o.instances == 0 || o.instances > 8) return std::nullopt;
        } else if (arg == "--audio") {
            o.audio = std::filesystem::path(value);
        } else if (arg == "--seconds") {
            double seconds = 0.0;
            if (!parse_number(value, seconds) || !(seconds > 0.0)) return std::nullopt;
            o.seconds = seconds;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// The editor of one window: the kit pass, the renderer and the frame's pixels.
class GalleryEditor {
public:
    GalleryEditor(kavri::KitContext& kit, const Options& options)
        : kit_(kit),
          gallery_(kit, {options.appearance, kavri::AccentColor::Blue, false}, options.section),
          adapter_(atlas_of(kit)),
          renderer_(raster::new_renderer(true)) {}

    // One frame; a failed one is dropped and the next renders at the size read then.
    bool run_frame(kavri::NativeChildWindow& window) {
        auto input = kavri::take_child_frame_input(window, 1.0f);
        if (!input) return false;
        const float width = input->width_points;
        const float height = input->height_points;
        kavri::begin_child_frame(kit_, std::move(*input));
        gallery_.draw(width, height);
        kit_.end_frame();
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(kit_.imgui());
        raster::ImGuiFrame frame = adapter_.convert(*ImGui::GetDrawData(), kit_.atlas_generation());
        ImGui::SetCurrentContext(previous);

        const kavri::ChildSize size = kavri::child_window_size(window);
        if (size.width == 0 || size.height == 0) return false;
        pixels_.assign(std::size_t{size.width} * size.height, 0);
        renderer_.render_frame(raster::surface_view(pixels_, size.width, size.height), frame.primitives, frame.delta,
                               frame.pixels_per_point);
        return kavri::present_child_frame(window, pixels_).has_value();
    }

private:
    static ImFontAtlas* atlas_of(kavri::KitContext& kit) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(kit.imgui());
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ImGui::SetCurrentContext(previous);
        return atlas;
    }

    kavri::KitContext& kit_;
    gallery::Gallery gallery_;
    raster::ImGuiFrameAdapter adapter_;
    raster::RasterRenderer renderer_;
    std::vector<std::uint32_t> pixels_;
};

int fail(const std::string& text) {
    platform::write_stderr_line(fmt::format("x11-embed-host: {}", text));
    return 1;
}

}  // namespace

int main() {
    const auto arguments = platform::process_arguments();
    const std::optional<Options> options = parse(arguments);
    if (!options) {
        platform::write_stderr_line(kUsage);
        return 2;
    }
    if (options->bundle) {
        return embed_host::run_bundle_host({*options->bundle, options->instances, options->seconds, options->audio});
    }
    auto host = embed_host::EmbedHost::open("x11-embed-host", options->size);
    if (!host) return fail(host.error());
    (*host)->show();

    kavri::KitContext kit;
    kavri::FontOptions fonts;
    fonts.cjk = false;  // the gallery's Latin texts
    kavri::build_font_definitions(kit, fonts);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImGui::GetIO().FontDefault = kit.fonts().font_for(kavri::FontFamily::Proportional, 14.0f);
    ImGui::SetCurrentContext(previous);
    GalleryEditor editor(kit, *options);

    auto window = kavri::open_child_window((*host)->window_id(), options->size.width, options->size.height,
                                           (*host)->run_loop());
    if (!window) return fail(window.error().message());
    bool ready = false;
    const auto started = kavri::start_child_timer(*window, 0, kFrameNanoseconds, [&] {
        if (editor.run_frame(*window) && !ready) {
            ready = true;
            platform::write_stdout_line("x11-embed-host: ready");
            if (options->still) (void)kavri::stop_child_timer(*window);
        }
    });
    if (!started) return fail(started.error().message());

    const auto begin = std::chrono::steady_clock::now();
    platform::x11::WindowSize client = (*host)->client_size();
    while (!options->seconds ||
           std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() < *options->seconds) {
        const platform::x11::WindowEvents events = (*host)->run_once(std::chrono::milliseconds(16));
        if (events.close_requested || events.destroyed) break;
        // The host resized its window: the editor follows (a failed resize is ignored).
        if ((*host)->client_size() != client) {
            client = (*host)->client_size();
            (void)kavri::resize_child_window(*window, client.width, client.height);
        }
    }
    (void)kavri::stop_child_timer(*window);
    return 0;
}
