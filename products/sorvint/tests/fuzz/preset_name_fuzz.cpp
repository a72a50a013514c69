// Preset names as a user types them or a folder listing hands them over: the
// sanitiser and the lower-case folding and letter classes behind the bank's
// file names, order and lookups. A sanitised name is a well-formed file stem
// of 1 to 96 characters and at most 200 bytes, without spaces at either end,
// of kept characters only, and sanitises to itself. Folding keeps
// well-formed text well-formed and folds to itself again; ASCII folds, and
// counts as letters, digits and white space, as ASCII.

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/writer.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "state/name_text.hpp"

namespace {

using sorvint::detail::fold_to_lower;

bool ascii_alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void check_sanitised(std::string_view name) {
    const std::string kept = sorvint::sanitize_preset_name(name);
    if (kept.empty() || kept.size() > sorvint::kMaxNameBytes || !json::is_valid_utf8(kept)) std::abort();
    if (kept.front() == ' ' || kept.back() == ' ') std::abort();
    std::size_t characters = 0;
    const auto length = static_cast<int32_t>(kept.size());
    for (int32_t i = 0; i < length; ++characters) {
        UChar32 c = 0;
        U8_NEXT(kept.data(), i, length, c);
        const bool allowed = c == ' ' || c == '-' || c == '.' || c == '_' ||
                             (c >= 0 && sorvint::detail::is_name_alphanumeric(static_cast<char32_t>(c)));
        if (!allowed) std::abort();
    }
    if (characters > sorvint::kMaxNameCharacters || sorvint::sanitize_preset_name(kept) != kept) std::abort();
    if (fold_to_lower(fold_to_lower(kept)) != fold_to_lower(kept)) std::abort();
}

void check_folded(std::string_view text) {
    const std::string folded = fold_to_lower(text);
    if (text.empty() != folded.empty()) std::abort();
    if (!json::is_valid_utf8(text)) return;
    if (!json::is_valid_utf8(folded) || fold_to_lower(folded) != folded) std::abort();
    bool ascii = true;
    bool blank = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        blank = blank && ascii_space(c);
        if (sorvint::detail::is_name_alphanumeric(static_cast<char32_t>(c)) != ascii_alphanumeric(c)) std::abort();
    }
    if (!ascii) return;
    if (sorvint::detail::is_blank(text) != blank || folded.size() != text.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (folded[i] != ascii_lower(text[i])) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_sanitised(text);
    check_folded(text);
    return 0;
}
