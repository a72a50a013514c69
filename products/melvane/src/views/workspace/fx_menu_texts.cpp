/*
 * Supplies the wording of the plugin-effects menu. A compile-time table holds a row of twelve
 * strings for each of ten languages, and fx_menu_texts puts the row picked by the language's
 * numeric value into the description it returns. Strings have no keys: their place in the row is
 * their meaning, so a text added or moved in one row must be added or moved in all, and the rows
 * must keep the order of the enum's values.
 */
#include <array>

#include "views/workspace/stage_tools.hpp"

namespace app::views {

namespace {

using Texts = std::array<std::string_view, kFxTextCount>;

// One row per UiLanguage, English first.
constexpr std::array<Texts, 10> kFxTexts = {{
    {"Add Plugin FX", "Open Rack", "Close Rack", "Bypassed", "Active", "Remove", "Rescan", "Preset", "User Presets",
     "Scanning\u2026", "Unavailable", "Choose a plugin preset"},
    {"加载插件效果", "打开面板", "关闭面板", "已旁通", "启用", "移除", "重新扫描", "预设", "用户预设", "扫描中…",
     "不可用", "选择插件预设"},
    {"載入外掛效果", "開啟面板", "關閉面板", "已旁通", "啟用", "移除", "重新掃描", "預設", "使用者預設", "掃描中…",
     "無法使用", "選擇外掛預設"},
    {"プラグインFXを追加", "ラックを開く", "ラックを閉じる", "バイパス中", "有効", "削除", "再スキャン", "プリセット",
     "ユーザープリセット", "スキャン中…", "利用不可", "プラグインのプリセットを選択"},
    {"플러그인 FX 추가", "랙 열기", "랙 닫기", "바이패스됨", "활성", "제거", "다시 검색", "프리셋", "사용자 프리셋",
     "검색 중…", "사용할 수 없음", "플러그인 프리셋 선택"},
    {"Plugin-FX hinzufügen", "Rack öffnen", "Rack schließen", "Umgangen", "Aktiv", "Entfernen", "Neu scannen", "Preset",
     "Eigene Presets", "Suche läuft…", "Nicht verfügbar", "Plugin-Preset wählen"},
    {"Ajouter un effet", "Ouvrir le rack", "Fermer le rack", "Contourné", "Actif", "Retirer", "Relancer l'analyse",
     "Préréglage", "Préréglages utilisateur", "Analyse…", "Indisponible", "Choisir un préréglage du plug-in"},
    {"Añadir efecto", "Abrir rack", "Cerrar rack", "Omitido", "Activo", "Quitar", "Volver a buscar", "Preset",
     "Presets de usuario", "Buscando…", "No disponible", "Elegir un preset del plugin"},
    {"Adicionar efeito", "Abrir rack", "Fechar rack", "Ignorado", "Ativo", "Remover", "Procurar novamente", "Preset",
     "Presets do usuário", "Procurando…", "Indisponível", "Escolher um preset do plugin"},
    {"Добавить эффект", "Открыть рэк", "Закрыть рэк", "В обходе", "Активен", "Удалить", "Пересканировать", "Пресет",
     "Пресеты пользователя", "Сканирование…", "Недоступно", "Выбрать пресет плагина"},
}};

}  // namespace

FxMenuTexts fx_menu_texts(std::string_view id, const CompanionInsert& insert, kavri::UiLanguage language) {
    // The enum value is the row number. A negative one would turn into a huge unsigned index and
    // be caught by the range test below.
    const auto index = static_cast<std::size_t>(language);
    // The language is stored as requested, even when the texts fall back to English.
    FxMenuTexts menu{.id = id, .insert = insert, .language = language};
    // Index 9 picks the Russian row; 10 would read past the table, so it gets row 0, English.
    menu.texts = kFxTexts[index < kFxTexts.size() ? index : 0];
    return menu;
}

}  // namespace app::views
