/*
 * Holds the window chrome's wording per language and lists one language's wording as keyed catalog
 * rows. The table is indexed by the numeric value of UiLanguage, so its row order must follow that
 * enum, and the strings in a row follow the field order of HostedChromeTexts.
 */
#include <array>

#include "kavri/hosted/hosted_window.hpp"

namespace kavri {

namespace {

// In language order 0 (English) to 9.
constexpr std::array<HostedChromeTexts, 10> kTexts = {{
    {"Connecting instrument…", "ACTIVE", "BYPASSED", "Toggle bypass", "Reset to default size", "Close"},
    {"正在连接效果器…", "已启用", "已旁通", "切换旁通", "恢复默认尺寸", "关闭"},
    {"正在連線效果器…", "已啟用", "已旁通", "切換旁通", "恢復預設尺寸", "關閉"},
    {"エフェクトに接続中…", "有効", "バイパス", "バイパス切替", "標準サイズに戻す", "閉じる"},
    {"이펙트 연결 중…", "활성", "바이패스", "바이패스 전환", "기본 크기로 재설정", "닫기"},
    {"Modul wird verbunden…", "AKTIV", "BYPASS", "Bypass umschalten", "Standardgröße wiederherstellen", "Schließen"},
    {"Connexion du module…", "ACTIF", "BYPASS", "Activer / contourner", "Réinitialiser la taille", "Fermer"},
    {"Conectando módulo…", "ACTIVO", "BYPASS", "Alternar bypass", "Restablecer tamaño", "Cerrar"},
    {"Conectando módulo…", "ATIVO", "BYPASS", "Alternar bypass", "Redefinir tamanho", "Fechar"},
    {"Подключение модуля…", "АКТИВЕН", "БАЙПАС", "Переключить байпас", "Сбросить размер", "Закрыть"},
}};

}  // namespace

// A value past the table gets the English row. The reference points into constant storage, so
// callers may keep it.
const HostedChromeTexts& hosted_chrome_texts(UiLanguage language) {
    const auto index = static_cast<std::size_t>(language);
    return index < kTexts.size() ? kTexts[index] : kTexts[0];
}

// A new text needs a row here and a higher kHostedChromeTextCount. Surplus rows fail to compile,
// but missing ones leave empty entries silently.
std::array<CatalogEntry, kHostedChromeTextCount> hosted_chrome_text_rows(const HostedChromeTexts& t) {
    return {{
        {"hosted.connecting", t.connecting},
        {"hosted.active", t.active},
        {"hosted.bypassed", t.bypassed},
        {"hosted.toggle_bypass", t.toggle_bypass},
        {"hosted.reset_size", t.reset_size},
        {"hosted.close", t.close},
    }};
}

}  // namespace kavri
