/*
 * Opens web addresses through an external opener program and checks the short text that describes
 * the system. The link tests pass their own opener, which records its arguments, so no browser is
 * started and a refused address shows as an empty record.
 */
#include "platform/link.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <string>

#include "platform/os_machine.hpp"

#include "recording_opener.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

using LinkTest = testing::RecordingOpenerTest;

TEST_F(LinkTest, StartsTheOpenerWithTheAddressAsItsOnlyArgument) {
    // The &, ;, space and $(id) would mean something to a shell; the address has to arrive
    // unchanged, as one argument.
    const std::string url = "https://example.com/help?a=1&b=2;x $(id)";
    const auto opened = detail::open_link_with(opener_, url);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(recorded_arguments(500), "1\n" + url + "\n");
}

TEST_F(LinkTest, RefusesAnythingButHttpsWithoutStartingAProcess) {
    struct Case {
        const char* name;
        std::string url;
    } const cases[] = {
        {"plain http", "http://example.com"},
        {"a file address", "file:///etc/passwd"},
        {"empty", ""},
        {"scheme only", "https://"},
        {"upper-case scheme is not https://", "HTTPS://example.com"},
        {"an option-looking address", "--help"},
        {"a line break inside", "https://example.com/\nfile:///etc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate and the opening function are asked about the same address, so the two
        // cannot drift apart unnoticed.
        EXPECT_FALSE(is_openable_link(c.url));
        const auto opened = detail::open_link_with(opener_, c.url);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message(), "only https addresses are opened");
    }
    // The opener is started synchronously when at all: a short wait suffices.
    EXPECT_EQ(recorded_arguments(20), "");
}

TEST_F(LinkTest, AMissingOpenerGivesItsStartError) {
    // The address is a valid one, so the failure can only come from starting the program.
    const auto opened = detail::open_link_with(dir_ / "missing", "https://example.com");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().os_code, ENOENT);
}

TEST(OsMachineText, JoinsTheSystemNameAndMachine) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // The expected text comes from uname as well, so the test holds on different machines; one
    // result is "Linux · x86_64".
    EXPECT_EQ(os_machine_text(), std::string(names.sysname) + " · " + names.machine);
}

}  // namespace
}  // namespace platform
