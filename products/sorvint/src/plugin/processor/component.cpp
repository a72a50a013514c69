// The component object: its construction and last release, queryInterface,
// and the plug-in base, IComponent, IAudioProcessor and process-context
// requirement tables with their set-up, activation and processing slots.
//
// Sections: object; plug-in base; IComponent; IAudioProcessor;
// IProcessContextRequirements; tables.

#include "sorvint/plugin/processor/component.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "sorvint/plugin/abi/plugin_factory.hpp"
#include "sorvint/plugin/abi/text_fields.hpp"
#include "sorvint/plugin/processor/component_slots.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"

namespace sorvint {

// component_from walks between the table fields by pointer arithmetic and casts, which relies on
// them lying in declaration order with the first at offset zero.
static_assert(std::is_standard_layout_v<ComponentTables>);

using namespace slots;

// ---- object ----
ComponentObject::ComponentObject(RackEngine&& built) : engine(std::move(built)) {}

// Accepts mono to mono, mono to stereo and stereo to stereo. Any other arrangement counts as 0
// channels and is refused, and so is stereo to mono, because the input may not be wider than the
// output.
std::optional<BusLayout> bus_layout_of(vst3_speaker_arrangement input, vst3_speaker_arrangement output) noexcept {
    const auto channels = [](vst3_speaker_arrangement a) -> std::uint8_t {
        if (a == VST3_SPEAKER_STEREO) return 2;
        return a == VST3_SPEAKER_MONO ? 1 : 0;
    };
    const BusLayout layout{channels(input), channels(output)};
    if (layout.inputs == 0 || layout.outputs == 0 || layout.inputs > layout.outputs) return std::nullopt;
    return layout;
}

// An interface pointer handed to the host is the address of one table pointer inside the object's
// tables. Stepping back by that table's index reaches the first one, which is also taken as the
// address of the object: the processor table is third, so its index 2 steps back two pointers. The
// tables must therefore stay at the very start of ComponentObject, and the index must belong to
// the interface the pointer came from.
ComponentObject& component_from(void* interface_pointer, std::size_t table_index) noexcept {
    auto* slot = static_cast<const void**>(interface_pointer) - table_index;
    return *reinterpret_cast<ComponentObject*>(reinterpret_cast<ComponentTables*>(slot));
}

// Adds one unless the count is already at its maximum, so it can never wrap to zero and make a
// live object look released. A failed exchange reloads `seen` and the loop tests it again. Relaxed
// order is enough because a caller already holds a reference.
std::uint32_t counted_add_ref(std::atomic<std::uint64_t>& refs) noexcept {
    std::uint64_t seen = refs.load(std::memory_order_relaxed);
    while (seen != std::numeric_limits<std::uint64_t>::max() &&
           !refs.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
    }
    return static_cast<std::uint32_t>(seen + 1);
}

// Answers with the address of the matching table field, so the interfaces are views of one object
// and share one count. FUnknown and IPluginBase give the same field, which lets a host compare
// FUnknown pointers to tell whether two interfaces belong to the same object. The result is nulled
// before the id is checked, so a failed query leaves no stale pointer behind.
vst3_tresult component_query_interface(ComponentObject& o, const vst3_tuid iid, void** out) noexcept {
    if (out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    if (iid == nullptr) return VST3_INVALID_ARGUMENT;
    const void* field = nullptr;
    if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPluginBase)) {
        field = &o.tables.base;
    } else if (vst3::iid_equal(iid, vst3::kIidIComponent)) {
        field = &o.tables.component;
    } else if (vst3::iid_equal(iid, vst3::kIidIAudioProcessor)) {
        field = &o.tables.processor;
    } else if (vst3::iid_equal(iid, vst3::kIidIEditController)) {
        field = &o.tables.controller;
    } else if (vst3::iid_equal(iid, vst3::kIidIUnitInfo)) {
        field = &o.tables.units;
    } else if (vst3::iid_equal(iid, vst3::kIidIProgramListData)) {
        field = &o.tables.programs;
    } else if (vst3::iid_equal(iid, vst3::kIidIProcessContextRequirements)) {
        field = &o.tables.context;
    } else {
        return VST3_NO_INTERFACE;
    }
    // The caller receives its own reference and owes one release for it.
    counted_add_ref(o.refs);
    *out = const_cast<void*>(field);
    return VST3_RESULT_OK;
}

std::uint32_t component_add_ref(ComponentObject& o) noexcept { return counted_add_ref(o.refs); }

// Drops one reference and destroys the object with the last one. The acquire-release order makes
// writes by threads that released earlier visible to the thread that deletes.
std::uint32_t component_release(ComponentObject& o) noexcept {
    const std::uint64_t left = o.refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        o.active.store(false);
        o.processing.store(false);
        try {
            // An exception must not leave this noexcept function, and a failed close must not keep
            // the object from being deleted below.
            close_notification_link(*o.link);
        } catch (...) {
        }
        // Matches the raw pointer that component_new gave up; `o` must not be touched after this.
        delete &o;
    }
    return static_cast<std::uint32_t>(left);
}

// Undoes the close made by component_terminate, so an object can be initialized again after it was
// terminated.
vst3_tresult component_initialize(ComponentObject& o) noexcept {
    reopen_notification_link(*o.link);
    return VST3_RESULT_OK;
}

// Lowers both flags before closing the link, so blocks that start afterwards come out silent. The
// object itself lives on until its last release.
vst3_tresult component_terminate(ComponentObject& o) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        o.processing.store(false);
        o.active.store(false);
        close_notification_link(*o.link);
        return VST3_RESULT_OK;
    });
}

namespace {

// ---- IComponent ----
vst3_tresult VST3_API get_controller_class_id(void*, vst3_tuid cid) noexcept {
    if (cid == nullptr) return VST3_INVALID_ARGUMENT;
    std::memcpy(cid, kClassId.data(), kClassId.size());
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API set_io_mode(void*, std::int32_t) noexcept { return VST3_RESULT_OK; }

// One audio bus in each direction and no event buses, so index 0 is the only valid one in the bus
// calls below.
std::int32_t VST3_API get_bus_count(void*, std::int32_t type, std::int32_t) noexcept {
    return type == VST3_MEDIA_AUDIO ? 1 : 0;
}

vst3_tresult VST3_API get_bus_info(void* self, std::int32_t type, std::int32_t direction, std::int32_t index,
                                   Vst3BusInfo* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (index != 0 || type != VST3_MEDIA_AUDIO || info == nullptr) return VST3_INVALID_ARGUMENT;
        info->media_type = VST3_MEDIA_AUDIO;
        info->direction = direction;
        // Reads the requested layout, not the one blocks run with, so the host sees what it has
        // just negotiated even before the next set-up.
        const BusLayout layout = object<kComponent>(self).requested_layout.load();
        const std::uint8_t channels = direction == VST3_DIRECTION_INPUT ? layout.inputs : layout.outputs;
        info->channel_count = channels;
        copy_to_utf16_field(channels == 1 ? "Mono" : "Stereo", info->name, 128);
        info->bus_type = VST3_BUS_MAIN;
        info->flags = VST3_BUS_DEFAULT_ACTIVE;
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_routing_info(void*, Vst3RoutingInfo*, Vst3RoutingInfo*) noexcept {
    return VST3_NOT_IMPLEMENTED;
}

// Only checks that the bus exists. The activation state is not stored, so it has no effect on
// processing.
vst3_tresult VST3_API activate_bus(void*, std::int32_t type, std::int32_t, std::int32_t index, vst3_tbool) noexcept {
    return type == VST3_MEDIA_AUDIO && index == 0 ? VST3_RESULT_OK : VST3_INVALID_ARGUMENT;
}

// Stopping lowers both flags and leaves the engine alone. Starting brings the engine up to date
// first and raises `active` last, so a block that sees the flag finds a configured engine.
vst3_tresult VST3_API set_active(void* p, vst3_tbool state) noexcept {
    ComponentObject& o = object<kComponent>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        if (state == 0) {
            o.processing.store(false);
            o.active.store(false);
            return VST3_RESULT_OK;
        }
        // A repeated activation returns here and does not reconfigure a running engine.
        if (o.active.load()) return VST3_RESULT_OK;
        {
            // The inner scope lets go of the engine before `active` is raised. While it is held,
            // component_process fails its single try, records the block's parameter changes and
            // outputs silence.
            auto engine = o.engine.hold();
            if (!engine) return VST3_RESULT_FALSE;
            RackEngine& e = **engine;
            controls_sync_into_engine(*o.controls, e.rack);
            // Reconfigured whatever the sync returns, unlike in the set-up and processing calls,
            // which do it only when the sync reports a change.
            engine_reconfigure(e);
        }
        o.active.store(true);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API component_set_state(void* p, Vst3IBStream* stream) noexcept {
    ComponentObject& o = object<kComponent>(p);
    return guarded(VST3_RESULT_FALSE, [&] { return set_state_body(o, stream); });
}

vst3_tresult VST3_API component_get_state(void* p, Vst3IBStream* stream) noexcept {
    ComponentObject& o = object<kComponent>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        drain_host_notifications(*o.link);
        return get_state_body(o, stream);
    });
}

// ---- IAudioProcessor ----
// Refused while active: the blocks keep the layout of the last set-up.
vst3_tresult VST3_API set_bus_arrangements(void* p, vst3_speaker_arrangement* inputs, std::int32_t input_count,
                                           vst3_speaker_arrangement* outputs, std::int32_t output_count) noexcept {
    if (input_count != 1 || output_count != 1 || inputs == nullptr || outputs == nullptr) return VST3_RESULT_FALSE;
    ComponentObject& o = object<kProcessor>(p);
    const std::optional<BusLayout> layout = bus_layout_of(inputs[0], outputs[0]);
    if (!layout || o.active.load()) return VST3_RESULT_FALSE;
    // Only records the request. Blocks take it over when setup_processing copies it to
    // block_layout.
    o.requested_layout.store(*layout);
    return VST3_RESULT_OK;
}

// Turns the channel counts that bus_layout_of produces, 1 and 2, back into arrangements.
vst3_speaker_arrangement arrangement_of(std::uint8_t channels) noexcept {
    return channels == 1 ? VST3_SPEAKER_MONO : VST3_SPEAKER_STEREO;
}

vst3_tresult VST3_API get_bus_arrangement(void* p, std::int32_t direction, std::int32_t index,
                                          vst3_speaker_arrangement* arrangement) noexcept {
    if ((direction != VST3_DIRECTION_INPUT && direction != VST3_DIRECTION_OUTPUT) || index != 0 ||
        arrangement == nullptr) {
        return VST3_INVALID_ARGUMENT;
    }
    const BusLayout layout = object<kProcessor>(p).requested_layout.load();
    *arrangement = arrangement_of(direction == VST3_DIRECTION_INPUT ? layout.inputs : layout.outputs);
    return VST3_RESULT_OK;
}

// setup_processing and component_process make the same test, so support for another sample size
// has to change all three.
vst3_tresult VST3_API can_process_sample_size(void*, std::int32_t size) noexcept {
    return size == VST3_SAMPLE_32 ? VST3_RESULT_TRUE : VST3_RESULT_FALSE;
}

std::uint32_t VST3_API get_latency_samples(void* p) noexcept {
    ComponentObject& o = object<kProcessor>(p);
    return guarded(std::uint32_t{0}, [&]() -> std::uint32_t {
        return controls_report_latency(*o.controls);
    });
}

// Takes over the host's block size, sample rate and requested layout. It is refused while active,
// since it resizes the scratch buffer and changes the layout that blocks depend on.
vst3_tresult VST3_API setup_processing(void* p, Vst3ProcessSetup* setup) noexcept {
    ComponentObject& o = object<kProcessor>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        if (setup == nullptr || o.active.load()) return VST3_INVALID_ARGUMENT;
        if (setup->symbolic_sample_size != VST3_SAMPLE_32) return VST3_RESULT_FALSE;
        // The signed test comes first, so a negative size never reaches the cast, where it would
        // turn into a huge count.
        if (setup->max_samples_per_block < 1 || static_cast<std::uint64_t>(setup->max_samples_per_block) > kMaxBlockFrames) {
            return VST3_INVALID_ARGUMENT;
        }
        // component_process rejects blocks longer than this.
        o.max_block_frames.store(static_cast<std::uint64_t>(setup->max_samples_per_block));
        const double rate = setup->sample_rate;
        // The finite test is needed for NaN, which would pass both range comparisons because each
        // of them is false for it.
        if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return VST3_INVALID_ARGUMENT;
        const auto rounded = static_cast<std::uint32_t>(std::lround(rate));
        auto engine = o.engine.hold();
        if (!engine) return VST3_RESULT_FALSE;
        RackEngine& e = **engine;
        // Pending control values go in before the engine is prepared, so it is prepared with the
        // current settings.
        if (controls_sync_into_engine(*o.controls, e.rack)) engine_reconfigure(e);
        engine_prepare(e, rounded);
        o.controls->meter_rate.store(std::max<std::uint32_t>(rounded, 8000));
        // A rate that changes the latency the host last read (Pitch Tune's
        // delay follows the rate) asks it to read again.
        if (controls_latency_unread(*o.controls)) {
            queue_host_notification(*o.link, HostNotification{NotificationKind::RestartLatency, 0, 0.0});
        }
        const BusLayout layout = o.requested_layout.load();
        // Scratch for the right side when the output is mono, because the chain runs in stereo. It
        // is sized here since a block may not allocate: a maximum of 512 frames gives 512 floats,
        // and a stereo output needs none.
        e.mono_output_right.assign(layout.outputs == 1 ? static_cast<std::size_t>(setup->max_samples_per_block) : 0,
                                   0.0f);
        // Published after the scratch buffer has its size. From here on blocks must arrive with
        // this layout's output channel count.
        o.block_layout.store(layout);
        controls_capture_meters(*o.controls, engine_meters(e));
        return VST3_RESULT_OK;
    });
}

// The flag changes before the engine is held, so blocks that begin after a stop are already silent
// while the reset waits for its turn. Starting needs only the flag.
vst3_tresult VST3_API set_processing(void* p, vst3_tbool state) noexcept {
    ComponentObject& o = object<kProcessor>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        o.processing.store(state != 0);
        if (state != 0) return VST3_RESULT_OK;
        auto engine = o.engine.hold();
        // Stopping still succeeds without the engine, because the lowered flag alone keeps blocks
        // silent.
        if (!engine) return VST3_RESULT_OK;
        RackEngine& e = **engine;
        // Changes are synced before the reset, so the chain that gets reset is the one built from
        // the latest settings.
        if (controls_sync_into_engine(*o.controls, e.rack)) engine_reconfigure(e);
        rack::prepared_chain_reset(e.chain);
        // Stopped processing reads as a silent rack: the reset keeps the last block's levels.
        controls_capture_meters(*o.controls, MeterReadings{});
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API process(void* p, Vst3ProcessData* data) noexcept {
    ComponentObject& o = object<kProcessor>(p);
    return guarded(VST3_RESULT_FALSE, [&] { return component_process(o, data); });
}

std::uint32_t VST3_API get_tail_samples(void* p) noexcept {
    ComponentObject& o = object<kProcessor>(p);
    return tail_is_infinite(*o.controls) ? VST3_INFINITE_TAIL : VST3_NO_TAIL;
}

// ---- IProcessContextRequirements ----
std::uint32_t VST3_API get_process_context_requirements(void*) noexcept { return 0; }  // no context is read

// ---- tables ----
constexpr Vst3IPluginBaseVtbl kBaseTable{query_interface<kBase>, add_ref<kBase>, release<kBase>, initialize<kBase>,
                                         terminate<kBase>};

// The slots are filled by position, so their order is the binary interface the host calls through
// and must not change. The kComponent argument tells the shared slots how far to step back to the
// object, so it has to name this table.
constexpr Vst3IComponentVtbl kComponentTable{query_interface<kComponent>,
                                             add_ref<kComponent>,
                                             release<kComponent>,
                                             initialize<kComponent>,
                                             terminate<kComponent>,
                                             get_controller_class_id,
                                             set_io_mode,
                                             get_bus_count,
                                             get_bus_info,
                                             get_routing_info,
                                             activate_bus,
                                             set_active,
                                             component_set_state,
                                             component_get_state};

// The three inherited slots carry kProcessor here. With another index they would compute a wrong
// object address from the same pointer.
constexpr Vst3IAudioProcessorVtbl kProcessorTable{query_interface<kProcessor>,
                                                  add_ref<kProcessor>,
                                                  release<kProcessor>,
                                                  set_bus_arrangements,
                                                  get_bus_arrangement,
                                                  can_process_sample_size,
                                                  get_latency_samples,
                                                  setup_processing,
                                                  set_processing,
                                                  process,
                                                  get_tail_samples};

constexpr Vst3IProcessContextRequirementsVtbl kContextTable{query_interface<kContext>, add_ref<kContext>,
                                                            release<kContext>, get_process_context_requirements};

}  // namespace

// Builds the object and hands it over as a raw pointer that component_release later deletes. Until
// the last line a unique_ptr owns it, so an exception on the way leaks nothing.
ComponentObject* component_new() {
    auto object = std::make_unique<ComponentObject>(engine_new());
    // The order here must agree with the table indexes that component_from steps back by.
    object->tables = ComponentTables{&kBaseTable,
                                     &kComponentTable,
                                     &kProcessorTable,
                                     &edit_controller_table(),
                                     &unit_info_table(),
                                     &program_list_data_table(),
                                     &kContextTable};
    object->controls = controls_new(48000);
    // Controls and link must both be set before the pointer leaves, because the slots dereference
    // them without a check.
    object->link = std::make_shared<NotificationLink>();
    return object.release();
}

}  // namespace sorvint
