/*
 * Lays out the audio settings as rows and turns what the user picks into editor actions. Each row
 * is drawn from the requested settings it is handed and pushes an action on a change; the
 * requested settings are not written here, so a row shows a new choice once the caller passes it
 * in. show_audio_card_body sets the order of the rows and closes with a status line, which weighs
 * the requested settings against those the device reports.
 */
#include "sorvint/views/panels/audio_card.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "kavri/access_reports.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/components/select.hpp"
#include "kavri/components/settings_row.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/icons.hpp"
#include "kavri/numeric_range.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr float kAudioRowSpacing = 8.0f;
// The most a segmented control takes in its row: 500 points available give a control 300 wide, 240
// points give 240.
constexpr float kAudioChoiceWidth = 300.0f;
constexpr kavri::IconId kEngineIcon = 165;
constexpr kavri::IconId kInputIcon = 119;
constexpr kavri::IconId kOutputIcon = 122;
constexpr kavri::IconId kRateIcon = 177;
constexpr kavri::IconId kBufferIcon = 101;
constexpr kavri::IconId kStatusIcon = 102;
constexpr float kStatusCell = 13.0f;
constexpr kavri::TextFont kStatusFont{kavri::FontFamily::Proportional, 11.0f};

std::string decimal(std::uint32_t value) { return std::to_string(value); }

// A device select's row over "System default …" and the devices.
void device_row(kavri::KitContext& context, const kavri::TextCatalog& catalog, bool input,
                std::span<const std::string> devices, const std::optional<std::string>& requested,
                EditorActionList& actions) {
    // `input` picks the labels, the icon, the select and the action together, so `devices` and
    // `requested` have to come from the same side.
    const std::vector<kavri::SelectOption> options = kavri::build_select_options(
        kavri::translate_text(catalog, input ? "System default input" : "System default output"),
        kavri::translate_text(catalog, "Follow the OS"), devices);
    // A request that names no device selects option 0, the system default.
    kavri::SelectSelection selection = requested ? kavri::find_option_index(devices, *requested) : 0;
    const kavri::SettingsRowLabel label{input ? kInputIcon : kOutputIcon,
                                        kavri::translate_text(catalog, input ? "Input" : "Output"),
                                        {}};
    // Holds references to this function's parameters, so it must not be kept beyond the call.
    const kavri::SettingsRequestSink sink = [&](const kavri::SettingsRequest& request) {
        if (input) {
            push_editor_action(actions, action::SetInputDevice{request.device});
        } else {
            push_editor_action(actions, action::SetOutputDevice{request.device});
        }
    };
    (void)kavri::show_settings_row(context, label, [&] {
        return input ? kavri::input_device_select(context, catalog, selection, options, devices, sink)
                     : kavri::output_device_select(context, catalog, selection, options, devices, sink);
    });
}

// A segmented row over `values`; the chosen value when it changed.
std::optional<std::uint32_t> value_row(kavri::KitContext& context, const kavri::SettingsRowLabel& label,
                                       std::string_view id, std::span<const std::uint32_t> values,
                                       std::span<const std::string> texts, std::uint32_t current) {
    std::vector<kavri::Segment> segments;
    for (const std::string& text : texts) segments.push_back({text});
    // A `current` that is not among the values leaves `at` at the end, so `selected` becomes
    // values.size(): with four values that is 4, one past the last segment.
    const auto at = std::find(values.begin(), values.end(), current);
    std::size_t selected = static_cast<std::size_t>(at - values.begin());
    const bool changed = kavri::show_settings_row(context, label, [&] {
                             kavri::SegmentedControl control;
                             control.id = id;
                             control = kavri::segmented_control_with_width(
                                 control, std::min(ImGui::GetContentRegionAvail().x, kAudioChoiceWidth));
                             return kavri::show_segmented_control(control, selected, segments).changed;
                         }).control;
    // The bounds check keeps the past-the-end index from above from being read out of `values`,
    // should it still stand after the control has run.
    if (!changed || selected >= values.size()) return std::nullopt;
    return values[selected];
}

}  // namespace

// The texts keep the order of `rates`, which value_row relies on to turn a segment's index back
// into a value. A rate of 48000 becomes "48000 Hz" before it is localized.
std::vector<std::string> rate_option_texts(const kavri::TextCatalog& catalog, std::span<const std::uint32_t> rates) {
    std::vector<std::string> texts;
    texts.reserve(rates.size());
    for (const std::uint32_t rate : rates) texts.push_back(localize_text(catalog, decimal(rate) + " Hz"));
    return texts;
}

// Gives nothing without a status, and a notice while the status still differs from the request.
// Once they agree it describes what is running, in the form "name · 48000 Hz · 256 frames
// (latency)".
std::optional<std::string> device_status_text(const kavri::TextCatalog& catalog, const StoredAudio& requested,
                                              const std::optional<DeviceStatus>& status) {
    if (!status) return std::nullopt;
    if (settings_differ(requested, *status)) {
        return std::string(kavri::translate_text(catalog, "Applying device settings…"));
    }
    const std::array<kavri::MessageArg, 1> frames{{{"value", decimal(status->actual_buffer_frames)}}};
    // Rate and buffer both come from the status, so the latency is that of the running device. The
    // two device fields stay empty, as only the timing is wanted.
    const StoredAudio running{std::nullopt, std::nullopt, status->actual_sample_rate, status->actual_buffer_frames};
    const std::string latency = localize_text(catalog, kavri::format_numeric_value(buffer_latency_ms(running), 1, "ms", false));
    return status->display_name + " \u00b7 " + localize_text(catalog, decimal(status->actual_sample_rate) + " Hz") +
           " \u00b7 " + kavri::translate_and_format(catalog, "{value} frames", frames) + " (" + latency + ")";
}

void paint_device_status_line(kavri::KitContext& context, std::string_view text, kavri::Color text_color,
                              kavri::Color icon_color) {
    const kavri::detail::Interaction cell = kavri::detail::interact(
        context, kavri::detail::widget_ids("device-status-icon"), kStatusCell, kStatusCell, kavri::ButtonSense::Hover);
    // The cell has been laid out by now either way; only the painting is skipped when it is out of
    // sight.
    if (cell.visible) {
        const kavri::Point c = {(cell.response.rect.left + cell.response.rect.right) / 2.0f,
                                (cell.response.rect.top + cell.response.rect.bottom) / 2.0f};
        // 6.25 points to each side of the centre make an icon 12.5 points square, which leaves a
        // quarter point free all round in the 13 point cell.
        kavri::draw_icon(kStatusIcon, kavri::Painter::for_current_window(),
                         {c.x - 6.25f, c.y - 6.25f, c.x + 6.25f, c.y + 6.25f}, kavri::detail::faded(icon_color));
    }
    ImGui::SameLine();
    // The available width is read after SameLine, so it counts only the space to the right of the
    // icon.
    const std::string shown = detail::show_elided_line(text, kStatusFont, text_color, ImGui::GetContentRegionAvail().x);
    // The report carries the text as shown, cut or not. The rectangle belongs to the last item, so
    // it has to be read before another item is added.
    kavri::KitResponse label;
    label.id = kavri::KitId::of("device-status-text");
    label.rect = detail::last_item_rect();
    kavri::report_label_info(context, label, shown);
}

void show_device_status_line(kavri::KitContext& context, std::string_view text, kavri::Color text_color,
                             kavri::Color icon_color) {
    // Holds the row to the width available now, until the function returns; the text inside is cut
    // against this edge.
    const detail::FixedWidth row(ImGui::GetContentRegionAvail().x);
    const float height = ImGui::GetFrameHeight();
    // The group is centred by the icon cell's height, not the text's: in a row 19 points high the
    // 13 point cell starts 3 points down.
    detail::centre_in_row(height, kStatusCell, [&] { paint_device_status_line(context, text, text_color, icon_color); });
}

void show_device_status_line(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                             const StoredAudio& requested, const std::optional<DeviceStatus>& status) {
    const std::optional<std::string> text = device_status_text(catalog, requested, status);
    // Leaving before the frame is opened avoids painting an empty box when there is no status.
    if (!text) return;
    // Fill and border share one colour and the border is 0 wide, so only the rounded fill shows,
    // with margins of 10 points at the sides and 6 above and below.
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    (void)detail::show_painted_frame({palette.window, palette.window, 0.0f, 7, 10.0f, 10.0f, 6.0f, 6.0f}, [&] {
        show_device_status_line(context, *text, palette.weak_text, palette.accent);
    });
}

void settings_input_row(kavri::KitContext& context, const kavri::TextCatalog& catalog, const AudioCardInputs& audio,
                        EditorActionList& actions) {
    // `true` selects the input side, which is why the input devices and the requested input go
    // with it.
    device_row(context, catalog, true, audio.inputs, audio.requested.input, actions);
}

void show_output_device_row(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                            const AudioCardInputs& audio, EditorActionList& actions) {
    device_row(context, catalog, false, audio.outputs, audio.requested.output, actions);
}

void settings_sample_rate_row(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                              const AudioCardInputs& audio, EditorActionList& actions) {
    // The same kOfferedRates serves for the texts and the values, so both lists match index by
    // index.
    const std::vector<std::string> texts = rate_option_texts(catalog, kOfferedRates);
    if (const auto rate = value_row(context, {kRateIcon, kavri::translate_text(catalog, "Sample rate"), {}},
                                    "audio-rate", kOfferedRates, texts, audio.requested.sample_rate)) {
        push_editor_action(actions, action::SetSampleRate{*rate});
    }
}

void settings_buffer_row(kavri::KitContext& context, const kavri::TextCatalog& catalog, const AudioCardInputs& audio,
                         EditorActionList& actions) {
    std::vector<std::string> texts;
    // Frame counts are shown as bare digits in the order of kOfferedBuffers, the order value_row
    // needs.
    for (const std::uint32_t frames : kOfferedBuffers) texts.push_back(decimal(frames));
    if (const auto frames = value_row(context, {kBufferIcon, kavri::translate_text(catalog, "Buffer"), {}},
                                      "audio-buffer", kOfferedBuffers, texts, audio.requested.buffer_frames)) {
        push_editor_action(actions, action::SetBufferSize{*frames});
    }
}

void show_audio_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                          const AudioCardInputs& audio, EditorActionList& actions) {
    // Only the vertical spacing changes, the horizontal one is passed back as it was. The push is
    // undone by the PopStyleVar after both branches, so an early return between them would leave
    // the style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kAudioRowSpacing});
    // Under a host there is one explanatory row and `actions` is not handed on, so this branch
    // queues nothing.
    if (audio.host_managed) {
        kavri::show_settings_row_engine(
            context, catalog,
            {kEngineIcon, kavri::translate_text(catalog, "Audio engine"),
             kavri::translate_text(
                 catalog, "Managed by the host application. Device, sample rate and buffer size follow the host.")});
    } else {
        settings_input_row(context, catalog, audio, actions);
        kavri::paint_separator(context);
        show_output_device_row(context, catalog, audio, actions);
        kavri::paint_separator(context);
        settings_sample_rate_row(context, catalog, audio, actions);
        kavri::paint_separator(context);
        settings_buffer_row(context, catalog, audio, actions);
        // Last and without a separator, since this line may draw nothing at all.
        show_device_status_line(context, catalog, audio.requested, audio.status);
    }
    ImGui::PopStyleVar();
}

}  // namespace sorvint
