#pragma once
// The CJK fallback font: where it is looked for, and how its bytes are read,
// recognised and unpacked. Every candidate that cannot be read, decoded or
// recognised is skipped without a message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace font {

using Bytes = std::vector<std::uint8_t>;

// At most this many bytes are read from a font file or unpacked from a Brotli stream.
inline constexpr std::uint64_t kMaxFontBytes = 64ull << 20;

// File names tried in each search folder, in order.
inline constexpr const char* kCjkFontNames[] = {"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};
// Subfolders of each base folder and ancestor, in order.
inline constexpr const char* kCjkFontSubfolders[] = {"share/quelor-software/fonts", "Resources/fonts",
                                                     "resources/fonts", "fonts"};
// The system collection standing in for the program's carried copy and the
// Windows system font (Debian's fonts-noto-cjk).
inline constexpr const char* kSystemCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// At least 12 bytes starting with a TrueType, OpenType (CFF), "true" or collection signature.
bool is_font_data(std::span<const std::uint8_t> bytes);

// [any-thread] The bytes of a regular file (no symbolic link, FIFO or device; at most
// kMaxFontBytes): unpacked when the extension is exactly "br", and only when they are font data.
std::optional<Bytes> read_font_file(const std::filesystem::path& path);

// A Brotli stream decoded (output capped at kMaxFontBytes) when the result is font data.
std::optional<Bytes> unpack_font(std::span<const std::uint8_t> compressed);

// The folder of the module file holding this code; none when the system does not say.
std::optional<std::filesystem::path> module_folder();

// Where load_cjk_font looks, in order.
struct CjkSearch {
    std::optional<std::filesystem::path> environment_path;  // QUELOR_CJK_FONT_PATH when valid UTF-8
    std::vector<std::filesystem::path> base_folders;        // each searched with up to five ancestors
    std::vector<std::filesystem::path> last_resorts;        // tried in order after the folders
};

// The search of this process: the variable, module_folder and the
// executable's folder (when different), then kSystemCjkFont.
CjkSearch default_cjk_search();

// The first candidate of `search` that yields font data; empty when none does.
Bytes find_cjk_font(const CjkSearch& search);

// [any-thread] The process-wide CJK font bytes (possibly empty): the search
// runs once, on the first call; later calls return the same buffer.
const Bytes& load_cjk_font();

// The face of a font collection holding Simplified Chinese ("SC" in its
// family name), 0 when the data is not a collection or none matches.
int simplified_chinese_face(std::span<const std::uint8_t> bytes);

}  // namespace font
