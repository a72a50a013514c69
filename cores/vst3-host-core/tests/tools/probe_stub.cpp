// Stands in for a probe child in the launcher's tests:
//   vst3-probe-stub EXIT_CODE SLEEP_MS [REPLY_FILE] [ignored...]
// writes the bytes of REPLY_FILE ("-" or none: nothing) to standard output,
// sleeps SLEEP_MS milliseconds (-1: for ever), then exits with EXIT_CODE.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const int code = std::atoi(argv[1]);
    const long sleep_ms = std::atol(argv[2]);
    if (argc > 3 && std::strcmp(argv[3], "-") != 0) {
        std::ifstream in(argv[3], std::ios::binary);
        const std::string reply{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        std::fflush(stdout);
    }
    if (sleep_ms < 0) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    return code;
}
