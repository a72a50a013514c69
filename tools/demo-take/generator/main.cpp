// demo-take-generator <folder>: writes "demo-take.flac" and "score.json" into
// an existing folder, and nothing anywhere else.

#include <fmt/format.h>

#include <cstdio>

#include "demo_take/demo_take.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: demo-take-generator <folder>\n");
        return 2;
    }
    const demo_take::DemoTake take = demo_take::synthesize_demo_take();
    if (auto written = demo_take::write_demo_take_files(argv[1], take); !written) {
        fmt::print(stderr, "demo-take-generator: {}\n", written.error().message());
        return 1;
    }
    return 0;
}
