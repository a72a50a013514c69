// The state blob: its writer and reader, the stream framing and the bodies
// of the component's and controller's state methods.
//
// Sections: versions; error texts; encode; decode; voice record; stream;
// state bodies.

#include "sorvint/plugin/state/plugin_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "json/writer.hpp"
#include "sorvint/plugin/processor/component.hpp"

namespace sorvint {

namespace {

// Four tag bytes and two version bytes; a version 1 state has its parameters straight after them.
constexpr std::size_t kVersionOneOffset = 6;
// The stream's read and write take a signed 32-bit size, so longer buffers have to be split.
constexpr std::int32_t kLargestPiece = std::numeric_limits<std::int32_t>::max();

std::uint32_t optional_switch_id(rack::ModuleKind kind) noexcept {
    // Dereferenced without a check, so the kind passed in must have a switch parameter.
    return *rack::param_index_of({rack::ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kind), 0});
}

}  // namespace

// ---- versions ----
std::size_t param_count_for_state_version(std::uint16_t version) noexcept {
    // Relies on the table being in ascending version order and on a module's parameters starting
    // with its switch, after those of earlier versions. If the first module that is too new has
    // its switch at id 200, the state holds ids 0 to 199, so the id is also the count.
    for (const OptionalModuleVersion& entry : kOptionalModuleVersions) {
        if (entry.version > version) return optional_switch_id(entry.kind);
    }
    return rack::kParamCount;
}

// ---- error texts ----
std::string PluginStateError::message() const {
    // What `value` means depends on the error: a format number, a slot count, a slot byte or a
    // module kind. This is used for the cases that hold a kind.
    const auto kind_of = [this] { return static_cast<rack::ModuleKind>(value); };
    switch (kind) {
        case PluginStateErrorKind::TooShort:
            return "state is too short to be a Sorvint rack";
        case PluginStateErrorKind::WrongTag:
            return "state does not start with the Sorvint tag";
        case PluginStateErrorKind::VersionZero:
            return "state format 0 is not supported";
        case PluginStateErrorKind::VersionTooNew:
            return fmt::format("state format {} is newer than this build supports", value);
        case PluginStateErrorKind::NoChainHeader:
            return "state is truncated before the rack chain header";
        case PluginStateErrorKind::TooManySlots:
            return fmt::format("state declares {} rack slots, more than this build supports", value);
        case PluginStateErrorKind::ChainTruncated:
            return "state is truncated inside the rack chain";
        case PluginStateErrorKind::UnknownSlot:
            return fmt::format("state references unknown rack module slot {}", value);
        case PluginStateErrorKind::RepeatedModule:
            return fmt::format("state repeats rack module {} in the chain", rack::module_id_text(kind_of()));
        case PluginStateErrorKind::BadGuardMode:
            return "state has a missing or unsupported master guard mode";
        case PluginStateErrorKind::ParametersTruncated:
            return fmt::format("state format {} is truncated inside its parameters", value);
        case PluginStateErrorKind::MissingPayload:
            return fmt::format("state requires a {} payload for that module", rack::module_spec_of(kind_of()).name);
    }
    return "state is not a Sorvint rack";
}

// ---- encode ----
std::vector<std::uint8_t> plugin_state_encode(const rack::RackState& source, const StateVoice* voice) {
    rack::RackState rack = source;
    rack::rack_sanitize(rack);
    const bool true_peak = rack.guard.mode == fx::GuardMode::TruePeak;
    // Starts from the lowest version that can carry the guard mode. The reader refuses versions it
    // does not know, so a rack without newer features stays loadable by builds that stop at a
    // lower version.
    std::uint16_t version = true_peak ? 3 : 2;
    // Walks from the newest entry down, so the first module in use gives the highest version
    // needed and the search can stop.
    for (auto it = kOptionalModuleVersions.rbegin(); it != kOptionalModuleVersions.rend(); ++it) {
        if (rack::rack_module_in_use(rack, it->kind)) {
            version = it->version;
            break;
        }
    }
    const std::size_t count = param_count_for_state_version(version);
    const auto chain = rack::rack_chain_slots(rack);
    std::vector<std::uint8_t> out;
    // A name over the limit drops the whole voice record instead of being cut short; the rack is
    // still written.
    const bool with_voice = voice != nullptr && voice->name.size() <= kMaxVoiceNameBytes;
    // The first 7 bytes are tag, version and chain length, and the voice record has 7 of its own
    // for tag, flags and name length. With 3 slots, version 3 and 150 parameters the rack part
    // takes 7 + 3 + 1 + 600 = 611 bytes.
    out.reserve(7 + chain.size() + (version >= 3 ? 1 : 0) + 4 * count + (with_voice ? 7 + voice->name.size() : 0));
    for (const std::uint8_t byte : kStateTag) out.push_back(byte);
    out.push_back(static_cast<std::uint8_t>(version & 0xFF));
    out.push_back(static_cast<std::uint8_t>(version >> 8));
    out.push_back(static_cast<std::uint8_t>(chain.size()));
    for (const rack::ModuleKind kind : chain) out.push_back(static_cast<std::uint8_t>(kind));
    if (version >= 3) out.push_back(true_peak ? 1 : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(rack::param_get_normalized(i, rack));
        // Low byte first, whatever the machine's own order: 1.0 is 0x3F800000 and is written as 00
        // 00 80 3F. float_at reverses this.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    if (with_voice) {
        for (const std::uint8_t byte : kVoiceTag) out.push_back(byte);
        // Bit 0 marks a user voice and bit 1 an edited one, so an edited user voice gives 3.
        out.push_back(static_cast<std::uint8_t>((voice->user ? 1 : 0) | (voice->edited ? 2 : 0)));
        out.push_back(static_cast<std::uint8_t>(voice->name.size() & 0xFF));
        out.push_back(static_cast<std::uint8_t>(voice->name.size() >> 8));
        out.insert(out.end(), voice->name.begin(), voice->name.end());
    }
    return out;
}

// ---- decode ----
namespace {

float float_at(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    std::uint32_t bits = 0;
    // Starts at the highest byte and shifts down to the lowest. The caller must make sure that
    // four bytes exist from offset on.
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | bytes[offset + static_cast<std::size_t>(b)];
    return std::bit_cast<float>(bits);
}

// The normalised default of a module control, or nothing for other parameters.
std::optional<float> control_default_normalized(std::uint32_t id) noexcept {
    const rack::ParamAddress address = rack::param_address_decode(id);
    if (address.operation != rack::ParamOperation::ModuleControl) return std::nullopt;
    const auto controls = rack::module_spec_of(static_cast<rack::ModuleKind>(address.kind)).controls;
    if (address.control >= controls.size()) return std::nullopt;
    const rack::ParamSpec& spec = controls[address.control];
    return rack::param_spec_normalize(spec, spec.default_value);
}

// The plain value a parameter keeps, or null for switches and ids that address nothing.
float* plain_slot(std::uint32_t id, rack::RackState& rack) noexcept {
    const rack::ParamAddress address = rack::param_address_decode(id);
    switch (address.operation) {
        case rack::ParamOperation::ModuleControl:
            // Controls past the fixed array give null, so set_saved_value leaves such an id after
            // the plain set.
            return address.control < rack::kMaxControls ? &rack.modules[address.kind].values[address.control] : nullptr;
        case rack::ParamOperation::MasterLevel:
            return &rack.master_level_db;
        case rack::ParamOperation::PeakGuardControl:
            switch (static_cast<fx::PeakGuardControl>(address.kind)) {
                case fx::PeakGuardControl::Ceiling:
                    return &rack.guard.ceiling_db;
                case fx::PeakGuardControl::Release:
                    return &rack.guard.release_ms;
                case fx::PeakGuardControl::Hold:
                    return &rack.guard.hold_ms;
                case fx::PeakGuardControl::AutoRelease:
                    return &rack.guard.auto_release_percent;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

// Sets a saved value; when the plain value it maps to does not map back to the
// same float, the nearest plain value within a few steps of a float that does
// is kept instead, so a restored rack saves the bytes it was restored from.
void set_saved_value(std::uint32_t id, rack::RackState& rack, float value) noexcept {
    rack::param_set_normalized(id, rack, value);
    float* slot = plain_slot(id, rack);
    // Most of the work is skipped when the value already survives the round trip, or when there is
    // no plain float to adjust.
    if (slot == nullptr || rack::param_get_normalized(id, rack) == value) return;
    const float start = *slot;
    float up = start, down = start;
    // Trying one step up and one step down in turn finds the closest match first. After 16 steps
    // each way without a match, the starting value goes back in, so the search never leaves an
    // untested neighbour behind.
    for (int step = 0; step < 16; ++step) {
        *slot = up = std::nextafter(up, std::numeric_limits<float>::infinity());
        if (rack::param_get_normalized(id, rack) == value) return;
        *slot = down = std::nextafter(down, -std::numeric_limits<float>::infinity());
        if (rack::param_get_normalized(id, rack) == value) return;
    }
    *slot = start;
}

std::unexpected<PluginStateError> refuse(PluginStateErrorKind kind, std::uint32_t value = 0) {
    return std::unexpected(PluginStateError{kind, value});
}

}  // namespace

std::expected<rack::RackState, PluginStateError> plugin_state_decode(std::span<const std::uint8_t> bytes,
                                                                     const rack::RackState& base) {
    using Kind = PluginStateErrorKind;
    // Six bytes cover tag and version, which are read below without further checks.
    if (bytes.size() < 6) return refuse(Kind::TooShort);
    if (!std::equal(kStateTag.begin(), kStateTag.end(), bytes.begin())) return refuse(Kind::WrongTag);
    const auto version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    if (version == 0) return refuse(Kind::VersionZero);

    // Parameters that the state does not carry keep the value they have in `base`.
    rack::RackState result = base;
    // Versions 1 and 2 have no guard byte. They load as Live whatever mode `base` was in.
    result.guard.mode = fx::GuardMode::Live;
    std::size_t offset = kVersionOneOffset;
    std::size_t count = 145;
    if (version == 1) {
        // Version 1 stores no chain, so the base modules are placed in the order of their kind
        // numbers.
        for (std::size_t k = 0; k < rack::kBaseModuleCount; ++k) result.chain[k] = static_cast<rack::ModuleKind>(k);
        result.chain_len = static_cast<std::uint8_t>(rack::kBaseModuleCount);
        count = param_count_for_state_version(1);
    } else {
        if (version > kNewestStateVersion) return refuse(Kind::VersionTooNew, version);
        if (bytes.size() == 6) return refuse(Kind::NoChainHeader);
        const std::size_t length = bytes[6];
        // Keeps the writes to result.chain and the loop below within the number of known modules.
        if (length > rack::kModuleCount) return refuse(Kind::TooManySlots, static_cast<std::uint32_t>(length));
        // The chain needs 7 + length bytes in total. With length 3, nine bytes give 9 - 6 = 3 and
        // are refused, while ten pass. The size is at least 7 here, so the subtraction cannot
        // wrap.
        if (bytes.size() - 6 <= length) return refuse(Kind::ChainTruncated);
        std::array<bool, rack::kModuleCount> seen{};
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t byte = bytes[7 + i];
            if (byte >= rack::kModuleCount) return refuse(Kind::UnknownSlot, byte);
            // A module has a single set of values in the rack, so it may stand in the chain once.
            if (seen[byte]) return refuse(Kind::RepeatedModule, byte);
            seen[byte] = true;
            result.chain[i] = static_cast<rack::ModuleKind>(byte);
        }
        result.chain_len = static_cast<std::uint8_t>(length);
        offset = 7 + length;
        if (version >= 3) {
            // Version 3 accepts just 1, the true-peak guard, while from version 4 on 0 is accepted
            // too. A missing byte is refused in the same way.
            const bool accepted = offset < bytes.size() && (bytes[offset] == 1 || (version >= 4 && bytes[offset] == 0));
            if (!accepted) return refuse(Kind::BadGuardMode);
            result.guard.mode = bytes[offset] == 1 ? fx::GuardMode::TruePeak : fx::GuardMode::Live;
            ++offset;
            count = param_count_for_state_version(version);
            // From version 3 on, the full parameter block must be there. Shorter version 1 and 2
            // states are let through and filled in by the loop below.
            if (bytes.size() - offset < 4 * count) return refuse(Kind::ParametersTruncated, version);
        }
    }

    // Handles modules that came in after the state's version, for which it has no parameters. One
    // named in the chain is an error; the rest go back to their defaults, so that values from
    // `base` do not leak into the restored rack.
    for (const OptionalModuleVersion& entry : kOptionalModuleVersions) {
        if (entry.version <= version) continue;
        if (rack::rack_chain_contains(result, entry.kind)) {
            return refuse(Kind::MissingPayload, static_cast<std::uint32_t>(entry.kind));
        }
        result.modules[rack::kind_index(entry.kind)] = rack::module_default_values(entry.kind);
    }

    const std::uint32_t first_optional = optional_switch_id(kOptionalModuleVersions.front().kind);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 4 * static_cast<std::size_t>(i);
        float value = 0.0f;
        if (at + 4 <= bytes.size()) {
            value = float_at(bytes, at);
        } else if (rack::param_is_extended(i)) {
            value = rack::param_default_normalized(i);
        } else {
            continue;
        }
        if (i >= first_optional) {
            const auto default_normalized = control_default_normalized(i);
            // A saved value equal to the normalized default gets the exact plain default from the
            // spec. Converting it back from the normalized float could land slightly beside it.
            if (default_normalized && value == *default_normalized) {
                const rack::ParamAddress address = rack::param_address_decode(i);
                const auto kind = static_cast<rack::ModuleKind>(address.kind);
                result.modules[address.kind].values[address.control] =
                    rack::module_spec_of(kind).controls[address.control].default_value;
                continue;
            }
        }
        set_saved_value(i, result, value);
    }
    rack::rack_sanitize(result);
    return result;
}

// ---- voice record ----
std::optional<StateVoice> plugin_state_voice(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6) return std::nullopt;
    const auto version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    // Finds the end of the rack part from the header alone, without decoding it. A version 3 state
    // with 3 slots and 150 parameters ends at 7 + 3 + 1 + 600 = 611, and the voice record is
    // looked for there.
    std::size_t end = kVersionOneOffset + 4 * param_count_for_state_version(1);
    if (version >= 2) {
        if (bytes.size() < 7) return std::nullopt;
        end = 7 + bytes[6] + (version >= 3 ? 1 : 0) + 4 * param_count_for_state_version(version);
    }
    // The 7 bytes of the record's header must fit, which also makes the subtraction in the length
    // test below unable to wrap. A state that simply ends here has no voice.
    if (bytes.size() < end + 7) return std::nullopt;
    const auto record = bytes.subspan(end);
    if (!std::equal(kVoiceTag.begin(), kVoiceTag.end(), record.begin())) return std::nullopt;
    const std::uint8_t flags = record[4];
    const std::size_t length = record[5] | (record[6] << 8);
    // Unknown flag bits, an empty or overlong name and a cut-off name all count as no voice. Bytes
    // after the name are ignored.
    if ((flags & ~3u) != 0 || length == 0 || length > kMaxVoiceNameBytes || record.size() - 7 < length) {
        return std::nullopt;
    }
    std::string name(reinterpret_cast<const char*>(record.data() + 7), length);
    if (!json::is_valid_utf8(name)) return std::nullopt;
    return StateVoice{std::move(name), (flags & 1) != 0, (flags & 2) != 0};
}

// ---- stream ----
namespace {

// Writes or reads `size` bytes in pieces; false on a refused or odd piece.
template <class Call>
bool move_bytes(std::uint8_t* data, std::size_t size, Call&& call, bool accept_false) {
    std::size_t done = 0;
    while (done < size) {
        const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(size - done, kLargestPiece));
        std::int32_t moved = 0;
        const vst3_tresult result = call(data + done, piece, &moved);
        const bool result_ok = result == VST3_RESULT_OK || (accept_false && result == VST3_RESULT_FALSE);
        // A piece may move fewer bytes than asked: of 10 bytes, 4 and then 6 is fine. Zero bytes
        // ends the loop as a failure, since it would otherwise spin forever, and more than was
        // asked would carry `done` past the buffer.
        if (!result_ok || moved < 1 || moved > piece) return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

}  // namespace

vst3_tresult write_state_stream(Vst3IBStream* stream, std::span<const std::uint8_t> bytes) {
    // Checked before the first write, so a refused call leaves the stream untouched.
    if (stream == nullptr || bytes.size() > kMaxStateBytes) return VST3_INVALID_ARGUMENT;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // The length goes first, low byte first: 611 is 0x263 and becomes 63 02 00 00.
    // read_state_stream uses it to know how much to ask for.
    std::array<std::uint8_t, 4> prefix{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 24)};
    std::vector<std::uint8_t> body(bytes.begin(), bytes.end());  // the host's write takes a mutable buffer
    const auto write = [stream](std::uint8_t* at, std::int32_t size, std::int32_t* written) {
        return stream->vtbl->write(stream, at, size, written);
    };
    if (!move_bytes(prefix.data(), prefix.size(), write, false)) return VST3_RESULT_FALSE;
    if (!move_bytes(body.data(), body.size(), write, false)) return VST3_RESULT_FALSE;
    return VST3_RESULT_OK;
}

std::optional<std::vector<std::uint8_t>> read_state_stream(Vst3IBStream* stream) {
    if (stream == nullptr) return std::nullopt;
    const auto read = [stream](std::uint8_t* at, std::int32_t size, std::int32_t* got) {
        return stream->vtbl->read(stream, at, size, got);
    };
    std::array<std::uint8_t, 4> prefix{};
    // Reads accept VST3_RESULT_FALSE as long as bytes were moved; writes do not.
    if (!move_bytes(prefix.data(), prefix.size(), read, true)) return std::nullopt;
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would not fit a signed int.
    const std::uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
    // Tested before the vector is created, so a wrong prefix cannot ask for more memory than the
    // largest allowed state.
    if (length > kMaxStateBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(length, 0);
    if (!move_bytes(bytes.data(), bytes.size(), read, true)) return std::nullopt;
    return bytes;
}

// ---- state bodies ----
vst3_tresult get_state_body(ComponentObject& component, Vst3IBStream* stream) {
    if (stream == nullptr) return VST3_INVALID_ARGUMENT;
    HostControls& controls = *component.controls;
    const rack::RackState rack = controls_current_rack(controls);
    std::optional<StateVoice> voice;
    // Without a voice the encoder gets a null pointer and leaves the record out.
    if (const auto state = controls_voice_state(controls)) {
        voice = StateVoice{state->voice.name, state->voice.bank == VoiceBank::User, state->edited};
    }
    return write_state_stream(stream, plugin_state_encode(rack, voice ? &*voice : nullptr));
}

vst3_tresult set_state_body(ComponentObject& component, Vst3IBStream* stream) {
    if (stream == nullptr) return VST3_INVALID_ARGUMENT;
    HostControls& controls = *component.controls;
    const auto bytes = read_state_stream(stream);
    // The current rack serves as the base, so values an old or short state lacks stay as they are.
    // A failed read is turned into an error as well, and both failures share the exit below.
    auto decoded = bytes ? plugin_state_decode(*bytes, controls_current_rack(controls))
                         : std::expected<rack::RackState, PluginStateError>(std::unexpect);
    if (!decoded) {
        // Apart from this flag nothing has changed at this point: rack, voice and engine keep
        // their state.
        controls.state_refused.store(true, std::memory_order_release);
        return VST3_INVALID_ARGUMENT;
    }
    controls.state_refused.store(false, std::memory_order_release);
    // The publish must stand on the left of the &&, since it has to run for an inactive component
    // too. The restart is queued just for an active one, and the host hears of it at a later
    // drain.
    if (controls_publish_rack(controls, *decoded) && component.active.load()) {
        queue_host_notification(*component.link, HostNotification{NotificationKind::RestartLatency, 0, 0.0});
    }
    // An edited voice is restored without a source rack, which makes controls_voice_state report
    // it as edited again. An unedited one takes the decoded rack as its source, so later edits
    // show up as a difference.
    std::optional<RackVoice> voice;
    if (const auto saved = plugin_state_voice(*bytes)) {
        voice = RackVoice{saved->name, saved->user ? VoiceBank::User : VoiceBank::Factory,
                          saved->edited ? std::nullopt : std::optional<rack::RackState>(*decoded)};
    }
    // Called even when the state holds no voice, which clears the one from before.
    controls_set_voice(controls, std::move(voice));
    // Tries to update the engine at once. If it is busy, the rack stays pending and a later
    // controls_sync_into_engine picks it up, so the result is OK either way.
    if (auto engine = component.engine.try_hold()) {
        RackEngine& e = **engine;
        if (controls_sync_into_engine(controls, e.rack)) engine_reconfigure(e);
    }
    return VST3_RESULT_OK;
}

}  // namespace sorvint
