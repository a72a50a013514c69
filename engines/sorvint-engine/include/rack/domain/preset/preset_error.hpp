#pragma once
// The error of every storage operation of the plug-in: converting preset
// documents (here), reading and writing the settings file and the preset
// bank (the plug-in's state library). Each case carries its values and
// message() gives its fixed text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace rack {

// The operation an I/O failure names: "could not <word> `<path>`: <message>".
enum class IoOperation : std::uint8_t { Read, Create, Encode, Save, Open, Lock, Delete, List };

std::string_view io_operation_word(IoOperation operation) noexcept;

struct PresetError {
    struct UnknownModule {
        std::string module_id;
    };
    struct UnknownControl {
        std::string module_id;
        std::string control_id;
    };
    struct UnsupportedPresetSchema {
        std::uint32_t found = 0;
        std::uint32_t expected = 0;
    };
    struct UnsupportedSettingsSchema {
        std::uint32_t found = 0;
        std::uint32_t expected = 0;
    };
    struct InvalidRackJson {
        std::string path;
        std::string message;
    };
    struct FactoryName {};
    struct Io {
        IoOperation operation = IoOperation::Read;
        std::string path;     // display text
        std::string message;  // the system's text, or one the operation composed
    };

    std::variant<UnknownModule, UnknownControl, UnsupportedPresetSchema, UnsupportedSettingsSchema, InvalidRackJson,
                 FactoryName, Io>
        value;

    static PresetError io(IoOperation operation, std::string path, std::string message) {
        return PresetError{Io{operation, std::move(path), std::move(message)}};
    }

    // The case's fixed text with its values filled in.
    std::string message() const;
};

}  // namespace rack
