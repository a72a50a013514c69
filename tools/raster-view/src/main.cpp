// raster-view [--section NAME] [--hover X,Y] [--record FRAME] OUTPUT.png
// raster-view --frame FRAME OUTPUT.png
// Draws two frames of one kit gallery section (1200 x 800 points) on a
// headless kit context, or replays a recorded frame file, renders them
// through the raster renderer and writes the last over opaque black as a PNG
// file. --record keeps the first gallery frame as a recorded frame file.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery.hpp"
#include "gallery/testing/gallery_frames.hpp"
#include "platform/bounded_read.hpp"
#include "raster/contract.hpp"
#include "raster/frame_file.hpp"
#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/png_file.hpp"

namespace frames = gallery::testing;

namespace {

// Turns the command line into one PNG file. `parse` checks the arguments, `frames_of` yields the
// frames in order, and `main` passes each through the same renderer into the same pixel buffer, so
// the order of the frames matters. Only the pixels left after the last frame are written. Bad
// arguments exit with 2, a failure to read, render or write with 1, success with 0.
constexpr const char* kUsage =
    "usage: raster-view [--section NAME] [--hover X,Y] [--record FRAME] OUTPUT.png | raster-view --frame FRAME "
    "OUTPUT.png";
// The largest frame a caller hands the renderer, and the largest file read.
constexpr std::uint32_t kMaxSide = 8192;
// 512 shifted left by 20 bits is 536,870,912 bytes, or 512 MiB.
constexpr std::uint64_t kMaxFrameFileBytes = 512ull << 20;

// An empty `output` stands for "not given yet"; `parse` relies on that to accept one output path
// and to refuse a command line without one.
struct Options {
    std::string section = "buttons";
    std::optional<kavri::PointerMoved> hover;
    std::optional<std::string> frame_file;
    std::optional<std::string> record_file;
    std::string output;
};

// Both numbers must fill their side of the comma completely: "12,34.5" gives 12 and 34.5, while
// "12,", "12,3x" and "12, 3" fail. On failure x or y may already have been written, so use them
// only after true.
bool parse_point(std::string_view text, float& x, float& y) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const auto a = std::from_chars(text.data(), text.data() + comma, x);
    const auto b = std::from_chars(text.data() + comma + 1, text.data() + text.size(), y);
    return a.ec == std::errc{} && a.ptr == text.data() + comma && b.ec == std::errc{} &&
           b.ptr == text.data() + text.size();
}

std::optional<Options> parse(int argc, char** argv) {
    // Built in place so that `o` refers to a live Options from the start; a plain optional would
    // be empty here.
    std::optional<Options> parsed(std::in_place);
    Options& o = *parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        float x = 0.0f;
        float y = 0.0f;
        if (arg == "--section" && has_value) {
            o.section = argv[++i];
        } else if (arg == "--hover" && has_value && parse_point(argv[i + 1], x, y)) {
            o.hover = kavri::PointerMoved{x, y};
            // The condition read the point at i + 1 without moving on, so step over it here.
            ++i;
        } else if (arg == "--frame" && has_value) {
            o.frame_file = argv[++i];
        } else if (arg == "--record" && has_value) {
            o.record_file = argv[++i];
        } else if (!arg.starts_with("--") && o.output.empty()) {
            o.output = arg;
        } else {
            // Unknown options, an option without its value, a malformed hover point and a second
            // output path all end here.
            return std::nullopt;
        }
    }
    // Hover and recording act on frames drawn from the gallery, so neither combines with a
    // replayed file.
    if (o.output.empty() || (o.frame_file && (o.record_file || o.hover))) return std::nullopt;
    // The section is looked up only when the gallery will be drawn; with --frame its name is not
    // used.
    if (!o.frame_file && gallery::find_section(o.section) == nullptr) return std::nullopt;
    return parsed;
}

// Joins a gallery frame with the fixed gallery size, so drawn and replayed frames reach `main` as
// the same type.
raster::RecordedFrame recorded(const raster::ImGuiFrame& f) {
    return {static_cast<std::uint32_t>(frames::kGalleryWidth), static_cast<std::uint32_t>(frames::kGalleryHeight),
            f.pixels_per_point, f.primitives, f.delta};
}

// The frames to render, in order; the error text otherwise.
std::expected<std::vector<raster::RecordedFrame>, std::string> frames_of(const Options& o) {
    if (o.frame_file) {
        const auto bytes = platform::read_bounded_file(*o.frame_file, kMaxFrameFileBytes);
        if (!bytes)
            return std::unexpected(fmt::format("cannot read {}: {}", *o.frame_file, bytes.error().io.message()));
        auto frame = raster::read_frame(std::as_bytes(std::span(*bytes)));
        if (!frame) return std::unexpected(fmt::format("{}: {}", *o.frame_file, raster::message(frame.error())));
        return std::vector{std::move(*frame)};
    }
    // Both frames come from this one object, so the second continues from the state the first
    // left, the pointer position included.
    frames::GalleryFrames gallery(o.section.c_str());
    std::vector<raster::RecordedFrame> frames;
    frames.push_back(recorded(o.hover ? gallery.next({kavri::InputEvent{*o.hover}}) : gallery.next()));
    // The hover shows from the frame after the pointer arrives.
    frames.push_back(recorded(gallery.next()));
    if (o.record_file) {
        // The front frame is the one that receives the hover event, not the later one that shows
        // it.
        const std::vector<std::byte> bytes = raster::write_frame(frames.front());
        std::ofstream out(*o.record_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return std::unexpected(fmt::format("cannot write {}", *o.record_file));
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const auto frames = frames_of(*options);
    if (!frames) {
        std::fprintf(stderr, "raster-view: %s\n", frames.error().c_str());
        return 1;
    }
    raster::RasterRenderer renderer = raster::new_renderer(false);
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    try {
        for (const raster::RecordedFrame& f : *frames) {
            // Checked before the buffer is sized, since a replayed file brings its own dimensions.
            // At the limit, 8192 x 8192 is 67,108,864 pixels of 4 bytes, or 256 MiB.
            if (f.width == 0 || f.height == 0 || f.width > kMaxSide || f.height > kMaxSide) {
                std::fprintf(stderr, "raster-view: a frame of %u x %u pixels is outside 1 to %u a side\n", f.width,
                             f.height, kMaxSide);
                return 1;
            }
            width = f.width;
            height = f.height;
            // The zero fills only newly added elements, so a second frame of equal size starts on
            // the pixels of the first. The product is taken in size_t, not in 32 bits.
            pixels.resize(std::size_t{width} * height, 0);
            // Take the view anew for each frame, because the resize may have moved the storage.
            renderer.render_frame(raster::surface_view(pixels, width, height), f.primitives, f.delta,
                                  f.pixels_per_point);
        }
    } catch (const raster::ContractViolation& e) {
        std::fprintf(stderr, "raster-view: %s\n", e.what());
        return 1;
    }
    // Done once after the loop, so that no frame is rendered onto pixels already blended with the
    // black background.
    for (std::uint32_t& p : pixels) p = raster::blend_over(0xFF000000u, p);
    if (!raster::testing::write_rgba_png(options->output, pixels, width, height)) {
        std::fprintf(stderr, "raster-view: cannot write %s\n", options->output.c_str());
        return 1;
    }
    std::printf("%s\n", fmt::format("raster-view: {} layers, {} x {} written to {}", renderer.layers().size(), width,
                                    height, options->output)
                            .c_str());
    return 0;
}
