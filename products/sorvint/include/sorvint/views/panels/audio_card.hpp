#pragma once
// The settings sheet's audio card: the one "Audio engine" row while the host
// manages the audio (the plug-in's case), otherwise the input, output,
// sample-rate and buffer rows and the device status line. The rows queue
// the device actions; nothing here touches a device.
//
// [editor-thread, inside a pass] except the pure text builders.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/settings.hpp"

namespace sorvint {

// What the audio card reads; all outlive the call.
struct AudioCardInputs {
    bool host_managed = true;  // the host owns device, rate and buffer
    StoredAudio requested;
    std::vector<std::string> inputs;  // available device names
    std::vector<std::string> outputs;
    std::optional<DeviceStatus> status;  // none while no device runs
};

// The rates and buffer sizes the rows offer.
inline constexpr std::uint32_t kOfferedRates[] = {44100, 48000, 88200, 96000, 192000};
inline constexpr std::uint32_t kOfferedBuffers[] = {64, 128, 256, 512, 1024};

// Host-managed: the "Audio engine" row alone. Otherwise input, output,
// sample rate and buffer with a separator between neighbours, then the
// device status (nothing while no device runs).
void show_audio_card_body(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                          const AudioCardInputs& audio, EditorActionList& actions);

// "Input" (select "audio-input") and "Output" (select "audio-output") over
// "System default input" / "System default output" ("Follow the OS") and
// the devices; a choice queues SetInputDevice / SetOutputDevice, the
// system default as none.
void settings_input_row(kavri::KitContext& context, const kavri::TextCatalog& catalog, const AudioCardInputs& audio,
                        EditorActionList& actions);
void show_output_device_row(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                            const AudioCardInputs& audio, EditorActionList& actions);
// "Sample rate" ("audio-rate", kOfferedRates) and "Buffer" ("audio-buffer",
// kOfferedBuffers); a choice queues SetSampleRate / SetBufferSize.
void settings_sample_rate_row(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                              const AudioCardInputs& audio, EditorActionList& actions);
void settings_buffer_row(kavri::KitContext& context, const kavri::TextCatalog& catalog, const AudioCardInputs& audio,
                         EditorActionList& actions);

// Each rate in decimal digits, a space and "Hz", through the catalogue's number format.
std::vector<std::string> rate_option_texts(const kavri::TextCatalog& catalog, std::span<const std::uint32_t> rates);

// None without a running device; "Applying device settings…" while the
// request differs from it; else "<device> · <rate> Hz · <n> frames (<ms> ms)",
// the latency with one decimal (a rate of 0 counting as 1).
std::optional<std::string> device_status_text(const kavri::TextCatalog& catalog, const StoredAudio& requested,
                                              const std::optional<DeviceStatus>& status);

// The status text in a frame of the window colour (margins 10 and 6, radius
// 7) around show_device_status_line; nothing without a running device.
void show_device_status_line(kavri::KitContext& context, const kavri::TextCatalog& catalog,
                             const StoredAudio& requested, const std::optional<DeviceStatus>& status);
// One row across the available width: paint_device_status_line.
void show_device_status_line(kavri::KitContext& context, std::string_view text, kavri::Color text_color,
                             kavri::Color icon_color);
// A 13 × 13 cell with icon 102 (12.5 points) in `icon_color`, then `text`
// at 11 points on one line, cut with "…".
void paint_device_status_line(kavri::KitContext& context, std::string_view text, kavri::Color text_color,
                              kavri::Color icon_color);

}  // namespace sorvint
