#pragma once
// Fixture processors shared with an editor, and waiting for what another
// thread does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "hosted_fixture.hpp"
#include "vst3host/editor/editor_view.hpp"

namespace vst3host::testing {

// The variant `stem` created and active, behind its lock.
inline SharedHostedProcessor make_shared_processor(std::string_view stem) {
    const LoadedClass loaded = load_fixture_class(stem);
    if (!loaded.module) return nullptr;
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    if (!processor) return nullptr;
    return std::make_shared<PoisonableMutex<HostedProcessor>>(std::move(*processor));
}

// Polls `done` until it holds or `limit` has passed; whether it held.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// How many of this process's threads other than the main one (which carries
// the program's name) have the OS name `name`.
inline int threads_named(std::string_view name) {
    int count = 0;
    const std::string main_thread = std::to_string(::getpid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == main_thread) continue;
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

// Whether no thread named `name` is left. A joined thread can stay listed in
// /proc for a moment after it ended, so its absence is awaited (a thread that
// still runs stays listed and fails it).
inline bool no_thread_named(std::string_view name) {
    return eventually([&] { return threads_named(name) == 0; }, std::chrono::seconds(2));
}

// Whether the fixture's view was removed before its controller terminated.
inline bool view_removed_before_terminate(const CallLog& log) {
    const auto lines = log_lines(log);
    const auto removed = std::find(lines.begin(), lines.end(), "view removed");
    const auto terminated = std::find(lines.begin(), lines.end(), "controller terminate");
    return removed != lines.end() && terminated != lines.end() && removed < terminated;
}

// Sets an environment variable for the fixture while this object lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (value != nullptr) ::setenv(name, value, 1);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { ::unsetenv(name_); }

private:
    const char* name_;
};

}  // namespace vst3host::testing
