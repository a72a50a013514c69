// The dialog's view and texts on a headless context. Sections: the ten text
// sets; formatted texts; what each phase shows; closing; the toggle; the
// Help-menu entry.
#include <gtest/gtest.h>

#include <string>

#include "kavri/i18n/language_state.hpp"
#include "kavri/menu/menu.hpp"
#include "kavri/testing/text_set_check.hpp"
#include "ui/dialog_fixture.hpp"
#include "update/ui/dialog_texts.hpp"
#include "update/ui/update_menu_entry.hpp"
#include "update/ui/update_sheet.hpp"

namespace update {
namespace {

using kavri::AccessRole;
using kavri::UiLanguage;

// ---- the ten text sets

TEST(UpdateDialogTexts, EachLanguageHasItsOwnSet) {
    // The table holds the ten languages and Unset, which has to give the English texts. No two
    // languages share a title, so a set returned for the wrong language fails at least there.
    struct Case {
        UiLanguage language;
        std::string_view title;
        std::string_view checking;
        std::string_view new_version;
        std::string_view incomplete_title;
    } const cases[] = {
        {UiLanguage::English, "Software Update", "Checking…", "New version", "Update did not complete"},
        {UiLanguage::German, "Softwareupdate", "Suche läuft…", "Neue Version", "Update fehlgeschlagen"},
        {UiLanguage::French, "Mises à jour", "Recherche en cours…", "Nouvelle version", "Échec de la mise à jour"},
        {UiLanguage::Spanish, "Actualizaciones", "Buscando…", "Nueva versión", "No se pudo actualizar"},
        {UiLanguage::Portuguese, "Atualizações", "Verificando…", "Nova versão", "Falha na atualização"},
        {UiLanguage::Russian, "Обновление программы", "Проверка…", "Новая версия", "Не удалось обновить"},
        {UiLanguage::Japanese, "ソフトウェア更新", "確認中…", "新しいバージョン", "更新できませんでした"},
        {UiLanguage::Korean, "소프트웨어 업데이트", "확인 중…", "새 버전", "업데이트를 완료할 수 없습니다"},
        {UiLanguage::SimplifiedChinese, "软件更新", "正在检查…", "可更新到", "更新未完成"},
        {UiLanguage::TraditionalChinese, "軟體更新", "正在檢查…", "可更新至", "更新未完成"},
        {UiLanguage::Unset, "Software Update", "Checking…", "New version", "Update did not complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        const UpdateDialogTexts& t = update_dialog_text_set(c.language);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.checking, c.checking);
        EXPECT_EQ(t.new_version, c.new_version);
        EXPECT_EQ(t.incomplete_title, c.incomplete_title);
    }
    // The typographic apostrophe of the French set, and the Chinese sets' shared texts.
    EXPECT_EQ(update_dialog_text_set(UiLanguage::French).preparing, "Préparation de l’installation…");
    const UpdateDialogTexts& hans = update_dialog_text_set(UiLanguage::SimplifiedChinese);
    const UpdateDialogTexts& hant = update_dialog_text_set(UiLanguage::TraditionalChinese);
    EXPECT_EQ(hans.up_to_date, hant.up_to_date);
    EXPECT_EQ(hans.incomplete_title, hant.incomplete_title);
}

// English is the reference, and the other nine sets are compared with it entry by entry through
// one call.
TEST(UpdateDialogTexts, TheTenSetsPassTheStructuralCheck) {
    const auto english = dialog_text_entries(update_dialog_text_set(UiLanguage::English));
    // Thirteen texts in each of nine sets: a new text changes the first number, a new language the
    // second.
    std::array<std::array<kavri::CatalogEntry, 13>, 9> rows;
    std::array<kavri::LanguageTable, 9> tables;
    for (std::size_t i = 0; i < 9; ++i) {
        // The cast relies on the nine languages other than English having the values 1 to 9 in
        // UiLanguage. Reordering the enum would put the wrong sets into the tables.
        const auto language = static_cast<UiLanguage>(i + 1);
        rows[i] = dialog_text_entries(update_dialog_text_set(language));
        tables[i] = {rows[i], language};
    }
    // The check returns its findings as strings, so a failure prints each of them and an empty
    // list is a pass.
    EXPECT_EQ(kavri::testing::check_text_set(english, tables), std::vector<std::string>{});
}

TEST(UpdateDialogTexts, TheActiveLanguageChoosesTheSet) {
    kavri::testing::HeadlessContext headless;
    // Nothing has stored a language in this new context yet, so the English set is expected.
    EXPECT_EQ(update_dialog_texts(headless.kit()).title, "Software Update");
    kavri::store_active_language(headless.kit(), UiLanguage::TraditionalChinese);
    EXPECT_EQ(update_dialog_texts(headless.kit()).title, "軟體更新");
}

// ---- formatted texts

TEST(UpdateDialogFormat, SizesAndProgressInMegabytes) {
    // A megabyte is 1,000,000 bytes here: 123456789 / 1000000 = 123.456789, which rounds to 123.5.
    EXPECT_EQ(size_text(123456789), "123.5 MB");
    EXPECT_EQ(size_text(0), "0.0 MB");
    EXPECT_EQ(download_progress_text(0, 4194304), "0.0 / 4.2 MB");
    // The unit follows the total only. 1048576 bytes are 1.048576 MB, shown as 1.0, and 4194304
    // bytes are 4.194304 MB, shown as 4.2.
    EXPECT_EQ(download_progress_text(1048576, 4194304), "1.0 / 4.2 MB");
    EXPECT_EQ(version_text("1.2.0"), "v1.2.0");
    EXPECT_FLOAT_EQ(download_fraction(1048576, 4194304), 0.25f);
    // An unknown total of 0 gives 0 instead of a division by zero, and more bytes than announced
    // are capped: 9 / 4 = 2.25 becomes 1.
    EXPECT_FLOAT_EQ(download_fraction(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(download_fraction(9, 4), 1.0f);
}

// ---- what each phase shows

const Download kRelease{"1.2.0", "melvane-1.2.0-linux-x64.AppImage", 4194304, std::string(64, 'a'),
                        "https://dl.test/downloads/melvane/melvane-1.2.0-linux-x64.AppImage", "linux-x64", "x86_64",
                        "appimage"};

// The sheet alone over a phase, with the frame's result kept.
struct SheetScene {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    // The test owns this value and the phase and may change both between frames. The sheet asks
    // for changes through the actions in last, and nothing in the scene carries them out.
    bool automatic = true;
    UpdatePhase phase = phase::Idle{};
    DialogFrame last;

    // The theme is installed inside the frame and before the sheet, so that the sheet is drawn
    // with it. Each call replaces last, so a test has to read a result before it draws another
    // frame.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(
                kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, headless.kit()),
                headless.kit());
            last = show_update_sheet(headless.kit(), update_dialog_id(), "0.1.0", automatic, phase,
                                     update_dialog_texts(headless.kit()));
        });
    }
    void settle() {
        // Forty frames let the entrance run out, so that rectangles read afterwards stay valid for
        // a click.
        for (int i = 0; i < 40; ++i) frame();
    }
    // Keeps the order in which the kit reports the nodes. The footer comparison and the search for
    // the last Close button both depend on it.
    std::vector<kavri::AccessNode> nodes(AccessRole role) {
        std::vector<kavri::AccessNode> out;
        for (const auto& n : headless.kit().access_nodes()) {
            if (n.role == role) out.push_back(n);
        }
        return out;
    }
    std::vector<std::string> button_labels() {
        std::vector<std::string> out;
        for (const auto& n : nodes(AccessRole::Button)) out.push_back(n.label);
        return out;
    }
    // Returns the first match, so this cannot reach the second of two controls with the same
    // label, as with the two Close buttons.
    std::optional<kavri::AccessNode> node(std::string_view label) {
        for (const auto& n : headless.kit().access_nodes()) {
            if (n.label == label) return n;
        }
        return std::nullopt;
    }
};

TEST(UpdateDialogView, EachPhaseShowsItsSectionAndButtons) {
    struct Case {
        const char* name;
        UpdatePhase phase;
        std::vector<std::string> footer;  // text buttons, in order, before the close buttons
        // Labels of the nodes with the roles ProgressBar and Group; an empty list demands that the
        // phase shows none.
        std::vector<std::string> bars;
        std::vector<std::string> cards;
    } const cases[] = {
        {"idle", phase::Idle{}, {"Check for updates"}, {}, {}},
        {"checking", phase::Checking{}, {}, {"Checking…"}, {}},
        {"up to date", phase::UpToDate{}, {"Check for updates"}, {}, {}},
        {"available", phase::Available{kRelease}, {"Download update"}, {}, {}},
        {"downloading", phase::Downloading{0, 4194304}, {}, {"Downloading"}, {}},
        {"ready", phase::Ready{kRelease, "/tmp/x", std::nullopt}, {"Show downloaded installer", "Install update"}, {}, {}},
        {"preparing", phase::Preparing{}, {}, {"Preparing installation…"}, {}},
        {"launched", phase::Launched{}, {}, {}, {"Update ready. Save your work, quit the app normally, then reopen it."}},
        {"failed", phase::Failed{"network down"}, {"Check for updates"}, {}, {"Update did not complete"}},
        {"incomplete", phase::Incomplete{}, {"Check for updates"}, {}, {"Update did not complete"}},
    };
    // Whole lists are compared, so a surplus button, bar or card fails the test just as a missing
    // one does, and the order counts as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row keeps controls and animations of the previous phase out of the
        // node list.
        SheetScene scene;
        scene.phase = c.phase;
        scene.settle();
        std::vector<std::string> buttons = scene.button_labels();
        std::erase(buttons, "Close");  // the header's close control and the footer's close button
        EXPECT_EQ(buttons, c.footer);
        std::vector<std::string> bars;
        for (const auto& n : scene.nodes(AccessRole::ProgressBar)) bars.push_back(n.label);
        EXPECT_EQ(bars, c.bars);
        std::vector<std::string> cards;
        for (const auto& n : scene.nodes(AccessRole::Group)) cards.push_back(n.label);
        EXPECT_EQ(cards, c.cards);
        // The automatic row and a single window are expected in every phase, so they are not part
        // of the table.
        ASSERT_TRUE(scene.node("Automatically check for updates"));
        ASSERT_EQ(scene.nodes(AccessRole::Window).size(), 1u);
        EXPECT_EQ(scene.nodes(AccessRole::Window)[0].label, "Software Update");
    }
}

TEST(UpdateDialogView, IdleShowsTheAutomaticRowFirstWithoutADivider) {
    // The row starts where the body starts: in UpToDate the section and the divider come first.
    float row_top[2] = {};
    const UpdatePhase phases[2] = {phase::Idle{}, phase::UpToDate{}};
    for (int i = 0; i < 2; ++i) {
        SheetScene scene;
        scene.phase = phases[i];
        scene.settle();
        const auto row = scene.node("Automatically check for updates");
        ASSERT_TRUE(row);
        // Has to stop the test on failure, because the next line takes the first window without
        // looking.
        ASSERT_EQ(scene.nodes(AccessRole::Window).size(), 1u);
        // Measured from the top of the sheet, so that a sheet placed at another height in one of
        // the phases does not disturb the comparison.
        row_top[i] = row->rect.top - scene.nodes(AccessRole::Window)[0].rect.top;
    }
    // The row has to sit more than 40 points lower in UpToDate. That leaves room for a whole
    // section and tells it apart from a small difference in padding.
    EXPECT_LT(row_top[0] + 40.0f, row_top[1]);
}

TEST(UpdateDialogView, DownloadProgressTextAndFill) {
    struct Case {
        std::uint64_t received;
        const char* text;
        float fraction;
    } const cases[] = {{0, "0.0 / 4.2 MB", 0.0f}, {1048576, "1.0 / 4.2 MB", 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SheetScene scene;
        scene.phase = phase::Downloading{c.received, 4194304};
        scene.settle();
        const auto bars = scene.nodes(AccessRole::ProgressBar);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].value, c.text);
        // The fill: the accent-coloured vertices on the track end at the fraction of its width.
        const kavri::Rect track = bars[0].rect;
        const kavri::ThemePalette palette = kavri::resolve_ui_theme(scene.headless.kit());
        // Starts at the left edge and only moves right, so after the loop it holds the far end of
        // the fill, whatever the order of the vertices.
        float right = track.left;
        bool any = false;
        for (const auto& v : scene.headless.drawn().vertices_in(track)) {
            // A vertex counts as fill when each colour channel is within 24 levels of the accent
            // and it is nearly opaque. The alpha limit leaves out the faded outer edge, which
            // would push the end too far right.
            if (std::abs(int(v.color.r) - int(palette.accent.r)) <= 24 &&
                std::abs(int(v.color.g) - int(palette.accent.g)) <= 24 &&
                std::abs(int(v.color.b) - int(palette.accent.b)) <= 24 && v.color.a > 200) {
                right = std::max(right, v.position.x);
                any = true;
            }
        }
        // Works in both directions: at 0 bytes no accent colour may appear on the track, and at a
        // quarter some has to.
        EXPECT_EQ(any, c.fraction > 0.0f);
        // With nothing filled there is no end to measure. For a track 400 points wide, a quarter
        // would have to end between 97 and 103 points from its left edge.
        if (any) {
            // Within 3 points: the bar's rounded ends and its anti-aliased fringe.
            EXPECT_NEAR(right - track.left, c.fraction * track.width(), 3.0f);
        }
    }
}

TEST(UpdateDialogView, ReadyWithAnErrorShowsTheCardAboveTheFramedRow) {
    SheetScene scene;
    scene.phase = phase::Ready{kRelease, "/tmp/x", std::string("could not start")};
    scene.settle();
    const auto card = scene.node("Update did not complete");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->value, "could not start");
    // The version badge stands for the release row, since its text comes from the release and not
    // from the error.
    const auto badge = scene.node("v1.2.0");
    ASSERT_TRUE(badge);
    // The y axis points down, so a card that ends at a smaller y than the badge begins lies above
    // it without overlap.
    EXPECT_LT(card->rect.bottom, badge->rect.top);
    std::vector<std::string> buttons = scene.button_labels();
    // The error must neither remove the two actions nor show them twice, so that the user can try
    // again.
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "Show downloaded installer"), 1);
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "Install update"), 1);
    // The header and the footer each have a control with this label, hence no exact count.
    EXPECT_GE(std::count(buttons.begin(), buttons.end(), "Close"), 1);
}

TEST(UpdateDialogView, TheFooterQueuesThePhasesAction) {
    SheetScene scene;
    scene.phase = phase::Ready{kRelease, "/tmp/saved.AppImage", std::nullopt};
    scene.settle();
    // Press and release go into separate frames, and the action is read from the frame of the
    // release. When the label is missing, the empty result makes the size check in the test stop
    // it.
    const auto press = [&](std::string_view label) {
        const auto n = scene.node(label);
        // ASSERT_TRUE would return without a value, which a lambda returning a DialogFrame cannot
        // do, so the early return is written out below.
        EXPECT_TRUE(n) << label;
        if (!n) return DialogFrame{};
        const float x = (n->rect.left + n->rect.right) / 2, y = (n->rect.top + n->rect.bottom) / 2;
        scene.frame({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        scene.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        return scene.last;
    };
    DialogFrame reveal = press("Show downloaded installer");
    ASSERT_EQ(reveal.actions.size(), 1u);
    EXPECT_EQ(std::get<action::RevealInstaller>(reveal.actions[0]).installer, "/tmp/saved.AppImage");
    // The first action was only queued and the phase is unchanged, so the same scene still offers
    // this button.
    DialogFrame install = press("Install update");
    ASSERT_EQ(install.actions.size(), 1u);
    EXPECT_EQ(std::get<action::StartInstall>(install.actions[0]).release, kRelease);
}

// ---- closing

TEST(UpdateDialogView, EscapeAndAClickBesideTheSheetCloseLikeTheCloseButton) {
    enum class Way { Escape, Outside, Button };
    for (const Way way : {Way::Escape, Way::Outside, Way::Button}) {
        SCOPED_TRACE(static_cast<int>(way));
        SheetScene scene;
        scene.settle();
        // Shows that the flag is down before the input, so the one seen at the end comes from this
        // way of closing.
        EXPECT_FALSE(scene.last.closed);
        if (way == Way::Escape) {
            scene.frame({kavri::KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
        } else {
            // This point lies beside the sheet in the 800 by 600 window and serves Outside; Button
            // replaces it with the centre of its control.
            float x = 10.0f, y = 10.0f;
            if (way == Way::Button) {
                // The footer's close button: the last "Close" reported.
                const auto buttons = scene.nodes(AccessRole::Button);
                const auto it = std::find_if(buttons.rbegin(), buttons.rend(),
                                             [](const kavri::AccessNode& n) { return n.label == "Close"; });
                ASSERT_NE(it, buttons.rend());
                x = (it->rect.left + it->rect.right) / 2;
                y = (it->rect.top + it->rect.bottom) / 2;
            }
            scene.frame({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
            // The sheet may already close on the press. Another frame would then overwrite last
            // and lose the closed flag, so the release is sent only if the sheet is still open.
            if (!scene.last.closed) scene.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        }
        EXPECT_TRUE(scene.last.closed);
        // Closing must not also trigger an action, for instance from a control under the pointer.
        EXPECT_TRUE(scene.last.actions.empty());
    }
}

// ---- the toggle

TEST(UpdateDialogView, FlippingTheToggleInTwoFramesQueuesOppositeValues) {
    SheetScene scene;
    scene.automatic = true;
    scene.settle();
    std::vector<bool> queued;
    for (int i = 0; i < 2; ++i) {
        // Looked up again in each round, so the click follows the node of the latest frame.
        const auto n = scene.node("Automatically check for updates");
        ASSERT_TRUE(n);
        const float x = (n->rect.left + n->rect.right) / 2, y = (n->rect.top + n->rect.bottom) / 2;
        scene.frame({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        scene.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        // One click gives exactly one action, in the frame of the release; a repeat in a later
        // frame would not be seen here.
        ASSERT_EQ(scene.last.actions.size(), 1u);
        const bool value = std::get<action::SetAutomatic>(scene.last.actions[0]).enabled;
        queued.push_back(value);
        // Without this the second click would start from true again and queue false twice.
        scene.automatic = value;  // as the controller stores it
    }
    EXPECT_EQ(queued, (std::vector<bool>{false, true}));
}

// ---- the Help-menu entry

TEST(UpdateMenuEntry, DrawsNothingBeforeTheStateAndShowsTheReleaseIcon) {
    testing::DialogFixture f;
    // No frame has run yet, so the dialog has no state in this context and there is no entry to
    // offer.
    EXPECT_FALSE(update_menu_item(f.headless.kit()));
    // With automatic checks off, no worker starts in the first frame that could overwrite the
    // phases set by hand below.
    f.write_prefs({false, 0, std::nullopt});
    f.frame();
    struct Case {
        const char* name;
        UpdatePhase phase;
        // 61 is expected in the two phases where a release waits for the user, 93 in the others, a
        // running download included.
        kavri::IconId icon;
    } const cases[] = {
        {"idle", phase::Idle{}, 93},
        {"available", phase::Available{kRelease}, 61},
        {"ready", phase::Ready{kRelease, "/tmp/x", std::nullopt}, 61},
        {"failed", phase::Failed{"x"}, 93},
        {"downloading", phase::Downloading{1, 2}, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto s = f.state();
            // The lock ends with this block, so update_menu_item is not called while the test
            // holds the mutex.
            const std::scoped_lock lock(s->mutex);
            s->phase = c.phase;
        }
        const auto item = update_menu_item(f.headless.kit());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->icon, c.icon);
        EXPECT_EQ(item->label, "Software Update");
    }
}

TEST(UpdateMenuEntry, AClickOpensTheDialogAndClosesTheMenu) {
    testing::DialogFixture f;
    f.write_prefs({false, 0, std::nullopt});
    // Counts how often the menu's content ran in the latest frame. Each frame resets it, so 0
    // means that the menu is closed.
    int entry_frames = 0;
    bool clicked = false;
    kavri::MenuButtonResult help;
    // The fixture's own frame, click and settle draw no menu bar, so this test needs its own
    // versions. The dialog is drawn in the same frame as the menu, as in an application.
    const auto frame = [&](const std::vector<kavri::InputEvent>& events) {
        entry_frames = 0;
        f.headless.frame(events, [&] {
            kavri::install_kit_theme(
                kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, f.headless.kit()),
                f.headless.kit());
            kavri::show_menu_bar([&] {
                help = kavri::show_menu_button("Help", [&] {
                    ++entry_frames;
                    // The call has to stand on the left of the operator: with clicked first, a
                    // true value would skip it and the entry would no longer be drawn.
                    clicked = show_update_menu_entry(f.headless.kit()) || clicked;
                });
            });
            show_update_dialog(f.headless.kit(), testing::kProduct, testing::kRunning, f.settings);
        });
    };
    const auto click = [&](kavri::Rect r) {
        const float x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        frame({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
    };
    // The first frame gives the Help button the rectangle that the click below aims at, and the
    // dialog its state.
    frame({});
    click(help.response.rect);
    // Gives the menu time to open and its entry time to reach its final place before its rectangle
    // is read.
    for (int i = 0; i < 5; ++i) frame({});
    ASSERT_GT(entry_frames, 0) << "the Help menu did not open";
    // The entry and the dialog's window carry the same label. The dialog is still closed here, so
    // the node found belongs to the menu.
    const auto entry = f.node("Software Update");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(f.open());
    click(entry->rect);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(f.open());
    frame({});
    frame({});
    EXPECT_EQ(entry_frames, 0) << "the menu stayed open";
    // The menu has run no content in this frame, so this time the label can only come from the
    // dialog.
    EXPECT_TRUE(f.node("Software Update").has_value()) << "the dialog is not shown";
}

}  // namespace
}  // namespace update
