/*
 * Opens a shared library by path, first the system's C math library by its absolute path, then the
 * same file name without a folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dynamic_library.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

const fs::path kMathLibrary = "/lib/x86_64-linux-gnu/libm.so.6";

TEST(DynamicLibraryOpen, LoadsAnAbsolutePathAndFindsItsSymbols) {
    auto library = DynamicLibrary::open(kMathLibrary);
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_NE(library->native_handle(), nullptr);
    auto cos = library->symbol("cos");
    ASSERT_TRUE(cos.has_value());
    // The cast has to match the real signature of cos. The cosine of 0 is exactly 1, so comparing
    // without a tolerance holds.
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(*cos)(0.0), 1.0);
    EXPECT_FALSE(library->symbol("no_such_symbol_here").has_value());
}

TEST(DynamicLibraryOpen, ABareNameIsAFileInTheWorkingFolderNotASearch) {
    // The loader would find libm.so.6 on its search path; opened by path it names ./libm.so.6.
    const fs::path folder = fs::temp_directory_path();
    // The working folder belongs to the whole process, so it is put back before the assertions,
    // which may leave the test early.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    auto library = DynamicLibrary::open("libm.so.6");
    fs::current_path(before);
    ASSERT_FALSE(library.has_value());
    EXPECT_NE(library.error().find((folder / "libm.so.6").string()), std::string::npos) << library.error();
}

}  // namespace
}  // namespace platform
