/*
 * Finds a CJK font on disk and picks the face to use from it. load_cjk_font runs the search once
 * and keeps the result: default_cjk_search lists the places, find_cjk_font walks them in order,
 * and read_font_file reads each candidate, unpacking it where its name asks for that. A candidate
 * that fails at any step comes back as nullopt, which moves the walk to the next one.
 * simplified_chinese_face is separate and takes the bytes once they are loaded.
 */
#include "font/cjk_font.hpp"

#include <brotli/decode.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/bounded_read.hpp"
#include "platform/environment.hpp"
#include "platform/module_file.hpp"
#include "platform/process.hpp"

namespace font {

bool is_font_data(std::span<const std::uint8_t> bytes) {
    // The length check must come first, since the comparison below reads four bytes. Twelve is the
    // size of the fixed header that opens both a single font and a collection.
    if (bytes.size() < 12) {
        return false;
    }
    static constexpr std::uint8_t kSignatures[][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                       [&](const std::uint8_t(&s)[4]) { return std::memcmp(bytes.data(), s, 4) == 0; });
}

std::optional<Bytes> unpack_font(std::span<const std::uint8_t> compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) {
        return std::nullopt;
    }
    Bytes out;
    // Reserving 16 MiB avoids most of the repeated copying as a large font grows; output may still
    // grow beyond it up to the cap.
    out.reserve(16u << 20);
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();
    std::uint8_t chunk[64 * 1024];
    // This starting value only lets the loop begin; the decoder replaces it on the first turn.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t* next_out = chunk;
        std::size_t avail_out = sizeof chunk;
        // The decoder moves next_in and avail_in forward itself, so each turn resumes where the
        // last one stopped, while the output pointers start afresh on the reused chunk.
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        const std::size_t produced = sizeof chunk - avail_out;
        // Checked before the append, so out never holds more than the cap, and a small stream that
        // expands enormously is stopped within one 64 KiB chunk of it.
        if (out.size() + produced > kMaxFontBytes) {
            result = BROTLI_DECODER_RESULT_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    // Both the normal end of the loop and the break at the cap arrive here, so the decoder is
    // released once, before the result is judged.
    BrotliDecoderDestroyInstance(state);
    // A stream that wants more input is truncated.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || !is_font_data(out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> read_font_file(const std::filesystem::path& path) {
    auto bytes = platform::read_bounded_file(path, kMaxFontBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // Only the last suffix counts, so "x.otf.br" is unpacked. The size cap has by then limited the
    // compressed file, and unpack_font applies it again to the output.
    if (path.extension() == ".br") {
        return unpack_font(*bytes);
    }
    if (!is_font_data(*bytes)) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::optional<std::filesystem::path> module_folder() {
    // The address of this very function identifies the module it was linked into, which may be a
    // shared library and not the executable.
    const auto file = platform::module_file_of(reinterpret_cast<const void*>(&module_folder));
    if (!file) {
        return std::nullopt;
    }
    return file->parent_path();
}

CjkSearch default_cjk_search() {
    CjkSearch search;
    // Lossy conversion replaces invalid sequences, so getting the same text back means the value
    // was valid UTF-8. Any other value is ignored and the search goes on without it.
    if (const auto value = platform::environment_variable("QUELOR_CJK_FONT_PATH");
        value && platform::utf8_lossy(*value) == *value) {
        search.environment_path = std::filesystem::path(*value);
    }
    if (auto folder = module_folder()) {
        search.base_folders.push_back(std::move(*folder));
    }
    if (const auto exe = platform::executable_path()) {
        const auto folder = exe->parent_path();
        // When this code is linked into the executable itself both folders are the same, and a
        // second entry would only repeat every lookup. The comparison is by path text.
        const bool known = std::any_of(search.base_folders.begin(), search.base_folders.end(),
                                       [&](const std::filesystem::path& p) { return p.compare(folder) == 0; });
        if (!known) {
            search.base_folders.push_back(folder);
        }
    }
    search.last_resorts.emplace_back(kSystemCjkFont);
    return search;
}

Bytes find_cjk_font(const CjkSearch& search) {
    if (search.environment_path) {
        if (auto bytes = read_font_file(*search.environment_path)) {
            return std::move(*bytes);
        }
    }
    for (const auto& base : search.base_folders) {
        std::filesystem::path level = base;
        // Depth 0 is the base folder itself, followed by five ancestors. Each level tries 4
        // subfolders with 2 names, at most 48 files per base. A nearer level wins over a farther
        // one, and the packed name wins only within the same subfolder.
        for (int depth = 0; depth < 6; ++depth) {
            for (const char* sub : kCjkFontSubfolders) {
                for (const char* name : kCjkFontNames) {
                    if (auto bytes = read_font_file(level / sub / name)) {
                        return std::move(*bytes);
                    }
                }
            }
            // The parent of the root is the root again, so going on would search the same level
            // repeatedly.
            if (!level.has_relative_path()) {
                break;  // the root
            }
            level = level.parent_path();
        }
    }
    for (const auto& path : search.last_resorts) {
        if (auto bytes = read_font_file(path)) {
            return std::move(*bytes);
        }
    }
    return {};
}

const Bytes& load_cjk_font() {
    static std::once_flag once;
    static Bytes bytes;
    // Callers arriving during the search wait for it, and the buffer is not changed afterwards, so
    // the returned reference can be read without a lock. An empty result is kept too: a font
    // installed later is not noticed by this process.
    std::call_once(once, [] { bytes = find_cjk_font(default_cjk_search()); });
    return bytes;
}

int simplified_chinese_face(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "ttcf", 4) != 0) {
        return 0;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return 0;
    }
    int found = 0;
    FT_Face face = nullptr;
    // With face index -1 FreeType only recognises the format and reports the number of faces, so
    // this face is closed again and each one is then opened by its index.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &face) == 0) {
        const FT_Long faces = face->num_faces;
        FT_Done_Face(face);
        for (FT_Long i = 0; i < faces && found == 0; ++i) {
            if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &face) != 0) {
                continue;
            }
            // The family name may be null, which a string_view must not be built from. The view
            // points into the face, so it has to be used before FT_Done_Face.
            const std::string_view family = face->family_name != nullptr ? face->family_name : "";
            // The leading space keeps "SC" inside a word from matching. "Noto Sans CJK SC" is
            // accepted, while "Noto Sans Mono CJK SC" is passed over as the fixed-width variant.
            if (family.find(" SC") != std::string_view::npos && family.find("Mono") == std::string_view::npos) {
                found = static_cast<int>(i);
            }
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
    return found;
}

}  // namespace font
