/*
 * Maps a stored module kind to a newly built processor that the caller owns. The sample rate is
 * made usable once, before the choice, and handed to whichever constructor is picked. The result
 * can be null for some known kinds, while unknown numbers still produce a processor, so the two
 * cases need different handling by the caller.
 */
#include "rack/service/modules/module_factory.hpp"

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/service/modules/dynamics_modules.hpp"
#include "rack/service/modules/level_modules.hpp"
#include "rack/service/modules/pitch_tune.hpp"
#include "rack/service/modules/time_modules.hpp"
#include "rack/service/modules/tone_modules.hpp"
#include "rack/service/modules/voice_modules.hpp"

namespace rack {

// The block size is ignored, as construction depends on the rate alone. The new processor has not
// been given any control values; configure has to supply them.
std::unique_ptr<ModuleProcessor> create_module_processor(std::uint8_t kind, float rate_hz, std::size_t /*max_block*/) {
    // Constructors that apply processor_rate again get the same number back, because limiting
    // twice changes nothing.
    const float rate = processor_rate(rate_hz);
    switch (static_cast<ModuleKind>(kind)) {
        case ModuleKind::Pitch:
            return std::make_unique<PitchTuneProcessor>(rate);
        case ModuleKind::Deesser:
            return std::make_unique<DeEsserProcessor>(rate);
        case ModuleKind::Deharsh:
            return std::make_unique<DeHarshProcessor>(rate);
        case ModuleKind::Comp:
            return std::make_unique<OptoCompProcessor>(rate);
        case ModuleKind::Preamp:
            return std::make_unique<TubePreProcessor>(rate);
        case ModuleKind::Eq:
            return std::make_unique<VocalEqProcessor>(rate);
        case ModuleKind::Exciter:
            return std::make_unique<AirExciterProcessor>(rate);
        case ModuleKind::Formant:
            return std::make_unique<FormantProcessor>(rate);
        case ModuleKind::Harmonizer:
            return std::make_unique<HarmonizerProcessor>(rate);
        case ModuleKind::Doubler:
            return std::make_unique<DoublerProcessor>(rate);
        case ModuleKind::Chorus:
            return std::make_unique<DimensionModuleProcessor>(rate);
        case ModuleKind::Radio:
            return std::make_unique<RadioProcessor>(rate);
        case ModuleKind::Delay:
            return std::make_unique<VocalDelayProcessor>(rate);
        case ModuleKind::Reverb:
            return std::make_unique<VocalSpaceProcessor>(rate);
        case ModuleKind::Limiter:
            return std::make_unique<PeakLimiterProcessor>(rate);
        // These kinds have no processor to build here, so callers must test the pointer before
        // using it.
        case ModuleKind::DynamicEq:
        case ModuleKind::Expander:
        case ModuleKind::AcousticRoom:
        case ModuleKind::ResonanceSuppressor:
        case ModuleKind::StereoDetune:
            return nullptr;
        // Shares its result with the default, so a kind outside the enumeration becomes a gate and
        // not null.
        case ModuleKind::Gate:
        default:
            return std::make_unique<GateProcessor>(rate);
    }
}

}  // namespace rack
