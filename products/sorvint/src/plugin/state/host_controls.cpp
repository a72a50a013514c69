/*
 * Holds the rack as two layers: a full rack published under a lock, and one atomic slot per
 * parameter that carries a value with the generation that wrote it. Readers copy the published
 * rack and lay newer slots over it, so a single edit takes no lock. Edits also raise change flags,
 * and a published rack waits in a hand-over box behind a pending flag; controls_sync_into_engine
 * moves both into the engine's rack. Where both rack locks are needed, the current-rack lock comes
 * before the hand-over lock. Meters, the voice and the reported latency share the same object.
 */
#include "sorvint/plugin/state/host_controls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/service/chain/prepared_chain.hpp"

namespace sorvint {

namespace {

constexpr std::uint64_t pack(float value, std::uint32_t generation) noexcept {
    // The generation fills the high 32 bits and the float's bit pattern the low 32, so one atomic
    // operation replaces both together. Value 1.0 at generation 2 gives 0x000000023F800000.
    return (static_cast<std::uint64_t>(generation) << 32) | std::bit_cast<std::uint32_t>(value);
}
constexpr float slot_value(std::uint64_t slot) noexcept {
    return std::bit_cast<float>(static_cast<std::uint32_t>(slot));
}
constexpr std::uint32_t slot_generation(std::uint64_t slot) noexcept { return static_cast<std::uint32_t>(slot >> 32); }

// Writes {value, generation} unless the slot holds a newer generation.
void store_rule(std::atomic<std::uint64_t>& slot, float value, std::uint32_t generation) noexcept {
    std::uint64_t seen = slot.load(std::memory_order_acquire);
    // A failed exchange reloads `seen`, so the generations are compared again before the next try.
    // If a newer writer got in meanwhile, the loop ends and this value is dropped.
    while (!generation_newer(slot_generation(seen), generation)) {
        if (slot.compare_exchange_weak(seen, pack(value, generation), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            return;
        }
    }
}

bool is_old(std::uint32_t counter, std::uint32_t generation) noexcept {
    // Unsigned subtraction keeps the distance right across the counter's wrap: counter 5 and
    // generation 0xFFFFFFFE are 7 apart.
    return counter - generation > kOldestGenerationDistance;
}

// Re-stamps every generation that has fallen too far behind the counter.
// Old generations move to three levels just past the limit, F < F+1 < F+2,
// chosen by their order against the applied rack and the current rack: the
// only comparisons a stored generation takes part in. Newer generations stay,
// so every order the exchange reads is kept. Skipped (and retried at a later
// call) while the current-rack or hand-over lock is busy.
void restamp_old_generations(HostControls& c) noexcept {
    const std::uint32_t counter = c.generation_counter.load(std::memory_order_acquire);
    bool any_old = is_old(counter, c.applied_generation);
    for (std::size_t i = 0; i < rack::kParamCount && !any_old; ++i) {
        any_old = is_old(counter, slot_generation(c.values[i].load(std::memory_order_relaxed)));
    }
    // With nothing old, the call ends here without touching a lock.
    if (!any_old) return;
    // Both locks are merely tried, so the caller does not wait. They are taken in the same order
    // as in controls_publish_rack and held together, so neither rack generation can change while
    // the levels are worked out.
    auto current = c.current.try_hold();
    if (!current) return;
    auto hand_over = c.hand_over.try_hold();
    if (!hand_over) return;

    // The three levels lie limit + 3, limit + 2 and limit + 1 behind the counter. Re-stamped
    // generations therefore still count as old, and later calls move them along with the counter.
    std::uint32_t floor = counter - kOldestGenerationDistance - 3;
    // controls_next_generation does not hand out 0, so the levels step round it too. A floor of
    // 0xFFFFFFFF would put the middle level on 0; three lower gives 0xFFFFFFFC to 0xFFFFFFFE.
    if (floor == 0 || floor + 1 == 0 || floor + 2 == 0) floor -= 3;
    // Copied first because level() must compare with the generations from before this pass, even
    // once the fields below are rewritten.
    const std::uint32_t applied = c.applied_generation;
    const std::uint32_t rack_generation = (*current)->generation;
    // With applied at 10 and the current rack at 20, generation 8 maps to floor, 15 to floor + 1
    // and 25 to floor + 2. A slot that overrode one of the racks before still overrides it
    // afterwards.
    const auto level = [&](std::uint32_t g) noexcept -> std::uint32_t {
        if (!generation_newer(g, applied)) return floor;
        if (!generation_newer(g, rack_generation)) return floor + 1;
        return floor + 2;
    };
    for (auto& slot : c.values) {
        std::uint64_t seen = slot.load(std::memory_order_acquire);
        if (!is_old(counter, slot_generation(seen))) continue;
        // A failed exchange means a writer stored a fresh generation: keep it.
        slot.compare_exchange_strong(seen, pack(slot_value(seen), level(slot_generation(seen))),
                                     std::memory_order_acq_rel);
    }
    // The box's generation matters only while a rack is waiting in it.
    if ((*hand_over)->rack && is_old(counter, (*hand_over)->generation)) {
        (*hand_over)->generation = level((*hand_over)->generation);
    }
    if (is_old(counter, rack_generation)) (*current)->generation = level(rack_generation);
    if (is_old(counter, applied)) c.applied_generation = level(applied);
}

// Every slot newer than `generation` laid over `target`; true when any was.
bool lay_over_newer_slots(const HostControls& c, std::uint32_t generation, rack::RackState& target) noexcept {
    bool any = false;
    for (std::uint32_t i = 0; i < rack::kParamCount; ++i) {
        const std::uint64_t slot = c.values[i].load(std::memory_order_acquire);
        if (generation_newer(slot_generation(slot), generation)) {
            rack::param_set_normalized(i, target, slot_value(slot));
            any = true;
        }
    }
    // Sanitizing runs once, after the last slot, and is skipped when nothing was laid over, so the
    // target then stays exactly as it came.
    if (any) rack::rack_sanitize(target);
    return any;
}

}  // namespace

std::shared_ptr<HostControls> controls_new(std::uint32_t sample_rate) {
    auto controls = std::make_shared<HostControls>();
    const rack::RackState defaults = rack::rack_default();
    for (std::uint32_t i = 0; i < rack::kParamCount; ++i) {
        // Slots and the current rack both start at generation 1, so no slot counts as newer than
        // the default rack until something is stored.
        controls->values[i].store(pack(rack::param_get_normalized(i, defaults), 1));
    }
    if (auto current = controls->current.hold()) {
        (*current)->generation = 1;
        (*current)->rack = defaults;
    }
    tail_watch_init(controls->tail_watch, defaults);
    controls_capture_meters(*controls, MeterReadings{});
    // Keeps the rate at 8000 or more for the latency calculations that read it; a sample_rate of 0
    // is stored as 8000.
    controls->meter_rate.store(std::max<std::uint32_t>(sample_rate, 8000));
    return controls;
}

std::uint32_t controls_next_generation(HostControls& c) noexcept {
    // fetch_add returns the old count, so adding 1 gives the number this call reserved. Concurrent
    // callers get different numbers.
    std::uint32_t g = c.generation_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    // After 0xFFFFFFFF the counter wraps to 0; a second step skips that and returns 1 if no other
    // caller got in between.
    if (g == 0) g = c.generation_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    return g;
}

void controls_set_generation_counter(HostControls& c, std::uint32_t value) noexcept {
    // The next generation handed out is value + 1, or 1 when value is 0xFFFFFFFF. Generations
    // already stored in slots and racks are left alone.
    c.generation_counter.store(value, std::memory_order_release);
}

void controls_store_applied(HostControls& c, std::uint32_t index, float value) noexcept {
    if (index >= rack::kParamCount) return;
    const float clean = sanitize_parameter_value(index, value);
    // No change flag is raised here, so controls_sync_into_engine will not copy this value for the
    // caller's sake. Callers that want the engine updated go through controls_set_normalized.
    store_rule(c.values[index], clean, controls_next_generation(c));
}

void controls_set_normalized(HostControls& c, std::uint32_t index, float value) noexcept {
    if (index >= rack::kParamCount) return;
    controls_store_applied(c, index, value);
    // The order is value, then the parameter's flag, then the shared flag. The sync reads them the
    // other way round, so once it sees the shared flag it also finds the parameter flag and the
    // value.
    c.changed[index].store(1, std::memory_order_release);
    c.any_changed.store(1, std::memory_order_release);
}

bool controls_set_normalized_reporting_latency(HostControls& c, std::uint32_t index, float value) {
    // The range check comes first so that an unknown index is not decoded. Parameters other than
    // module switches skip the two rack rebuilds and report no latency change.
    if (index >= rack::kParamCount ||
        rack::param_address_decode(index).operation != rack::ParamOperation::ModuleSwitch) {
        controls_set_normalized(c, index, value);
        return false;
    }
    const rack::ChainLatencySources before = rack::rack_latency_sources(controls_current_rack(c));
    controls_set_normalized(c, index, value);
    return rack::rack_latency_sources(controls_current_rack(c)) != before;
}

bool controls_publish_rack(HostControls& c, rack::RackState rack) {
    rack::rack_sanitize(rack);
    // The generation is taken before the slots are written, so an edit that draws a later number
    // during the loop wins in store_rule. One number covers the whole rack, which puts its slots
    // level with the rack itself.
    const std::uint32_t g = controls_next_generation(c);
    for (std::uint32_t i = 0; i < rack::kParamCount; ++i) {
        store_rule(c.values[i], rack::param_get_normalized(i, rack), g);
    }
    auto current = c.current.hold();
    if (!current) return false;
    // Two publishers can reach the lock in the opposite order to their generations. If the current
    // rack is already at 7, a publisher holding 6 leaves it in place and reports no change.
    if (generation_newer((*current)->generation, g)) return false;
    // Must be worked out before the current rack is overwritten below.
    const bool changed = rack::rack_latency_sources(rack) != rack::rack_latency_sources((*current)->rack);
    c.tail_watch.in_chain_mask.store(tail_modules_in_chain(rack), std::memory_order_release);
    (*current)->generation = g;
    (*current)->rack = rack;
    auto hand_over = c.hand_over.hold();
    if (!hand_over) return changed;
    (*hand_over)->generation = g;
    (*hand_over)->rack = rack;
    // Raised after the rack is in the box and while the hand-over lock is still held. The sync
    // clears it under the same lock, so it cannot wipe the flag of a rack it has not taken.
    c.rack_pending.store(1, std::memory_order_release);
    return changed;
}

bool controls_sync_into_engine(HostControls& c, rack::RackState& engine_rack) noexcept {
    restamp_old_generations(c);
    bool changed = false;
    if (c.rack_pending.load(std::memory_order_acquire) != 0) {
        // If the lock is busy the flag stays up and a later call takes the rack.
        if (auto hand_over = c.hand_over.try_hold(); hand_over && (*hand_over)->rack) {
            engine_rack = *(*hand_over)->rack;
            (*hand_over)->rack.reset();
            c.rack_pending.store(0, std::memory_order_release);
            c.applied_generation = (*hand_over)->generation;
            // Values the audio thread applied after this rack was published
            // are newer than it: keep them.
            lay_over_newer_slots(c, c.applied_generation, engine_rack);
            changed = true;
        }
    }
    // Edits wait while a rack is still pending. The test stands before the exchange, so the shared
    // flag is not used up in that case.
    if (c.rack_pending.load(std::memory_order_acquire) == 0 &&
        c.any_changed.exchange(0, std::memory_order_acq_rel) != 0) {
        for (std::uint32_t i = 0; i < rack::kParamCount; ++i) {
            // The flag is cleared before the slot is read. An edit landing in between is either
            // read now or raises the flag again for the next call; the other order could lose it.
            if (c.changed[i].exchange(0, std::memory_order_acq_rel) == 0) continue;
            const std::uint64_t slot = c.values[i].load(std::memory_order_acquire);
            // An edit at generation 8 followed by a rack at 9 leaves its flag up but the slot at
            // 9. With applied_generation at 9 that slot is skipped, since the rack already brought
            // the value.
            if (generation_newer(slot_generation(slot), c.applied_generation)) {
                rack::param_set_normalized(i, engine_rack, slot_value(slot));
                changed = true;
            }
        }
    }
    return changed;
}

rack::RackState controls_current_rack(HostControls& c) {
    std::uint32_t generation = 1;
    rack::RackState copy = rack::rack_default();
    // The lock covers the copy alone; the slots are laid over it afterwards without a lock. If the
    // lock can't be had, the slots go over the default rack at generation 1.
    if (auto current = c.current.hold()) {
        generation = (*current)->generation;
        copy = (*current)->rack;
    }
    lay_over_newer_slots(c, generation, copy);
    return copy;
}

float controls_slot_value(const HostControls& c, std::uint32_t index) noexcept {
    // There is no range check here, so callers must pass an index below kParamCount.
    return slot_value(c.values[index].load(std::memory_order_acquire));
}

std::uint32_t controls_slot_generation(const HostControls& c, std::uint32_t index) noexcept {
    return slot_generation(c.values[index].load(std::memory_order_acquire));
}

double controls_normalized(HostControls& c, std::uint32_t index) {
    if (index >= rack::kParamCount) return 0.0;
    // A switch is read from the rebuilt and sanitized rack, so the answer shows the module's state
    // in the rack rather than the last number stored. Other parameters come straight from their
    // slot.
    if (rack::param_address_decode(index).operation == rack::ParamOperation::ModuleSwitch) {
        return rack::param_get_normalized(index, controls_current_rack(c));
    }
    return controls_slot_value(c, index);
}

void controls_capture_meters(HostControls& c, const MeterReadings& m) noexcept {
    c.levels_db[0].store(m.input_db, std::memory_order_relaxed);
    c.levels_db[1].store(m.output_db, std::memory_order_relaxed);
    c.levels_db[2].store(m.peak_db, std::memory_order_relaxed);
    c.levels_db[3].store(m.reduction_db, std::memory_order_relaxed);
    for (std::size_t b = 0; b < m.band_levels.size(); ++b) {
        // Centre and cut alternate in one flat array: band 1 uses entries 2 and 3. controls_meters
        // reads back with the same layout.
        c.band_levels[2 * b].store(m.band_levels[b].centre_hz, std::memory_order_relaxed);
        c.band_levels[2 * b + 1].store(m.band_levels[b].cut_db, std::memory_order_relaxed);
    }
    c.clip.store(m.clip, std::memory_order_relaxed);
    c.meter_blocks.fetch_add(1, std::memory_order_relaxed);
}

MeterReadings controls_meters(const HostControls& c) noexcept {
    MeterReadings m;
    m.input_db = c.levels_db[0].load(std::memory_order_relaxed);
    m.output_db = c.levels_db[1].load(std::memory_order_relaxed);
    m.peak_db = c.levels_db[2].load(std::memory_order_relaxed);
    m.reduction_db = c.levels_db[3].load(std::memory_order_relaxed);
    for (std::size_t b = 0; b < m.band_levels.size(); ++b) {
        m.band_levels[b].centre_hz = c.band_levels[2 * b].load(std::memory_order_relaxed);
        m.band_levels[b].cut_db = c.band_levels[2 * b + 1].load(std::memory_order_relaxed);
    }
    m.clip = c.clip.load(std::memory_order_relaxed);
    return m;
}

EditorSnapshot editor_snapshot(HostControls& c) {
    const std::uint64_t blocks = c.meter_blocks.load(std::memory_order_relaxed);
    const MeterReadings m = controls_meters(c);
    return EditorSnapshot{blocks,
                          c.meter_rate.load(std::memory_order_relaxed),
                          controls_current_rack(c),
                          m.input_db,
                          m.output_db,
                          m.peak_db,
                          m.reduction_db,
                          m.band_levels,
                          m.clip};
}

void rest_idle_meters(EditorSnapshot& snapshot, MeterWatch& watch, std::chrono::steady_clock::time_point now) noexcept {
    // The first call, or a block count that has moved, restarts the clock and leaves the readings
    // as they are.
    if (!watch.changed || snapshot.meter_blocks != watch.blocks) {
        watch.blocks = snapshot.meter_blocks;
        watch.changed = now;
        return;
    }
    // Once the count has stood still for kMeterRestSeconds, the default readings replace the old
    // ones. The watch is left alone, so live values return with the next counted block.
    if (std::chrono::duration<double>(now - *watch.changed).count() < kMeterRestSeconds) return;
    const MeterReadings silent;
    snapshot.input_db = silent.input_db;
    snapshot.output_db = silent.output_db;
    snapshot.peak_db = silent.peak_db;
    snapshot.reduction_db = silent.reduction_db;
    snapshot.band_levels = silent.band_levels;
    snapshot.clip = silent.clip;
}

std::uint32_t controls_set_voice(HostControls& c, std::optional<RackVoice> voice) {
    auto slot = c.voice.hold();
    if (!slot) return 0;
    (*slot)->voice = std::move(voice);
    // The generation skips 0 on wrap because 0 is what a caller gets when the lock could not be
    // had.
    if (++(*slot)->generation == 0) (*slot)->generation = 1;
    return (*slot)->generation;
}

VoiceSlot controls_voice(HostControls& c) {
    auto slot = c.voice.hold();
    return slot ? **slot : VoiceSlot{};
}

std::optional<VoiceState> controls_voice_state(HostControls& c) {
    VoiceSlot slot = controls_voice(c);
    if (!slot.voice) return std::nullopt;
    // A voice without a source rack counts as edited. Otherwise it is edited as soon as the
    // current rack, newer slots included, differs from the source.
    const bool edited = !slot.voice->source || !rack::rack_state_equal(controls_current_rack(c), *slot.voice->source);
    return VoiceState{std::move(*slot.voice), edited};
}

namespace {

float engine_rate(const HostControls& c) noexcept {
    return static_cast<float>(c.meter_rate.load(std::memory_order_relaxed));  // setup refuses rates below 8000
}

}  // namespace

std::uint32_t controls_latency_samples(HostControls& c) {
    return rack::chain_latency_samples(rack::rack_latency_sources(controls_current_rack(c)), engine_rate(c));
}

std::uint32_t controls_report_latency(HostControls& c) {
    const rack::ChainLatencySources sources = rack::rack_latency_sources(controls_current_rack(c));
    const std::uint32_t latency = rack::chain_latency_samples(sources, engine_rate(c));
    // The same sources with pitch_tune switched off give the share of the latency that comes from
    // the true-peak guard alone.
    const std::uint32_t guard =
        rack::chain_latency_samples({.true_peak_guard = sources.true_peak_guard, .pitch_tune = false}, engine_rate(c));
    // Stored before host_latency, so a reader that acquires the new host_latency also sees the
    // guard figure belonging to it.
    c.host_guard_latency.store(guard, std::memory_order_release);
    c.host_latency.store(latency, std::memory_order_release);
    return latency;
}

bool controls_latency_unread(HostControls& c) {
    const std::uint32_t read = c.host_latency.load(std::memory_order_acquire);
    // Before a first report there is nothing for the host to be out of date with, so the answer is
    // false. After that, a reported 0 against a computed 64 gives true.
    return read != kNoLatencyRead && read != controls_latency_samples(c);
}

bool tail_is_infinite(const HostControls& c) noexcept {
    const std::uint8_t mask = c.tail_watch.in_chain_mask.load(std::memory_order_acquire);
    for (std::size_t n = 0; n < kTailKinds.size(); ++n) {
        // Bit n of the mask stands for entry n of kTailKinds: mask 0b101 checks entries 0 and 2.
        // Besides being in the chain, the module's switch must be on, and that is read from its
        // slot without building a rack.
        if ((mask & (1u << n)) == 0) continue;
        if (controls_slot_value(c, c.tail_watch.switch_indices[n]) >= 0.5f) return true;
    }
    return false;
}

float sanitize_parameter_value(std::uint32_t index, float value) noexcept {
    // Tested before the clamp, because std::clamp would let NaN through. Infinity becomes 0 as
    // well, not 1, while a finite 1.7 becomes 1.
    const bool finite = std::isfinite(value);
    const float v = finite ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    const rack::ParamAddress address = rack::param_address_decode(index);
    switch (address.operation) {
        case rack::ParamOperation::ModuleSwitch:
        case rack::ParamOperation::MasterSwitch: return v >= 0.5f ? 1.0f : 0.0f;
        case rack::ParamOperation::ModuleControl: {
            const rack::ModuleSpec& spec = rack::module_spec_of(static_cast<rack::ModuleKind>(address.kind));
            if (address.control >= spec.controls.size()) return 0.0f;
            const rack::ParamSpec& control = spec.controls[address.control];
            // Going to the plain value and back makes the slot hold what the control's own range
            // and clamping allow, not the raw number from the host.
            const float plain = rack::param_spec_clamp(control, rack::param_spec_denormalize(control, v));
            return rack::param_spec_normalize(control, plain);
        }
        case rack::ParamOperation::MasterLevel: return v;
        // A non-finite value falls back to the parameter's default here; for the master level
        // above it ends as 0.
        case rack::ParamOperation::PeakGuardControl: return finite ? v : rack::param_default_normalized(index);
        case rack::ParamOperation::None: break;
    }
    return 0.0f;
}

}  // namespace sorvint
