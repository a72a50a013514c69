/*
 * Asks the user to confirm or cancel an action, optionally after typing a token, and reports the
 * decision once. Each frame show_confirm_dialog hands a body and a footer callback to show_sheet,
 * then weighs button clicks, dismissal and Enter against each other. The body sets whether
 * confirming is allowed and where the buttons end, and the footer reads both, so the body has to
 * run first. Typed text, the opening mark, the buttons' width and a held decision live in the
 * context's UI state under ids derived from the dialog's id. Reporting a decision clears the typed
 * text and the opening mark, which makes the next call a fresh opening.
 */
#include "kavri/dialogs/confirm_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/inset_panel.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/sheet.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/icons.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

// The heading icon goes beside the title, the callout icon into the detail panel.
struct KindLook {
    Tone tone;
    IconId heading;
    IconId callout;
};

// The switch has no default, so compilers that check enum switches can point out a kind added
// later; a value outside the enum gets the neutral look.
KindLook kind_look(ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::Neutral: return {Tone::Neutral, 132, 215};
    case ConfirmKind::Information: return {Tone::Accent, 132, 215};
    case ConfirmKind::Success: return {Tone::Success, 139, 215};
    case ConfirmKind::Warning: return {Tone::Warning, 133, 133};
    case ConfirmKind::Danger: return {Tone::Danger, 134, 134};
    case ConfirmKind::Delete: return {Tone::Danger, 81, 81};
    case ConfirmKind::Replace: return {Tone::Warning, 133, 54};
    case ConfirmKind::Reset: return {Tone::Warning, 93, 100};
    case ConfirmKind::Clear: return {Tone::Warning, 84, 84};
    }
    return {Tone::Neutral, 132, 215};
}

// Used only when the spec brings no title. Kinds without a title of their own share the general
// confirm text.
std::string_view default_title(const KitDialogTexts& t, ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::Delete: return t.delete_title();
    case ConfirmKind::Replace: return t.replace_title();
    case ConfirmKind::Reset: return t.reset_title();
    case ConfirmKind::Clear: return t.clear_title();
    default: return t.confirm();
    }
}

std::string_view default_action(const KitDialogTexts& t, ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::Delete: return t.delete_action();
    case ConfirmKind::Replace: return t.replace_action();
    case ConfirmKind::Reset: return t.reset_action();
    case ConfirmKind::Clear: return t.clear_action();
    default: return t.confirm();
    }
}

// The tone's colour; `callout` for the detail callout, where neutral is muted.
Color tone_colour(const ThemePalette& p, Tone tone, bool callout) {
    switch (tone) {
    case Tone::Success: return p.success;
    case Tone::Warning: return p.warning;
    case Tone::Danger: return p.danger;
    case Tone::Neutral: return callout ? p.weak_text : p.accent_text;
    default: return p.accent_text;
    }
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. The two bytes
// C3 A9 count as one.
std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Wrapped text at the cursor, `width` points wide.
void wrapped_text(KitContext& context, std::string_view text, TextFont font, Color colour, float width) {
    // A null font keeps the current one, and the pop below repeats the test so that pushes and
    // pops stay paired.
    ImFont* f = context.fonts().font_for(font.family, font.size);
    if (f != nullptr) ImGui::PushFont(f);
    // The wrap position is an x inside the window, not on the screen, hence GetCursorPosX.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(colour));
    // Passing the end pointer means the view needs no terminating zero, and a percent sign in the
    // text is not read as a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (f != nullptr) ImGui::PopFont();
}

// An Enter press of this frame without modifiers, left in the list.
bool enter_pressed(const InputEventList& events) {
    for (const InputEvent& e : events.events()) {
        const auto* key = std::get_if<KeyEvent>(&e);
        // Modifiers must equal None exactly, so Shift+Enter does not count.
        if (key != nullptr && key->pressed && key->key == Key::Enter && key->modifiers == Modifiers::None) return true;
    }
    return false;
}

// The decision held from a pass that was thrown away, with its pass.
struct HeldDecision {
    ConfirmDecision decision = ConfirmDecision::None;
    std::uint64_t pass = 0;
};

// The footer buttons' width in the last pass.
struct ButtonsWidth {
    // Zero until the footer has been measured once.
    float value = 0.0f;
};

}  // namespace

// Compares from the start and stops at the first difference. For the token DELETE, "DEL" gives 3
// matched and neither flag, "DEX" gives 2 matched of 3 typed and is wrong, and "DELETEX" is wrong
// because 7 typed exceed 6 matched. An empty token is exact while nothing is typed.
TokenMatch match_token(std::string_view token, std::string_view typed) {
    TokenMatch m;
    m.token_length = scalar_count(token);
    m.typed_length = scalar_count(typed);
    std::size_t i = 0;
    while (i < token.size() && i < typed.size()) {
        const auto lead = static_cast<unsigned char>(token[i]);
        // The lead byte tells the character's length in bytes. Whole characters are compared, so
        // two that share only a first byte do not match; substr shortens a cut-off tail instead of
        // throwing.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (token.substr(i, n) != typed.substr(i, n)) break;
        i += n;
        ++m.matched;
    }
    m.wrong = m.typed_length > m.matched;
    m.exact = m.typed_length <= m.matched && m.matched == m.token_length;
    return m;
}

Tone confirm_kind_tone(ConfirmKind kind) { return kind_look(kind).tone; }

// Carries a decision over a discarded pass. A decision made in discarded pass 7 is stored and None
// returned; pass 8 then returns it, while pass 9 would drop it as stale. Taking the record removes
// it, so it cannot be reported twice, and a new decision in the current pass goes before the held
// one.
ConfirmDecision hold_decision(KitContext& context, KitId id, ConfirmDecision decision) {
    if (context.will_discard()) {
        if (decision != ConfirmDecision::None) write_ui_state(context, id, HeldDecision{decision, context.pass()});
        return ConfirmDecision::None;
    }
    const std::optional<HeldDecision> held = take_ui_state<HeldDecision>(context, id);
    if (decision != ConfirmDecision::None) return decision;
    // Only the pass right after the one that held it reports it.
    if (held && held->pass + 1 == context.pass()) return held->decision;
    return ConfirmDecision::None;
}

TokenFieldResult show_token_field(KitContext& context, const ThemePalette& palette, KitId dialog, Tone tone,
                                  const KitDialogTexts& texts, std::string_view token, std::string& typed,
                                  bool request_focus) {
    const Painter painter = Painter::for_current_window();
    const std::string prompt = fill_placeholder(texts.type_to_confirm(), "token", token);
    // This match, from the text before this frame's edits, drives the counter and the field's
    // validation mark; the bar and the result use the one made after the field.
    TokenMatch m = match_token(token, typed);
    const Color tone_fg = tone_colour(palette, tone, false);

    const float row_width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const LaidOutText prompt_text =
        layout_plain_text(painter, prompt, {FontFamily::Proportional, 12.0f});
    const std::string count = std::to_string(m.matched) + " / " + std::to_string(m.token_length);
    const LaidOutText counter = layout_plain_text(painter, count, {FontFamily::Monospace, 11.0f});
    // Exact is tested first, so an empty token shows as success although its matched count is 0.
    const Color state = m.exact ? palette.success : m.wrong ? palette.danger : m.matched == 0 ? palette.weak_text : tone_fg;
    const float row_height = std::max(prompt_text.height, counter.height);
    ImGui::Dummy({row_width, row_height});
    paint_text_galley(painter, row.x, row.y, prompt_text, mix_color(palette.text, palette.weak_text, 0.14f));
    paint_text_galley(painter, row.x + row_width - counter.width, row.y + (row_height - counter.height) / 2.0f, counter,
                      state);
    // Takes off the spacing ImGui adds after the item, so both together make 5 points: with a
    // spacing of 4 the dummy is 1 high.
    ImGui::Dummy({1.0f, 5.0f - ImGui::GetStyle().ItemSpacing.y});

    TokenFieldResult out;
    // The dialog's id is part of the name, so fields of different dialogs do not share an ImGui
    // id.
    const std::string field_id = "confirm-typed-" + std::to_string(dialog.value());
    TextFieldOptions options;
    options.validation = m.exact ? TextFieldValidation::Valid : m.wrong ? TextFieldValidation::Invalid
                                                                        : TextFieldValidation::None;
    options.size = ButtonSize::Medium;
    options.width = std::max(ImGui::GetContentRegionAvail().x, 64.0f);
    options.id = field_id;
    options.text = &typed;
    options.hint = token;
    options.request_focus = request_focus;
    out.field = show_text_field(context, options);
    out.lost_focus = out.field.ended;

    // The field edits the string in place, so it is matched again to let this frame's last
    // keystroke unlock the confirm button at once.
    m = match_token(token, typed);
    out.exact = m.exact;
    ImGui::Dummy({1.0f, 5.0f - ImGui::GetStyle().ItemSpacing.y});

    const float bar_width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
    const ImVec2 bar = ImGui::GetCursorScreenPos();
    ImGui::Dummy({bar_width, 4.0f});
    const float cy = bar.y + 2.0f;
    const Rect track{bar.x, cy - 1.5f, bar.x + bar_width, cy + 1.5f};
    // An empty token would divide by zero below.
    const float length = m.token_length == 0 ? 1.0f : static_cast<float>(m.token_length);
    // A correct start fills by matched characters, a wrong entry by typed ones: "DEX" against
    // DELETE fills 3/6. The floor of 0.14 keeps one wrong character visible in a long token, and
    // the cap stops overlong input at the track's end.
    const float target = std::min(
        m.wrong ? std::max(0.14f, static_cast<float>(m.typed_length) / length) : static_cast<float>(m.matched) / length,
        1.0f);
    const float shown = std::clamp(smooth_toward(context, dialog.with("dk-confirm-match"), target, 20.0f), 0.0f, 1.0f);
    float fill = shown * track.width();
    // std::clamp lets NaN through, so a fill that is not a number becomes a full bar here.
    if (!std::isfinite(fill)) fill = track.width();
    if (ImGui::IsRectVisible({track.left, track.top}, {track.right, track.bottom})) {
        painter.fill_rect(track, CornerRadius::same(1),
                          mix_color(palette.surface, palette.edge, palette.dark ? 0.42f : 0.54f));
        if (fill > 0.5f) {
            painter.fill_rect({track.left, track.top, track.left + fill, track.bottom}, CornerRadius::same(1),
                              m.exact ? palette.success : m.wrong ? palette.danger : tone_fg);
        }
    }
    return out;
}

// Call it every frame while the dialog is open; None means it stays open. A null dont_ask_again
// leaves out the checkbox, otherwise the checkbox writes straight to the caller's bool.
ConfirmDecision show_confirm_dialog(KitContext& context, const ConfirmDialogSpec& spec, bool* dont_ask_again) {
    const ThemePalette palette = resolve_context_theme(context);
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    const KindLook look = kind_look(spec.kind);
    const std::string_view title = spec.title.value_or(default_title(texts, spec.kind));
    const std::string_view confirm_label = spec.confirm_label.value_or(default_action(texts, spec.kind));
    const std::string_view cancel_label = spec.cancel_label.value_or(texts.cancel());
    const KitId typed_id = spec.id.with("dk-confirm-typed");
    const KitId focused_id = spec.id.with("dk-confirm-focused");
    const KitId decision_id = spec.id.with("dk-confirm-decision");

    // A first frame of this opening: nothing held from an earlier one counts.
    const bool first = !read_ui_state<bool>(context, focused_id).value_or(false);
    if (first) clear_ui_state<HeldDecision>(context, decision_id);
    // Read before the sheet runs, because the token field may take the Enter that ends its
    // editing. The decision step below needs to know that it was pressed.
    const bool enter = enter_pressed(context.events());
    // Without a token confirming is allowed from the start; with one the body overwrites this by
    // the field's exact match.
    bool confirm_allowed = !spec.token.has_value();
    ConfirmDecision footer_decision = ConfirmDecision::None;
    bool lost_focus = false;

    float body_right = 0.0f;  // the footer's buttons end where the body does
    const auto body = [&]() -> SheetBodyCodes {
        const float width = ImGui::GetContentRegionAvail().x;
        body_right = ImGui::GetCursorScreenPos().x + width;
        show_confirm_header(palette, look.heading, look.tone, [&] {
            const float column = std::max(width - 32.0f, 80.0f);
            ImGui::Dummy({column, 9.0f - ImGui::GetStyle().ItemSpacing.y});
            wrapped_text(context, title, {FontFamily::Emphasis, 16.5f}, palette.text, column);
        });
        ImGui::Dummy({1.0f, 12.0f - ImGui::GetStyle().ItemSpacing.y});
        if (spec.detail && !spec.detail->empty()) {
            const Color colour = tone_colour(palette, look.tone, true);
            show_inset_panel(context, palette, [&] {
                ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {9.0f, ImGui::GetStyle().ItemSpacing.y});
                const ImVec2 cell = ImGui::GetCursorScreenPos();
                ImGui::Dummy({15.0f, 17.0f});
                const float cx = cell.x + 7.5f;
                const float cy = cell.y + 8.5f + 0.5f;
                draw_icon(look.callout, Painter::for_current_window(), {cx - 7.25f, cy - 7.25f, cx + 7.25f, cy + 7.25f},
                          colour);
                ImGui::SameLine();
                wrapped_text(context, *spec.detail, {FontFamily::Monospace, 12.5f}, colour,
                             std::max(ImGui::GetContentRegionAvail().x, 80.0f));
                ImGui::PopStyleVar();
            });
            ImGui::Dummy({1.0f, 12.0f - ImGui::GetStyle().ItemSpacing.y});
        }
        if (!spec.message.empty()) {
            wrapped_text(context, spec.message, {FontFamily::Proportional, 13.0f},
                         mix_color(palette.text, palette.weak_text, 0.25f), width);
        }
        if (spec.token) {
            ImGui::Dummy({1.0f, 14.0f - ImGui::GetStyle().ItemSpacing.y});
            // The text outlives the frame only in UI state: read here, edited by the field, then
            // written back.
            std::string typed = read_ui_state<std::string>(context, typed_id).value_or(std::string{});
            const TokenFieldResult field =
                show_token_field(context, palette, spec.id, look.tone, texts, *spec.token, typed, first);
            write_ui_state(context, typed_id, typed);
            confirm_allowed = field.exact;
            lost_focus = field.lost_focus;
        }
        // Also marks the opening of a dialog without a token.
        if (first) write_ui_state(context, focused_id, true);
        // The first code carries the field's loss of focus out through the sheet's outcome, where
        // it is paired with the Enter press.
        return {static_cast<std::uint8_t>(lost_focus), 0};
    };
    const KitId buttons_id = spec.id.with("dk-confirm-buttons");
    const auto footer = [&] {
        const ImVec2 row = ImGui::GetCursorScreenPos();
        if (dont_ask_again != nullptr) {
            // The 28 points are the gap between checkbox and buttons, so this style is popped only
            // after SameLine has used it.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {28.0f, ImGui::GetStyle().ItemSpacing.y});
            ImFont* f = context.fonts().font_for(FontFamily::Proportional, 12.0f);
            if (f != nullptr) ImGui::PushFont(f);
            ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(palette.weak_text));
            // ImGui hides what follows ## but still counts it in the checkbox's id.
            const std::string label = std::string(texts.dont_ask_again()) + "##dk-dont-ask";
            ImGui::Checkbox(label.c_str(), dont_ask_again);
            ImGui::PopStyleColor();
            if (f != nullptr) ImGui::PopFont();
            ImGui::SameLine();
            ImGui::PopStyleVar();
        }
        // Right-aligned by the buttons' width in the last pass.
        const float buttons = read_ui_state<ButtonsWidth>(context, buttons_id).value_or(ButtonsWidth{}).value;
        // The larger x keeps the buttons off the checkbox. With the body ending at 460 and buttons
        // 180 wide they start at 280, but at 300 if the cursor after the checkbox is already
        // there.
        ImGui::SetCursorScreenPos({std::max(body_right - buttons, ImGui::GetCursorScreenPos().x), row.y});
        ImGui::BeginGroup();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, ImGui::GetStyle().ItemSpacing.y});
        ButtonSpec cancel = secondary_button(cancel_label);
        cancel.size = ButtonSize::Medium;
        if (show_text_button(cancel).clicked) footer_decision = ConfirmDecision::Cancel;
        ImGui::SameLine();
        ButtonSpec confirm = primary_button(confirm_label);
        confirm.size = ButtonSize::Medium;
        // Tests the tone, not the kind, so both Danger and Delete get the destructive button.
        if (look.tone == Tone::Danger) confirm.kind = ButtonKind::Destructive;
        // The begin and end calls must see the same value, so confirm_allowed may not change
        // between them.
        if (!confirm_allowed) ImGui::BeginDisabled();
        if (show_text_button(confirm).clicked && confirm_allowed) footer_decision = ConfirmDecision::Confirm;
        if (!confirm_allowed) ImGui::EndDisabled();
        ImGui::PopStyleVar();
        ImGui::EndGroup();
        // After EndGroup the last item is the whole group, so this stores the width of both
        // buttons with their gap for the next pass.
        write_ui_state(context, buttons_id, ButtonsWidth{ImGui::GetItemRectSize().x});
    };
    SheetSpec sheet = dialog_with_width(confirm_sheet_spec(spec.id, std::string(texts.close()), false), 472.0f);
    // Must be the id that trigger_shake gets below, or the refused Enter would not move this
    // sheet.
    sheet.shake_id = spec.id;
    const SheetOutcome outcome = show_sheet(sheet, context, body, footer);
    // Asked after the sheet has run, so widgets inside get the first chance at Enter.
    const bool enter_left = context.events().consume_key_with(Key::Enter, Modifiers::None);

    ConfirmDecision decision = ConfirmDecision::None;
    // A clicked button outranks a dismissal, and a dismissal outranks Enter, so closing the sheet
    // cannot turn into a confirmation by key.
    if (footer_decision != ConfirmDecision::None) {
        decision = footer_decision;
    } else if (outcome.dismissed) {
        decision = ConfirmDecision::Cancel;
    } else if (enter_left || (outcome.body[0] != 0 && enter)) {
        if (confirm_allowed) {
            // With enter_cancels set, Enter cancels even when the token matches; confirming then
            // takes the button.
            decision = spec.enter_cancels ? ConfirmDecision::Cancel : ConfirmDecision::Confirm;
        } else if (spec.enter_cancels) {
            decision = ConfirmDecision::Cancel;
        } else {
            // The user meant to confirm: the dialog stays open and shakes.
            trigger_shake(context, spec.id);
        }
    }
    decision = hold_decision(context, decision_id, decision);
    // Tests the value after hold_decision, so a discarded pass keeps the typed text and the
    // opening mark until the decision is really reported.
    if (decision != ConfirmDecision::None) {
        clear_ui_state<std::string>(context, typed_id);
        clear_ui_state<bool>(context, focused_id);
    }
    return decision;
}

ConfirmDecision confirm_dialog_default(KitContext& context, const ConfirmDialogSpec& spec) {
    return show_confirm_dialog(context, spec, nullptr);
}

}  // namespace kavri
