/*
 * Turns a RackState into a running audio chain and processes stereo buffers through it in place.
 * prepared_chain_new creates one processor for every kind up front, so prepared_chain_configure
 * only changes order, active flags and settings. Each sub-block is averaged to mono, run through
 * the active modules, then through master gain and limiter, and finally measured. The meters are
 * atomics behind a shared pointer, so a reader can keep them and load values while processing goes
 * on. Latency is worked out either from a RackState or from the configured chain.
 */
#include "rack/service/chain/prepared_chain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rack/domain/rack/rack_chain.hpp"
#include "rack/service/modules/module_factory.hpp"
#include "rack/service/modules/pitch_tune.hpp"

namespace rack {
namespace {

constexpr std::uint8_t kBandKind = static_cast<std::uint8_t>(ModuleKind::ResonanceSuppressor);

// The largest magnitude of `samples`; infinity when any sample is not finite.
float block_peak(std::span<const float> samples) noexcept {
    float peak = 0.0f;
    for (const float x : samples) {
        const float a = std::fabs(x);
        // Written as a negated comparison so that NaN, which fails every ordering test, takes this
        // branch along with infinity.
        if (!(a <= std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
        peak = std::max(peak, a);
    }
    return peak;
}

// The running block maximum of the module reductions; a NaN sticks.
float fold_reduction(float running, float reduction) noexcept {
    // std::max could drop a NaN depending on argument order, so it is tested explicitly and
    // carried to the end of the block.
    if (std::isnan(running) || std::isnan(reduction)) return std::numeric_limits<float>::quiet_NaN();
    return std::max(running, reduction);
}

void store_bands(ChainMeters& meters, const BandLevels& bands) noexcept {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        meters.band_levels[b].centre_hz.store(bands[b].centre_hz, std::memory_order_relaxed);
        meters.band_levels[b].cut_db.store(bands[b].cut_db, std::memory_order_relaxed);
    }
}

void mono_to(std::span<const float> mono, std::span<float> left, std::span<float> right) noexcept {
    std::copy(mono.begin(), mono.end(), left.begin());
    std::copy(mono.begin(), mono.end(), right.begin());
}

void sum_to_mono(std::span<const float> left, std::span<const float> right, std::span<float> mono) noexcept {
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (left[i] + right[i]) * 0.5f;
}

// Runs the enabled modules in chain order over one sub-block; the result is
// in left and right. Returns the largest module reduction (NaN when one
// reported NaN).
float run_modules(PreparedChain& chain, std::span<float> mono, std::span<float> left, std::span<float> right) {
    // While this is false the signal lives in mono, and left and right are stale. The first stereo
    // module copies mono into both, and from then on left and right hold the signal.
    bool stereo = false;
    float reduction = 0.0f;
    for (std::size_t position = 0; position < chain.chain_len; ++position) {
        const std::size_t kind = kind_index(chain.order[position]);
        // prepared_chain_configure copies invalid kinds into order, so the range test must come
        // before active is indexed.
        if (kind >= kModuleCount || !chain.active[kind]) continue;
        ChainSlot& slot = chain.processors[kind];
        ModuleProcessor& p = *slot.processor;
        if (!stereo) {
            if (slot.mode == ChannelMode::Stereo) {
                mono_to(mono, left, right);
                p.process_stereo(left, right);
                stereo = true;
            } else {
                p.process_mono(mono);
            }
        } else if (slot.mode == ChannelMode::Mono) {
            // A mono module after a stereo one folds the signal down and copies the result back to
            // both sides, so any stereo width made earlier is lost at this point.
            sum_to_mono(left, right, mono);
            p.process_mono(mono);
            mono_to(mono, left, right);
        } else {
            p.process_stereo(left, right);
        }
        reduction = fold_reduction(reduction, p.reduction_db());
    }
    // With no stereo module in the chain the result is still in mono and has to be copied out.
    if (!stereo) mono_to(mono, left, right);
    return reduction;
}

}  // namespace

float meter_level_db(float x) noexcept {
    // Zero, negative, NaN and infinite input all read as the floor, so log10 only sees positive
    // finite values.
    if (!(x > 0.0f) || !std::isfinite(x)) return kMeterFloorDb;
    return std::max(20.0f * std::log10(x), kMeterFloorDb);
}

BandLevels meter_block_zeroed() noexcept { return BandLevels{}; }

// Allocates the scratch buffer and all processors once. Configuring comes before the reset, so the
// processors start from cleared state with the rack's settings already in place.
PreparedChain prepared_chain_new(float rate_hz, const RackState& rack) {
    const float rate = processor_rate(rate_hz);
    PreparedChain chain{
        .processors = {},
        .scratch = std::vector<float>(kChainBlockFrames, 0.0f),
        .master = fx::new_master_output_stage(rate),
        .meters = std::make_shared<ChainMeters>(),
        .chain_len = static_cast<std::uint8_t>(kModuleCount),
        .order = {},
        .active = {},
        .frames_processed = 0,
        .clip_hold_until = 0,
        .sample_rate = rate,
    };
    for (std::size_t kind = 0; kind < kModuleCount; ++kind) {
        ChainSlot& slot = chain.processors[kind];
        slot.processor = create_module_processor(static_cast<std::uint8_t>(kind), rate, kChainBlockFrames);
        slot.mode = slot.processor->channel_mode();
        chain.order[kind] = static_cast<ModuleKind>(kind);
    }
    prepared_chain_configure(chain, rack);
    prepared_chain_reset(chain);
    return chain;
}

void prepared_chain_configure(PreparedChain& chain, const RackState& rack) {
    // Clearing first leaves kinds outside the chain inactive, whatever their enabled flag says.
    chain.active.fill(0);
    chain.chain_len = static_cast<std::uint8_t>(std::min<std::size_t>(rack.chain_len, kModuleCount));
    for (std::size_t position = 0; position < chain.chain_len; ++position) {
        const ModuleKind kind = rack.chain[position];
        chain.order[position] = kind;
        if (!is_valid_kind(kind)) continue;
        chain.active[kind_index(kind)] = rack.modules[kind_index(kind)].enabled;
    }
    // All processors get their values, inactive ones too, so a module already has current settings
    // when a later configure activates it.
    for (std::size_t kind = 0; kind < kModuleCount; ++kind)
        chain.processors[kind].processor->configure(rack.modules[kind].values,
                                                    module_spec_of(static_cast<ModuleKind>(kind)));
    // The call works on a local copy, so it can't alter the rack's own settings.
    fx::PeakGuardSettings guard = rack.guard;
    fx::configure_master_output_stage(chain.master, db_to_gain(rack.master_level_db), rack.master_switch != 0,
                                      guard);
}

// Processes as many frames as the shorter buffer holds and returns that number. Longer input is
// cut into pieces of at most kChainBlockFrames, the size of the scratch buffer and the size passed
// to the module factory. Meters are stored once per piece, so after a call they describe the last
// one.
std::size_t prepared_chain_process(PreparedChain& chain, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    ChainMeters& meters = *chain.meters;
    // The clip light holds for 1.5 seconds, which is 72000 frames at 48000 Hz.
    const auto hold_frames = static_cast<std::uint64_t>(std::llround(1.5 * static_cast<double>(chain.sample_rate)));
    for (std::size_t at = 0; at < n; at += kChainBlockFrames) {
        const std::size_t frames = std::min(kChainBlockFrames, n - at);
        const std::span<float> l = left.subspan(at, frames);
        const std::span<float> r = right.subspan(at, frames);
        const std::span<float> mono(chain.scratch.data(), frames);

        // The modules start from the average of both sides: 0.8 and 0.2 give 0.5. The input level
        // is taken now because run_modules overwrites all three buffers.
        sum_to_mono(l, r, mono);
        const float input_db = meter_level_db(block_peak(mono));
        const float module_reduction = run_modules(chain, mono, l, r);

        // The gain comes before the limiter, so the limiter acts on the level after the master
        // fader.
        fx::ramp_master_gain(chain.master, l, r);
        const fx::MasterLimiterReport report = fx::run_master_limiter(chain.master, l, r, false);
        const float output_db = meter_level_db(std::max(block_peak(l), block_peak(r)));
        const float peak_db = report.true_peak_measured ? meter_level_db(report.true_peak) : output_db;

        chain.frames_processed += frames;
        // The count already includes this piece, so the hold runs from its end, and a new peak at
        // or above -0.1 dB extends it.
        if (peak_db >= -0.1f) chain.clip_hold_until = chain.frames_processed + hold_frames;

        BandLevels bands = meter_block_zeroed();
        // The bands start zeroed, so they drop to zero once the module is inactive instead of
        // keeping old cuts.
        if (chain.active[kBandKind]) chain.processors[kBandKind].processor->band_levels(bands);

        // A meter of the signal: a silent block has nothing reduced, whatever
        // a gate's floor or a compressor's last gain says.
        const float master_reduction = 0.0f - meter_level_db(report.lowest_gain);
        const float signal_reduction = input_db > kMeterFloorDb ? module_reduction : 0.0f;
        // The larger of the two reductions is shown, not their sum; a NaN from a module leaves
        // only the master's.
        const float reduction =
            std::isnan(signal_reduction) ? master_reduction : std::max(signal_reduction, master_reduction);

        meters.input_db.store(input_db, std::memory_order_relaxed);
        meters.output_db.store(output_db, std::memory_order_relaxed);
        meters.peak_db.store(peak_db, std::memory_order_relaxed);
        meters.reduction_db.store(reduction, std::memory_order_relaxed);
        store_bands(meters, bands);
        meters.clip.store(chain.frames_processed < chain.clip_hold_until, std::memory_order_relaxed);
    }
    return n;
}

void prepared_chain_reset(PreparedChain& chain) noexcept {
    for (ChainSlot& slot : chain.processors) slot.processor->reset();
    fx::reset_master_output_stage(chain.master);
    chain.frames_processed = 0;
    chain.clip_hold_until = 0;
    store_bands(*chain.meters, meter_block_zeroed());
}

std::shared_ptr<const ChainMeters> prepared_chain_meters(const PreparedChain& chain) noexcept { return chain.meters; }

// Each field is loaded on its own with relaxed order, so a reading taken during processing can mix
// values from two neighbouring blocks.
ChainMeterReading chain_meters_read(const ChainMeters& meters) noexcept {
    ChainMeterReading reading;
    reading.input_db = meters.input_db.load(std::memory_order_relaxed);
    reading.output_db = meters.output_db.load(std::memory_order_relaxed);
    reading.peak_db = meters.peak_db.load(std::memory_order_relaxed);
    reading.reduction_db = meters.reduction_db.load(std::memory_order_relaxed);
    for (std::size_t b = 0; b < reading.band_levels.size(); ++b) {
        reading.band_levels[b].centre_hz = meters.band_levels[b].centre_hz.load(std::memory_order_relaxed);
        reading.band_levels[b].cut_db = meters.band_levels[b].cut_db.load(std::memory_order_relaxed);
    }
    reading.clip = meters.clip.load(std::memory_order_relaxed);
    return reading;
}

// Works from the stored rack alone, without a prepared chain. Pitch counts only when it is both in
// the chain and enabled, the same condition under which prepared_chain_configure makes it active.
ChainLatencySources rack_latency_sources(const RackState& rack) noexcept {
    return {.true_peak_guard = rack.guard.mode == fx::GuardMode::TruePeak,
            .pitch_tune = rack_chain_contains(rack, ModuleKind::Pitch) && rack_module_enabled(rack, ModuleKind::Pitch) != 0};
}

// The delays add up because the two stages run one after the other.
std::uint32_t chain_latency_samples(const ChainLatencySources& sources, float rate_hz) noexcept {
    return (sources.true_peak_guard ? fx::kTruePeakLatency : 0) +
           (sources.pitch_tune ? pitch_tune_latency_samples(rate_hz) : 0);
}

std::uint32_t prepared_chain_latency_samples(const PreparedChain& chain) noexcept {
    return chain_latency_samples({.true_peak_guard = chain.master.settings.mode == fx::GuardMode::TruePeak,
                                  .pitch_tune = chain.active[kind_index(ModuleKind::Pitch)] != 0},
                                 chain.sample_rate);
}

}  // namespace rack
