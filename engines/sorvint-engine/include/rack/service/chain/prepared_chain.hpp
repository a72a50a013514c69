#pragma once
// The running rack: one processor per module kind built for a sample rate,
// the master output stage and the meters the editor reads. Built on a
// set-up thread (the only allocation); configure, process and reset run on
// the host's audio thread under the engine lock and allocate nothing, lock
// nothing and call nothing of the system.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fx/outputdynamics/rack.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace rack {

// The longest stretch of frames the processors see at once.
inline constexpr std::size_t kChainBlockFrames = 1024;
// Levels below this read as it.
inline constexpr float kMeterFloorDb = -60.0f;

// Written by the audio thread after every sub-block and read by other
// threads without a lock; a reader may see fields of two different blocks.
struct ChainMeters {
    struct Band {
        std::atomic<float> centre_hz{0.0f};
        std::atomic<float> cut_db{0.0f};
    };
    std::array<Band, 4> band_levels;
    std::atomic<float> input_db{kMeterFloorDb};
    std::atomic<float> output_db{kMeterFloorDb};
    std::atomic<float> peak_db{kMeterFloorDb};
    std::atomic<float> reduction_db{0.0f};
    std::atomic<bool> clip{false};
};
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// A plain copy of the meters.
struct ChainMeterReading {
    float input_db = kMeterFloorDb;
    float output_db = kMeterFloorDb;
    float peak_db = kMeterFloorDb;
    float reduction_db = 0.0f;
    BandLevels band_levels{};
    bool clip = false;
};

struct ChainSlot {
    std::unique_ptr<ModuleProcessor> processor;
    ChannelMode mode = ChannelMode::Mono;
};

// Owned by the engine; moved, not copied.
struct PreparedChain {
    std::array<ChainSlot, kModuleCount> processors;  // by kind
    std::vector<float> scratch;                      // the mono bus, kChainBlockFrames samples
    fx::MasterOutputStage master;
    std::shared_ptr<ChainMeters> meters;
    std::uint8_t chain_len = 0;
    std::array<ModuleKind, kModuleCount> order{};
    std::array<std::uint8_t, kModuleCount> active{};  // by kind: in the chain and enabled
    std::uint64_t frames_processed = 0;
    std::uint64_t clip_hold_until = 0;
    float sample_rate = 48000.0f;
};

// Every processor at `rate_hz` (raised to at least 8000 Hz), configured from
// `rack` and reset. Allocates. [main-thread & !active]
PreparedChain prepared_chain_new(float rate_hz, const RackState& rack);

// Takes the chain order, the switches, every module's controls and the
// master from `rack`. [audio-thread & processing]
void prepared_chain_configure(PreparedChain& chain, const RackState& rack);

// Runs the rack in place over the shorter of the two buffers, in sub-blocks
// of at most kChainBlockFrames; returns the frames processed.
// [audio-thread & processing]
std::size_t prepared_chain_process(PreparedChain& chain, std::span<float> left, std::span<float> right);

// Clears every processor, the master stage, the counters and the band levels.
// [audio-thread & processing]
void prepared_chain_reset(PreparedChain& chain) noexcept;

// The band levels of a block without an active resonance suppressor. [any-thread]
BandLevels meter_block_zeroed() noexcept;

// A new shared reference to the chain's meters. [audio-thread & processing]
std::shared_ptr<const ChainMeters> prepared_chain_meters(const PreparedChain& chain) noexcept;

// The meters as plain values. [any-thread]
ChainMeterReading chain_meters_read(const ChainMeters& meters) noexcept;

// What in a rack delays the chain's output.
struct ChainLatencySources {
    bool true_peak_guard = false;  // the master stage in true-peak mode
    bool pitch_tune = false;       // the Pitch Tune module in the chain and on
    bool operator==(const ChainLatencySources&) const = default;
};

// [any-thread]
ChainLatencySources rack_latency_sources(const RackState& rack) noexcept;

// 384 for the true-peak guard plus the Pitch Tune module's delay at
// `rate_hz`. [any-thread]
std::uint32_t chain_latency_samples(const ChainLatencySources& sources, float rate_hz) noexcept;

// The latency of the chain as last configured, at its rate. [audio-thread & processing]
std::uint32_t prepared_chain_latency_samples(const PreparedChain& chain) noexcept;

// 20·log10(x) limited below at -60; zero, negative and non-finite x give -60.
// [any-thread]
float meter_level_db(float x) noexcept;

}  // namespace rack
