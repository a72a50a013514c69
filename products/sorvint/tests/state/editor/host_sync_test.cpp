/*
 * Checks how the host's dark preference and language reach an editor's kit, and how the user's own
 * choices there are applied and stored. The fixture's tests write a host value or make a choice,
 * run the syncs, then read back the kit, the HostSyncState or the files in the data folder.
 * HostSyncState carries what was last applied from one frame to the next, so a host value takes
 * effect when it changes and not when it is repeated. The last test leaves the fixture aside and
 * starts the plugin from several threads at once.
 */
#include "sorvint/state/editor/host_sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/shell/editor/editor_view.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "sorvint/state/editor/host_values.hpp"
#include "sorvint/state/settings.hpp"
#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"

namespace sorvint::testing {
namespace {

using kavri::UiLanguage;

// Both arguments go into the JSON unescaped, so neither may hold a quote or a backslash. The 44100
// and "Mine" are there to be found again after a theme is saved over this text.
std::string settings_with(const std::string& appearance, const std::string& accent) {
    return R"({"schemaVersion": 1, "audio": {"input": null, "output": null, "sampleRate": 44100, "bufferFrames": 512},)"
           R"( "lastPreset": "Mine", "appearance": {"appearance": ")" +
           appearance + R"(", "accent": ")" + accent + R"("}})";
}

class HostSync : public DataHomeTest {
protected:
    // One editor frame's two syncs, before the pass and inside it.
    void frame() {
        // Both rounds share sync_, so the second one finds the host values already taken over and
        // has to leave the kit as it is.
        sync_host_language(sync_, headless_.kit());
        sync_host_theme(sync_, headless_.kit());
        headless_.frame([&] {
            sync_host_language(sync_, headless_.kit());
            sync_host_theme(sync_, headless_.kit());
        });
    }
    bool dark() { return kavri::resolve_context_theme(headless_.kit()).dark; }

    kavri::testing::HeadlessContext headless_;
    // Goes with headless_: it remembers what was applied to that kit, so another kit needs a
    // HostSyncState of its own.
    HostSyncState sync_;
};

TEST_F(HostSync, TheHostsDarkPreferenceOverridesTheStoredAppearanceButNotTheAccent) {
    write(data_ / "settings.json", settings_with("light", "teal"));
    plugin_startup();
    // The expected accent comes from the start-up choice if there is one and from the settings
    // otherwise, so the checks below do not insist on teal.
    const ThemeChoice start = startup_theme_choice().value_or(load_theme_choice());
    write_host_dark(headless_.kit(), true);
    frame();
    EXPECT_TRUE(dark());
    EXPECT_EQ(sync_.appearance, 2);
    EXPECT_EQ(sync_.accent, start.accent());

    write_host_dark(headless_.kit(), false);
    frame();
    EXPECT_FALSE(dark());
    EXPECT_EQ(sync_.appearance, 1);
    EXPECT_EQ(sync_.accent, start.accent());
    ASSERT_TRUE(sync_.applied_theme);
    EXPECT_EQ(sync_.applied_theme->accent(), start.accent());

    // The settings panel's choice, then the host again.
    set_editor_theme(sync_, headless_.kit(), ThemeChoice{0x02020001});
    // 0x02020001 holds appearance 2 (dark) in bits 16 to 23 and accent 2 (amber) in bits 24 to 31.
    // The choice is applied by the call itself, before another frame runs.
    EXPECT_TRUE(dark());
    frame();
    EXPECT_TRUE(dark());  // the host repeated itself
    // The host's last value was false, so writing false again would count as a repeat. Going
    // through true, with a frame for each value, makes the second write a change that overrides
    // the user's dark choice; the accent stays the user's.
    write_host_dark(headless_.kit(), true);
    frame();
    write_host_dark(headless_.kit(), false);
    frame();
    EXPECT_FALSE(dark());
    EXPECT_EQ(sync_.accent, 2);
}

TEST_F(HostSync, WithoutTheHostTheStartUpThemeStands) {
    frame();
    const ThemeChoice start = startup_theme_choice().value_or(load_theme_choice());
    ASSERT_TRUE(sync_.applied_theme);
    EXPECT_EQ(*sync_.applied_theme, start);
    // Only appearance 2 is dark here; 1 is light, and 0 (system) is expected to come out light as
    // well in this headless kit.
    EXPECT_EQ(dark(), start.appearance() == 2);
}

TEST_F(HostSync, AThemeChoiceIsWrittenIntoSettings) {
    EditorBench bench(true);
    bench.frame({action::SetTheme{ThemeChoice{0x01010001}}});  // light, teal
    ASSERT_TRUE(bench.state.sync.applied_theme);
    EXPECT_EQ(*bench.state.sync.applied_theme, ThemeChoice{0x01010001});
    auto stored = settings_load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->appearance.appearance, "light");
    EXPECT_EQ(stored->appearance.accent, "teal");
    // The test has put no settings text in place yet, so these are the audio values that a first
    // save writes next to the theme.
    EXPECT_EQ(stored->audio.sample_rate, 48000u);
    EXPECT_EQ(stored->audio.buffer_frames, 256u);

    write(data_ / "settings.json", settings_with("dark", "blue"));
    // The file was just replaced from outside, so the save must start from what is on disk now.
    // Only the appearance part may change: 44100 and the preset name have to survive, and the
    // name, stored as a plain string, reads back as a voice without a bank.
    set_editor_theme(sync_, headless_.kit(), ThemeChoice{0x02000001});  // system, amber
    stored = settings_load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->appearance.appearance, "system");
    EXPECT_EQ(stored->appearance.accent, "amber");
    EXPECT_EQ(stored->audio.sample_rate, 44100u);
    EXPECT_EQ(stored->last_preset, (StoredVoice{"Mine", std::nullopt}));
}

TEST_F(HostSync, AnUnreadableSettingsFileIsLeftAsItWas) {
    // Well-formed JSON with a value of the wrong type: the sample rate is text. A save on top of
    // it would lose what the user had, so the file has to stay byte for byte the same.
    const std::string malformed = R"({"schemaVersion": 1, "audio": {"sampleRate": "fast"}})";
    write(data_ / "settings.json", malformed);
    set_editor_theme(sync_, headless_.kit(), ThemeChoice{0x00010001});
    EXPECT_EQ(read(data_ / "settings.json"), malformed);
    EXPECT_FALSE(dark());  // the choice is applied all the same
}

TEST_F(HostSync, TheHostsLanguageIsAppliedOnce) {
    frame();
    EXPECT_FALSE(kavri::host_language_locked(headless_.kit()));
    write_host_language(headless_.kit(), UiLanguage::TraditionalChinese);
    frame();
    EXPECT_EQ(kavri::read_active_language(headless_.kit()), UiLanguage::TraditionalChinese);
    EXPECT_TRUE(kavri::host_language_locked(headless_.kit()));

    // The same language again is not applied again over a later change.
    kavri::set_active_language(headless_.kit(), UiLanguage::German);
    // The sync compares the host's language with the last one it took from the host, not with the
    // active one, so German stands until the host sends something else.
    frame();
    EXPECT_EQ(kavri::read_active_language(headless_.kit()), UiLanguage::German);

    write_host_language(headless_.kit(), UiLanguage::French);
    frame();
    EXPECT_EQ(kavri::read_active_language(headless_.kit()), UiLanguage::French);
}

TEST_F(HostSync, TheUsersLanguageIsKeptInTheDataFolderAndTheHostsIsNot) {
    frame();
    EXPECT_FALSE(std::filesystem::exists(data_ / "preferences.json")) << "nothing chosen, nothing written";
    kavri::set_active_language(headless_.kit(), UiLanguage::Korean);  // as the settings' language row does
    // This frame's sync notices that the active language is no longer the one it knew and writes
    // the file.
    frame();
    EXPECT_NE(read(data_ / "preferences.json").find(R"("kavri.language.selection": "ko")"), std::string::npos)
        << read(data_ / "preferences.json");

    // A new editor reads the choice back; the host's language wins while it
    // is sent but is not stored.
    kavri::testing::HeadlessContext next;
    // The new kit and sync state share nothing with the first pair but the data folder, so Korean
    // can only come from the file.
    HostSyncState next_sync;
    sync_host_language(next_sync, next.kit());
    EXPECT_EQ(kavri::read_active_language(next.kit()), UiLanguage::Korean);
    write_host_language(next.kit(), UiLanguage::French);
    sync_host_language(next_sync, next.kit());
    EXPECT_EQ(kavri::read_active_language(next.kit()), UiLanguage::French);
    EXPECT_NE(read(data_ / "preferences.json").find(R"("ko")"), std::string::npos);

    // An unreadable file starts from the system's language and is replaced at the next choice.
    write(data_ / "preferences.json", "not json");
    kavri::testing::HeadlessContext third;
    HostSyncState third_sync;
    // The choice has to fall between two syncs: the first meets the unreadable file, the second
    // sees Russian as a change and writes it.
    sync_host_language(third_sync, third.kit());
    kavri::set_active_language(third.kit(), UiLanguage::Russian);
    sync_host_language(third_sync, third.kit());
    EXPECT_NE(read(data_ / "preferences.json").find(R"("ru")"), std::string::npos);
}

TEST(PluginStartupThreads, EightConcurrentFirstRequestsRegisterTheEditorStateOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&accepted] {
            // Registering directly and through plugin_startup race on purpose, within a thread and
            // between threads.
            if (register_editor_state(&editor_state_new)) ++accepted;
            plugin_startup();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(editor_state_registered());
    EXPECT_EQ(registered_editor_state(), &editor_state_new);
    // Zero is a valid result: plugin_startup in another thread, or an earlier test in the same
    // process, may have registered the state first.
    EXPECT_LE(accepted.load(), 1);
    EXPECT_FALSE(register_editor_state(&editor_state_new));
    EXPECT_TRUE(startup_theme_choice().has_value());
}

}  // namespace
}  // namespace sorvint::testing
