/*
 * Keeps a prepared processing chain in step with its rack state and sample rate, and reads the
 * chain's meters.
 */
#include "sorvint/plugin/processor/rack_engine.hpp"

namespace sorvint {

RackEngine engine_new() {
    const rack::RackState defaults = rack::rack_default();
    // Starts at 48000, so a first engine_prepare at that rate keeps this chain.
    return RackEngine{rack::prepared_chain_new(48000.0f, defaults), defaults, 48000, {}};
}

void engine_reconfigure(RackEngine& engine) {
    // Sanitised in place first, so the chain is configured from the same values the engine keeps.
    rack::rack_sanitize(engine.rack);
    rack::prepared_chain_configure(engine.chain, engine.rack);
}

void engine_prepare(RackEngine& engine, std::uint32_t sample_rate) {
    if (sample_rate == engine.sample_rate) return;
    // Built from the current rack, so a rate change keeps the settings.
    engine.chain = rack::prepared_chain_new(static_cast<float>(sample_rate), engine.rack);
    engine.sample_rate = sample_rate;
}

MeterReadings engine_meters(const RackEngine& engine) noexcept {
    const rack::ChainMeterReading r = rack::chain_meters_read(*engine.chain.meters);
    return MeterReadings{r.input_db, r.output_db, r.peak_db, r.reduction_db, r.band_levels, r.clip};
}

}  // namespace sorvint
