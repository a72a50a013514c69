// fx-render [--rate HZ] [--block FRAMES] [--report] PROCESSOR [KEY=VALUE ...]
// Runs interleaved stereo f32 little-endian frames from standard input
// through one processor in blocks and writes as many frames to standard
// output. A test program of the effect library; never installed.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/render_processor.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: fx-render [--rate HZ] [--block FRAMES] [--report] PROCESSOR [KEY=VALUE ...]";

int usage(const std::string& problem) {
    std::fprintf(stderr, "fx-render: %s\n%.*s\n", problem.c_str(), static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
}

template <typename T>
bool parse_whole(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    double rate = 48000.0;
    std::size_t block = 512;
    bool report = false;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (arg == "--report") {
            report = true;
        } else if (arg == "--rate" || arg == "--block") {
            if (at + 1 >= argc) return usage(std::string(arg) + " needs a value");
            const std::string_view value = argv[++at];
            const bool ok = arg == "--rate" ? parse_whole(value, rate) && rate > 0.0
                                            : parse_whole(value, block) && block > 0;
            if (!ok) return usage("malformed value for " + std::string(arg) + ": " + std::string(value));
        } else {
            break;
        }
    }
    if (at >= argc) return usage("no processor named");
    const std::string name = argv[at++];
    fx_render::KeyValues values;
    for (; at < argc; ++at) {
        const std::string_view pair = argv[at];
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0) return usage("not KEY=VALUE: " + std::string(pair));
        values.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    fx_render::Built processor = fx_render::build_render_processor(name, rate, values);
    if (!processor) return usage(processor.error());

    std::vector<float> interleaved(block * 2);
    std::vector<float> left(block), right(block);
    for (;;) {
        const std::size_t frames = std::fread(interleaved.data(), sizeof(float) * 2, block, stdin);
        if (frames == 0) break;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = interleaved[2 * n];
            right[n] = interleaved[2 * n + 1];
        }
        (*processor)->process({left.data(), frames}, {right.data(), frames});
        for (std::size_t n = 0; n < frames; ++n) {
            interleaved[2 * n] = left[n];
            interleaved[2 * n + 1] = right[n];
        }
        if (std::fwrite(interleaved.data(), sizeof(float) * 2, frames, stdout) != frames) return 1;
        if (frames < block) break;
    }
    if (report) {
        if (const auto line = (*processor)->report()) std::fprintf(stderr, "%s\n", line->c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
