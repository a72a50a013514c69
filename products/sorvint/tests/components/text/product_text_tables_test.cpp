/*
 * Checks the product's translation tables from two sides. The tables themselves are tested for
 * structure, glyph coverage, fixed unit templates, NFC form and control characters. The other
 * tests go from the program to the tables: view texts listed here, texts of the module catalogue
 * and literals collected from the source tree must each be a key among the English default
 * entries. Checks that return a list of faults are compared with an empty list, so a failure
 * prints the faults themselves.
 */
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "kavri/testing/shipped_texts.hpp"
#include "kavri/testing/text_set_check.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/shell/editor/editor_fonts.hpp"
#include "views/rack/polish_text_tables.hpp"

namespace sorvint {
namespace {

namespace fs = std::filesystem;
using kavri::UiLanguage;

// The position in this list matters: the unit template test uses one index for this array, for its
// columns of expected texts and for the catalogue's language tables. Reordering one of them alone
// compares texts of different languages. English is absent because its texts are the catalogue's
// default entries.
constexpr std::array<UiLanguage, 9> kOtherLanguages{
    UiLanguage::SimplifiedChinese,
    UiLanguage::TraditionalChinese,
    UiLanguage::Japanese,
    UiLanguage::Korean,
    UiLanguage::German,
    UiLanguage::French,
    UiLanguage::Spanish,
    UiLanguage::Portuguese,
    UiLanguage::Russian,
};

TEST(ProductTextTables, EveryLanguagePassesTheStructuralCheck) {
    EXPECT_EQ(kavri::testing::check_text_catalog(text_catalog_for(UiLanguage::English)), std::vector<std::string>{});
}

// Every text of the plug-in and its kit in every language.
kavri::testing::ShippedTexts shipped_texts() {
    kavri::testing::ShippedTexts texts;
    // English is only the selected language. The catalogue carries the tables of the other
    // languages along with it, so one call is enough to add them.
    texts.add(text_catalog_for(UiLanguage::English));
    texts.add(detail::polish_text_tables(UiLanguage::English));
    return texts;
}

// The font options are the editor's own at scale 1. A translation that brings in a character
// outside the fonts' ranges fails here, and the fault names the character.
TEST(ProductTextTables, EveryShippedTextHasAGlyphInTheEditorsFonts) {
    EXPECT_EQ(kavri::testing::missing_glyphs(editor_font_options(1.0f), shipped_texts().tables()),
              std::vector<std::string>{});
}

// The counterpart of the test above: with default font options the same texts must produce a
// fault. Without it, a missing_glyphs that returned an empty list for any input would go
// unnoticed.
TEST(ProductTextTables, FontsWithoutTheShippedRangesLackThePolishConsolesTitle) {
    const std::vector<std::string> faults =
        kavri::testing::missing_glyphs(kavri::FontOptions{}, shipped_texts().tables());
    // The whole message is compared, with language, key, code point and character, so a change to
    // its wording fails here too. Further faults in the list do no harm.
    EXPECT_NE(std::find(faults.begin(), faults.end(), "zh-CN title: U+4EBA (人) is not in the font atlas"),
              faults.end());
}

TEST(ProductTextTables, UnitTemplatesHaveTheirFixedFormInEveryLanguage) {
    // Columns in language order 1 to 9: zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru.
    struct Case {
        const char* key;
        // Column i holds the text for kOtherLanguages[i].
        std::array<const char*, 9> texts;
    };
    const Case cases[] = {
        {"{value}%",
         {"{value}%", "{value}%", "{value}%", "{value}%", "{value}\u00a0%", "{value}\u00a0%", "{value}\u00a0%",
          "{value}%", "{value}\u00a0%"}},
        {"{value} st",
         {"{value} 半音", "{value} 半音", "{value} 半音", "{value} 반음", "{value} Ht.", "{value} d.-t.", "{value} st",
          "{value} st", "{value} пт."}},
        {"{value} ct",
         {"{value} 音分", "{value} 音分", "{value} セント", "{value} 센트", "{value} ct", "{value} ct", "{value} ct",
          "{value} ct", "{value} ц."}},
        {"{value} oct",
         {"{value} 八度", "{value} 八度", "{value} オクターブ", "{value} 옥타브", "{value} Okt.", "{value} oct.",
          "{value} oct.", "{value} oit.", "{value} окт."}},
        {"{value} s",
         {"{value} 秒", "{value} 秒", "{value} 秒", "{value}초", "{value} s", "{value} s", "{value} s", "{value} s",
          "{value} с"}},
    };
    // The other templates keep the English form, in Russian too unless given.
    struct RussianCase {
        const char* key;
        // Equal to the key where Russian keeps the English form, as for milliseconds.
        const char* russian;
    } const english_forms[] = {
        {"{value} Hz", "{value} Гц"}, {"{value} kHz", "{value} кГц"},    {"{value} dB", "{value} дБ"},
        {"{value} m", "{value} м"},   {"{value} BPM", "{value} уд/мин"}, {"{value} ms", "{value} ms"},
        {"{value}:1", "{value}:1"},   {"{value}°", "{value}°"},          {"{value}×", "{value}×"},
    };
    // Both lists end up in one table of nine columns, so a single loop compares them.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const auto& c : english_forms) {
        // The first eight languages get the key itself and the ninth, Russian, its own text.
        // "{value} Hz" becomes eight times "{value} Hz" and then "{value} Гц".
        all.push_back({c.key, {c.key, c.key, c.key, c.key, c.key, c.key, c.key, c.key, c.russian}});
    }
    for (const auto& c : all) {
        for (std::size_t i = 0; i < kOtherLanguages.size(); ++i) {
            // Counted from 1 to match the column comment above: a failure "in language 5" is
            // German.
            SCOPED_TRACE(std::string(c.key) + " in language " + std::to_string(i + 1));
            const kavri::TextCatalog catalog = text_catalog_for(kOtherLanguages[i]);
            // The lookup goes straight to the language's own table, so there is no fallback to
            // English. A missing key gives an empty optional, which equals no text, and the
            // comparison fails even where the expected text is the English one.
            EXPECT_EQ(kavri::find_catalog_entry(catalog.languages[i].entries, c.key), std::string_view(c.texts[i]));
        }
    }
}

// The control characters of `text` as "U+XXXX" names.
std::vector<std::string> control_characters(std::string_view text) {
    std::vector<std::string> found;
    // ICU's UTF-8 macros work with signed 32-bit offsets, hence the conversion of the size.
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (at < length) {
        UChar32 code = 0;
        // Reads one code point and moves the offset past it, so the loop advances by one to four
        // bytes and ends exactly at the length.
        U8_NEXT(text.data(), at, length, code);
        // Ill-formed UTF-8 comes back as a negative code and is reported along with the control
        // characters. The sign is tested first, so u_charType sees real code points only.
        if (code < 0 || u_charType(code) == U_CONTROL_CHAR) found.push_back(std::to_string(code));
    }
    return found;
}

TEST(ProductTextTables, EveryTextIsNfcWithoutControlCharacters) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    const kavri::TextCatalog catalog = text_catalog_for(UiLanguage::English);
    auto check = [&](std::string_view where, const kavri::CatalogEntry& entry) {
        // Keys are checked as well as translations, since a lookup compares the characters as they
        // are: a key in decomposed form would not match the same word in composed form.
        for (const std::string_view text : {entry.key, entry.text}) {
            SCOPED_TRACE(std::string(where) + " " + std::string(entry.key));
            // fromUTF8 replaces ill-formed bytes with U+FFFD, which passes as normalized. Such
            // bytes are therefore caught by the control character check on the next line, not by
            // this one.
            EXPECT_TRUE(nfc->isNormalized(icu::UnicodeString::fromUTF8(text), status)) << text;
            EXPECT_EQ(control_characters(text), std::vector<std::string>{}) << text;
        }
    };
    // English entries are labelled "en" in the trace, the others with the number of their language
    // in the enum.
    for (const kavri::CatalogEntry& entry : catalog.default_entries) check("en", entry);
    for (const kavri::LanguageTable& table : catalog.languages) {
        for (const kavri::CatalogEntry& entry : table.entries) {
            check(std::to_string(static_cast<int>(table.language)), entry);
        }
    }
    // ICU calls do nothing once the status holds an error, and the error stays in it. One look
    // after the loops therefore covers the isNormalized calls made by the lambda.
    EXPECT_TRUE(U_SUCCESS(status));
}

// The texts the editor's views name beside the module catalogue: units and
// values, shell and deck, rack page and cards, peak guard, detail section
// titles, control help lines, settings and About.
constexpr std::string_view kViewTexts[] = {
    "{value}%",
    "{value}×",
    "{value} m",
    "{value} s",
    "{value}:1",
    "{value}°",
    "{value} ms",
    "{value} Hz",
    "{value} dB",
    "{value} st",
    "{value} ct",
    "{value} kHz",
    "{value} oct",
    "{value} BPM",
    "{value} frames",
    "{delay} at {rate}.",
    "{active} of {total} active",
    "{active}/{total}",
    "Vocal Chain",
    "Signal flow",
    "MIC IN",
    "MASTER OUT",
    "IN",
    "OUT",
    "INPUT",
    "OUTPUT",
    "Empty chain",
    "Pitch Monitor",
    "Tracks the vocal input",
    "Metered after the vocal chain",
    "Gain reduction",
    "Peak",
    "Level",
    "Output",
    "Master",
    "Bass",
    "Mid",
    "Treble",
    "Voice A",
    "Voice B",
    "Bypass",
    "Bypassed",
    "Hear the dry vocal without the rack",
    "Reset chain to Studio Lead",
    "Collapse all module drawers",
    "Expand all module drawers",
    "Add FX",
    "All {count} loaded",
    "Every vocal processor is loaded in the chain",
    "Insert a vocal processor into the signal chain",
    "Vocal chain is empty",
    "Use + Add FX above to insert pitch, dynamics, harmony, and space modules.",
    "Drag to reorder effect in vocal signal chain",
    "{effect} power",
    "{effect} collapse",
    "{effect} expand",
    "Reset {effect}",
    "Remove {effect}",
    "Reset {effect} controls to defaults",
    "Remove {effect} from chain",
    "{summary} — Click to insert into chain",
    "{summary} — Click to focus · Double-click to bypass",
    "{summary} — Click to focus · Double-click to enable",
    "{summary} — Drag to reorder · Click dot to bypass",
    "{summary} — Drag to reorder · Click dot to enable",
    "{summary} — Click dot to bypass",
    "{summary} — Click dot to enable",
    "Peak Guard",
    "Zero-latency sample-peak protection",
    "Live monitoring",
    "True peak",
    "Lookahead {time}",
    "Awaiting host latency update",
    "Sidechain",
    "Sidechain monitor on",
    "Difference monitoring on",
    "Dynamic Response",
    "Parallel Mix",
    "Timing",
    "Envelope & Stereo",
    "Voice Timing",
    "Modulation",
    "Wet Return",
    "Wet Tone",
    "Echo Shaping",
    "Tail Shaping",
    "Shaping",
    "Reflections & Tail",
    "Decay by Band",
    "Peak Tracking",
    "Blend & Listen",
    "Motion & Onsets",
    "Negative cuts, positive boosts, and zero keeps the static band.",
    "Base delay is the shortest delay among the voices.",
    "Depth scales the full delay excursion set here.",
    "A cutoff of 0 Hz bypasses this wet filter.",
    "Negative delays the left repeat. Positive delays the right.",
    "Time for the repeats to recover as the vocal fades.",
    "Sustained gain reduction increases recovery time.",
    "100% uses the standard knee. 0% makes it hard.",
    "Time for the reverb to recover as the input fades.",
    "Raise ducking depth to hear the wet return recover.",
    "The peak must rise above its neighboring frequencies by this amount.",
    "How long a peak must persist before attenuation starts.",
    "Minimum peak level in dBFS.",
    "Reduces the doubles during consonants and other sharp attacks.",
    "Program",
    "Audio",
    "Audio engine",
    "Managed by the host application. Device, sample rate and buffer size follow the host.",
    "Host-managed",
    "Synchronized with the host software.",
    "Follows host app",
    "Sample rate",
    "Audio interface clock.",
    "Buffer",
    "Input",
    "Applying device settings…",
    "Follow the OS",
    "System default",
    "System default input",
    "System default output",
    "Theme",
    "Accent",
    "Teal",
    "Blue",
    "Amber",
    "Graphite",
    "Window appearance, accent and build info",
    "Audio interface, clock, buffer latency and appearance",
    "About",
    "About this build",
    "Studio vocal effects rack",
    "{count} vocal processors with a reorderable signal chain.",
    "Preset folder",
    "Standalone",
    "Standalone + VST3",
    "The desktop app and plug-in use the same audio engine. The plug-in saves the rack in the host project. The "
    "desktop app keeps presets in its preset folder.",
    // The status line's defaults, looked up by their constants.
    "Hosted by your DAW",
    "Hosted by {host}",
};

// A text counts as a key when the English default entries contain it, whatever the other tables
// hold. The catalogue is a temporary that lives until the end of the return statement, which is
// long enough because only a bool leaves the function.
bool is_english_key(std::string_view text) {
    return kavri::find_catalog_entry(text_catalog_for(UiLanguage::English).default_entries, text).has_value();
}

// The list above is kept by hand. It covers texts that reach a lookup through a variable, which
// the scan of the sources further down cannot find, so a new text of that sort has to be added to
// it.
TEST(ProductTextTables, EveryViewTextIsAKey) {
    for (const std::string_view text : kViewTexts) EXPECT_TRUE(is_english_key(text)) << text;
}

// Names, descriptions, control labels and options are data read at run time. Walking the module
// catalogue puts a new module or control under this check without a change to the test.
TEST(ProductTextTables, EveryModuleCatalogueTextIsAKey) {
    for (const rack::ModuleSpec& module : rack::module_catalogue()) {
        SCOPED_TRACE(std::string(module.id));
        EXPECT_TRUE(is_english_key(module.name)) << module.name;
        EXPECT_TRUE(is_english_key(module.description)) << module.description;
        for (const rack::ParamSpec& control : module.controls) {
            EXPECT_TRUE(is_english_key(control.label)) << control.label;
            // Options are looked up one by one, so each choice of a control needs its own key.
            for (const std::string_view option : control.options) EXPECT_TRUE(is_english_key(option)) << option;
        }
    }
}

// The literal texts a source passes to a catalogue lookup
// ("localize_owned(catalog, \"Bass\")") or makes a status line of, with "\"", "\\" and "\u" escapes read.
std::set<std::string> looked_up_texts(const std::string& source) {
    // After the name and its bracket the pattern skips to the first quote, but never over a
    // semicolon, so a call without a literal cannot pick up one from the next statement. Group 2
    // is the literal's body, where a backslash and the character after it count as one unit and an
    // escaped quote does not end the text. Only the first literal of a call is taken. The regex is
    // static because building it for each file would be slow.
    static const std::regex lookup(
        R"re((translate_text|translate_and_format|localize_owned|StatusLine)\s*[({][^;"]*?"((?:[^"\\]|\\.)*)")re");
    std::set<std::string> texts;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), lookup); it != std::sregex_iterator(); ++it) {
        const std::string literal = (*it)[2].str();
        std::string text;
        for (std::size_t at = 0; at < literal.size(); ++at) {
            // Ordinary characters are copied. The second condition keeps the reads of at + 1 below
            // inside the string.
            if (literal[at] != '\\' || at + 1 == literal.size()) {
                text += literal[at];
            } else if (literal[at + 1] == 'u' && at + 5 < literal.size()) {
                icu::UnicodeString(static_cast<UChar32>(std::stoi(literal.substr(at + 2, 4), nullptr, 16)))
                    .toUTF8String(text);
                at += 5;
            } else {
                // Steps over the backslash and keeps the character after it, so an escaped quote
                // gives a quote and a double backslash gives one.
                text += literal[++at];
            }
        }
        texts.insert(text);
    }
    return texts;
}

// The sample is itself C++ source, so its escapes are doubled here. Two lines must yield nothing:
// the call with a variable, stopped by its semicolon, and "Treble", which has no lookup before it.
// In the StatusLine only "Saved {name}" counts, since the argument name "name" is a later literal
// of the same match.
TEST(ProductTextTables, TheLookupCollectorFindsLiteralTexts) {
    const std::string sample =
        "auto a = kavri::translate_text(catalog, \"Bass\");\n"
        "auto b = translate_and_format(texts, \"Lookahead {time}\", args);\n"
        "auto c = localize_owned(catalog, \"Say \\\"hi\\\" \\u2212 now\");\n"
        "auto d = translate_text(catalog, key);  // not a literal\n"
        "auto e = \"Treble\";\n"
        "state.status_line = StatusLine{\"Saved {name}\", {{\"name\", name}}};\n";
    EXPECT_EQ(looked_up_texts(sample),
              (std::set<std::string>{"Bass", "Lookahead {time}", "Say \"hi\" \u2212 now", "Saved {name}"}));
}

TEST(ProductTextTables, EveryTextTheCodeLooksUpIsAKey) {
    for (const char* folder : {"src", "include"}) {
        // The iterator throws when the folder does not exist, so a wrong path fails the test and
        // does not pass with nothing scanned.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(build_paths::kSourceDir) / folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            // The file is read whole, not by lines, because a call and its literal may stand on
            // different lines and the pattern matches across them.
            const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (const std::string& text : looked_up_texts(source)) {
                // The path in the message tells which file holds the text that lacks a key.
                EXPECT_TRUE(is_english_key(text)) << text << " (" << entry.path().string() << ")";
            }
        }
    }
}

}  // namespace
}  // namespace sorvint
