#pragma once
// An invalid track effects setting, named by the setting, with the refused
// value for callers (it is not printed).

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
    SampleRate,
};

struct TrackEffectsError {
    TrackEffectsSetting setting;
    float value = 0.0f;  // as given; |rate| for a refused sample rate

    // The setting's name, e.g. "compressor ratio".
    std::string_view setting_name() const;
    // "invalid track effects setting: " and the name.
    std::string message() const;

    friend bool operator==(const TrackEffectsError&, const TrackEffectsError&) = default;
};

}  // namespace fx
