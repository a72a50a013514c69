/*
 * Gathers the editor snapshot and the host's context into the ShellModel that the shell draws
 * from, then runs one frame with it. The model is rebuilt for each call in the active language,
 * and the actions raised while drawing are returned to the caller.
 */
#include "sorvint/views/shell/shell_model.hpp"

#include <string>

#include "kavri/i18n/language_choice.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/layout.hpp"

namespace sorvint {

ShellModel shell_model_from(const kavri::KitContext& kit, const EditorSnapshot& snapshot,
                            const ShellHostContext& host) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    ShellModel model;
    if (host.current.origin != VoiceOrigin::None) {
        model.title = host.current.name;
    } else {
        // With no current voice the title falls back to this translated text, so it is not left
        // blank.
        model.title = kavri::translate_text(catalog, "Host project");
    }
    model.status_text = kavri::translate_and_format(catalog, host.status_line.text, host.status_line.args);
    // The rate and its unit are localized as one string, while the format name is added as it
    // stands.
    model.subtitle =
        localize_text(catalog, std::to_string(snapshot.meter_rate) + " Hz") + " · " + std::string(host.format_name);
    model.format_name = std::string(host.format_name);
    // Borrowed, not copied: the model must not be used after the snapshot is gone.
    model.rack = &snapshot.rack;
    model.meters = {snapshot.input_db,     snapshot.output_db,   snapshot.peak_db,
                    snapshot.reduction_db, snapshot.band_levels, snapshot.clip};
    model.theme = host.applied_theme.value_or(ThemeChoice{});
    model.current = host.current;
    model.voices = host.voices;
    model.unreadable = host.unreadable;
    model.preset_folder_text = std::string(host.preset_folder_text);
    model.slot_b_active = host.slot_b_active;
    model.signal_moving = host.signal_moving;
    return model;
}

EditorActionList build_shell_model(kavri::KitContext& kit, const EditorSnapshot& snapshot, EditorViewState& view,
                                   const ShellHostContext& host) {
    // Set before drawing, so views that read it see the rate of this snapshot.
    view.sample_rate = snapshot.meter_rate;
    const ShellModel model = shell_model_from(kit, snapshot, host);
    EditorActionList actions = show_editor_shell(kit, model, view);
    // Cleared after the frame, so whatever was noted while drawing does not carry over into the
    // next one.
    view.text_focus = false;
    return actions;
}

}  // namespace sorvint
