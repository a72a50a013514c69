/*
 * Checks translated text tables against the English one and against the glyphs of the baked fonts,
 * and returns the faults as lines of text. check_text_set first checks the English rows and plural
 * groups, then that languages 1 to 9 have one table each, then each table row by row. The glyph
 * side reduces texts to character ranges, bakes an atlas for them and looks up the characters in
 * its fonts. Faults are collected without stopping, so one run can report several.
 */
#include "kavri/testing/text_set_check.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "json/writer.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/font_table.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/kit_context.hpp"

namespace kavri::testing {
namespace {

constexpr std::array<std::string_view, 4> kPluralSuffixes = {".one", ".few", ".many", ".other"};

// The placeholder names with their counts, and the escaped braces.
struct Shape {
    std::map<std::string_view, int> placeholders;
    int open_braces = 0;
    int close_braces = 0;
};

Shape shape_of(std::string_view text) {
    Shape shape;
    // For "{{ {n} {n}" this gives n a count of 2, one open brace and no close brace. Only counts
    // are kept, so a translation may reorder its placeholders.
    for (const TemplateSegment& segment : parse_message_template(text)) {
        if (segment.kind == TemplateSegment::Kind::Placeholder) ++shape.placeholders[segment.name];
        if (segment.kind == TemplateSegment::Kind::Escaped)
            ++(segment.text == "{" ? shape.open_braces : shape.close_braces);
    }
    return shape;
}

std::string tag_of(UiLanguage language) {
    // A language without a selection tag is still named by its number, so its faults can be told
    // apart.
    if (const auto tag = language_selection_tag(language)) return std::string(*tag);
    return "language " + std::to_string(static_cast<int>(language));
}

void add(std::vector<std::string>& faults, std::string_view tag, std::string_view key, std::string_view what) {
    faults.push_back(std::string(tag) + " " + std::string(key) + ": " + std::string(what));
}

// Faults of one table on its own: empty, duplicated or malformed rows.
void check_rows(std::span<const CatalogEntry> rows, std::string_view tag, std::vector<std::string>& faults) {
    // One row can give several faults. A second row with an empty key, for example, is reported
    // both as having no key and as a duplicate.
    std::set<std::string_view> seen;
    for (const CatalogEntry& row : rows) {
        if (row.key.empty()) add(faults, tag, "(empty key)", "a row has no key");
        if (!seen.insert(row.key).second) add(faults, tag, row.key, "key appears twice");
        if (row.text.empty()) add(faults, tag, row.key, "text is empty");
        if (!json::is_valid_utf8(row.text)) add(faults, tag, row.key, "text is not valid UTF-8");
    }
}

void check_plural_groups(std::span<const CatalogEntry> english, std::vector<std::string>& faults) {
    std::set<std::string_view> groups;
    std::set<std::string_view> with_other;
    for (const CatalogEntry& row : english) {
        for (std::string_view suffix : kPluralSuffixes) {
            if (!row.key.ends_with(suffix)) continue;
            // "files.one" and "files.other" both reduce to the group "files", but only the second
            // puts it in with_other. A group with just "files.one" is therefore a fault. Any key
            // with one of the four endings counts as part of a plural group.
            const std::string_view group = row.key.substr(0, row.key.size() - suffix.size());
            groups.insert(group);
            if (suffix == ".other") with_other.insert(group);
        }
    }
    for (std::string_view group : groups) {
        if (!with_other.contains(group)) add(faults, "en", group, "plural group has no \".other\" row");
    }
}

void compare_shapes(const CatalogEntry& english, const CatalogEntry& row, std::string_view tag,
                    std::vector<std::string>& faults) {
    const Shape expected = shape_of(english.text);
    const Shape actual = shape_of(row.text);
    // This loop finds names that are missing or repeated a different number of times, and the next
    // one finds names unknown to English. No name is reported by both.
    for (const auto& [name, count] : expected.placeholders) {
        const auto found = actual.placeholders.find(name);
        const int actual_count = found == actual.placeholders.end() ? 0 : found->second;
        if (actual_count != count) {
            add(faults, tag, row.key,
                "placeholder {" + std::string(name) + "} appears " + std::to_string(actual_count) +
                    " times, English has " + std::to_string(count));
        }
    }
    for (const auto& [name, count] : actual.placeholders) {
        if (!expected.placeholders.contains(name)) {
            add(faults, tag, row.key, "placeholder {" + std::string(name) + "} is not in the English text");
        }
    }
    if (actual.open_braces != expected.open_braces || actual.close_braces != expected.close_braces) {
        add(faults, tag, row.key, "escaped braces \"{{\" and \"}}\" differ from the English text");
    }
}

void check_language(std::span<const CatalogEntry> english, const LanguageTable& table,
                    std::vector<std::string>& faults) {
    const std::string tag = tag_of(table.language);
    check_rows(table.entries, tag, faults);
    // Rows are compared by position as far as both tables reach. With 5 English rows and 3
    // translated ones, common is 3 and the English keys of rows 4 and 5 are reported missing. With
    // 7 translated rows, rows 6 and 7 are reported as unknown to English.
    const std::size_t common = std::min(english.size(), table.entries.size());
    for (std::size_t i = 0; i < common; ++i) {
        const CatalogEntry& row = table.entries[i];
        // At a wrong key the texts belong to different messages, so their placeholders are not
        // compared. A row left out in the middle shifts the ones after it, and each of those is
        // reported as well.
        if (row.key != english[i].key) {
            add(faults, tag, english[i].key,
                "row " + std::to_string(i + 1) + " has key \"" + std::string(row.key) + "\" instead");
            continue;
        }
        compare_shapes(english[i], row, tag, faults);
    }
    for (std::size_t i = common; i < english.size(); ++i) add(faults, tag, english[i].key, "key is missing");
    for (std::size_t i = common; i < table.entries.size(); ++i) {
        add(faults, tag, table.entries[i].key, "key is not in the English table");
    }
}

}  // namespace

std::vector<std::string> check_text_set(std::span<const CatalogEntry> english,
                                        std::span<const LanguageTable> languages) {
    std::vector<std::string> faults;
    check_rows(english, "en", faults);
    check_plural_groups(english, faults);
    for (int byte = 1; byte <= 9; ++byte) {
        const auto language = static_cast<UiLanguage>(byte);
        const auto count = std::ranges::count(languages, language, &LanguageTable::language);
        if (count == 0) add(faults, tag_of(language), "(table)", "language has no table");
        if (count > 1) add(faults, tag_of(language), "(table)", "language has more than one table");
    }
    // Each table given is compared, including a second one for the same language.
    for (const LanguageTable& table : languages) check_language(english, table, faults);
    return faults;
}

std::vector<std::string> check_text_catalog(const TextCatalog& catalog) {
    return check_text_set(catalog.default_entries, catalog.languages);
}

std::vector<char32_t> glyph_ranges_of(std::span<const std::string> texts) {
    // The ordered set removes duplicates and sorts the characters, which the merging of neighbours
    // below depends on.
    std::set<char32_t> points;
    for (const std::string& text : texts) {
        for (const char* p = text.c_str(); *p != 0;) {
            unsigned int code = 0;
            // The call returns the number of bytes it decoded, so p moves by whole characters up
            // to the terminating zero.
            p += ImTextCharFromUtf8(&code, p, nullptr);
            if (code >= 0x80) points.insert(code);
        }
    }
    std::vector<char32_t> ranges;
    for (const char32_t code : points) {
        // Ranges are stored as first and last pairs, so back() is the end of the latest range.
        // U+00E9, U+4E00, U+4E01 and U+4E03 become the pairs E9-E9, 4E00-4E01 and 4E03-4E03.
        if (!ranges.empty() && ranges.back() + 1 == code) {
            ranges.back() = code;
        } else {
            ranges.insert(ranges.end(), {code, code});
        }
    }
    return ranges;
}

std::vector<std::string> missing_glyphs(const FontOptions& options, std::span<const LanguageTable> checked) {
    ImFontAtlas atlas;
    KitContext builder(&atlas);
    build_font_definitions(builder, options);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Glyphs can be looked up only once the atlas is baked, which this request triggers. The
    // pixels are not used.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    std::vector<const ImFont*> fonts;
    for (std::size_t family = 0; family < kFontFamilyCount; ++family) {
        for (const float size : kBakedFontSizes) {
            // A family and size without a font is skipped, so null does not reach the glyph
            // lookup.
            if (const ImFont* font = builder.fonts().font_for(static_cast<FontFamily>(family), size))
                fonts.push_back(font);
        }
    }
    std::vector<std::string> faults;
    for (const LanguageTable& table : checked) {
        for (const CatalogEntry& row : table.entries) {
            // The decoding loop stops at a terminating zero, which this copy supplies.
            const std::string text(row.text);
            for (const char* p = text.c_str(); *p != 0;) {
                const char* at = p;
                unsigned int code = 0;
                p += ImTextCharFromUtf8(&code, p, nullptr);
                // Control characters such as line breaks, and the space, are not looked up.
                if (code <= ' ') continue;
                const auto lacks = [&](const ImFont* font) {
                    // FindGlyph would return the fallback glyph for an unknown character and hide
                    // the gap.
                    return font->FindGlyphNoFallback(static_cast<ImWchar>(code)) == nullptr;
                };
                // A character passes only when every collected font has it, so one font without it
                // is enough for a fault.
                if (std::none_of(fonts.begin(), fonts.end(), lacks)) continue;
                add(faults, tag_of(table.language), row.key,
                    fmt::format("U+{:04X} ({}) is not in the font atlas", code,
                                std::string_view(at, static_cast<std::size_t>(p - at))));
                // Reporting stops at the first missing character, so a row adds at most one fault.
                break;
            }
        }
    }
    return faults;
}

std::vector<std::string> check_cjk_glyphs(const TextCatalog& catalog) {
    std::vector<std::string> texts;
    for (const LanguageTable& table : catalog.languages) {
        for (const CatalogEntry& row : table.entries) texts.emplace_back(row.text);
    }
    const std::vector<char32_t> ranges = glyph_ranges_of(texts);
    return missing_glyphs(FontOptions{.glyph_ranges = ranges}, catalog.languages);
}

}  // namespace kavri::testing
