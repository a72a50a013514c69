/*
 * Checks the kit's dialog texts in ten languages: the English record word for word, the other nine
 * by structure, and the choice of a record for a language or a kit context. A record can be read
 * through a named accessor, by position in its fields array, or as rows of key and text, and the
 * tests use all three ways. UiLanguage bytes 1 to 9 are walked as the languages beside English,
 * and the bytes tried outside the ten lead to the English record. The last test follows a language
 * change made through the context.
 */
#include "kavri/i18n/dialog_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/dialog_texts/dialog_text_tables.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/text_set_check.hpp"

namespace kavri {
namespace {

// Every field in order, read through its accessor, with its English text.
struct Field {
    // A pointer to a member function, so one loop can call each accessor in turn on the same
    // record.
    std::string_view (KitDialogTexts::*read)() const;
    std::string_view english;
};

// The position of a row is part of the test: row i must name the accessor that returns fields[i]
// of a record. A new text therefore needs its row at the same position as in the record, or the
// comparisons from there on no longer line up. The table is built on the first call and shared
// after that.
const std::vector<Field>& english_fields() {
    // The texts are compared byte by byte, so curly quotes and the single ellipsis character
    // cannot be swapped for ASCII quotes and three dots. Names in braces, such as {product},
    // belong to the stored text and are compared unfilled.
    static const std::vector<Field> fields = {
        {&KitDialogTexts::close, "Close"},
        {&KitDialogTexts::cancel, "Cancel"},
        {&KitDialogTexts::confirm, "Confirm"},
        {&KitDialogTexts::save, "Save"},
        {&KitDialogTexts::discard, "Discard"},
        {&KitDialogTexts::copy, "Copy"},
        {&KitDialogTexts::copied, "Copied"},
        {&KitDialogTexts::retry, "Retry"},
        {&KitDialogTexts::clear, "Clear"},
        {&KitDialogTexts::search_hint, "Search…"},
        {&KitDialogTexts::no_results, "No matching results"},
        {&KitDialogTexts::open_folder, "Open Folder"},
        {&KitDialogTexts::reveal_logs, "Reveal Logs"},
        {&KitDialogTexts::dont_ask_again, "Don’t ask again"},
        {&KitDialogTexts::about_title, "About {product}"},
        {&KitDialogTexts::version, "Version"},
        {&KitDialogTexts::build, "Build"},
        {&KitDialogTexts::platform, "Platform"},
        {&KitDialogTexts::release_channel, "Official Direct Release"},
        {&KitDialogTexts::copy_info, "Copy Info"},
        {&KitDialogTexts::notices, "Notices"},
        {&KitDialogTexts::shortcuts, "Shortcuts"},
        {&KitDialogTexts::website, "Website"},
        {&KitDialogTexts::privacy_policy, "Privacy Policy"},
        {&KitDialogTexts::rights_notice, "© Quelor Software. All rights reserved."},
        {&KitDialogTexts::save_before_close, "Save changes before closing {product}?"},
        {&KitDialogTexts::save_before_open, "Save changes before opening another file?"},
        {&KitDialogTexts::save_before_new, "Save changes before starting a new document?"},
        {&KitDialogTexts::save_before_switch, "Save changes before switching to “{target}”?"},
        {&KitDialogTexts::unsaved_body, "Your edits will be permanently lost if you continue without saving."},
        {&KitDialogTexts::unsaved_workspace_body, "This workspace has unsaved edits. Continuing will discard them permanently."},
        {&KitDialogTexts::save_and_close, "Save & Close"},
        {&KitDialogTexts::save_and_continue, "Save & Continue"},
        {&KitDialogTexts::save_as, "Save As…"},
        {&KitDialogTexts::discard_changes, "Discard Changes"},
        {&KitDialogTexts::keep_editing, "Keep Editing"},
        {&KitDialogTexts::saving_changes, "Saving changes…"},
        {&KitDialogTexts::unsaved, "Unsaved"},
        {&KitDialogTexts::recent, "RECENT"},
        {&KitDialogTexts::clear_recent, "Clear"},
        {&KitDialogTexts::try_demo, "Try Demo"},
        {&KitDialogTexts::start_blank, "Start Blank"},
        {&KitDialogTexts::show_on_launch, "Show on launch"},
        {&KitDialogTexts::drop_hint, "Drop files anywhere on the workspace to open directly."},
        {&KitDialogTexts::shortcuts_title, "Keyboard Shortcuts"},
        {&KitDialogTexts::shortcuts_subtitle, "Quick reference for transport, editing, and navigation"},
        {&KitDialogTexts::shortcuts_filter_hint, "Filter shortcuts or keys…"},
        {&KitDialogTexts::shortcuts_no_match, "No shortcuts match “{query}”."},
        {&KitDialogTexts::elapsed, "Elapsed"},
        {&KitDialogTexts::cancelling, "Cancelling…"},
        {&KitDialogTexts::working, "Working…"},
        {&KitDialogTexts::notices_title, "Open-Source & Third-Party Notices"},
        {&KitDialogTexts::notices_subtitle, "Licenses and attributions included with this software"},
        {&KitDialogTexts::notices_filter_hint, "Filter licenses or libraries…"},
        {&KitDialogTexts::copy_notices, "Copy Notices"},
        {&KitDialogTexts::name_required, "Please enter a name."},
        {&KitDialogTexts::name_too_long, "Maximum length is {max} characters."},
        {&KitDialogTexts::delete_title, "Delete permanently?"},
        {&KitDialogTexts::delete_action, "Delete"},
        {&KitDialogTexts::replace_title, "Replace existing item?"},
        {&KitDialogTexts::replace_action, "Replace"},
        {&KitDialogTexts::reset_title, "Reset to defaults?"},
        {&KitDialogTexts::reset_action, "Reset"},
        {&KitDialogTexts::clear_title, "Clear current content?"},
        {&KitDialogTexts::clear_action, "Clear"},
        {&KitDialogTexts::type_to_confirm, "Type “{token}” to confirm"},
        {&KitDialogTexts::error_title, "Something went wrong"},
        {&KitDialogTexts::technical_details, "Technical Details"},
        {&KitDialogTexts::copy_diagnostics, "Copy Diagnostics"},
        {&KitDialogTexts::source_build, "Built from source"},
    };
    return fields;
}

TEST(KitDialogTexts, TheEnglishRecordIsTheGivenTextsInOrder) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    // Stops the test when the sizes differ, because the loop runs to kDialogTextCount and would
    // index past a shorter table.
    ASSERT_EQ(english_fields().size(), kDialogTextCount);
    for (std::size_t i = 0; i < kDialogTextCount; ++i) {
        SCOPED_TRACE(i);
        const Field& field = english_fields()[i];
        // The inner parentheses are needed, as a call binds tighter than .* does. The accessor and
        // the array slot are checked against the same row: for i = 1, both cancel() and fields[1]
        // must give "Cancel".
        EXPECT_EQ((english.*field.read)(), field.english);
        EXPECT_EQ(english.fields[i], field.english);
    }
}

TEST(KitDialogTexts, AllTenRecordsPassTheStructuralCheck) {
    // The records through their [key, text] rows, and the data files' tables
    // (which also show a text left untranslated).
    const auto english = dialog_text_rows(hosted_chrome_strings(UiLanguage::English));
    // This vector is filled completely before a table is made from it, so its growth cannot move
    // an array that a table was built from. Byte 1 is stored at rows[0], hence the index byte - 1
    // below.
    std::vector<std::array<CatalogEntry, kDialogTextCount>> rows;
    for (int byte = 1; byte <= 9; ++byte) rows.push_back(dialog_text_rows(hosted_chrome_strings(static_cast<UiLanguage>(byte))));
    std::vector<LanguageTable> tables;
    for (int byte = 1; byte <= 9; ++byte) tables.push_back({rows[byte - 1], static_cast<UiLanguage>(byte)});
    // The check returns a list of strings, so comparing it with an empty list prints the entries
    // it found when the test fails.
    EXPECT_EQ(testing::check_text_set(english, tables), std::vector<std::string>{});
    EXPECT_EQ(english[0].key, "dialog.close");

    const TextCatalog tables_of_files = detail::dialog_text_tables(UiLanguage::English);
    EXPECT_EQ(tables_of_files.default_entries.size(), kDialogTextCount);
    EXPECT_EQ(testing::check_text_catalog(tables_of_files), std::vector<std::string>{});
    EXPECT_EQ(testing::check_cjk_glyphs(tables_of_files), std::vector<std::string>{});
}

TEST(KitDialogTexts, EveryLanguageHasItsOwnRecord) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    for (int byte = 1; byte <= 9; ++byte) {
        SCOPED_TRACE(byte);
        const KitDialogTexts& record = hosted_chrome_strings(static_cast<UiLanguage>(byte));
        // Unequal addresses prove that the byte did not fall back to the English record; the two
        // texts after it then show that the record is not a plain copy of the English one.
        EXPECT_NE(&record, &english);
        EXPECT_NE(record.close(), english.close());
        EXPECT_NE(record.type_to_confirm(), english.type_to_confirm());
    }
    EXPECT_EQ(&hosted_chrome_strings(UiLanguage::Unset), &english);
    EXPECT_EQ(&hosted_chrome_strings(static_cast<UiLanguage>(200)), &english);
    // German takes one word for all three "Clear" fields.
    const KitDialogTexts& german = hosted_chrome_strings(UiLanguage::German);
    EXPECT_EQ(german.clear(), "Leeren");
    EXPECT_EQ(german.clear_recent(), "Leeren");
    EXPECT_EQ(german.clear_action(), "Leeren");
    // Positions 1 to 4 are cancel, confirm, save and discard, in the order of the English table,
    // so German texts that trade places would show here.
    EXPECT_EQ(german.fields[1], "Abbrechen");
    EXPECT_EQ(german.fields[2], "Bestätigen");
    EXPECT_EQ(german.fields[3], "Speichern");
    EXPECT_EQ(german.fields[4], "Verwerfen");
}

TEST(KitDialogTexts, TheContextsRecordFollowsTheActiveLanguageFromTheNextPass) {
    testing::HeadlessContext headless;
    std::vector<std::string_view> seen;
    headless.frame([&] {
        // The text is read before the language is changed in the same pass, so the first entry is
        // still English; the second pass looks the record up again and gets the German one.
        seen.push_back(hosted_chrome_strings(headless.kit()).close());
        set_active_language(headless.kit(), UiLanguage::German);
    });
    headless.frame([&] { seen.push_back(hosted_chrome_strings(headless.kit()).close()); });
    // The views are compared after both frames have ended, so they must point at text that
    // outlives a pass.
    EXPECT_EQ(seen, (std::vector<std::string_view>{"Close", "Schließen"}));

    // An active byte outside the ten reads as English.
    store_active_language(headless.kit(), static_cast<UiLanguage>(77));
    EXPECT_EQ(hosted_chrome_strings(headless.kit()).close(), "Close");
}

}  // namespace
}  // namespace kavri
