/*
 * Builds by hand the structures a VST3 host passes to a component, so that tests can call its
 * tables directly. ParameterChanges acts as the host's side of the parameter interfaces, Block
 * ties it to audio buffers and bus descriptions in one Vst3ProcessData, and Plugin owns the
 * component and forwards the block to it. The structures point into one another, so a Block must
 * stay where it was built. Tests change its public members between construction and the process
 * call.
 */
#pragma once
// A small in-process host for the component object: its tables, a stereo
// block with input and output buffers, and parameter queues.

#include <array>
#include <cstdint>
#include <vector>

#include "sorvint/plugin/processor/component.hpp"

namespace sorvint::testing {

class ParameterChanges {
public:
    ParameterChanges() = default;
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    // Appends a point to the queue of `id`, opening the queue when needed.
    void point(std::uint32_t id, std::int32_t offset, double value) {
        // Points for one id share one queue: offsets 0 and 100 for the same parameter give one
        // queue with two points. The arrays are fixed, so a caller must stay within 8 ids and 4
        // points per id.
        for (std::size_t i = 0; i < count_; ++i) {
            if (queues_[i].id == id) return add(queues_[i], offset, value);
        }
        Queue& q = queues_[count_++];
        q.id = id;
        q.points = 0;
        add(q, offset, value);
    }
    Vst3IParameterChanges* get() { return &iface_; }

private:
    struct Queue {
        // Must remain the first member. The table functions receive the address of this interface
        // and cast it straight back to the Queue around it.
        Vst3IParamValueQueue iface{&kQueueTable};
        std::uint32_t id = 0;
        std::int32_t points = 0;
        std::array<std::int32_t, 4> offsets{};
        std::array<double, 4> values{};
    };
    // Points stay in the order of the calls and are not sorted, so callers add them with rising
    // offsets, as a host would deliver them.
    static void add(Queue& q, std::int32_t offset, double value) {
        q.offsets[static_cast<std::size_t>(q.points)] = offset;
        q.values[static_cast<std::size_t>(q.points)] = value;
        ++q.points;
    }
    static vst3_tresult query(void*, const vst3_tuid, void** out) {
        *out = nullptr;
        return VST3_NO_INTERFACE;
    }
    // Serves as both add-ref and release. The count is constant because the enclosing object sets
    // the lifetime, not the references.
    static std::uint32_t ref(void*) { return 1; }
    static vst3_param_id queue_id(void* p) { return static_cast<Queue*>(p)->id; }
    static std::int32_t queue_points(void* p) { return static_cast<Queue*>(p)->points; }
    static vst3_tresult queue_point(void* p, std::int32_t i, std::int32_t* offset, vst3_param_value* value) {
        const Queue& q = *static_cast<Queue*>(p);
        if (i < 0 || i >= q.points) return VST3_INVALID_ARGUMENT;
        *offset = q.offsets[static_cast<std::size_t>(i)];
        *value = q.values[static_cast<std::size_t>(i)];
        return VST3_RESULT_OK;
    }
    // The component may read the queues but not extend them; this and add_data below turn down any
    // attempt.
    static vst3_tresult queue_add(void*, std::int32_t, vst3_param_value, std::int32_t*) { return VST3_RESULT_FALSE; }
    static std::int32_t count(void* p) { return static_cast<std::int32_t>(static_cast<ParameterChanges*>(p)->count_); }
    static Vst3IParamValueQueue* data(void* p, std::int32_t i) {
        auto& self = *static_cast<ParameterChanges*>(p);
        return i >= 0 && static_cast<std::size_t>(i) < self.count_ ? &self.queues_[static_cast<std::size_t>(i)].iface
                                                                     : nullptr;
    }
    static Vst3IParamValueQueue* add_data(void*, const vst3_param_id*, std::int32_t*) { return nullptr; }
    // The entries are positional and must follow the member order of the C table: the three base
    // functions first, then the interface's own.
    static constexpr Vst3IParamValueQueueVtbl kQueueTable{query, ref, ref, queue_id, queue_points, queue_point, queue_add};
    static constexpr Vst3IParameterChangesVtbl kTable{query, ref, ref, count, data, add_data};

    // First for the same reason as in Queue: count and data cast the interface pointer back to the
    // whole object.
    Vst3IParameterChanges iface_{&kTable};
    std::array<Queue, 8> queues_{};
    std::size_t count_ = 0;
};

struct Block {
    // The buffers hold 8192 samples whatever the frame count, which leaves room to test beyond the
    // block. Outputs start at 0.5, so a sample that was not written can be told from one set to
    // silence.
    explicit Block(std::int32_t frames) : in_l(8192), in_r(8192), out_l(8192, 0.5f), out_r(8192, 0.5f) {
        in_ptrs = {in_l.data(), in_r.data()};
        out_ptrs = {out_l.data(), out_r.data()};
        in_bus.num_channels = 2;
        // The bus refers to the pointer array and not to the samples. A test can therefore
        // redirect a channel by assigning to in_ptrs or out_ptrs after construction.
        in_bus.buffers.buffers32 = in_ptrs.data();
        out_bus.num_channels = 2;
        out_bus.buffers.buffers32 = out_ptrs.data();
        data.symbolic_sample_size = VST3_SAMPLE_32;
        data.num_samples = frames;
        data.num_inputs = 1;
        data.inputs = &in_bus;
        data.num_outputs = 1;
        data.outputs = &out_bus;
        data.input_parameter_changes = changes.get();
    }
    // A copy would keep pointers into the buffers and queues of the original.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::vector<float> in_l, in_r, out_l, out_r;
    std::array<float*, 2> in_ptrs{}, out_ptrs{};
    Vst3AudioBusBuffers in_bus{}, out_bus{};
    Vst3ProcessData data{};
    ParameterChanges changes;
};

// One component object held through its tables.
struct Plugin {
    ComponentObject* object = component_new();
    // Gives back the reference that component_new returned.
    ~Plugin() { object->tables.base->release(&object->tables.base); }
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // An interface pointer is the address of the slot that holds its table pointer, so each
    // interface passes its own slot as self.
    void* component_self() { return &object->tables.component; }
    void* processor_self() { return &object->tables.processor; }
    void* controller_self() { return &object->tables.controller; }
    void* units_self() { return &object->tables.units; }
    const Vst3IComponentVtbl& component() { return *object->tables.component; }
    const Vst3IAudioProcessorVtbl& processor() { return *object->tables.processor; }
    const Vst3IEditControllerVtbl& controller() { return *object->tables.controller; }
    const Vst3IUnitInfoVtbl& units() { return *object->tables.units; }

    vst3_tresult setup(double rate, std::int32_t max_frames, std::int32_t sample_size = VST3_SAMPLE_32) {
        Vst3ProcessSetup s{VST3_PROCESS_REALTIME, sample_size, max_frames, rate};
        return processor().setup_processing(processor_self(), &s);
    }
    // The order is the one VST3 asks for: set-up while inactive, then activation, then processing.
    // The results are dropped, so tests that expect a refusal make these calls themselves.
    void start(std::int32_t max_frames = 512) {
        setup(48000.0, max_frames);
        component().set_active(component_self(), 1);
        processor().set_processing(processor_self(), 1);
    }
    vst3_tresult process(Block& b) { return processor().process(processor_self(), &b.data); }
    // Returns a copy made under the engine lock, or an empty rack when no hold is given. A test
    // that already holds the engine reads through its own hold instead.
    rack::RackState engine_rack() {
        auto engine = object->engine.hold();
        return engine ? (*engine)->rack : rack::RackState{};
    }
};

}  // namespace sorvint::testing
