// The whole editor walked headless in each language: every text a scene
// draws that is also drawn, unchanged, in English must be one that the
// catalogues keep the same in that language, or one that is the same by
// nature (listed with its reason).

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "components/text/product_text_tables.hpp"
#include "editor/click_points.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/drawn_texts.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/rack/polish_text_tables.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using kavri::UiLanguage;

// Texts that read the same in every language by nature.
struct SameByNature {
    // The whole drawn string has to be equal. A longer text that merely contains this one is not
    // excused by it.
    std::string_view text;
    // The reason must not be empty: why_the_same returns it, and an empty result there means a
    // leftover.
    const char* reason;
};
constexpr SameByNature kSameByNature[] = {
    {"Sorvint", "the product's name"},
    {"VST3", "the plug-in format's name"},
    {"A/B · A", "the compare slots' letters"},
    {"A/B · B", "the compare slots' letters"},
    {"44100 Hz · VST3", "a rate and the format's name; only Russian writes the unit otherwise"},
    {"Linux · x86_64", "the build's platform"},
    {"v0.1.1", "the version"},
    {"Ctrl+,", "a shortcut, whose key names the kit writes per language"},
    {"My Take", "a user voice's name"},
    {"zzz", "the user's search text"},
};

// Only an exact name counts. A text with a factory name inside it needs another reason to be the
// same.
bool is_factory_voice_name(std::string_view text) {
    const auto names = rack::factory_preset_names();
    return std::find(names.begin(), names.end(), text) != names.end();
}

// The scene's frames: the shell with a user voice current and edited, the
// factory voices and one user voice listed, every module in the chain with
// its drawer open, then what the scene does on top.
struct Scene {
    const char* name;
    // This runs after the shell has settled and before more frames are drawn, so it may either
    // change the state or send input such as clicks.
    std::function<void(ShellFrames&)> act;
};

// The list is built once and lives to the end of the program, because scenes hand out spans into
// it. "My Take" has to stay first: the scene without a user voice drops it by skipping one entry.
const std::vector<StoredVoice>& listed_voices() {
    static const std::vector<StoredVoice> voices = [] {
        std::vector<StoredVoice> out{{"My Take", std::string(kUserBank)}};
        for (const std::string_view name : rack::factory_preset_names()) {
            out.push_back({std::string(name), std::string(kFactoryBank)});
        }
        return out;
    }();
    return voices;
}

void hover_every_button(ShellFrames& f) {
    // The buttons are copied before the pointer moves, since each further frame draws the editor
    // again. Tooltips appear one at a time, and the recorder gathers them over all of these
    // frames.
    const std::vector<kavri::AccessNode> buttons = f.nodes(AccessRole::Button);
    for (const kavri::AccessNode& button : buttons) {
        f.frame({move_to(centre(button.rect))});
        f.frame();
    }
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"the shell", [](ShellFrames&) {}},
        {"the modules rail", [](ShellFrames& f) { f.view.modules_view = true; }},
        {"the host project",
         [](ShellFrames& f) {
             // This replaces the edited "My Take" that drawn_in has made current, so the shell is
             // drawn with no voice at all.
             f.host.current = {VoiceOrigin::None, "", false};
         }},
        {"no user voice yet", [](ShellFrames& f) { f.host.voices = std::span(listed_voices()).subspan(1); }},
        {"no voice matches", [](ShellFrames& f) { f.view.voice_search = "zzz"; }},
        {"the settings sheet", [](ShellFrames& f) { f.view.open_panel = EditorPanel::Settings; }},
        {"the about dialog", [](ShellFrames& f) { f.view.about_open = true; }},
        {"the save dialog over a factory name",
         [](ShellFrames& f) {
             f.view.save_dialog_open = true;
             // The name typed in is that of an existing factory voice, which is the case this
             // scene is about.
             f.view.voice_name_input = std::string(rack::factory_preset_names()[0]);
         }},
        {"the replace confirmation",
         [](ShellFrames& f) {
             f.view.pending_confirm = ReplaceVoice{"My Take", {}};
         }},
        {"the delete confirmation", [](ShellFrames& f) { f.view.pending_confirm = DeleteVoice{"My Take"}; }},
        {"the reset confirmation", [](ShellFrames& f) { f.view.pending_confirm = ResetRack{}; }},
        {"every tooltip", hover_every_button},
        {"the voice menu", [](ShellFrames& f) { f.click(kVoiceMenuHeading); }},
        {"the edit menu", [](ShellFrames& f) { f.click(centre(f.nodes(AccessRole::Menu).at(1).rect)); }},
        {"the view menu", [](ShellFrames& f) { f.click(kViewMenuHeading); }},
        {"the help menu", [](ShellFrames& f) { f.click(centre(f.nodes(AccessRole::Menu).at(3).rect)); }},
        {"the peak guard popover", [](ShellFrames& f) { f.click(kRailPeakGuardButton); }},
        {"an empty chain", [](ShellFrames& f) { f.snapshot.rack.chain_len = 0; }},
        {"the add FX list over a short chain",
         [](ShellFrames& f) {
             // The length alone is cut, so the first three kinds stay in the chain and the others
             // are free to be added.
             f.snapshot.rack.chain_len = 3;
             // The shortened chain has to be drawn before its "Add FX" button can be found and
             // clicked.
             f.settle(2);
             // The button's label is translated, so it is looked up in the language the shell was
             // set to. The English words would only find it in the English run.
             const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(f.kit()));
             // A failed ASSERT returns from this lambda only. The failure is recorded, but
             // drawn_in goes on and collects the texts without the open list.
             ASSERT_TRUE(f.click_node(AccessRole::Button, kavri::translate_text(catalog, "Add FX")));
         }},
        {"a status line with a voice's name",
         [](ShellFrames& f) {
             // The line is given as a template and a value, not as finished text, so the wording
             // can be translated while the voice's name stays as it is.
             f.host.status_line = StatusLine{"Loaded {name}", {{"name", "My Take"}}};
         }},
    };
    return all;
}

// The texts that `scene` draws in `language`, the frames that settle it included.
std::set<std::string> drawn_in(UiLanguage language, const Scene& scene) {
    // Each call makes a new shell, so nothing that one scene opens or changes can reach the next.
    ShellFrames f;
    // The language is set before the first frame. A frame drawn earlier in another language could
    // put foreign texts into the result.
    f.set_language(language);
    f.snapshot.rack = rack::rack_default();
    // The default chain is thrown away and refilled with every module kind in the order of its
    // number, so no module's texts depend on what the default chain contains.
    f.snapshot.rack.chain_len = 0;
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        f.snapshot.rack.chain[f.snapshot.rack.chain_len++] = static_cast<rack::ModuleKind>(k);
    }
    // Closed drawers would hide the texts of the controls inside them, and those texts would go
    // unchecked.
    f.view.drawer_state.fill(DrawerState::Open);
    f.host.voices = listed_voices();
    f.host.current = {VoiceOrigin::User, "My Take", true};
    // The recorder is made before the first frame and adds up everything drawn from then on, so
    // the result also holds the texts of the shell from before the scene's act.
    kavri::testing::DrawnTextRecorder recorder;
    f.settle(4);
    scene.act(f);
    f.settle(12);
    return {recorder.texts().begin(), recorder.texts().end()};
}

// Every English text of the catalogues the editor draws from, with its
// texts in `language`.
std::multimap<std::string, std::string> catalogue_texts(UiLanguage language) {
    // One English text may stand under several keys with different translations. A multimap keeps
    // them all, where a plain map would keep only the first.
    std::multimap<std::string, std::string> out;
    const auto add = [&](const kavri::TextCatalog& catalog) {
        for (const kavri::CatalogEntry& english : catalog.default_entries) {
            // The translation is found by the entry's key, but stored under its English text,
            // because a drawn string is all the test has to search with.
            out.emplace(english.text, kavri::translate_text(catalog, english.key));
        }
    };
    add(text_catalog_for(language));
    add(detail::polish_text_tables(language));
    kavri::testing::HeadlessContext kit;
    // The kit's own texts follow the language stored in a kit, so a headless one is made just to
    // hold it.
    kavri::store_active_language(kit.kit(), language);
    add(kavri::kit_text_catalog(kit.kit()));
    const auto english_rows = kavri::dialog_text_rows(kavri::hosted_chrome_strings(UiLanguage::English));
    const auto rows = kavri::dialog_text_rows(kavri::hosted_chrome_strings(language));
    // The dialog rows have no key and are paired by position, so both languages must give the same
    // number of rows in the same order.
    for (std::size_t i = 0; i < rows.size(); ++i) out.emplace(english_rows[i].text, rows[i].text);
    return out;
}

// Why `text`, drawn unchanged in `language`, is not a leftover; empty when it is one.
std::string why_the_same(const std::string& text, UiLanguage language,
                         const std::multimap<std::string, std::string>& catalogues) {
    // The reasons are tried from the simplest to the dearest, and the first that fits is returned.
    // The regular expressions come last.
    for (const SameByNature& same : kSameByNature) {
        if (same.text == text) return same.reason;
    }
    if (is_factory_voice_name(text)) return "a factory voice's name";
    // Only the plain Latin letters count as words here. Numbers and signs pass, and so does a text
    // written wholly in Chinese or Cyrillic letters.
    if (text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos) {
        return "no word";
    }
    const auto [first, last] = catalogues.equal_range(text);
    for (auto it = first; it != last; ++it) {
        // One entry that keeps the English text is enough, even if another entry with the same
        // English text is translated.
        if (it->second == text) return "the catalogue keeps it";
    }
    // A template with its values filled in ("Version {version}").
    for (const auto& [english, own] : catalogues) {
        // Only templates that the language leaves unchanged can excuse a text. A translated
        // template is skipped, so its English form on the screen remains a leftover.
        if (english.find('{') == std::string::npos || own != english) continue;
        static const std::regex special(R"([.^$|()[\]*+?{}\\])");
        // This looks for the braces in their escaped form, so the escaping has to be done first.
        static const std::regex placeholder(R"(\\\{[a-z_]+\\\})");
        // Worked through: "Version {version}" is escaped to "Version \{version\}" and then becomes
        // "Version .+", which matches "Version 0.1.1". Without the escaping, a dot or bracket in a
        // template would act as a pattern.
        const std::string pattern = std::regex_replace(std::regex_replace(english, special, "\\$&"), placeholder, ".+");
        // The whole text has to match, and each placeholder has to stand for at least one
        // character.
        if (std::regex_match(text, std::regex(pattern))) return "the catalogue keeps the template";
    }
    // A number with one of the units that value texts are rebuilt with.
    static const std::regex value(R"(^(\+|-|\xE2\x88\x92)?[0-9.]+)"
                                  R"(( ?(%|\xC3\x97|:1|\xC2\xB0)| (m|s|ms|Hz|dB|st|ct|kHz|oct|BPM|dBTP|dBFS))?$)");
    // Looking like a value is not enough: localize_text must also give it back unchanged. If the
    // language writes the value in another way, the text falls through and counts as a leftover.
    if (std::regex_match(text, value) && localize_text(text_catalog_for(language), text) == text) {
        return "a value the language writes as English does";
    }
    return {};
}

class EditorInEachLanguage : public ::testing::TestWithParam<UiLanguage> {};

TEST_P(EditorInEachLanguage, DrawsNoEnglishTextWhereTheLanguageHasItsOwn) {
    const UiLanguage language = GetParam();
    // The catalogues depend on the language only, so they are gathered once and used for every
    // scene.
    const std::multimap<std::string, std::string> catalogues = catalogue_texts(language);
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        // The same scene is drawn in English for comparison, so a text is suspect only if the same
        // scene shows it in both languages.
        const std::set<std::string> english = drawn_in(UiLanguage::English, scene);
        std::vector<std::string> leftovers;
        for (const std::string& text : drawn_in(language, scene)) {
            // A text that the English run does not draw is taken as translated and not looked at
            // further. The reason is sought only for texts found in both.
            if (english.contains(text) && why_the_same(text, language, catalogues).empty()) leftovers.push_back(text);
        }
        // Comparing with an empty list, and not just its size, makes a failure print the leftover
        // texts themselves.
        EXPECT_EQ(leftovers, std::vector<std::string>{});
    }
}

// English is not in the list, since it is what the others are compared with: every text would be
// found unchanged.
INSTANTIATE_TEST_SUITE_P(Languages, EditorInEachLanguage,
                         ::testing::Values(UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese,
                                           UiLanguage::Japanese, UiLanguage::Korean, UiLanguage::German,
                                           UiLanguage::French, UiLanguage::Spanish, UiLanguage::Portuguese,
                                           UiLanguage::Russian),
                         [](const ::testing::TestParamInfo<UiLanguage>& info) {
                             // GoogleTest does not allow a hyphen in a parameter's name, so
                             // "zh-CN" and "zh-Hant" are written without it. Other tags are used
                             // as they are, so a new language whose tag has a hyphen needs its own
                             // case here.
                             return std::string(*kavri::language_selection_tag(info.param) == "zh-CN" ? "zhCN"
                                                : *kavri::language_selection_tag(info.param) == "zh-Hant"
                                                    ? "zhHant"
                                                    : *kavri::language_selection_tag(info.param));
                         });

}  // namespace
}  // namespace sorvint::testing
