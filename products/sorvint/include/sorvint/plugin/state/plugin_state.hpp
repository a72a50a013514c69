#pragma once
// The component state: the whole rack as a compact little-endian blob ("ZQ01",
// a 16-bit format version 1..8, the chain from version 2, the guard-mode byte
// from version 3, then one 32-bit normalised value per host parameter the
// version knows), and its framing on a host stream (a 32-bit little-endian
// length, at most 65536 bytes). The writer picks the oldest version that holds
// the rack; the reader takes every version up to its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rack/domain/rack/rack_state.hpp"
#include "vst3/stream.h"

namespace sorvint {

inline constexpr std::array<std::uint8_t, 4> kStateTag{'Z', 'Q', '0', '1'};
inline constexpr std::uint16_t kNewestStateVersion = 8;
inline constexpr std::size_t kMaxStateBytes = 65536;
inline constexpr std::array<std::uint8_t, 4> kVoiceTag{'Z', 'Q', 'V', 'N'};
inline constexpr std::size_t kMaxVoiceNameBytes = 1024;

// The voice a saved rack was loaded as.
struct StateVoice {
    std::string name;
    bool user = false;
    bool edited = false;

    friend bool operator==(const StateVoice&, const StateVoice&) = default;
};

// The format version each optional kind arrived with, in kind order.
struct OptionalModuleVersion {
    rack::ModuleKind kind;
    std::uint16_t version;
};
inline constexpr std::array<OptionalModuleVersion, 5> kOptionalModuleVersions{{
    {rack::ModuleKind::DynamicEq, 4},
    {rack::ModuleKind::Expander, 5},
    {rack::ModuleKind::AcousticRoom, 6},
    {rack::ModuleKind::ResonanceSuppressor, 7},
    {rack::ModuleKind::StereoDetune, 8},
}};

enum class PluginStateErrorKind : std::uint8_t {
    TooShort,
    WrongTag,
    VersionZero,
    VersionTooNew,  // value: the version
    NoChainHeader,
    TooManySlots,  // value: the declared length
    ChainTruncated,
    UnknownSlot,     // value: the byte
    RepeatedModule,  // value: the kind
    BadGuardMode,
    ParametersTruncated,  // value: the version
    MissingPayload,       // value: the kind
};

struct PluginStateError {
    PluginStateErrorKind kind = PluginStateErrorKind::TooShort;
    std::uint32_t value = 0;

    // The fixed English text with its value filled in.
    std::string message() const;
    friend bool operator==(const PluginStateError&, const PluginStateError&) = default;
};

// The number of values a blob of `version` carries: the id of the enable
// switch of the first optional kind newer than it, else 225.
std::size_t param_count_for_state_version(std::uint16_t version) noexcept;

// [any-thread] The blob of a (sanitised copy of the) rack, with the voice
// record when a voice is given (a name longer than 1024 bytes is left out).
// Allocates.
std::vector<std::uint8_t> plugin_state_encode(const rack::RackState& rack, const StateVoice* voice = nullptr);

// [any-thread] The rack of a blob, laid over `base` where the blob's version
// knows less; never a partial result. Allocates nothing.
[[nodiscard]] std::expected<rack::RackState, PluginStateError> plugin_state_decode(std::span<const std::uint8_t> bytes,
                                                                                   const rack::RackState& base);

// [any-thread] The voice record of a blob that plugin_state_decode accepts;
// nothing when it has none or the record is malformed (the rack stands).
std::optional<StateVoice> plugin_state_voice(std::span<const std::uint8_t> bytes);

// [host-thread] The length prefix and the bytes. kInvalidArgument for a null
// stream or more than 65536 bytes; kResultFalse when the stream refuses bytes.
vst3_tresult write_state_stream(Vst3IBStream* stream, std::span<const std::uint8_t> bytes);
// [host-thread] Nothing for a null stream, a failed or short read, or a
// length above 65536 (no blob byte is read then).
std::optional<std::vector<std::uint8_t>> read_state_stream(Vst3IBStream* stream);

struct ComponentObject;

// [host-thread] The current rack of the exchange and its voice, encoded and written.
vst3_tresult get_state_body(ComponentObject& component, Vst3IBStream* stream);
// [host-thread] Reads, decodes over the current rack and publishes it with
// the blob's voice (or none); a refused state is marked for the editor. A
// latency change (guard mode, Pitch Tune on) while active queues a latency
// restart. Tries the engine lock once and otherwise leaves the rack to the
// next block. kInvalidArgument, with nothing changed, when nothing is read or
// the blob is refused.
vst3_tresult set_state_body(ComponentObject& component, Vst3IBStream* stream);

}  // namespace sorvint
