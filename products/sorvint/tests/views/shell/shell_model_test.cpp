/*
 * Builds the shell's view model from a frame fixture's kit, snapshot and host state, and checks
 * the texts, theme and rack pointer it gives the views. The tests change the fixture's host fields
 * or language and then call shell_model_from directly, or draw frames and read the effect back
 * from the view state or the accessibility nodes. The texts and theme of a model belong to the
 * moment of the call, so a changed input needs a new call.
 */
#include "sorvint/views/shell/shell_model.hpp"

#include <gtest/gtest.h>

#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::UiLanguage;

// A status line is a template with named arguments. The rows expect the template to be translated
// and the arguments to be put in as they are: "Comparing Slot {slot}" with slot B gives "スロット B
// を比較中" in Japanese, and a template without a translation comes out as written.
TEST(ShellModel, TitleAndStatusByLanguageAndVoice) {
    struct Case {
        const char* name;
        UiLanguage language;
        VoiceOrigin origin;
        StatusLine status;
        std::string title;
        std::string shown_status;
    };
    const Case cases[] = {
        {"English, no voice", UiLanguage::English, VoiceOrigin::None, kHostedStatus, "Host project",
         "Hosted by your DAW"},
        {"simplified Chinese, no voice", UiLanguage::SimplifiedChinese, VoiceOrigin::None, kHostedStatus, "宿主工程",
         "由宿主托管"},
        {"traditional Chinese, no voice", UiLanguage::TraditionalChinese, VoiceOrigin::None, kHostedStatus, "宿主專案",
         "由宿主託管"},
        {"German, no voice", UiLanguage::German, VoiceOrigin::None, kHostedStatus, "Host-Projekt",
         "Von Ihrer DAW gehostet"},
        {"Korean, no voice", UiLanguage::Korean, VoiceOrigin::None, kHostedStatus, "호스트 프로젝트",
         "DAW에서 호스팅 중"},
        {"a factory voice in Chinese", UiLanguage::SimplifiedChinese, VoiceOrigin::Factory,
         StatusLine{"Loaded {name}", {{"name", "Studio Lead"}}}, "Studio Lead", "已加载 Studio Lead"},
        {"a user voice in Japanese", UiLanguage::Japanese, VoiceOrigin::User,
         StatusLine{"Comparing Slot {slot}", {{"slot", "B"}}}, "Studio Lead", "スロット B を比較中"},
        {"an error's own text stays English", UiLanguage::French, VoiceOrigin::User,
         StatusLine{"Import failed: {error}", {{"error", "the file is not valid rack JSON"}}}, "Studio Lead",
         "Échec de l’import\u00a0: the file is not valid rack JSON"},
        {"a text the catalogue lacks as written", UiLanguage::German, VoiceOrigin::User,
         StatusLine{"no per-user data folder"}, "Studio Lead", "no per-user data folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFrames f;
        f.set_language(c.language);
        // With no voice the name is left empty, and the expected title is the language's own
        // wording for a host project.
        f.host.current = {c.origin, c.origin == VoiceOrigin::None ? "" : "Studio Lead", false};
        f.host.status_line = c.status;
        const ShellModel model = shell_model_from(f.kit(), f.snapshot, f.host);
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.status_text, c.shown_status);
    }
}

TEST(ShellModel, SubtitleThemeAndTheViewStateOfAFrame) {
    ShellFrames f;
    f.host.applied_theme = std::nullopt;
    const ShellModel before = shell_model_from(f.kit(), f.snapshot, f.host);
    // The two hex escapes are the UTF-8 bytes of the middle dot. The space after them also ends
    // the second escape, which would otherwise take in any hex digits that followed.
    EXPECT_EQ(before.subtitle, "44100 Hz \xC2\xB7 VST3");
    f.set_language(UiLanguage::Russian);
    EXPECT_EQ(shell_model_from(f.kit(), f.snapshot, f.host).subtitle, "44100 Гц \xC2\xB7 VST3");
    f.set_language(UiLanguage::English);
    EXPECT_EQ(before.theme.appearance(), 2);  // dark
    EXPECT_EQ(before.theme.accent(), 3);      // graphite
    // Compares addresses: the model points at the snapshot's rack and holds no copy, so the
    // snapshot must outlive the model.
    EXPECT_EQ(before.rack, &f.snapshot.rack);
    EXPECT_TRUE(before.host_managed);
    f.host.applied_theme = ThemeChoice{0x01010001};
    EXPECT_EQ(shell_model_from(f.kit(), f.snapshot, f.host).theme, (ThemeChoice{0x01010001}));

    // A frame sets the rate and clears the one-frame flag.
    f.view.text_focus = true;
    f.frame();
    EXPECT_EQ(f.view.sample_rate, 44100u);
    EXPECT_FALSE(f.view.text_focus);
}

TEST(ShellModel, TheSettingsSheetShowsDarkAndGraphiteBeforeAThemeIsApplied) {
    ShellFrames f;
    f.view.open_panel = EditorPanel::Settings;
    // The theme is cleared inside the callback, so each draw that settle causes builds its model
    // with no applied theme.
    f.draw = [&] {
        f.host.applied_theme = std::nullopt;
        (void)build_shell_model(f.kit(), f.snapshot, f.view, f.host);
    };
    f.settle();
    const kavri::AccessNode* dark = f.node(kavri::AccessRole::RadioButton, "Dark");
    const kavri::AccessNode* graphite = f.node(kavri::AccessRole::RadioButton, "Graphite");
    ASSERT_NE(dark, nullptr);
    ASSERT_NE(graphite, nullptr);
    EXPECT_TRUE(dark->selected);
    EXPECT_TRUE(graphite->selected);
}

}  // namespace
}  // namespace sorvint::testing
