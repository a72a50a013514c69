#pragma once
// What the audio thread runs: the prepared chain, the rack it was last
// configured from and its sample rate.
// Reached only through the component's engine lock.

#include <cstdint>
#include <optional>
#include <vector>

#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/chain/prepared_chain.hpp"
#include "sorvint/plugin/state/host_controls.hpp"

namespace sorvint {

struct RackEngine {
    rack::PreparedChain chain;
    rack::RackState rack;
    std::uint32_t sample_rate = 48000;
    // The right channel the chain runs on when the output bus is mono; sized
    // by setupProcessing for its largest block.
    std::vector<float> mono_output_right;
};

// [main-thread] The default rack prepared for 48000 Hz. Allocates.
RackEngine engine_new();

// [engine-lock holder, real-time safe] Sanitises the rack and configures the
// chain from it.
void engine_reconfigure(RackEngine& engine);

// [engine-lock holder, main-thread] Rebuilds the chain for a new rate;
// nothing when the rate is unchanged. Allocates.
void engine_prepare(RackEngine& engine, std::uint32_t sample_rate);

// [engine-lock holder, real-time safe] The chain's meters as the exchange keeps them.
MeterReadings engine_meters(const RackEngine& engine) noexcept;

}  // namespace sorvint
