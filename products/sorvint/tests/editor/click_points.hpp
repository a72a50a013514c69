#pragma once
// Where the window tests click the editor at its default size (1180 x 760
// points at scale 1), in the editor's own coordinates, and the regions they
// compare. A headless test checks that each point lies in the control it is
// meant for.

#include "kavri/shapes.hpp"

namespace sorvint::testing {

inline constexpr kavri::Point kVoiceMenuHeading{200.0f, 22.0f};
inline constexpr kavri::Point kViewMenuHeading{276.0f, 22.0f};
// The View menu's "Settings…" row while the menu is open.
inline constexpr kavri::Point kSettingsMenuRow{300.0f, 110.0f};
// In the open settings sheet: the language select, and "Deutsch" in its open list.
inline constexpr kavri::Point kLanguageSelect{686.0f, 471.0f};
inline constexpr kavri::Point kGermanOption{680.0f, 656.0f};
// The side panel's tabs.
inline constexpr kavri::Point kVoicesTab{60.0f, 108.0f};
inline constexpr kavri::Point kModulesTab{170.0f, 108.0f};

// The studio rail's Peak Guard button, and its master level fader's drag
// from one point of the track to another.
inline constexpr kavri::Point kRailPeakGuardButton{1010.0f, 204.0f};
inline constexpr kavri::Point kRailLevelDragStart{1000.0f, 170.0f};
inline constexpr kavri::Point kRailLevelDragEnd{1120.0f, 170.0f};

// The title bar's band and the body right below it.
inline constexpr kavri::Rect kTitleBand{0.0f, 0.0f, 1180.0f, 44.0f};
inline constexpr kavri::Rect kBelowTitleBand{0.0f, 44.0f, 1180.0f, 88.0f};
// The open Voice menu below its heading.
inline constexpr kavri::Rect kVoiceMenuArea{190.0f, 50.0f, 330.0f, 150.0f};
// The settings sheet's card, and the side panel beside it (under the scrim;
// the rack page's effect screens move, the voices list stands still).
inline constexpr kavri::Rect kSettingsSheet{320.0f, 170.0f, 860.0f, 590.0f};
inline constexpr kavri::Rect kBesideSettingsSheet{20.0f, 240.0f, 220.0f, 700.0f};
// The side panel's tabs, and the side panel below them.
inline constexpr kavri::Rect kSideTabs{0.0f, 94.0f, 232.0f, 122.0f};
inline constexpr kavri::Rect kSidePanelBody{4.0f, 120.0f, 226.0f, 440.0f};

// The bands from the top down, and the body's three panes between the deck
// and the status bar.
inline constexpr kavri::Rect kDeckBand{0.0f, 44.0f, 1180.0f, 84.0f};
inline constexpr kavri::Rect kStatusBand{0.0f, 731.0f, 1180.0f, 760.0f};
inline constexpr kavri::Rect kVoicesPane{0.0f, 84.0f, 230.0f, 731.0f};
inline constexpr kavri::Rect kRackColumn{240.0f, 84.0f, 936.0f, 731.0f};
inline constexpr kavri::Rect kStudioRail{946.0f, 84.0f, 1180.0f, 731.0f};
// The rack page's card column, inside its scroll area.
inline constexpr kavri::Rect kRackCards{260.0f, 190.0f, 900.0f, 700.0f};

// Saving a voice: the browser's "Save", then in the open dialog its name
// field and its save button; the dialog's card, and the top of the voices
// list where a saved voice shows under "YOURS".
inline constexpr kavri::Point kBrowserSave{30.0f, 244.0f};
inline constexpr kavri::Point kSaveNameField{520.0f, 412.0f};
inline constexpr kavri::Point kSaveDialogSave{706.0f, 412.0f};
inline constexpr kavri::Rect kSaveDialog{375.0f, 320.0f, 805.0f, 440.0f};
inline constexpr kavri::Rect kVoicesList{0.0f, 268.0f, 232.0f, 332.0f};
// The rack toolbar's "Add FX", and where its list hangs while it is open.
inline constexpr kavri::Point kAddFxButton{290.0f, 108.0f};
inline constexpr kavri::Rect kAddFxListArea{262.0f, 170.0f, 470.0f, 400.0f};
// The Peak Guard popover's switch and mode rows while it is open.
inline constexpr kavri::Rect kPeakGuardPopoverArea{880.0f, 236.0f, 1120.0f, 296.0f};

}  // namespace sorvint::testing
