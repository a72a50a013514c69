#pragma once
// An invalid track effects setting, named by the setting.

#include <cstdint>
#include <string>
#include <string_view>

namespace fx {

enum class TrackEffectsSetting : std::uint8_t {
    CompressorThreshold,
    CompressorRatio,
    CompressorAttack,
    CompressorRelease,
    CompressorKnee,
    CompressorMakeupGain,
    LowShelfGain,
    MiddleGain,
    HighShelfGain,
    SchemaVersion,
};

struct TrackEffectsError {
    TrackEffectsSetting setting;

    // The setting's name, e.g. "compressor ratio".
    std::string_view setting_name() const;
    // "invalid track effects setting: " and the name.
    std::string message() const;

    friend bool operator==(const TrackEffectsError&, const TrackEffectsError&) = default;
};

}  // namespace fx
