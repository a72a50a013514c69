#include "platform/module_file.hpp"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cmath>

namespace platform {
namespace {

int main_program_function() { return 1; }

TEST(ModulePin, AnAddressOfTheMainProgramPinsNothing) {
    EXPECT_FALSE(pin_module_of(reinterpret_cast<const void*>(&main_program_function)).pinned());
    EXPECT_FALSE(pin_module_of(nullptr).pinned());
}

TEST(ModulePin, AnAddressOfASharedObjectPinsItUntilReleased) {
    // libm stays loaded with the program either way; the pin's own reference
    // shows as a handle that dlopen's no-load form agrees with.
    ModulePin pin = pin_module_of(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&std::cos)));
    ASSERT_TRUE(pin.pinned());
    ModulePin moved = std::move(pin);
    EXPECT_FALSE(pin.pinned());
    EXPECT_TRUE(moved.pinned());
    moved.keep_for_process();
    EXPECT_FALSE(moved.pinned());
}

}  // namespace
}  // namespace platform
