/*
 * Lays out the kit's buttons, segmented controls, toggles, search fields and selects at fixed
 * offsets from the origin, with their values kept between frames in one function-local static. The
 * enabled and disabled rows of segments and toggles use the same values, so the disabled ones
 * mirror what is chosen above them. The modal is driven by a flag: its button sets the flag, the
 * modal is shown at the end of each frame while it is set, and a footer button or a close clears
 * it. Nothing is drawn, and the height is 0, when there is no current kit context.
 */
#include "components_section.hpp"

#include <imgui.h>

#include <array>
#include <string>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/components/search_field.hpp"
#include "kavri/components/select.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/components/toggle_switch.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

// What the section keeps between frames.
struct ComponentsState {
    bool modal_open = false;
    std::string last = "none";
    std::size_t three = 0;
    // Starts on "1/16", clear of the disabled fourth segment.
    std::size_t five = 2;
    bool daily = true;
    bool beta = false;
    std::string query;
    std::string query_off = "disabled text";
    // Counted from 0 in scale_options(): twelve major scales come first, then C, C# and D minor,
    // so 14 is "D minor".
    kavri::SelectSelection scale = 14;
    std::string scale_filter;
    kavri::SelectSelection voice;
    kavri::SelectSelection voice_off = 1;
};

// The widgets are given pointers to fields of this object, such as the query and the toggles, so
// it has to keep its address from frame to frame.
ComponentsState& state() {
    static ComponentsState s;
    return s;
}

// Runs once per frame while modal_open is set. The spec is rebuilt each time and the outcome goes
// into s.last, by one of three ways out: Cancel, Export or the modal's own close.
void show_export_modal(kavri::KitContext& kit, const kavri::ThemePalette& palette) {
    ComponentsState& s = state();
    kavri::ModalSpec spec = kavri::new_modal_spec(kavri::KitId::of("gallery-modal"), "Export Take");
    spec = kavri::modal_with_subtitle(std::move(spec), "Render the corrected vocal to a file");
    spec = kavri::modal_with_icon(std::move(spec), 57, kavri::Tone::Accent);
    spec = kavri::modal_with_width(std::move(spec), 520.0f);
    spec = kavri::modal_with_max_height(std::move(spec), 460.0f);
    // The painter is made inside the body because the body runs within the modal's window; one
    // made outside would belong to the window behind it.
    const auto body = [&] {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        // Thirty lines of 18 points take at least 540, more than the modal's maximum height of
        // 460, so the body has to scroll.
        for (int i = 1; i <= 30; ++i) {
            // Read before Dummy, which moves the cursor on to the next line. Dummy reserves the
            // space in ImGui's layout, and the text is then painted at the saved position.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy({200.0f, 18.0f});
            const std::string line = "Option line " + std::to_string(i) + " of the scrolled body";
            painter.text({at.x, at.y + 2.0f}, kavri::FontFamily::Proportional, 13.0f, palette.text, line);
        }
    };
    const auto footer = [&] {
        if (kavri::show_text_button(kavri::secondary_button("Cancel")).clicked) {
            s.last = "Cancel";
            s.modal_open = false;
        }
        ImGui::SameLine();
        if (kavri::show_text_button(kavri::primary_button("Export")).clicked) {
            s.last = "Export";
            s.modal_open = false;
        }
    };
    // Checked after the footer has run, so if a close is reported in the same frame as a footer
    // click, "closed" is what remains in s.last.
    if (kavri::show_modal(kit, spec, body, footer).closed) {
        s.last = "closed";
        s.modal_open = false;
    }
}

// A three-segment and a five-segment control (the fourth segment disabled),
// then the same pair in a disabled scope.
void show_segments_row(ComponentsState& s, bool enabled) {
    static const kavri::Segment kThree[] = {{"Original", 107}, {"Edited", 74}, {"Both"}};
    static const kavri::Segment kFive[] = {{"1/4"}, {"1/8"}, {"1/16"}, {"1/32", kavri::kNoIcon, false}, {"Free"}};
    // Called with false on the enabled pass, where it disables nothing but still needs its
    // EndDisabled.
    ImGui::BeginDisabled(!enabled);
    // The id changes with the row because both rows are drawn in one window in the same frame and
    // would otherwise clash. The value s.three is shared on purpose.
    kavri::show_segmented_control({std::nullopt, enabled ? "three" : "three-off", true, kavri::ButtonSize::Auto},
                                  s.three, kThree);
    ImGui::SameLine(0.0f, 16.0f);
    kavri::add_vertical_divider();
    ImGui::SameLine(0.0f, 16.0f);
    kavri::show_segmented_control({std::nullopt, enabled ? "five" : "five-off", false, kavri::ButtonSize::Auto}, s.five,
                                  kFive);
    ImGui::EndDisabled();
}

// Toggles with and without a label, then the same pair in a disabled scope.
void show_toggles_row(ComponentsState& s, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    // ImGui leaves the text after "##" out of the visible label but counts it in the id, so both
    // rows read the same and remain separate widgets.
    kavri::show_toggle_switch({enabled ? "Check for updates daily" : "Check for updates daily##off", &s.daily});
    ImGui::SameLine(0.0f, 24.0f);
    kavri::show_toggle_switch({enabled ? "Beta channel" : "Beta channel##off", &s.beta, kavri::ButtonSize::Auto, false});
    ImGui::EndDisabled();
}

// A search field with a shortcut hint, then a disabled one.
void show_search_row(ComponentsState& s) {
    for (const bool enabled : {true, false}) {
        kavri::SearchField field;
        field.width = 300.0f;
        field.id = enabled ? "gallery-search" : "gallery-search-off";
        // Unlike the toggles, the disabled field has a string of its own and does not mirror what
        // is typed.
        field.text = enabled ? &s.query : &s.query_off;
        field.hint = "Search options";
        field.clear_label = "Clear search";
        field.shortcut_hint = "Ctrl+F";
        ImGui::BeginDisabled(!enabled);
        kavri::show_search_field(field);
        ImGui::EndDisabled();
        ImGui::SameLine(0.0f, 24.0f);
    }
    // The last pass also ends with SameLine; this closes that line so the next item does not land
    // beside the disabled field.
    ImGui::NewLine();
}

// 40 scales: twelve roots in three modes, then four without a root.
const std::vector<kavri::SelectOption>& scale_options() {
    // Built once, with the root as the inner loop, so a scale's index is 12 times its mode plus
    // its root: G minor is 12 + 7 = 19. The options below are made from these strings, so this
    // static must come first, and it lives as long as they do.
    static const std::vector<std::string> labels = [] {
        static const std::array<const char*, 12> roots = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
        std::vector<std::string> out;
        for (const char* mode : {"major", "minor", "dorian"}) {
            for (const char* root : roots) {
                out.push_back(std::string(root) + " " + mode);
            }
        }
        for (const char* free : {"Chromatic", "Whole tone", "Blues", "Pentatonic"}) {
            out.emplace_back(free);
        }
        return out;
    }();
    static const std::vector<kavri::SelectOption> options = [] {
        std::vector<kavri::SelectOption> out;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The icon follows the mode: below 12 major, below 24 minor, then dorian. From index
            // 36, "Chromatic", the rootless scales get none.
            const kavri::IconId icon = i < 12 ? kavri::IconId{107} : i < 24 ? kavri::IconId{74} : kavri::IconId{57};
            out.push_back({std::nullopt, labels[i], i < 36 ? icon : kavri::kNoIcon, true});
        }
        return out;
    }();
    return options;
}

// A select with icons and a filter over 40 scales, one with descriptions
// (its third option disabled), and a disabled one.
void show_selects_row(ComponentsState& s) {
    static const kavri::SelectOption kVoices[] = {
        {"Natural, no formant change", "Lead vocal", kavri::kNoIcon, true},
        {"Wide, detuned pair", "Double", kavri::kNoIcon, true},
        {"Needs a harmony track", "Harmony", kavri::kNoIcon, false},
        {std::nullopt, "Whisper", kavri::kNoIcon, true},
    };
    kavri::Select scales;
    scales.id = "gallery-scale";
    scales.width = 220.0f;
    scales.icon = 57;
    // The filter text is kept in the state, as the Select itself is rebuilt every frame.
    scales.filter = kavri::SelectFilter{&s.scale_filter, "Filter scales", std::nullopt, std::nullopt};
    kavri::show_select_popup(scales, s.scale, scale_options());
    ImGui::SameLine(0.0f, 24.0f);
    kavri::Select voices;
    voices.id = "gallery-voice";
    voices.placeholder = "Choose a voice…";
    kavri::show_select_popup(voices, s.voice, kVoices);
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::BeginDisabled();
    // The same spec is used again under a new id, with its own selection, so the two selects stay
    // independent.
    voices.id = "gallery-voice-off";
    kavri::show_select_popup(voices, s.voice_off, kVoices);
    ImGui::EndDisabled();
}

}  // namespace

float draw_components_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    ComponentsState& s = state();
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Components");
    ImGui::SetCursorScreenPos({origin.x, origin.y + 28.0f});
    if (kavri::show_text_button(kavri::primary_button("Open Modal…")).clicked) {
        s.modal_open = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled();
    kavri::show_text_button(kavri::secondary_button("Open Modal (disabled)"));
    ImGui::EndDisabled();
    // Painted before the modal runs, so a new outcome appears here one frame later.
    painter.text({origin.x, origin.y + 68.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Last modal outcome: " + s.last);
    for (const bool enabled : {true, false}) {
        ImGui::SetCursorScreenPos({origin.x, origin.y + (enabled ? 96.0f : 134.0f)});
        show_segments_row(s, enabled);
        // Segments and toggles share a line: the enabled pair at 96 and the disabled one at 134
        // below the origin, with the toggles 640 to the right.
        ImGui::SetCursorScreenPos({origin.x + 640.0f, origin.y + (enabled ? 96.0f : 134.0f)});
        show_toggles_row(s, enabled);
    }
    ImGui::SetCursorScreenPos({origin.x, origin.y + 176.0f});
    show_search_row(s);
    // Two fields of 300 and two gaps of 24 end at 648, so the text at 660 clears them. It comes
    // after the field and shows this frame's typing.
    painter.text({origin.x + 660.0f, origin.y + 182.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Query: " + s.query);
    ImGui::SetCursorScreenPos({origin.x, origin.y + 220.0f});
    show_selects_row(s);
    // Tested after the button above, so a click opens the modal in the same frame.
    if (s.modal_open) {
        show_export_modal(*kit, palette);
    }
    return 260.0f;
}

}  // namespace gallery
