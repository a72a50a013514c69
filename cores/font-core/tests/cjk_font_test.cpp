/*
 * Tests the font lookup with real files in a temporary folder. Inputs are the first bytes of an
 * installed font, cut to various lengths and sometimes compressed, since the loader looks only at
 * length and signature. The FontFiles fixture creates and removes the folder around each test, and
 * put places files in it. The last tests depend on the machine: the test program's own folder and
 * the system collection.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "font/cjk_font.hpp"

namespace {

namespace fs = std::filesystem;
using font::Bytes;

// The first bytes of a real font: enough for the signature check.
Bytes real_font_head(std::size_t n) {
    std::ifstream in("/usr/share/fonts/opentype/inter/Inter-Regular.otf", std::ios::binary);
    Bytes bytes(n);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    // Shrinks to what was really read, so a short file gives fewer bytes and a missing one gives
    // none.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Bytes compress(const Bytes& data) {
    // The buffer starts at the worst-case size. The encoder takes size as the room available and
    // sets it to the length written, to which the buffer is then cut.
    Bytes out(BrotliEncoderMaxCompressedSize(data.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, data.size(),
                                      data.data(), &size, out.data()));
    out.resize(size);
    return out;
}

class FontFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. Anything an earlier aborted run
        // left under the same name is removed before use.
        root_ = fs::temp_directory_path() / ("font-core-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path put(const fs::path& relative, const Bytes& bytes) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the contents are
        // written out before the path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    fs::path root_;
};

TEST(FontData, SignaturesAndLength) {
    struct Case {
        const char* name;
        std::string bytes;
        bool expected;
    };
    // The TrueType signature begins with a zero byte, so its length is given explicitly; as a
    // plain C string it would be empty. The 11-byte row has a valid signature and fails on length
    // alone.
    const Case cases[] = {
        {"TrueType", std::string("\x00\x01\x00\x00", 4) + std::string(8, 'x'), true},
        {"OpenType CFF", "OTTO" + std::string(8, 'x'), true},
        {"true", "true" + std::string(8, 'x'), true},
        {"collection", "ttcf" + std::string(8, 'x'), true},
        {"11 bytes", "OTTO" + std::string(7, 'x'), false},
        {"WOFF", "wOFF" + std::string(8, 'x'), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(font::is_font_data(bytes), c.expected);
    }
}

TEST_F(FontFiles, TheBrNameDecidesUnpacking) {
    const Bytes head = real_font_head(4096);
    const Bytes packed = compress(head);
    EXPECT_EQ(font::read_font_file(put("a/Font.otf.br", packed)), head);
    EXPECT_FALSE(font::read_font_file(put("a/Font.otf", packed)).has_value()) << "no signature under another name";
    EXPECT_FALSE(font::read_font_file(put("a/Font.BR", packed)).has_value()) << "the extension is case-sensitive";
    EXPECT_EQ(font::read_font_file(put("b/Font.otf", head)), head);
}

TEST_F(FontFiles, RefusedWithoutBlocking) {
    const Bytes head = real_font_head(64);
    EXPECT_FALSE(font::read_font_file(put("eleven.otf", Bytes(head.begin(), head.begin() + 11))).has_value());
    EXPECT_FALSE(font::read_font_file(root_ / "missing.otf").has_value());

    const fs::path target = put("real.otf", head);
    // The link points to a file that would be accepted, so the refusal can only come from its
    // being a link.
    fs::create_symlink(target, root_ / "link.otf");
    EXPECT_FALSE(font::read_font_file(root_ / "link.otf").has_value());

    // A blocking open for reading would wait here for a writer that never comes and hang the test.
    ASSERT_EQ(::mkfifo((root_ / "pipe.otf").c_str(), 0600), 0);
    EXPECT_FALSE(font::read_font_file(root_ / "pipe.otf").has_value()) << "returns at once, no writer needed";

    const fs::path big = put("big.otf", head);
    // The file keeps its valid signature and is one byte over the cap, so size is the only ground
    // for refusing it.
    fs::resize_file(big, font::kMaxFontBytes + 1);  // sparse
    EXPECT_FALSE(font::read_font_file(big).has_value());
}

TEST(UnpackFont, BadStreamsGiveNone) {
    const Bytes head = real_font_head(4096);
    const Bytes packed = compress(head);
    EXPECT_EQ(font::unpack_font(packed), head);
    // Half a stream leaves the decoder asking for more input, which counts as failure even though
    // some output was produced.
    EXPECT_FALSE(font::unpack_font(Bytes(packed.begin(), packed.begin() + packed.size() / 2)).has_value());
    EXPECT_FALSE(font::unpack_font(Bytes{1, 2, 3, 4, 5}).has_value());
    EXPECT_FALSE(font::unpack_font(compress(Bytes(100, 'x'))).has_value()) << "decoded, but not a font";
    // One byte over the cap and carrying a real signature, so neither the stream nor the content
    // is at fault and only the cap can reject it.
    Bytes bomb(font::kMaxFontBytes + 1, 0);
    std::copy(head.begin(), head.begin() + 12, bomb.begin());
    EXPECT_FALSE(font::unpack_font(compress(bomb)).has_value()) << "output past 64 MiB stops";
}

TEST_F(FontFiles, SearchLooksUpToFiveAncestorsOfEachBase) {
    const Bytes head = real_font_head(2048);
    const fs::path bin = root_ / "app" / "bin";
    fs::create_directories(bin);
    put("app/share/quelor-software/fonts/NotoSansCJKsc-Regular.otf", head);
    EXPECT_EQ(font::find_cjk_font({std::nullopt, {bin}, {}}), head) << "one level above the executable's folder";

    // The walk from this folder covers bin, d7, d6, d5, d4 and d3. The font under d1 is out of
    // reach, and the one added under d3 lies on the last level searched.
    const fs::path deep = root_ / "d1/d2/d3/d4/d5/d6/d7/bin";
    fs::create_directories(deep);
    put("d1/fonts/NotoSansCJKsc-Regular.otf", head);  // seven levels above d7/bin's folder
    EXPECT_TRUE(font::find_cjk_font({std::nullopt, {deep}, {}}).empty());
    put("d1/d2/d3/fonts/NotoSansCJKsc-Regular.otf", head);  // five levels above
    EXPECT_EQ(font::find_cjk_font({std::nullopt, {deep}, {}}), head);
}

TEST_F(FontFiles, CompressedWinsInOneFolderAndTheVariableComesFirst) {
    // Different lengths of the same font show which file was chosen when the results are compared.
    const Bytes small = real_font_head(1024);
    const Bytes large = real_font_head(3000);
    put("x/fonts/NotoSansCJKsc-Regular.otf", large);
    put("x/fonts/NotoSansCJKsc-Regular.otf.br", compress(small));
    EXPECT_EQ(font::find_cjk_font({std::nullopt, {root_ / "x"}, {}}), small);

    // The name is deliberately not one of the searched names: a path from the variable is used as
    // given.
    const fs::path chosen = put("env/any-name.ttf", large);
    EXPECT_EQ(font::find_cjk_font({chosen, {root_ / "x"}, {}}), large);
    EXPECT_EQ(font::find_cjk_font({root_ / "env/missing.ttf", {root_ / "x"}, {}}), small)
        << "a missing file falls through to the search";
    const fs::path last = put("last/font.otf", large);
    // The ancestors of a missing base are still searched, root_ among them, so this check relies
    // on no font being placed directly in root_ / "fonts".
    EXPECT_EQ(font::find_cjk_font({std::nullopt, {root_ / "nothing-here"}, {last}}), large);
    EXPECT_TRUE(font::find_cjk_font({}).empty());
}

TEST(ModuleFolder, IsTheFolderOfTheTestProgram) {
    const auto folder = font::module_folder();
    ASSERT_TRUE(folder.has_value());
    // Holds because the font code is linked into the test program itself; the name must follow any
    // renaming of that program.
    EXPECT_TRUE(fs::exists(*folder / "font-core-tests"));
}

TEST(SystemCjkFont, CollectionIsReadAtItsSimplifiedChineseFace) {
    const auto bytes = font::read_font_file(font::kSystemCjkFont);
    if (!bytes) {
        GTEST_SKIP() << "no " << font::kSystemCjkFont << " on this machine";
    }
    // The index depends on the order of faces in the installed collection. The line below passes a
    // single font, which is no collection and so gives 0.
    EXPECT_EQ(font::simplified_chinese_face(*bytes), 2);
    EXPECT_EQ(font::simplified_chinese_face(real_font_head(64)), 0);
}

}  // namespace
