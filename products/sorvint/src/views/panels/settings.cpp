/*
 * Draws the settings: a modal sheet, and cards for audio, appearance and build info. The sheet
 * function decides whether the modal is shown and reports its rectangle, while the card functions
 * lay out rows inside shared card and spacing helpers. The applied theme comes in as packed bits,
 * is turned into segment positions for display and goes back out as a complete new value. Changes
 * of theme and panel are not applied here but pushed as actions.
 */
#include "sorvint/views/panels/settings.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kavri/components/modal.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/components/settings_row.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/tone.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/plugin/abi/plugin_factory.hpp"
#include "sorvint/views/shell/closures.hpp"

namespace sorvint {

namespace {

constexpr float kSheetWidth = 560.0f;
constexpr float kCardGap = 6.0f;
constexpr float kRowSpacing = 8.0f;
constexpr float kChoiceWidth = 300.0f;
// The kit's own template "Version {version}", not a product text.
constexpr std::string_view kVersionKitText = "about.version";

struct AppearanceOption {
    std::string_view key;  // kit text
    kavri::IconId icon;
    // Stored in bits 16 to 23 of the theme choice; it is a value of its own, not the position in
    // the table.
    std::uint8_t appearance;
};
constexpr std::array<AppearanceOption, 3> kAppearanceOptions = {{
    {"appearance.system", 202, 0},
    {"appearance.light", 200, 1},
    {"appearance.dark", 201, 2},
}};

struct AccentOption {
    std::string_view label;  // product text
    // Stored in bits 24 to 31 of the theme choice.
    std::uint8_t accent;
};
// The table order is the display order and differs from the stored bytes: Teal comes first but is
// 1, Blue comes second but is 0. Always convert through the table; reordering it is harmless,
// changing a byte alters what saved choices mean.
constexpr std::array<AccentOption, 4> kAccentOptions = {{{"Teal", 1}, {"Blue", 0}, {"Amber", 2}, {"Graphite", 3}}};

// The position of the option holding `byte`; the first when none does.
template <class Options, class ByteOf>
std::size_t option_of(const Options& options, std::uint8_t byte, ByteOf byte_of) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (byte_of(options[i]) == byte) return i;
    }
    // An unknown byte merely shows the first segment as selected; the caller keeps the byte itself
    // until the user picks something.
    return 0;
}

// Replaces the two upper bytes and keeps the low 16 bits: 0x00010007 with appearance 2 and accent
// 3 becomes 0x03020007. The bytes are widened to 32 bits unsigned before the shift, since
// otherwise an accent of 128 or more would be shifted into the sign bit of an int.
ThemeChoice with_appearance_and_accent(ThemeChoice applied, std::uint8_t appearance, std::uint8_t accent) {
    return ThemeChoice{(applied.bits & 0x0000FFFFu) | std::uint32_t{appearance} << 16 | std::uint32_t{accent} << 24};
}

// A segmented control at most 300 points wide; true when the user chose another segment.
bool show_choice(std::string_view id, std::size_t& selected, std::span<const kavri::Segment> segments) {
    kavri::SegmentedControl control;
    control.id = id;
    control = kavri::segmented_control_with_width(control, std::min(ImGui::GetContentRegionAvail().x, kChoiceWidth));
    return kavri::show_segmented_control(control, selected, segments).changed;
}

// Every card's rows sit 8 points apart; the card's region already spans the frame.
template <class Rows>
void card_body(Rows&& rows) {
    // Only the vertical spacing changes. The push and pop must enclose the call to rows, because
    // ImGui applies the style at the moment each item is laid out.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kRowSpacing});
    rows();
    ImGui::PopStyleVar();
}

template <class Body>
void show_card(kavri::KitContext& context, std::string_view title, kavri::IconId icon, Body&& body) {
    kavri::show_section_title(context, {std::string(title), icon, std::nullopt, false});
    kavri::show_panel_frame(context, std::forward<Body>(body));
}

// The cursor `points` below the last item, at the start of the line (no item spacing added).
void space_below_last_item(float points) {
    // Relies on ImGui's last item, so call it directly after the card it should follow; an item
    // drawn in between would become the reference instead.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, ImGui::GetItemRectMax().y + points});
}

}  // namespace

// Shows the sheet for every panel value except None. The result is the sheet's rectangle, or
// nothing when no panel is open or the user closed the sheet in this very call.
std::optional<kavri::Rect> show_settings_sheet(kavri::KitContext& context, EditorPanel open_panel, ThemeChoice applied,
                                               const AudioCardInputs& audio, EditorActionList& actions) {
    if (open_panel == EditorPanel::None) return std::nullopt;
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(context));
    kavri::ModalSpec spec = kavri::new_modal_spec(kavri::KitId::of("sorvint-settings"),
                                                  std::string(kavri::localized_kit_text(context, "settings.title")));
    // Each helper takes the spec by move and hands it back, so the result must be assigned again;
    // after the move the old value is not to be read.
    spec = kavri::modal_with_width(std::move(spec), kSheetWidth);
    spec = kavri::modal_with_subtitle(
        std::move(spec),
        std::string(kavri::translate_text(catalog, audio.host_managed
                                                       ? "Window appearance, accent and build info"
                                                       : "Audio interface, clock, buffer latency and appearance")));
    spec = kavri::modal_with_icon(std::move(spec), 195, kavri::Tone::Accent);
    spec =
        kavri::modal_with_close_label(std::move(spec), std::string(kavri::localized_kit_text(context, "window.close")));
    // The body captures locals and parameters by reference, so it is only valid during this call
    // and must not be stored.
    const kavri::ModalResult result =
        kavri::show_modal(context, spec, [&] { settings_sheet_body(context, catalog, applied, audio, actions); });
    // The panel stays open in the caller's state until the action is handled, but returning
    // nothing already reports the sheet as gone for this frame.
    if (result.closed) {
        push_editor_action(actions, action::ShowPanel{EditorPanel::None});
        return std::nullopt;
    }
    return result.rect;
}

// Stacks the three cards from top to bottom. Each gap is measured from the card just drawn, so a
// new card needs its own spacing call before it.
void show_settings_body(kavri::KitContext& context, const kavri::TextCatalog& catalog, ThemeChoice applied,
                        const AudioCardInputs& audio, EditorActionList& actions) {
    show_card(context, kavri::translate_text(catalog, "Audio"), 116,
              [&] { show_audio_card_body(context, catalog, audio, actions); });
    space_below_last_item(kCardGap);
    show_card(context, kavri::localized_kit_text(context, "appearance.label"), 98,
              [&] { return show_appearance_card_body(context, catalog, applied, actions); });
    space_below_last_item(kCardGap);
    show_card(context, kavri::translate_text(catalog, "About"), 132,
              [&] { show_about_card_body(context, catalog, actions); });
}

// Returns the response of the language row, not of the whole card. It is carried out through a
// captured variable because card_body discards whatever its rows return.
kavri::KitResponse show_appearance_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                                             ThemeChoice applied, EditorActionList& actions) {
    kavri::KitResponse language;
    card_body([&] {
        settings_appearance_rows(context, catalog, applied, actions);
        kavri::paint_separator(context);
        language = settings_language_row(context, catalog);
    });
    return language;
}

void show_about_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog, EditorActionList& actions) {
    const kavri::MessageArg version[] = {{"version", kClassVersion}};
    // The template is looked up in the kit's catalog, while the button below receives the
    // product's catalog; swapping them would look up texts in the wrong place.
    const std::string title = kavri::translate_and_format(kavri::kit_text_catalog(context), kVersionKitText, version);
    card_body([&] {
        kavri::show_settings_row_info(context, {193, title, {}}, [&] {
            return kavri::about_build_button(context, catalog, [&](const kavri::SettingsRequest& request) {
                // Turns the kit's requests into editor actions: hiding the settings becomes "show
                // no panel", and showing the build info opens its own view. Other kinds of request
                // are ignored.
                if (request.kind == kavri::SettingsRequest::Kind::HideSettings) {
                    push_editor_action(actions, action::ShowPanel{EditorPanel::None});
                } else if (request.kind == kavri::SettingsRequest::Kind::ShowAbout) {
                    push_editor_action(actions, action::SetAboutOpen{true});
                }
            });
        });
    });
}

void settings_appearance_rows(kavri::KitContext& context, const kavri::TextCatalog& catalog, ThemeChoice applied,
                              EditorActionList& actions) {
    std::array<kavri::Segment, kAppearanceOptions.size()> themes{};
    for (std::size_t i = 0; i < themes.size(); ++i) {
        themes[i] = {kavri::localized_kit_text(context, kAppearanceOptions[i].key), kAppearanceOptions[i].icon};
    }
    std::array<kavri::Segment, kAccentOptions.size()> accents{};
    for (std::size_t i = 0; i < accents.size(); ++i) {
        accents[i] = {kavri::translate_text(catalog, kAccentOptions[i].label)};
    }
    // Start from the applied bytes, not from the table, so that a byte the table does not know
    // survives unless its own row is changed.
    std::uint8_t appearance = applied.appearance();
    std::uint8_t accent = applied.accent();
    std::size_t theme = option_of(kAppearanceOptions, appearance, [](const auto& o) { return o.appearance; });
    std::size_t tint = option_of(kAccentOptions, accent, [](const auto& o) { return o.accent; });

    // The choice writes the new position into the captured index, and the row passes its true or
    // false back as control. Only on true is the position translated back into a byte.
    if (kavri::show_settings_row(context, {202, kavri::translate_text(catalog, "Theme"), {}}, [&] {
            return show_choice("theme-appearance", theme, themes);
        }).control) {
        appearance = kAppearanceOptions[theme].appearance;
    }
    kavri::paint_separator(context);
    if (kavri::show_settings_row(context, {99, kavri::translate_text(catalog, "Accent"), {}}, [&] {
            return show_choice("theme-accent", tint, accents);
        }).control) {
        accent = kAccentOptions[tint].accent;
    }
    // Both rows feed a single action, which carries the complete theme. Nothing is pushed when the
    // bytes end up equal: an applied appearance of 7 shows the first segment, but without a click
    // 7 is compared with 7.
    if (appearance != applied.appearance() || accent != applied.accent()) {
        push_editor_action(actions, action::SetTheme{with_appearance_and_accent(applied, appearance, accent)});
    }
}

// When the host fixes the language, the row that lets the user choose is replaced by one with a
// note, so there is nothing to change here. Either way the caller gets the response of the row.
kavri::KitResponse settings_language_row(kavri::KitContext& context, const kavri::TextCatalog& catalog) {
    if (!kavri::host_language_locked(context)) return kavri::show_language_row(context, "settings-language");
    const kavri::SettingsRowLabel label{196, kavri::localized_kit_text(context, "language.label"),
                                        kavri::translate_text(catalog, "Synchronized with the host software.")};
    return kavri::show_settings_row(context, label, [&] { return kavri::host_language_note(context, catalog); }).row;
}

}  // namespace sorvint
