#pragma once
// What a view asks of the editor during a frame. Views queue actions with
// push_editor_action; the editor state executes the list in queue order
// after the views have drawn, then empties it. [editor-thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/state/settings.hpp"
#include "sorvint/state/theme_choice.hpp"

namespace sorvint {

// The editor's panels: none, or the settings sheet.
enum class EditorPanel : std::uint8_t { None = 0, Settings = 1 };

// Equal when the operation is, with the bytes and index that operation uses.
bool param_address_same(const rack::ParamAddress& a, const rack::ParamAddress& b) noexcept;

// The variants, in this order. Equality: the same variant and payload, floats
// as numbers (a NaN equals nothing), texts by content.
namespace action {

struct SelectModule {
    rack::ModuleKind kind;
    bool operator==(const SelectModule&) const = default;
};
struct SetModuleEnabled {
    bool enabled;
    rack::ModuleKind kind;
    bool operator==(const SetModuleEnabled&) const = default;
};
// Every control of the module back to its catalogue default.
struct ResetModule {
    rack::ModuleKind kind;
    bool operator==(const ResetModule&) const = default;
};
// Asks whether to replace the rack with the default chain.
struct ResetChain {
    bool operator==(const ResetChain&) const = default;
};
struct AddModule {
    rack::ModuleKind kind;
    bool operator==(const AddModule&) const = default;
};
struct RemoveModule {
    rack::ModuleKind kind;
    bool operator==(const RemoveModule&) const = default;
};
// To chain place `position` (limited to the last place).
struct MoveModule {
    std::size_t position;
    rack::ModuleKind kind;
    bool operator==(const MoveModule&) const = default;
};
struct SwapModules {
    rack::ModuleKind a;
    rack::ModuleKind b;
    bool operator==(const SwapModules&) const = default;
};
// A plain value in the control's own unit.
struct SetModuleControl {
    std::size_t control;
    float value;
    rack::ModuleKind kind;
    bool operator==(const SetModuleControl&) const = default;
};
// A drag of the addressed parameter starts.
struct BeginParamEdit {
    rack::ParamAddress address;
    bool operator==(const BeginParamEdit& other) const { return param_address_same(address, other.address); }
};
struct EndParamEdit {
    rack::ParamAddress address;
    bool operator==(const EndParamEdit& other) const { return param_address_same(address, other.address); }
};
struct SetMasterLevel {
    float level_db;
    bool operator==(const SetMasterLevel&) const = default;
};
struct SetMasterEnabled {
    bool on;
    bool operator==(const SetMasterEnabled&) const = default;
};
struct SetGuardMode {
    fx::GuardMode mode;
    bool operator==(const SetGuardMode&) const = default;
};
// `normalized` on the host's 0..1 scale.
struct SetGuardControl {
    float normalized;
    fx::PeakGuardControl index;
    bool operator==(const SetGuardControl&) const = default;
};
struct ToggleBypass {
    bool operator==(const ToggleBypass&) const = default;
};
struct ToggleAbSlot {
    bool operator==(const ToggleAbSlot&) const = default;
};
struct CopyActiveSlot {
    bool operator==(const CopyActiveSlot&) const = default;
};
struct ShowPanel {
    EditorPanel panel;
    bool operator==(const ShowPanel&) const = default;
};
struct SetSaveDialogOpen {
    bool open;
    bool operator==(const SetSaveDialogOpen&) const = default;
};
struct OpenSaveDialog {
    bool operator==(const OpenSaveDialog&) const = default;
};
struct UpdateCurrentVoice {
    bool operator==(const UpdateCurrentVoice&) const = default;
};
struct EditVoiceName {
    std::string text;
    bool operator==(const EditVoiceName&) const = default;
};
// `voice.bank` is "factory" or "user".
struct LoadVoice {
    StoredVoice voice;
    bool operator==(const LoadVoice&) const = default;
};
struct SaveVoiceAs {
    std::string name;
    bool operator==(const SaveVoiceAs&) const = default;
};
struct AskDeleteVoice {
    std::string name;
    bool operator==(const AskDeleteVoice&) const = default;
};
struct ImportVoice {
    bool operator==(const ImportVoice&) const = default;
};
struct ExportVoice {
    bool operator==(const ExportVoice&) const = default;
};
struct ConfirmPending {
    bool operator==(const ConfirmPending&) const = default;
};
struct CancelPending {
    bool operator==(const CancelPending&) const = default;
};
struct RequestClose {
    bool operator==(const RequestClose&) const = default;
};
struct SetAboutOpen {
    bool open;
    bool operator==(const SetAboutOpen&) const = default;
};
struct OpenPresetFolder {
    bool operator==(const OpenPresetFolder&) const = default;
};
struct Undo {
    bool operator==(const Undo&) const = default;
};
struct Redo {
    bool operator==(const Redo&) const = default;
};
struct SetTheme {
    ThemeChoice choice;
    bool operator==(const SetTheme&) const = default;
};
// The audio device choices of a device the editor runs itself; none: the system default.
struct SetInputDevice {
    std::optional<std::string> name;
    bool operator==(const SetInputDevice&) const = default;
};
struct SetOutputDevice {
    std::optional<std::string> name;
    bool operator==(const SetOutputDevice&) const = default;
};
struct SetSampleRate {
    std::uint32_t rate_hz;
    bool operator==(const SetSampleRate&) const = default;
};
struct SetBufferSize {
    std::uint32_t frames;
    bool operator==(const SetBufferSize&) const = default;
};
struct RestartAudio {
    bool operator==(const RestartAudio&) const = default;
};

}  // namespace action

using EditorAction =
    std::variant<action::SelectModule, action::SetModuleEnabled, action::ResetModule, action::ResetChain,
                 action::AddModule, action::RemoveModule, action::MoveModule, action::SwapModules,
                 action::SetModuleControl, action::BeginParamEdit, action::EndParamEdit, action::SetMasterLevel,
                 action::SetMasterEnabled, action::SetGuardMode, action::SetGuardControl, action::ToggleBypass,
                 action::ToggleAbSlot, action::CopyActiveSlot, action::ShowPanel, action::SetSaveDialogOpen,
                 action::OpenSaveDialog, action::UpdateCurrentVoice, action::EditVoiceName, action::LoadVoice,
                 action::SaveVoiceAs, action::AskDeleteVoice, action::ImportVoice, action::ExportVoice,
                 action::ConfirmPending, action::CancelPending, action::RequestClose, action::SetAboutOpen,
                 action::OpenPresetFolder, action::Undo, action::Redo, action::SetTheme, action::SetInputDevice,
                 action::SetOutputDevice, action::SetSampleRate, action::SetBufferSize, action::RestartAudio>;

// One frame's requests, in queue order.
using EditorActionList = std::vector<EditorAction>;

// The only way views queue work: appends `action` unless an equal one is
// already in the list.
void push_editor_action(EditorActionList& list, EditorAction action);

}  // namespace sorvint
