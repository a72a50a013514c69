/*
 * Filters the stored voices and draws them as two sections, the user's own and the factory ones,
 * with a small toolbar for saving, importing and exporting. show_voices_list runs filter_voices
 * first, then draws a heading and one row per voice for each section that has entries. Rows and
 * buttons change no voice themselves: clicks are pushed onto the EditorActionList. Rows, delete
 * icons and labels also report access nodes, so the list can be read as well as seen. The bank and
 * the name together identify a voice throughout.
 */
#include "sorvint/views/panels/voices_browser.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "kavri/accessibility.hpp"
#include "kavri/buttons.hpp"
#include "kavri/contrast.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/icons.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/describe_control.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "state/name_text.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::IconId kBankImportIcon = 63;
constexpr kavri::IconId kBankExportIcon = 64;
constexpr kavri::IconId kVoiceDeleteIcon = 81;
constexpr kavri::IconId kVoiceUnreadableIcon = 133;
constexpr float kVoiceUnreadableIconSide = 13.0f;

constexpr kavri::TextFont kVoiceHeadingFont{kavri::FontFamily::Proportional, 9.5f};
constexpr kavri::TextFont kVoiceNoteFont{kavri::FontFamily::Proportional, 11.0f};
constexpr kavri::TextFont kVoiceRowFont{kavri::FontFamily::Proportional, 11.8f};
constexpr float kBankToolbarSpacing = 4.0f;
constexpr float kVoiceRowSpacing = 2.0f;
constexpr float kVoiceSectionGap = 8.0f;
constexpr float kLeastVoiceRowWidth = 60.0f;
constexpr float kVoiceDeleteIconSide = 14.0f;
// Where a row's name starts in the row; the list's labels start there too.
constexpr float kVoiceTextInset = 10.0f;

// A voice without a bank does not equal kUserBank and so counts as a factory voice, in line with
// the fallback in voice_control_ids.
bool is_user_voice_entry(const StoredVoice& voice) { return voice.bank == kUserBank; }

// The name alone is not enough, because a user voice may share its name with a factory one. The
// origin must match too, so only one of the pair is highlighted, and an unsaved current voice with
// origin None matches no row.
bool is_browser_current_voice(const StoredVoice& voice, const CurrentVoice& current) {
    const VoiceOrigin origin = is_user_voice_entry(voice) ? VoiceOrigin::User : VoiceOrigin::Factory;
    return current.origin == origin && current.name == voice.name;
}

// The ids of a row's control: the prefix, the bank and the name, so that
// equal names in the two banks stay apart.
kavri::detail::WidgetIds voice_control_ids(std::string_view prefix, const StoredVoice& voice) {
    const std::string bank = voice.bank.value_or(std::string(kFactoryBank));
    // The begin and end form is used because a string_view need not end in a null character.
    ImGui::PushID(prefix.data(), prefix.data() + prefix.size());
    ImGui::PushID(bank.data(), bank.data() + bank.size());
    // The ids must be made while both scopes are pushed; after the pops, equal names from the two
    // banks would no longer be told apart.
    const kavri::detail::WidgetIds ids = kavri::detail::widget_ids(voice.name);
    ImGui::PopID();
    ImGui::PopID();
    return ids;
}

// A label of the list, in line with the rows' names, wrapped to the list's
// width and reported as a Label node.
void voice_list_label(kavri::KitContext& kit, std::string_view text, kavri::TextFont font, kavri::Color colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + kVoiceTextInset, at.y});
    const kavri::Rect rect =
        kavri::show_wrapped_label(text, font, std::max(ImGui::GetContentRegionAvail().x, 1.0f), colour);
    kit.report_access_node(
        {kavri::detail::widget_ids(text).kit, kavri::AccessRole::Label, std::string(text), {}, false, true, rect});
}

void voice_section_heading(kavri::KitContext& kit, std::string_view text, kavri::Color colour) {
    detail::add_space(2.0f);
    voice_list_label(kit, text, kVoiceHeadingFont, colour);
    detail::add_space(3.0f);
}

// The count is that of the filtered list: three matches under YOURS read "YOURS (3)".
std::string counted_voice_heading(std::string_view heading, std::size_t count) {
    return std::string(heading) + " (" + std::to_string(count) + ")";
}

// The control's button node, made in every pass so that the list can be
// read, then described by the shell's routine.
void describe_voice_control(kavri::KitContext& kit, const kavri::KitResponse& r,
                            const ControlDescription& description) {
    // The flag means selection only for a row; for other controls the node is reported as not
    // selected.
    const bool selected = description.control == DescribedControl::VoiceRow && description.flag;
    // A node already present under this id is kept, so the control does not appear twice.
    if (kit.find_access_node(r.id) == nullptr) {
        kit.report_access_node(
            {r.id, kavri::AccessRole::Button, control_label(kit, description), {}, selected, r.enabled, r.rect});
    }
    (void)describe_control(kit, r, description);
}

// Draws the delete button beside a user voice's row. Only painting depends on visibility; the
// node, tooltip and click are handled either way.
void voice_delete_icon(kavri::KitContext& kit, const kavri::ThemePalette& palette, const StoredVoice& voice,
                       EditorActionList& actions) {
    // The prefix differs from the row's "voice-row", so the two controls of one voice keep
    // separate ids.
    const kavri::detail::Interaction i =
        kavri::detail::interact(kit, voice_control_ids("voice-delete", voice), kVoiceDeleteWidth, kVoiceDeleteHeight,
                                kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& r = i.response;
    describe_voice_control(kit, r, {DescribedControl::VoiceDelete, voice.name, false});
    if (i.visible) {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        if (r.hovered) {
            painter.fill_rect(r.rect, kavri::CornerRadius::same(5),
                              kavri::detail::faded(kavri::scale_opacity(palette.control, 0.18f)));
        }
        // The icon is centred in the click area by measuring half its side out from the middle,
        // whatever size that area has.
        const kavri::Point mid{(r.rect.left + r.rect.right) / 2.0f, (r.rect.top + r.rect.bottom) / 2.0f};
        const float half = kVoiceDeleteIconSide / 2.0f;
        kavri::draw_icon(kVoiceDeleteIcon, painter, {mid.x - half, mid.y - half, mid.x + half, mid.y + half},
                         kavri::detail::faded(r.hovered ? palette.text : palette.weak_text));
    }
    if (r.hovered) {
        kavri::show_tooltip_text(
            kavri::translate_text(text_catalog_for(kavri::read_active_language(kit)), "Delete voice"));
    }
    // The name alone is enough for this action because browser_voice_row gives the icon to user
    // voices only.
    if (r.clicked && r.enabled) push_editor_action(actions, action::AskDeleteVoice{voice.name});
}

// The error of a user voice that does not read; null for any other.
const UnreadableVoice* unreadable_entry(std::span<const UnreadableVoice> unreadable, const StoredVoice& voice) {
    // Errors are matched by name alone, so this check comes first: without it, a factory voice
    // would take on the error of a user voice with the same name.
    if (!is_user_voice_entry(voice)) return nullptr;
    const auto it = std::find_if(unreadable.begin(), unreadable.end(),
                                 [&](const UnreadableVoice& u) { return u.name == voice.name; });
    // The pointer leads into the caller's span, so it is valid only as long as that data is.
    return it == unreadable.end() ? nullptr : &*it;
}

// Draws one voice as a clickable row, with its delete icon after it if the voice is the user's. A
// null broken means the voice has no known read error.
void browser_voice_row(kavri::KitContext& kit, const kavri::ThemePalette& palette, const StoredVoice& voice,
                       const UnreadableVoice* broken, const CurrentVoice& current, EditorActionList& actions) {
    const bool selected = is_browser_current_voice(voice, current);
    const bool deletable = is_user_voice_entry(voice);
    const float available = ImGui::GetContentRegionAvail().x;
    // A deletable row gives up the icon's width and the gap before it, so both fit on one line.
    // Below 60 the row stops shrinking and may then run past the available width.
    const float width =
        std::max(deletable ? available - (kVoiceDeleteWidth + kVoiceRowSpacing) : available, kLeastVoiceRowWidth);
    const kavri::detail::Interaction i = kavri::detail::interact(kit, voice_control_ids("voice-row", voice), width,
                                                                 kVoiceRowHeight, kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& r = i.response;
    describe_voice_control(kit, r, {DescribedControl::VoiceRow, voice.name, selected});
    if (i.visible) {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const kavri::CornerRadius radius = kavri::CornerRadius::same(6);
        if (selected) {
            painter.fill_rect(r.rect, radius, kavri::detail::faded(palette.accent_tint));
        } else if (r.hovered) {
            painter.fill_rect(r.rect, radius, kavri::detail::faded(kavri::scale_opacity(palette.control, 0.75f)));
        }
        float text_left = r.rect.left + kVoiceTextInset;
        // The colour is chosen in two steps: selection decides first, then a read error overrides
        // it, so a broken voice shows the danger colour even when it is selected.
        kavri::Color ink = selected ? palette.accent_text : palette.text;
        if (broken != nullptr) {
            // A warning sign before the name, both in the danger colour.
            ink = kavri::ensure_text_contrast(palette.danger, palette.window);
            const float middle = (r.rect.top + r.rect.bottom) / 2.0f;
            const float half = kVoiceUnreadableIconSide / 2.0f;
            kavri::draw_icon(kVoiceUnreadableIcon, painter,
                             {text_left, middle - half, text_left + kVoiceUnreadableIconSide, middle + half},
                             kavri::detail::faded(ink));
            // The name moves right by 18, the icon's 13 plus a gap of 5, and so starts 28 from the
            // row's left edge instead of 10.
            text_left += kVoiceUnreadableIconSide + 5.0f;
        }
        // The text ends 8 before the right edge. In a row 200 wide the name gets 192 - 10 = 182,
        // or 192 - 28 = 164 behind a warning sign; a longer name is elided.
        const float text_width = std::max(r.rect.right - 8.0f, r.rect.left + 28.0f) - text_left;
        const kavri::ElidedText name = kavri::layout_elided_text(painter, voice.name, kVoiceRowFont, text_width);
        kavri::paint_text_galley(painter, text_left, (r.rect.top + r.rect.bottom - name.text.height) / 2.0f, name.text,
                                 kavri::detail::faded(ink));
    }
    if (r.hovered) kit.set_cursor_role(kavri::CursorRole::PointingHand);
    if (r.hovered && broken != nullptr) {
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        const std::array<kavri::MessageArg, 1> error{{{"error", broken->error}}};
        kavri::show_tooltip_text(kavri::translate_and_format(catalog, "This voice's file does not read: {error}", error));
    }
    // A click on the voice that is already current queues nothing, so it is not loaded a second
    // time.
    if (r.clicked && r.enabled && !selected) push_editor_action(actions, action::LoadVoice{voice});
    if (deletable) {
        ImGui::SameLine(0.0f, kVoiceRowSpacing);
        voice_delete_icon(kit, palette, voice, actions);
    }
    // The list sets vertical item spacing to zero, so this is the whole gap between rows.
    detail::add_space(kVoiceRowSpacing);
}

}  // namespace

// Splits the voices into user and factory lists, keeping their order within each. The search
// applies to both lists, the category to factory voices only, so choosing a category never hides
// the user's own voices.
FilteredVoices filter_voices(std::span<const StoredVoice> voices, std::string_view search, std::uint8_t category) {
    // Needle and names are both folded to lower case, so " Pop " finds "Soft Pop". A search of
    // nothing but white space leaves an empty needle, which lets each name through.
    const std::string needle = detail::fold_to_lower(trim_white_space(search));
    FilteredVoices out;
    for (const StoredVoice& voice : voices) {
        if (!needle.empty() && detail::fold_to_lower(voice.name).find(needle) == std::string::npos) continue;
        if (is_user_voice_entry(voice)) {
            out.yours.push_back(voice);
        } else if (category == kAllVoiceCategories || rack::factory_preset_category(voice.name) == category) {
            out.factory.push_back(voice);
        }
    }
    return out;
}

// Draws the bank's three buttons on one line. Each click only queues an action, so the dialog or
// file work happens elsewhere.
void show_voices_bank_toolbar(kavri::KitContext& kit, EditorActionList& actions) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    // The pop at the end has to match this push, so an early return added in between would leave
    // the spacing changed for whatever is drawn next.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kBankToolbarSpacing, kBankToolbarSpacing});
    const kavri::KitResponse save =
        kavri::show_text_button(kavri::ghost_button(kavri::translate_text(catalog, "Save")));
    if (save.hovered)
        kavri::show_tooltip_text(kavri::translate_text(catalog, "Save current vocal chain to shared preset bank"));
    if (save.clicked) push_editor_action(actions, action::OpenSaveDialog{});
    ImGui::SameLine();
    kavri::IconButtonSpec import_button;
    // The button shows only an icon, so this label is where its purpose is put into words.
    import_button.label = kavri::translate_text(catalog, "Import a .zqpreset.json file into your shared bank");
    import_button.icon = kBankImportIcon;
    if (kavri::add_icon_button(import_button).clicked) push_editor_action(actions, action::ImportVoice{});
    ImGui::SameLine();
    kavri::IconButtonSpec export_button;
    export_button.label = kavri::translate_text(catalog, "Export current vocal chain to a .zqpreset.json file");
    export_button.icon = kBankExportIcon;
    if (kavri::add_icon_button(export_button).clicked) push_editor_action(actions, action::ExportVoice{});
    ImGui::PopStyleVar();
}

void show_voices_list(kavri::KitContext& kit, std::span<const StoredVoice> voices,
                      std::span<const UnreadableVoice> unreadable, const CurrentVoice& current,
                      std::string_view search, std::uint8_t category, EditorActionList& actions) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const kavri::Color heading = palette.weak_text;
    const std::string_view trimmed = trim_white_space(search);
    const FilteredVoices lists = filter_voices(voices, search, category);
    // Vertical spacing is zero so that rows, headings and sections set their own gaps through
    // add_space.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kVoiceRowSpacing, 0.0f});
    if (!lists.yours.empty()) {
        voice_section_heading(kit, counted_voice_heading(kavri::translate_text(catalog, "YOURS"), lists.yours.size()),
                              heading);
        for (const StoredVoice& voice : lists.yours) {
            // The error is looked up for each user row; the factory rows below pass null, since
            // unreadable_entry would give null for them anyway.
            browser_voice_row(kit, palette, voice, unreadable_entry(unreadable, voice), current, actions);
        }
        detail::add_space(kVoiceSectionGap);
    } else if (trimmed.empty() && category == kAllVoiceCategories &&
               std::none_of(voices.begin(), voices.end(), is_user_voice_entry)) {
        voice_section_heading(kit, kavri::translate_text(catalog, "YOURS"), heading);
        voice_list_label(kit, kavri::translate_text(catalog, "none yet"), kVoiceNoteFont, heading);
        detail::add_space(kVoiceSectionGap);
    }
    if (!lists.factory.empty()) {
        voice_section_heading(
            kit, counted_voice_heading(kavri::translate_text(catalog, "FACTORY"), lists.factory.size()), heading);
        for (const StoredVoice& voice : lists.factory) browser_voice_row(kit, palette, voice, nullptr, current, actions);
    }
    // Shown only when both sections came out empty. The message quotes the trimmed search as
    // typed, not the lower-case form used for matching.
    if (lists.yours.empty() && lists.factory.empty()) {
        const std::array<kavri::MessageArg, 1> query{{{"query", std::string(trimmed)}}};
        const std::string text = kavri::translate_and_format(catalog, "No voice matches “{query}”", query);
        voice_list_label(kit, text, kVoiceNoteFont, heading);
    }
    ImGui::PopStyleVar();
}

// Takes the same parameters as show_voices_lists, though the toolbar needs neither the model nor
// the view.
void show_voices_toolbar(kavri::KitContext& kit, const ShellModel&, EditorViewState&, EditorActionList& actions) {
    show_voices_bank_toolbar(kit, actions);
}

// Search and category come from the view state that show_voices_rail edits, so a change there
// filters the list without any further signal.
void show_voices_lists(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       EditorActionList& actions) {
    show_voices_list(kit, model.voices, model.unreadable, model.current, view.voice_search, view.voice_category,
                     actions);
}

}  // namespace sorvint
