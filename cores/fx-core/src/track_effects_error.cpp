/*
 * Builds readable text for a rejected track effects setting, with message() adding a fixed prefix
 * to the name from setting_name().
 */
#include "fx/track_effects_error.hpp"

namespace fx {

// The views point at string literals, so they stay valid after the error object is gone.
std::string_view TrackEffectsError::setting_name() const {
    switch (setting) {
    case TrackEffectsSetting::CompressorThreshold: return "compressor threshold";
    case TrackEffectsSetting::CompressorRatio: return "compressor ratio";
    case TrackEffectsSetting::CompressorAttack: return "compressor attack";
    case TrackEffectsSetting::CompressorRelease: return "compressor release";
    case TrackEffectsSetting::CompressorKnee: return "compressor knee";
    case TrackEffectsSetting::CompressorMakeupGain: return "compressor makeup gain";
    case TrackEffectsSetting::LowShelfGain: return "low shelf gain";
    case TrackEffectsSetting::MiddleGain: return "middle gain";
    case TrackEffectsSetting::HighShelfGain: return "high shelf gain";
    case TrackEffectsSetting::SchemaVersion: return "schema version";
    case TrackEffectsSetting::SampleRate: return "sample rate";
    }
    // Reached when the stored value matches no case, such as an integer cast to the enum.
    return "unknown";
}

std::string TrackEffectsError::message() const {
    // A bad sample rate reads "invalid track effects setting: sample rate".
    return std::string("invalid track effects setting: ").append(setting_name());
}

}  // namespace fx
