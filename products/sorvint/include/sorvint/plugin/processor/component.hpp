#pragma once
// The plug-in's one object: plug-in base, component, audio processor, edit
// controller, unit info, program-list data and process-context requirements
// at once, behind seven hand-written tables that share one reference count.
// A pointer to the n-th table field is the interface pointer handed out for
// that interface. The host holds the object by its count; the last release
// closes the notification link and frees the engine, the controls and the link.
//
// Every entry is noexcept and guarded: a failure inside it becomes the slot's
// failure result, and a failure while the engine lock is held leaves the
// lock broken (set-up and activation then fail, every block is silent).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "sorvint/plugin/processor/rack_engine.hpp"
#include "sorvint/plugin/state/breakable_lock.hpp"
#include "sorvint/plugin/state/host_controls.hpp"
#include "sorvint/plugin/state/host_notifications.hpp"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/processor.h"
#include "vst3/units.h"

namespace sorvint {

inline constexpr std::uint64_t kMaxBlockFrames = 8192;

// The channel counts of the one input and the one output bus: stereo in and
// out, mono in with stereo out, or mono in and out.
struct BusLayout {
    std::uint8_t inputs = 2;
    std::uint8_t outputs = 2;

    friend bool operator==(const BusLayout&, const BusLayout&) = default;
};

// The layout of a host's arrangements, or nothing for one the plug-in refuses.
std::optional<BusLayout> bus_layout_of(vst3_speaker_arrangement input, vst3_speaker_arrangement output) noexcept;

// The seven interface pointers, in this order.
struct ComponentTables {
    const Vst3IPluginBaseVtbl* base;
    const Vst3IComponentVtbl* component;
    const Vst3IAudioProcessorVtbl* processor;
    const Vst3IEditControllerVtbl* controller;
    const Vst3IUnitInfoVtbl* units;
    const Vst3IProgramListDataVtbl* programs;
    const Vst3IProcessContextRequirementsVtbl* context;
};

struct ComponentObject {
    ComponentTables tables;
    std::atomic<std::uint64_t> refs{1};
    std::shared_ptr<HostControls> controls;
    std::shared_ptr<NotificationLink> link;
    BreakableLock<RackEngine> engine;
    std::atomic<std::uint64_t> max_block_frames{kMaxBlockFrames};
    // The host's accepted arrangement (what the bus queries answer) and the
    // one setupProcessing took over for the blocks.
    std::atomic<BusLayout> requested_layout{};
    std::atomic<BusLayout> block_layout{};
    std::atomic<std::int32_t> selected_unit{0};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};

    explicit ComponentObject(RackEngine&& built);

    static_assert(std::atomic<BusLayout>::is_always_lock_free);
};

// [main-thread] A new object with a count of 1: the default rack, a chain for
// 48000 Hz, the exchange and an open notification link. Allocates; throws
// std::bad_alloc or rack::ContractFailure.
ComponentObject* component_new();

// The object behind any of its interface pointers; `table_index` is the
// pointer's field (0 base .. 6 context requirements).
ComponentObject& component_from(void* interface_pointer, std::size_t table_index) noexcept;

// Increments a shared count, saturating instead of wrapping; the new value.
std::uint32_t counted_add_ref(std::atomic<std::uint64_t>& refs) noexcept;

// The body of IAudioProcessor::process. [audio-thread] Never waits: the engine
// and hand-over locks are only tried; a busy engine gives a silent block and
// keeps the block's parameter points for the next one. Allocates nothing.
vst3_tresult component_process(ComponentObject& object, Vst3ProcessData* data);

// Bit 0 when every left sample is 0.0 (either sign), bit 1 likewise for the
// right; a NaN is not silent.
std::uint64_t output_silence_flags(const float* left, const float* right, std::size_t frames) noexcept;

// The tables of the edit controller, unit info and program-list data.
const Vst3IEditControllerVtbl& edit_controller_table() noexcept;
const Vst3IUnitInfoVtbl& unit_info_table() noexcept;
const Vst3IProgramListDataVtbl& program_list_data_table() noexcept;
// The shared first three slots of every table.
vst3_tresult component_query_interface(ComponentObject& object, const vst3_tuid iid, void** out) noexcept;
std::uint32_t component_add_ref(ComponentObject& object) noexcept;
std::uint32_t component_release(ComponentObject& object) noexcept;
// The plug-in base slots, shared by IComponent and IEditController.
vst3_tresult component_initialize(ComponentObject& object) noexcept;
vst3_tresult component_terminate(ComponentObject& object) noexcept;

}  // namespace sorvint
