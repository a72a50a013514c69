#pragma once
// The Software Update dialog's view for one frame: the kit sheet with the
// phase's section, the automatic-check row and the footer buttons. It reads
// a copy of the phase and returns the user's requests; it changes nothing
// shared.
//
// [UI thread]

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/tone.hpp"
#include "update/ui/dialog_texts.hpp"
#include "update/ui/update_phase.hpp"

namespace update {

// "v" and the version.
std::string version_text(std::string_view version);
// Bytes in megabytes (10^6) with one decimal and " MB": "123.5 MB".
std::string size_text(std::uint64_t bytes);
// "1.0 / 4.2 MB".
std::string download_progress_text(std::uint64_t received, std::uint64_t total);
// received / total in 0..1; 0 for a zero total.
float download_fraction(std::uint64_t received, std::uint64_t total);

// The sheet header's icon and tone for a phase.
struct PhaseHeader {
    kavri::IconId icon = 209;
    kavri::Tone tone = kavri::Tone::Accent;
};
PhaseHeader phase_header(const UpdatePhase& phase);

// The whole dialog: a 420-point sheet titled `title` with the running
// version as subtitle, closed by Escape, a click beside it or its close
// buttons.
DialogFrame show_update_sheet(kavri::KitContext& context, kavri::KitId dialog, std::string_view current_version,
                              bool automatic, const UpdatePhase& phase, const UpdateDialogTexts& texts);

// The sheet's body: the phase section and a divider (not in Idle), then the
// automatic-check row, whose toggle queues SetAutomatic.
void show_update_body(kavri::KitContext& context, std::string_view current_version, bool automatic,
                      const UpdatePhase& phase, const UpdateDialogTexts& texts, std::vector<DialogAction>& actions);

// The phase's section (nothing in Idle).
void show_phase_section(kavri::KitContext& context, std::string_view current_version, const UpdatePhase& phase,
                        const UpdateDialogTexts& texts);

// The footer row: the show-installer button (Ready), the phase's primary
// button, the close button labelled `close_label`.
void show_update_footer(const UpdatePhase& phase, const UpdateDialogTexts& texts, std::string_view close_label,
                        std::vector<DialogAction>& actions, bool& closed);

}  // namespace update
