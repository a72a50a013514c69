// fx-render [--rate HZ] [--block FRAMES] [--report] PROCESSOR [KEY=VALUE ...]
// fx-render [...] graph KIND [variant=N] [kind_value=X] [ID=VALUE ...]
// Runs interleaved stereo 32-bit little-endian floats from standard input
// through one effect processor and writes as many frames to standard output.
#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/graph_render.hpp"
#include "tools/render_processor.hpp"

namespace {

// Samples go between the streams and memory as raw floats with no byte swapping, so a big-endian
// host must not build this.
static_assert(std::endian::native == std::endian::little, "the stream is little-endian floats");

// Returns the exit code as well, so main can report and leave in one statement. Graph build
// failures and stream errors exit with 1 instead.
int usage(std::string_view problem) {
    fmt::print(stderr,
               "fx-render: {}\nusage: fx-render [--rate HZ] [--block FRAMES] [--report] PROCESSOR [KEY=VALUE ...]\n"
               "       fx-render [--rate HZ] [--block FRAMES] [--report] graph KIND [variant=N] [kind_value=X] "
               "[ID=VALUE ...]\n",
               problem);
    return 2;
}

// The whole text must be consumed: "48000" reads as 48000, while "48000Hz", " 48000" and an empty
// text give nullopt.
template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The result points into a table with static storage, so it stays valid after the spans are gone.
// Rack effects are searched first and would win a shared name.
const fx::render::ProcessorEntry* find_processor(std::string_view name) {
    for (const auto list : {fx::render::rack_effect_processors(), fx::render::output_stage_processors()}) {
        for (const auto& entry : list) {
            if (entry.name == name) return &entry;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    float rate = 48000.0f;
    std::size_t block = 512;
    bool report = false;
    std::size_t i = 0;
    // Options end at the first argument without a leading "--", and `++i` inside the loop steps
    // over an option's value. Afterwards `i` indexes the processor name.
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--report") {
            report = true;
        } else if ((args[i] == "--rate" || args[i] == "--block") && i + 1 < args.size()) {
            if (args[i] == "--rate") {
                const auto value = number<float>(args[++i]);
                // The negated comparison also refuses NaN, which from_chars can parse and which
                // `*value <= 0` would let through.
                if (!value || !(*value > 0.0f)) return usage("malformed --rate");
                rate = *value;
            } else {
                const auto value = number<std::size_t>(args[++i]);
                // At the limit of 1048576 frames the interleaved buffer alone takes 8 MiB.
                if (!value || *value == 0 || *value > 1u << 20) return usage("malformed --block");
                block = *value;
            }
        } else {
            return usage("unknown option " + args[i]);
        }
    }
    if (i == args.size()) return usage("no processor");
    std::unique_ptr<fx::render::RenderProcessor> processor;
    if (args[i] == "graph") {
        auto graph = fx::render::make_graph_processor(rate, std::span(args).subspan(i + 1));
        if (!graph) {
            fmt::print(stderr, "fx-render: {}\n", graph.error());
            return 1;
        }
        processor = std::move(*graph);
    } else {
        const fx::render::ProcessorEntry* entry = find_processor(args[i]);
        if (entry == nullptr) return usage("unknown processor " + args[i]);
        auto options = fx::render::RenderOptions::parse(std::span(args).subspan(i + 1));
        if (!options) return usage("settings must be KEY=VALUE, each key once");
        processor = entry->make(rate, *options);
        // Asked after the factory has run, because the factory is what takes the keys from
        // `options`.
        if (auto problem = options->problem()) return usage(*problem);
    }

    std::vector<float> interleaved(2 * block), left(block), right(block);
    for (;;) {
        // One element is a whole stereo frame of 8 bytes, so a trailing partial frame is dropped:
        // 20 bytes of input give two frames.
        const std::size_t frames = std::fread(interleaved.data(), 2 * sizeof(float), block, stdin);
        if (frames == 0) break;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = interleaved[2 * n];
            right[n] = interleaved[2 * n + 1];
        }
        processor->process(std::span(left).first(frames), std::span(right).first(frames));
        for (std::size_t n = 0; n < frames; ++n) {
            interleaved[2 * n] = left[n];
            interleaved[2 * n + 1] = right[n];
        }
        if (std::fwrite(interleaved.data(), 2 * sizeof(float), frames, stdout) != frames) {
            fmt::print(stderr, "fx-render: cannot write the output\n");
            return 1;
        }
        // A short read means end of input or an error; ferror below tells them apart.
        if (frames < block) break;
    }
    if (std::ferror(stdin)) {
        fmt::print(stderr, "fx-render: cannot read the input\n");
        return 1;
    }
    // Buffered samples may fail to reach the output only here, after each fwrite has succeeded.
    if (std::fflush(stdout) != 0) return 1;
    // The report goes to stderr because stdout carries nothing but samples.
    if (report) processor->report(stderr);
    return 0;
}
