// Gallery frames at 1200 x 800 through the raster renderer and through
// ImGui's OpenGL 3 backend on Mesa's llvmpipe (glFinish and glReadPixels
// included, as a plug-in needs the pixels): a full first frame, an unchanged
// frame and a frame in which one button's hover changes. Then blend_row over
// a 64 x 64 tile beside pixman's OVER. Each pair is printed with the ratio
// ours / peer from the same run.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pixman.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/gallery_frames.hpp"
#include "raster/testing/gl_peer.hpp"
#include "benchmark_run.hpp"

namespace {

constexpr std::uint32_t kWidth = 1200;
constexpr std::uint32_t kHeight = 800;

// A copy of one frame's draw data that outlives the ImGui frame.
struct OwnedDrawData {
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    ImDrawData data;

    explicit OwnedDrawData(const ImDrawData& from) : data(from) {
        for (int i = 0; i < from.CmdListsCount; ++i) lists.emplace_back(from.CmdLists[i]->CloneOutput());
        for (auto& l : lists) pointers.push_back(l.get());
        data.CmdLists = pointers.data();
    }
};

struct Recorded {
    std::unique_ptr<raster::test::GalleryFrames> gallery;
    std::unique_ptr<raster::testing::GlPeer> peer;
    std::vector<raster::ImGuiFrame> frames;  // first, the same again, hovered, not hovered
    std::vector<std::unique_ptr<OwnedDrawData>> draw_data;
};

Recorded& recorded() {
    static Recorded* r = [] {
        auto* rec = new Recorded;
        rec->gallery = std::make_unique<raster::test::GalleryFrames>("buttons");
        ImGui::SetCurrentContext(rec->gallery->kit().imgui());
        rec->peer = std::move(*raster::testing::GlPeer::start(kWidth, kHeight));
        const std::vector<kavri::InputEvent> none;
        const std::vector<kavri::InputEvent> hover{kavri::InputEvent{raster::test::kOverFirstButton}};
        const std::vector<kavri::InputEvent> away{kavri::InputEvent{kavri::PointerMoved{1100.0f, 780.0f}}};
        for (const auto* events : {&none, &none, &hover, &none, &away, &none}) {
            rec->gallery->draw(*events, [&](const ImDrawData& data) {
                rec->frames.push_back(rec->gallery->adapter().convert(data));
                rec->draw_data.push_back(std::make_unique<OwnedDrawData>(data));
            });
        }
        ImGui::SetCurrentContext(rec->gallery->kit().imgui());
        return rec;
    }();
    return *r;
}

void draw(raster::RasterRenderer& renderer, std::vector<std::uint32_t>& pixels, const raster::ImGuiFrame& f) {
    renderer.render_frame(raster::surface_view(pixels, kWidth, kHeight), f.primitives, f.delta, f.pixels_per_point);
}

void ours_full(benchmark::State& state) {
    const Recorded& r = recorded();
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    for (auto _ : state) {
        raster::RasterRenderer renderer = raster::new_renderer(false);
        draw(renderer, pixels, r.frames[0]);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void ours_unchanged(benchmark::State& state) {
    const Recorded& r = recorded();
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    raster::RasterRenderer renderer = raster::new_renderer(false);
    draw(renderer, pixels, r.frames[0]);
    for (auto _ : state) {
        draw(renderer, pixels, r.frames[1]);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void ours_one_widget(benchmark::State& state) {
    const Recorded& r = recorded();
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    raster::RasterRenderer renderer = raster::new_renderer(false);
    draw(renderer, pixels, r.frames[0]);
    bool hovered = false;
    for (auto _ : state) {
        hovered = !hovered;
        draw(renderer, pixels, r.frames[hovered ? 3 : 5]);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void peer_frame(benchmark::State& state, std::size_t frame) {
    Recorded& r = recorded();
    for (auto _ : state) {
        auto pixels = r.peer->draw(r.draw_data[frame]->data, 0xFF000000u);
        benchmark::DoNotOptimize(pixels.data());
    }
}
void peer_full(benchmark::State& state) { peer_frame(state, 0); }
void peer_unchanged(benchmark::State& state) { peer_frame(state, 1); }
void peer_one_widget(benchmark::State& state) { peer_frame(state, 3); }

std::vector<std::uint32_t> tile_pixels(std::uint32_t seed) {
    std::vector<std::uint32_t> p(64 * 64);
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t a = seed >> 24;
        v = (a << 24) | ((((seed >> 16) & 0xFF) * a / 255) << 16) | ((((seed >> 8) & 0xFF) * a / 255) << 8) |
            ((seed & 0xFF) * a / 255);
    }
    return p;
}

void ours_blend_tile(benchmark::State& state) {
    const auto source = tile_pixels(1);
    auto destination = tile_pixels(2);
    const raster::SimdLevel level = raster::detect_simd_level();
    for (auto _ : state) {
        for (std::size_t row = 0; row < 64; ++row) {
            raster::blend_row(level, std::span(source).subspan(row * 64, 64),
                              std::span(destination).subspan(row * 64, 64));
        }
        benchmark::DoNotOptimize(destination.data());
    }
}

void peer_blend_tile(benchmark::State& state) {
    auto source = tile_pixels(1);
    auto destination = tile_pixels(2);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, 64, 64, source.data(), 64 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, 64, 64, destination.data(), 64 * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 64, 64);
        benchmark::DoNotOptimize(destination.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Keeps every run's time per iteration for the table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        fmt::print("\n{:<28} {:>14} {:>14} {:>10}\n", "case", "ours", "peer", "ours/peer");
        for (const char* name : {"full", "unchanged", "one_widget", "blend_tile"}) {
            const auto ours = times_.find(fmt::format("ours_{}", name));
            const auto peer = times_.find(fmt::format("peer_{}", name));
            if (ours == times_.end() || peer == times_.end()) continue;
            // Times in the benchmarks' unit, microseconds.
            fmt::print("{:<28} {:>11.2f} us {:>11.2f} us {:>10.3f}\n", name, ours->second, peer->second,
                       ours->second / peer->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(ours_full)->Unit(benchmark::kMicrosecond);
BENCHMARK(peer_full)->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(peer_unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_one_widget)->Unit(benchmark::kMicrosecond);
BENCHMARK(peer_one_widget)->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_blend_tile)->Unit(benchmark::kMicrosecond);
BENCHMARK(peer_blend_tile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!bench::run_benchmarks(argc, argv, &reporter)) return 1;
    reporter.print_ratios();
    return 0;
}
