#pragma once
// The editor's settings sheet: a kit modal titled "Settings" around three
// titled cards. Audio holds the one host-managed engine row (the host owns
// the device); Appearance the theme and accent choices and the language
// row; About the version row that leads to the About dialog. The sheet
// changes nothing itself: it queues ShowPanel, SetTheme and SetAboutOpen.
// Plain captions come from the product catalogue, dotted keys from the kit.
//
// [UI thread, inside a pass]

#include <optional>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/theme_choice.hpp"
#include "sorvint/views/panels/audio_card.hpp"

namespace sorvint {

// While `open_panel` is not None: the modal "sorvint-settings", 560 points
// wide (narrower on a small window), over show_settings_body. A close by
// its close button, Escape or a backdrop press queues ShowPanel {None}.
// Returns the sheet's rectangle while it is shown.
std::optional<kavri::Rect> show_settings_sheet(kavri::KitContext& context, EditorPanel open_panel, ThemeChoice applied,
                                               const AudioCardInputs& audio, EditorActionList& actions);

// "Audio", "Appearance" and "About", each a section title over a settings
// panel, 6 points from one card to the next title.
void show_settings_body(kavri::KitContext& context, const kavri::TextCatalog& catalog, ThemeChoice applied,
                        const AudioCardInputs& audio, EditorActionList& actions);

// The card bodies after the audio card's (audio_card.hpp); each fixes 8 points between its rows.
// Theme and accent rows, a separator, the language row; the language row's response.
kavri::KitResponse show_appearance_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                                             ThemeChoice applied, EditorActionList& actions);
void show_about_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog, EditorActionList& actions);

// "theme-appearance" (System, Light, Dark) over the applied appearance, a
// separator, "theme-accent" (Teal, Blue, Amber, Graphite for the accent
// bytes 1, 0, 2, 3); a changed choice queues SetTheme with `applied`'s
// appearance and accent bytes replaced.
void settings_appearance_rows(kavri::KitContext& context, const kavri::TextCatalog& catalog, ThemeChoice applied,
                              EditorActionList& actions);

// While the host locks the language: the read-only row with "Follows host
// app"; otherwise the kit's language row "settings-language".
kavri::KitResponse settings_language_row(kavri::KitContext& context, const kavri::TextCatalog& catalog);

}  // namespace sorvint
