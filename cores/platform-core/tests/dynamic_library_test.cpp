#include "platform/dynamic_library.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The C math library: present on every Linux system, exports `cos`.
const fs::path kMathLibrary = "/lib/x86_64-linux-gnu/libm.so.6";

class DynamicLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dynamic-library-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::exists(kMathLibrary));
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(DynamicLibraryTest, LoadsTheOpenFileEvenWhenItsPathIsReplaced) {
    const fs::path path = dir_ / "libcopy.so";
    fs::copy_file(kMathLibrary, path);
    auto file = RegularFile::open(path.string());
    ASSERT_TRUE(file.has_value());

    // Whatever now lies at the path, the descriptor still holds the library.
    const fs::path replacement = dir_ / "replacement";
    std::ofstream(replacement) << "not a library";
    fs::rename(replacement, path);

    auto library = DynamicLibrary::load(*file);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto cosine = library->symbol("cos");
    ASSERT_TRUE(cosine.has_value()) << cosine.error();
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(*cosine)(0.0), 1.0);
}

TEST_F(DynamicLibraryTest, ReportsTheLoadersErrors) {
    const fs::path text = dir_ / "text.so";
    std::ofstream(text) << "not a library";
    auto file = RegularFile::open(text.string());
    ASSERT_TRUE(file.has_value());
    auto refused = DynamicLibrary::load(*file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());

    auto math = RegularFile::open(kMathLibrary.string());
    ASSERT_TRUE(math.has_value());
    auto library = DynamicLibrary::load(*math);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto missing = library->symbol("no_such_symbol_here");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("no_such_symbol_here"), std::string::npos) << missing.error();
}

// The loader knows objects by the name they were loaded under; a later file
// open under the same descriptor number must still get its own library.
TEST_F(DynamicLibraryTest, AReusedDescriptorNumberLoadsTheNewFile) {
    // Files open under the lowest free descriptor number.
    const auto lowest_free = [] {
        const int fd = ::open("/dev/null", O_RDONLY);
        ::close(fd);
        return fd;
    };
    const fs::path first = dir_ / "libfirst.so";
    fs::copy_file(kMathLibrary, first);
    const int number = lowest_free();
    std::optional<DynamicLibrary> kept;
    {
        auto file = RegularFile::open(first.string());
        ASSERT_TRUE(file.has_value());
        auto library = DynamicLibrary::load(*file);
        ASSERT_TRUE(library.has_value()) << library.error();
        kept = std::move(*library);  // stays loaded under its /proc/self/fd name
    }
    ASSERT_EQ(lowest_free(), number);
    auto libc = RegularFile::open("/lib/x86_64-linux-gnu/libc.so.6");
    ASSERT_TRUE(libc.has_value());
    auto library = DynamicLibrary::load(*libc);
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_TRUE(library->symbol("printf").has_value());
    EXPECT_FALSE(library->symbol("cos").has_value()) << "the earlier library answered";
}

}  // namespace
}  // namespace platform
