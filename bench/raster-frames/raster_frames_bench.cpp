// Gallery frames at 1200 x 800 through the raster renderer and through
// ImGui's OpenGL 3 backend on Mesa's llvmpipe (glFinish and glReadPixels
// included, as a plug-in needs the pixels): a full first frame, an unchanged
// frame and a frame in which one button's hover changes, ours on the shared
// raster pool (or `--threads N`: N threads in all) and on one thread. Then
// blend_row over a 64 x 64 tile beside pixman's OVER. Each case prints the
// wall time and the process's CPU time (every thread of the renderer or of
// llvmpipe together), with the wall ratio ours / peer from the same run.
// `--breakdown` then prints the frame pass's steps for each case.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pixman.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark_run.hpp"
#include "gallery/testing/gallery_frames.hpp"
#include "raster/frame_steps.hpp"
#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/gl_peer.hpp"
#include "sync/worker_pool.hpp"

namespace frames = gallery::testing;

namespace {

// The surface view, the pixel vectors and the OpenGL peer all take their size from these two
// constants, so both sides fill the same 960,000 pixels.
constexpr std::uint32_t kWidth = 1200;
constexpr std::uint32_t kHeight = 800;

// A copy of one frame's draw data that outlives the ImGui frame.
struct OwnedDrawData {
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    ImDrawData data;

    // Copying ImDrawData copies only its pointer to the array of lists, and ImGui reuses those
    // lists for the next frame. So each list's output is cloned, and `data` is pointed at the
    // clones.
    explicit OwnedDrawData(const ImDrawData& from) : data(from) {
        for (int i = 0; i < from.CmdListsCount; ++i) lists.emplace_back(from.CmdLists[i]->CloneOutput());
        for (auto& l : lists) pointers.push_back(l.get());
        // `pointers` must not grow after this, because `data` holds the address of its buffer.
        data.CmdLists = pointers.data();
    }
};

struct Recorded {
    std::unique_ptr<frames::GalleryFrames> gallery;
    std::unique_ptr<raster::testing::GlPeer> peer;
    // The indices follow the event loop in recorded(): 0 and 1 come before any pointer event, 2
    // gets the move onto the button, 3 follows it without events, 4 gets the move away and 5
    // follows that. Cases pick frames by these numbers, so a change in the loop must be carried
    // into cases() and main().
    std::vector<raster::ImGuiFrame> frames;  // first, the same again, hovered, not hovered
    std::vector<std::unique_ptr<OwnedDrawData>> draw_data;
};

// Records the input of both sides once, on the first call, and hands out the same object
// afterwards. Every frame is kept twice, converted for the raster renderer and cloned for the
// peer, from the same draw callback, so the two sides draw the same picture. The object is never
// deleted, so it stays valid until the process ends.
Recorded& recorded() {
    static Recorded* r = [] {
        auto* rec = new Recorded;
        rec->gallery = std::make_unique<frames::GalleryFrames>("buttons");
        // ImGui's functions work on the current context, so the gallery's must be current before
        // the OpenGL peer starts.
        ImGui::SetCurrentContext(rec->gallery->kit().imgui());
        rec->peer = std::move(*raster::testing::GlPeer::start(kWidth, kHeight));
        const std::vector<kavri::InputEvent> none;
        const std::vector<kavri::InputEvent> hover{kavri::InputEvent{frames::kOverFirstButton}};
        const std::vector<kavri::InputEvent> away{kavri::InputEvent{kavri::PointerMoved{1100.0f, 780.0f}}};
        // Each pointer move is followed by a frame without events. The one_widget case draws those
        // following frames, 3 and 5, rather than the frames in which the move arrives.
        for (const auto* events : {&none, &none, &hover, &none, &away, &none}) {
            rec->gallery->draw(*events, [&](const ImDrawData& data) {
                rec->frames.push_back(rec->gallery->convert(data));
                rec->draw_data.push_back(std::make_unique<OwnedDrawData>(data));
            });
        }
        // Makes the gallery's context current again after the recording, for the peer's draws in
        // the benchmarks.
        ImGui::SetCurrentContext(rec->gallery->kit().imgui());
        return rec;
    }();
    return *r;
}

// The threads the renderers of the first group run on: none for the shared
// raster pool, else this many in all (the calling thread among them).
std::optional<std::size_t> g_threads;

// Keeps one pool per worker count for the rest of the process, so a renderer rebuilt for each pass
// of the full case finds its threads already running. Renderers with the same count share the
// pool, and the map keeps ownership of it.
concurrency::WorkerPool* private_pool(std::size_t workers) {
    static std::map<std::size_t, std::unique_ptr<concurrency::WorkerPool>> pools;
    auto& pool = pools[workers];
    if (!pool) pool = std::move(*concurrency::WorkerPool::start(workers));
    return pool.get();
}

// A renderer on `threads` threads in all (none: the shared raster pool).
raster::RasterRenderer renderer_on(std::optional<std::size_t> threads) {
    if (!threads) return raster::new_renderer(false);
    // One thread needs no pool: the null pointer leaves all the work to the calling thread.
    if (*threads <= 1) return raster::RasterRenderer(false, nullptr);
    // The calling thread counts as one of the N, so `--threads 4` asks for a pool of 3 workers.
    return raster::RasterRenderer(false, private_pool(*threads - 1));
}

// `pixels` must hold kWidth * kHeight values, since the view is laid over it at that size.
void draw(raster::RasterRenderer& renderer, std::vector<std::uint32_t>& pixels, const raster::ImGuiFrame& f) {
    renderer.render_frame(raster::surface_view(pixels, kWidth, kHeight), f.primitives, f.delta, f.pixels_per_point);
}

// The three cases as passes over one renderer: `prepare` once, then `pass`
// per iteration.
struct Case {
    const char* name;
    std::function<void(raster::RasterRenderer&, std::vector<std::uint32_t>&)> prepare;
    // The last argument is the pass index, counted from 0 after each `prepare`; one_widget uses it
    // to alternate its frames.
    std::function<void(raster::RasterRenderer&, std::vector<std::uint32_t>&, std::size_t)> pass;
    bool fresh_renderer = false;  // every pass on a new renderer
};

// The vector is static because main() registers benchmarks that hold references to its elements
// and run later. The names are keys too: main() builds the benchmark names and picks the peer's
// frame from them, and the ratio table looks its results up by them. In one_widget, passes 0, 1, 2
// draw frames 3, 5, 3, so the button's state differs from the previous pass each time; drawing one
// frame repeatedly would measure the unchanged case instead.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"full", [](auto&, auto&) {}, [](auto& r, auto& p, std::size_t) { draw(r, p, recorded().frames[0]); }, true},
        {"unchanged", [](auto& r, auto& p) { draw(r, p, recorded().frames[0]); },
         [](auto& r, auto& p, std::size_t) { draw(r, p, recorded().frames[1]); }},
        {"one_widget", [](auto& r, auto& p) { draw(r, p, recorded().frames[0]); },
         [](auto& r, auto& p, std::size_t i) { draw(r, p, recorded().frames[i % 2 == 0 ? 3 : 5]); }},
    };
    return all;
}

// Runs `passes` passes of a case and hands each pass's renderer to `after`.
template <class After>
void run_case(const Case& c, std::optional<std::size_t> threads, std::size_t passes, After&& after) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    std::optional<raster::RasterRenderer> renderer;
    renderer.emplace(renderer_on(threads));
    c.prepare(*renderer, pixels);
    for (std::size_t i = 0; i < passes; ++i) {
        // A new renderer has seen no earlier frame, so the pass cannot reuse anything from the one
        // before. The pixel buffer is kept.
        if (c.fresh_renderer) renderer.emplace(renderer_on(threads));
        c.pass(*renderer, pixels, i);
        // Called while this pass's renderer still exists, so the callback can read its frame
        // steps; the next pass may replace that renderer.
        after(*renderer, pixels);
    }
}

// The timed counterpart of run_case. The benchmark library may call it several times with growing
// iteration counts, and each call starts from a new renderer, a new buffer and `prepare`, so an
// unchanged or one_widget run begins with frame 0 already drawn and untimed.
void ours(benchmark::State& state, const Case& c, std::optional<std::size_t> threads) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    std::optional<raster::RasterRenderer> renderer;
    renderer.emplace(renderer_on(threads));
    c.prepare(*renderer, pixels);
    std::size_t i = 0;
    for (auto _ : state) {
        if (c.fresh_renderer) {
            // emplace destroys the last pass's renderer and builds the next one; with the timer
            // paused, neither is counted as frame time.
            state.PauseTiming();
            renderer.emplace(renderer_on(threads));
            state.ResumeTiming();
        }
        c.pass(*renderer, pixels, i++);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Draws the same recorded frame in every iteration. For one_widget that is frame 3 each time,
// while our side alternates between 3 and 5.
void peer_frame(benchmark::State& state, std::size_t frame) {
    Recorded& r = recorded();
    for (auto _ : state) {
        auto pixels = r.peer->draw(r.draw_data[frame]->data, 0xFF000000u);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Fills a 64 x 64 tile with repeatable pseudo-random pixels in premultiplied alpha, as the OVER
// operation expects: each colour is scaled by alpha / 255 and so never exceeds alpha. With seed 1
// the first step gives 1015568748, whose bytes from the top are 60, 136, 89 and 108; alpha is 60
// and the colours become 32, 20 and 25.
std::vector<std::uint32_t> tile_pixels(std::uint32_t seed) {
    std::vector<std::uint32_t> p(64 * 64);
    for (auto& v : p) {
        // The unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t a = seed >> 24;
        v = (a << 24) | ((((seed >> 16) & 0xFF) * a / 255) << 16) | ((((seed >> 8) & 0xFF) * a / 255) << 8) |
            ((seed & 0xFF) * a / 255);
    }
    return p;
}

// Uses the same two seeds as peer_blend_tile, so both blend the same source over the same starting
// destination. The destination is not restored between iterations: each blend goes over the result
// of the last, on both sides alike.
void ours_blend_tile(benchmark::State& state) {
    const auto source = tile_pixels(1);
    auto destination = tile_pixels(2);
    // Detected once, outside the loop, so that the timing holds only the blending.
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
    // pixman works directly in the vectors' memory, so they must outlive the images. The stride is
    // in bytes: 64 pixels of 4 bytes make 256. The format has alpha in the top byte, where
    // tile_pixels puts it.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, 64, 64, source.data(), 64 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, 64, 64, destination.data(), 64 * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 64, 64);
        benchmark::DoNotOptimize(destination.data());
    }
    // Releases the image objects only; the pixels still belong to the vectors.
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Keeps every run's wall and CPU time per iteration for the table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed runs and runs without iterations have no time per iteration, and a zero count
            // would be a division by zero below. Their rows are then left out of the table.
            if (run.error_occurred || run.iterations <= 0) continue;
            const auto n = static_cast<double>(run.iterations);
            // The accumulated times are seconds over all iterations, so 0.5 s over 1000 iterations
            // is stored as 0.5 ms. The key is the bare function name, without the suffixes the
            // library adds for options such as real time, so that print_ratios can find it. A
            // later run of the same name replaces the earlier one.
            times_[run.run_name.function_name] = {run.real_accumulated_time / n * 1e3,
                                                  run.cpu_accumulated_time / n * 1e3};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Pairs the stored times by name once all benchmarks have run. The one-thread rows are set
    // against the same peer figures as the first group.
    void print_ratios(const std::string& threads) const {
        fmt::print(
            "\nwall and CPU time per frame (CPU: every thread of the process, so all of the renderer's "
            "or all of llvmpipe's threads)\n");
        fmt::print("{:<24} {:>11} {:>11} {:>11} {:>11} {:>11}\n", "case", "ours wall", "ours CPU", "peer wall",
                   "peer CPU", "wall ratio");
        const auto row = [&](const std::string& label, const std::string& ours, const std::string& peer,
                             const char* unit, double scale) {
            const auto o = times_.find(ours);
            const auto p = times_.find(peer);
            // A benchmark filter can leave out either side; the row is then skipped, as there is
            // no ratio to give.
            if (o == times_.end() || p == times_.end()) return;
            // The ratio is ours / peer, so below 1 ours is faster: 0.5 ms against 2 ms prints
            // 0.250. `scale` changes only the printed unit, not the ratio.
            fmt::print("{:<24} {:>8.3f} {} {:>8.3f} {} {:>8.3f} {} {:>8.3f} {} {:>11.3f}\n", label,
                       o->second.wall * scale, unit, o->second.cpu * scale, unit, p->second.wall * scale, unit,
                       p->second.cpu * scale, unit, o->second.wall / p->second.wall);
        };
        for (const Case& c : cases()) {
            row(fmt::format("{} ({})", c.name, threads), fmt::format("ours_{}", c.name), fmt::format("peer_{}", c.name),
                "ms", 1.0);
        }
        for (const Case& c : cases()) {
            row(fmt::format("{} (1 thread)", c.name), fmt::format("ours_{}_one_thread", c.name),
                fmt::format("peer_{}", c.name), "ms", 1.0);
        }
        // The stored milliseconds times 1e3 give microseconds, as a tile takes far less time than
        // a frame.
        row("blend_tile", "ours_blend_tile", "peer_blend_tile", "us", 1e3);
    }

private:
    struct Times {
        double wall = 0.0;  // milliseconds
        double cpu = 0.0;
    };
    std::map<std::string, Times> times_;
};

// ---- the breakdown -------------------------------------------------------------

double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Indexed by step number, the same index as in serial_ns and work_ns and the same bit as in a
// batch's `steps`, so the order must follow the raster's own order of steps.
constexpr const char* kStepNames[raster::kFrameStepCount] = {
    "resize", "textures", "key and match", "rasterise", "apply outcomes", "tile flags", "composite", "present"};

// Names the steps whose bits are set: 0b1010 has bits 1 and 3 and gives "textures + rasterise".
std::string batch_steps(std::uint32_t steps) {
    std::string names;
    for (std::size_t k = 0; k < raster::kFrameStepCount; ++k) {
        if ((steps & (1u << k)) == 0) continue;
        if (!names.empty()) names += " + ";
        names += kStepNames[k];
    }
    return names.empty() ? std::string("nothing") : names;
}

// Where a case's wall goes: the calling thread's serial steps, then each
// batch of a parallel step with its longest task, medians over the passes.
void print_critical_path(const std::string& name, const std::vector<raster::FrameSteps>& passes, std::size_t threads) {
    // Reads one figure from every pass and returns its median.
    const auto median = [&](auto&& value) {
        std::vector<double> v;
        for (const raster::FrameSteps& s : passes) v.push_back(value(s));
        return median_of(std::move(v));
    };
    fmt::print("\n{}: the calling thread outside batches, ms:", name);
    double serial = 0.0;
    for (std::size_t k = 0; k < raster::kFrameStepCount; ++k) {
        const double ms = median([&](const raster::FrameSteps& s) { return s.serial_ns[k] * 1e-6; });
        // The total is the sum of the steps' medians, which can differ from the median of the
        // passes' totals. It also includes the steps too short to print.
        serial += ms;
        // Below 0.0005 ms a step would print as 0.000.
        if (ms >= 0.0005) fmt::print(" {} {:.3f},", kStepNames[k], ms);
    }
    fmt::print(" in all {:.3f}\n", serial);
    const raster::FrameSteps& first = passes.front();
    if (first.batch_count == 0) return;
    fmt::print("  {:<5} {:<34} {:>6} {:>8} {:>9} {:>13} {:>14}\n", "batch", "steps", "tasks", "on pool", "wall",
               "longest task", "work / threads");
    for (std::uint32_t b = 0; b < first.batch_count; ++b) {
        const auto at = [&](auto&& value) {
            // A pass with fewer batches than the first counts as 0 for the ones it lacks. Batches
            // beyond the first pass's count are not shown.
            return median([&](const raster::FrameSteps& s) { return b < s.batch_count ? value(s.batches[b]) : 0.0; });
        };
        const raster::StepBatch& shape = first.batches[b];
        const double work = at([](const raster::StepBatch& x) { return x.work_ns * 1e-6; });
        fmt::print("  {:<5} {:<34} {:>6.0f} {:>8} {:>9.3f} {:>13.3f} {:>14.3f}\n", b + 1, batch_steps(shape.steps),
                   at([](const raster::StepBatch& x) { return double(x.tasks); }), shape.on_pool ? "yes" : "no",
                   at([](const raster::StepBatch& x) { return x.wall_ns * 1e-6; }),
                   at([](const raster::StepBatch& x) { return x.longest_task_ns * 1e-6; }),
                   work / static_cast<double>(shape.on_pool ? threads : 1));
    }
}

// The median of every step over `passes` passes of each case.
void print_breakdown(std::optional<std::size_t> threads, const std::string& label, std::size_t passes) {
    fmt::print("\nbreakdown ({}), medians of {} passes, ms; work summed over every thread that ran the step\n", label,
               passes);
    std::vector<std::vector<std::vector<double>>> columns;  // case, row, pass
    std::vector<std::vector<raster::FrameSteps>> kept;      // case, pass
    std::size_t spread = 1;
    // The four rows after the steps are pool waking, pool waiting, the batch count and the wall.
    // The pushes below and the names chosen for printing must keep this same order.
    const std::size_t rows = raster::kFrameStepCount + 4;
    for (const Case& c : cases()) {
        std::vector<std::vector<double>> values(rows);
        kept.emplace_back();
        run_case(c, threads, passes, [&](const raster::RasterRenderer& r, const std::vector<std::uint32_t>&) {
            const raster::FrameSteps& s = r.frame_steps();
            // Copied, since the renderer may be replaced before the next pass.
            kept.back().push_back(s);
            // Asked of the renderer because `threads` is empty for the shared pool, and the
            // critical path needs the actual count to divide by.
            spread = r.thread_count();
            for (std::size_t k = 0; k < raster::kFrameStepCount; ++k) values[k].push_back(s.work_ns[k] * 1e-6);
            values[raster::kFrameStepCount].push_back(s.pool_wake_ns * 1e-6);
            values[raster::kFrameStepCount + 1].push_back(s.pool_wait_ns * 1e-6);
            values[raster::kFrameStepCount + 2].push_back(s.pool_batches);
            values[raster::kFrameStepCount + 3].push_back(s.wall_ns * 1e-6);
        });
        columns.push_back(std::move(values));
    }
    fmt::print("{:<34}", "step");
    for (const Case& c : cases()) fmt::print(" {:>12}", c.name);
    fmt::print("\n");
    for (std::size_t k = 0; k < rows; ++k) {
        const char* name = k < raster::kFrameStepCount        ? kStepNames[k]
                           : k == raster::kFrameStepCount     ? "pool: waking (calling thread)"
                           : k == raster::kFrameStepCount + 1 ? "pool: waiting (calling thread)"
                           : k == raster::kFrameStepCount + 2 ? "pool: batches (count)"
                                                              : "wall of the pass";
        fmt::print("{:<34}", name);
        for (const auto& column : columns) fmt::print(" {:>12.3f}", median_of(column[k]));
        fmt::print("\n");
    }
    for (std::size_t c = 0; c < cases().size(); ++c) {
        print_critical_path(cases()[c].name, kept[c], spread);
    }
}

// Takes `--breakdown` and `--threads N` out of the command line.
struct Options {
    bool breakdown = false;
    std::optional<std::size_t> threads;
    bool ok = true;
};

// Moves the arguments it does not know to the front of argv and shortens argc, so the benchmark
// library sees only its own options. With `bench --threads 4 --benchmark_filter=ours`, argc goes
// from 4 to 2 and the filter ends up in argv[1]. A `--threads` at the very end, without a value,
// is left in place.
Options take_options(int& argc, char** argv) {
    Options o;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--breakdown") {
            o.breakdown = true;
        } else if (a == "--threads" && i + 1 < argc) {
            std::size_t n = 0;
            const std::string_view v = argv[++i];
            const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole text must be a number: "4x" stops before the end, "-1" does not parse as
            // unsigned, and a value too large sets an error. Zero is refused because the calling
            // thread itself counts as one.
            if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || n == 0) o.ok = false;
            o.threads = n;
        } else {
            // `kept` never passes `i`, so this overwrites only arguments already read.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before run_benchmarks, which is given the shortened argc and argv.
    const Options options = take_options(argc, argv);
    if (!options.ok) {
        fmt::print(stderr, "usage: raster-frames-bench [--breakdown] [--threads N (1 or more)] [benchmark options]\n");
        return 2;
    }
    g_threads = options.threads;
    (void)recorded();  // the gallery and the OpenGL context, before anything is timed
    const std::string threads = g_threads ? fmt::format("{} threads", *g_threads) : std::string("shared pool");
    for (const Case& c : cases()) {
        // `c` is captured by reference, which holds because cases() returns a static vector. The
        // wall clock decides the iteration count, and the process CPU time includes the worker
        // threads, which the calling thread's own CPU time would miss.
        benchmark::RegisterBenchmark(fmt::format("ours_{}", c.name).c_str(),
                                     [&c](benchmark::State& s) { ours(s, c, g_threads); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        // The peer's frame is the one our side draws in that case, and for one_widget the first of
        // its two. The names are compared as string views, since comparing the char pointers would
        // compare addresses.
        const std::size_t frame = std::string_view(c.name) == "full"        ? 0
                                  : std::string_view(c.name) == "unchanged" ? 1
                                                                            : 3;
        benchmark::RegisterBenchmark(fmt::format("peer_{}", c.name).c_str(),
                                     [frame](benchmark::State& s) { peer_frame(s, frame); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    for (const Case& c : cases()) {
        // The suffix must match the one print_ratios looks up. The fixed 1 overrides `--threads`
        // for this group.
        benchmark::RegisterBenchmark(fmt::format("ours_{}_one_thread", c.name).c_str(),
                                     [&c](benchmark::State& s) { ours(s, c, 1); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    benchmark::RegisterBenchmark("ours_blend_tile", ours_blend_tile)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("peer_blend_tile", peer_blend_tile)->Unit(benchmark::kMicrosecond);

    RatioReporter reporter;
    // The ratios are printed only after a successful run.
    if (!bench::run_benchmarks(argc, argv, &reporter)) return 1;
    reporter.print_ratios(threads);
    if (options.breakdown) {
        // The breakdown makes its own passes after the benchmarks, so it does not disturb their
        // timings.
        print_breakdown(g_threads, threads, 50);
        print_breakdown(1, "1 thread", 20);
    }
    return 0;
}
