#pragma once
// Settings rows and panels: a row of an icon, a label and an optional
// description beside (or, when narrow, above) a caller's control; the
// separator between rows; the framed panel around a group of rows; the
// language row; and the controls of the settings panel's own rows, which
// report what the user asked for as SettingsRequests.
//
// Each row runs its control exactly once per pass and returns the control's
// result with the row's response. The control sits flush right: its size is
// taken from the last pass (kept under the row's id), so a first pass or a
// changed size asks for one more frame.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kavri/components/select.hpp"
#include "kavri/contract.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

struct SettingsRowLabel {
    IconId icon = kNoIcon;
    std::string_view label;
    std::string_view description;  // empty: none
};

// The width the label column wraps its texts at: max(width - 26, 40) with
// an icon, max(width, 40) without.
float settings_row_wrap_width(const SettingsRowLabel& label, float width);
// The label column's height at `width`: the label at 13 points wrapped,
// plus 2 and the description at 11 when there is one; at least 24 with an icon.
float measure_settings_row_label(const ThemePalette& palette, const SettingsRowLabel& label, float width);
// Draws the label column (16-point icon cell, 10 points, the texts) at the
// cursor, `width` wide, vertically centred in its measured height.
void show_settings_row_label(KitContext& context, const ThemePalette& palette, const SettingsRowLabel& label,
                             float width);

// A 1-point line across the available width in the edge colour at 0.55.
void paint_separator(KitContext& context);

// Where a row lays out side by side: 440 points of available width with a
// description, 300 without.
float settings_row_breakpoint(const SettingsRowLabel& label);

template <class R>
struct SettingsRowResult {
    R control;
    KitResponse row;
};

namespace detail {
// One row; `stacked` forces the stacked layout. Runs `control` once.
KitResponse show_settings_row_frame(KitContext& context, const SettingsRowLabel& label, bool stacked,
                                    const std::function<void()>& control);

template <class Control>
auto run_settings_row(KitContext& context, const SettingsRowLabel& label, bool stacked, Control&& control) {
    using Raw = std::invoke_result_t<Control&>;
    using R = std::conditional_t<std::is_void_v<Raw>, std::monostate, Raw>;
    std::optional<R> result;
    const KitResponse row = show_settings_row_frame(context, label, stacked, [&] {
        if constexpr (std::is_void_v<Raw>) {
            control();
            result.emplace();
        } else {
            result.emplace(control());
        }
    });
    kit_check(result.has_value(), "the control row always runs");
    return SettingsRowResult<R>{std::move(*result), row};
}
}  // namespace detail

// The row, side by side at or above the breakpoint, stacked below it.
template <class Control>
auto show_settings_row(KitContext& context, const SettingsRowLabel& label, Control&& control) {
    return detail::run_settings_row(context, label, false, std::forward<Control>(control));
}

// The stacked row whatever the width: the label column, 8 points, then a
// control area of the available width × max(interactive height, 32).
template <class Control>
auto show_settings_row_controls(KitContext& context, const SettingsRowLabel& label, Control&& control) {
    return detail::run_settings_row(context, label, true, std::forward<Control>(control));
}

// The read-only "Audio engine" row: its control is the catalogue's
// "Host-managed" at 12 points.
KitResponse show_settings_row_engine(KitContext& context, const TextCatalog& catalog, const SettingsRowLabel& label);

// A read-only row whose control is the caller's.
template <class Control>
auto show_settings_row_info(KitContext& context, const SettingsRowLabel& label, Control&& control) {
    return show_settings_row(context, label, std::forward<Control>(control));
}

// The language row (icon 196, the kit text "language.label" in the active
// language): a select under `id` over the ten languages; a choice becomes
// the active language at once. The row's response, `changed` on a choice.
KitResponse show_language_row(KitContext& context, std::string_view id);

namespace detail {
void show_panel_frame(KitContext& context, const std::function<void()>& content);
}  // namespace detail

// A settings panel around `content`: margins 14 and 11, radius 10, a 1-point
// stroke; dark: the surface mixed 28 % toward the background, the edge at
// 0.8; light: the surface, the edge at 0.92. Returns what `content` returns.
template <class Content>
auto show_panel_frame(KitContext& context, Content&& content) {
    using Raw = std::invoke_result_t<Content&>;
    if constexpr (std::is_void_v<Raw>) {
        detail::show_panel_frame(context, [&] { content(); });
    } else {
        std::optional<Raw> result;
        detail::show_panel_frame(context, [&] { result.emplace(content()); });
        return std::move(*result);
    }
}

// What the settings panel's own controls ask of their owner, in the order
// they ask it.
struct SettingsRequest {
    enum class Kind : std::uint8_t { OutputDevice, InputDevice, HideSettings, ShowAbout };
    Kind kind = Kind::HideSettings;
    std::optional<std::string> device;  // the device choices: none follows the system default
    friend bool operator==(const SettingsRequest&, const SettingsRequest&) = default;
};
using SettingsRequestSink = std::function<void(SettingsRequest)>;

// The device lists' choice: index 0 the system default, i the (i − 1)-th
// name, an index past the list none.
std::optional<std::string> device_of_choice(std::span<const std::string> devices, std::uint64_t index);

// A select ("audio-output", icon 122; "audio-input", icon 119) at most 300
// points wide with the catalogue's "System default" as placeholder over
// `options`; a choice reports the device. True (done).
bool output_device_select(KitContext& context, const TextCatalog& catalog, SelectSelection& selection,
                          std::span<const SelectOption> options, std::span<const std::string> devices,
                          const SettingsRequestSink& sink);
bool input_device_select(KitContext& context, const TextCatalog& catalog, SelectSelection& selection,
                         std::span<const SelectOption> options, std::span<const std::string> devices,
                         const SettingsRequestSink& sink);
// The catalogue's "Follows host app" at 12 points. True (done).
bool host_language_note(KitContext& context, const TextCatalog& catalog);
// A medium select under `id`, at most 300 points wide, over `options`; the
// select's response (`changed` on a choice, `value` then written).
KitResponse language_select(KitContext& context, std::string_view id, UiLanguage& value,
                            std::span<const SelectOption> options);
// A ghost button with icon 132 and the catalogue's "About this build"; a
// click (pointer or keyboard) reports hide settings, then show About. True (done).
bool about_build_button(KitContext& context, const TextCatalog& catalog, const SettingsRequestSink& sink);

}  // namespace kavri
