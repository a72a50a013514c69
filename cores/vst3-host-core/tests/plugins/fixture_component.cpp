// The fixture's component and controller (see fixture_component.hpp).
//
// Sections: streams and objects; IEditController (shared by the separate
// controller and the single object); IConnectionPoint; the component with
// IComponent and IAudioProcessor; IMidiMapping and IMidiMapping2; IUnitInfo
// and IProgramListData; the separate controller; createInstance.

#include "fixture_component.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_classes.hpp"
#include "fixture_log.hpp"
#include "fixture_signal.hpp"
#include "fixture_view.hpp"
#include "vst3/component.h"
#include "vst3/connection.h"
#include "vst3/controller.h"
#include "vst3/events.h"
#include "vst3/midi_mapping.h"
#include "vst3/process_context.h"
#include "vst3/processor.h"
#include "vst3/units.h"
#include "vst3/view.h"

#include <unistd.h>

#ifndef FIXTURE_INITIALIZE_RESULT
// These defaults describe a plug-in that accepts what it is asked. A variant overrides single
// macros at compile time to make one step fail or change shape.
#define FIXTURE_INITIALIZE_RESULT VST3_RESULT_OK
#endif
#ifndef FIXTURE_ARRANGEMENT_ANSWER
#define FIXTURE_ARRANGEMENT_ANSWER VST3_RESULT_OK
#endif
#ifndef FIXTURE_INPUT_BUSES
// Counts the main input too: 1 means no auxiliary bus, 3 means the main bus and two auxiliary
// ones.
#define FIXTURE_INPUT_BUSES 1
#endif
#ifndef FIXTURE_AUX_CHANNELS
#define FIXTURE_AUX_CHANNELS 2
#endif
#ifndef FIXTURE_GET_STATE_RESULT
#define FIXTURE_GET_STATE_RESULT VST3_RESULT_OK
#endif
#ifndef FIXTURE_CONTROLLER_STATE_RESULT
// Answered by both setComponentState and IEditController::setState, so a variant cannot refuse
// just one of them.
#define FIXTURE_CONTROLLER_STATE_RESULT VST3_RESULT_OK
#endif
#ifndef FIXTURE_ACTIVATION_RESULT
// Returned by setActive and setProcessing alike, and for switching off as well as on.
#define FIXTURE_ACTIVATION_RESULT VST3_RESULT_OK
#endif
#ifndef FIXTURE_LATENCY
#define FIXTURE_LATENCY 0
#endif

namespace fixture {
namespace {

// Components and controllers together. The count goes into each "freed" log line, so a log whose
// last such line does not say "live 0" shows an object that is still referenced.
std::atomic<int> live_objects{0};

#ifdef FIXTURE_MONO_ONLY
constexpr vst3_speaker_arrangement kMainArrangement = VST3_SPEAKER_MONO;
#else
constexpr vst3_speaker_arrangement kMainArrangement = VST3_SPEAKER_STEREO;
#endif
// Sets the lowest FIXTURE_AUX_CHANNELS speaker bits: for 2, (1 << 2) - 1 = 3, binary 11, which
// getBusInfo counts back as two channels.
constexpr vst3_speaker_arrangement kAuxArrangement = (vst3_speaker_arrangement{1} << FIXTURE_AUX_CHANNELS) - 1;
// "FG", version 1, then the gain (1.0f unless the variant sets another).
const std::vector<std::uint8_t> kDefaultComponentState = gain_state(FIXTURE_DEFAULT_GAIN);
// Every object starts with a copy of this, including a component that does not offer a controller
// interface.
const std::vector<std::uint8_t> kDefaultControllerState{'C', 'T', 'R', 'L'};

// Reads from the stream's current position in chunks until a read fails or delivers nothing, so an
// error looks the same as the end and keeps the bytes read so far. The size is tested after
// appending: a stream that never ends is cut off at no more than 1 MiB plus one chunk.
std::vector<std::uint8_t> read_all(Vst3IBStream* stream) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        std::int32_t read = 0;
        if (stream->vtbl->read(stream, chunk, sizeof chunk, &read) != VST3_RESULT_OK || read <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + read);
        if (bytes.size() > (1u << 20)) break;
    }
    return bytes;
}

// Takes the vector by value so that callers can hand over a temporary or moved buffer, and the
// stream gets a mutable pointer that is not into an object's own state. The stream's status
// becomes the caller's answer.
vst3_tresult write_all(Vst3IBStream* stream, std::vector<std::uint8_t> bytes) {
    std::int32_t written = 0;
    return stream->vtbl->write(stream, bytes.data(), static_cast<std::int32_t>(bytes.size()), &written);
}

class Object;
// What the host really holds as an interface pointer. The table pointer must stay the first
// member, because the host reads it from the start of the object; owner then leads from any
// interface back to the one object behind it.
struct Face {
    const void* vtbl;
    Object* owner;
};

// Common to both objects: one count over every face, and the controller part.
class Object {
public:
    explicit Object(const char* name) : name_(name) { ++live_objects; }
    // Virtual because release() deletes through the base class. The count is lowered inside the
    // log call, so the line shows how many objects remain without this one.
    virtual ~Object() { log_call("%s freed, live %d", name_, --live_objects); }
    // Returns null for an interface the object does not offer. It adds no reference;
    // query_interface does that once it has a face.
    virtual Face* face_for(const void* iid) = 0;

    std::uint32_t add_ref() { return ++references_; }
    // The remaining count is kept in a local because the object may be gone by the time it is
    // returned.
    std::uint32_t release() {
        const std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    const char* name() const { return name_; }

    // The edit controller's state.
    std::vector<std::uint8_t> controller_state = kDefaultControllerState;
    // Both pointers are either null or hold a reference that this object must give back.
    Vst3IComponentHandler* handler = nullptr;
    Vst3IConnectionPoint* peer = nullptr;

protected:
    // Gives back whatever the host left set. The pointers are not cleared, so this belongs in a
    // destructor only; both derived classes call it there, before the base destructor logs the
    // object as freed.
    void drop_links() {
        if (handler != nullptr) handler->vtbl->release(handler);
        if (peer != nullptr) peer->vtbl->release(peer);
    }

private:
    const char* name_;
    // Starts at one for the creator. create_fixture_instance gives that reference up after its
    // query has added the host's.
    std::atomic<std::uint32_t> references_{1};
};

// Valid only for a pointer to a Face. That holds for the functions below because query_interface
// hands out nothing else.
Object& owner(void* self) { return *static_cast<Face*>(self)->owner; }

// Clears the result before the lookup, so a refused interface leaves null rather than an old
// pointer. A successful query adds one reference, which the caller must release through any face
// of the object.
vst3_tresult VST3_API query_interface(void* self, const vst3_tuid iid, void** out) {
    if (iid == nullptr || out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    Face* face = owner(self).face_for(iid);
    if (face == nullptr) return VST3_NO_INTERFACE;
    owner(self).add_ref();
    *out = face;
    return VST3_RESULT_OK;
}
uint32_t VST3_API add_ref(void* self) { return owner(self).add_ref(); }
uint32_t VST3_API release(void* self) { return owner(self).release(); }

// ---- IEditController, shared by the separate controller and the single object ----

vst3_tresult VST3_API controller_initialize(void* self, Vst3FUnknown*) {
    log_call("%s initialize", owner(self).name());
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API controller_terminate(void* self) {
    log_call("%s terminate", owner(self).name());
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API set_component_state(void* self, Vst3IBStream* state) {
    // The stream is read to learn its size and the bytes are then dropped: the controller keeps
    // nothing of the component's state. The log line is written even if the variant refuses the
    // call.
    log_call("%s setComponentState %zu bytes", owner(self).name(), read_all(state).size());
    return FIXTURE_CONTROLLER_STATE_RESULT;
}
vst3_tresult VST3_API controller_set_state(void* self, Vst3IBStream* state) {
    Object& object = owner(self);
    // Reading and logging come before the refusal, so a test can see that the bytes arrived. A
    // refused state leaves controller_state as it was.
    std::vector<std::uint8_t> bytes = read_all(state);
    log_call("%s IEditController::setState %zu bytes", object.name(), bytes.size());
    if (FIXTURE_CONTROLLER_STATE_RESULT != VST3_RESULT_OK) return FIXTURE_CONTROLLER_STATE_RESULT;
    object.controller_state = std::move(bytes);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API controller_get_state(void* self, Vst3IBStream* state) {
    log_call("%s IEditController::getState", owner(self).name());
    // Works on a copy. Appending to the member itself would make the state grow by the echoed
    // bytes with each getState.
    std::vector<std::uint8_t> bytes = owner(self).controller_state;
    const std::vector<std::uint8_t> echoed = echoed_input();
    bytes.insert(bytes.end(), echoed.begin(), echoed.end());
    return write_all(state, std::move(bytes));
}
// With a count of zero no index is valid, which is why the information and text calls below refuse
// whatever they are given.
int32_t VST3_API get_parameter_count(void*) { return 0; }
vst3_tresult VST3_API get_parameter_info(void*, int32_t, Vst3ParameterInfo*) { return VST3_INVALID_ARGUMENT; }
vst3_tresult VST3_API get_param_string_by_value(void*, vst3_param_id, vst3_param_value, vst3_char16*) {
    return VST3_INVALID_ARGUMENT;
}
vst3_tresult VST3_API get_param_value_by_string(void*, vst3_param_id, vst3_char16*, vst3_param_value*) {
    return VST3_INVALID_ARGUMENT;
}
// Fills two neighbouring slots of the controller table: with no parameters, converting a value in
// either direction leaves it unchanged.
vst3_param_value VST3_API identity(void*, vst3_param_id, vst3_param_value value) { return value; }
vst3_param_value VST3_API get_param_normalized(void*, vst3_param_id) { return 0.0; }
vst3_tresult VST3_API set_param_normalized(void*, vst3_param_id, vst3_param_value) { return VST3_INVALID_ARGUMENT; }
vst3_tresult VST3_API set_component_handler(void* self, Vst3IComponentHandler* handler) {
    Object& object = owner(self);
    log_call("%s setComponentHandler %s", object.name(), handler != nullptr ? "handler" : "null");
    // The new handler is retained before the old one is released. If the host sets the same
    // handler twice, the reverse order could drop its last reference while it is still needed.
    // Null only releases, which is how a host takes its handler back.
    if (handler != nullptr) handler->vtbl->add_ref(handler);
    if (object.handler != nullptr) object.handler->vtbl->release(object.handler);
    object.handler = handler;
    return VST3_RESULT_OK;
}
// The requested name is only logged; a view is created whatever it says.
void* VST3_API create_view(void* self, const char* name) {
    log_call("%s createView %s", owner(self).name(), name != nullptr ? name : "null");
    return create_fixture_view();
}

// Entries are matched to slots by position alone. Some neighbours share a signature, such as
// setComponentState and setState, so exchanging them would still compile and send calls to the
// wrong function.
constexpr Vst3IEditControllerVtbl kControllerVtbl{
    query_interface,
    add_ref,
    release,
    controller_initialize,
    controller_terminate,
    set_component_state,
    controller_set_state,
    controller_get_state,
    get_parameter_count,
    get_parameter_info,
    get_param_string_by_value,
    get_param_value_by_string,
    identity,
    identity,
    get_param_normalized,
    set_param_normalized,
    set_component_handler,
    create_view,
};

// ---- IConnectionPoint ----

vst3_tresult VST3_API connect(void* self, void* other) {
    Object& object = owner(self);
    log_call("%s connect", object.name());
    // One peer at a time: a second connect is refused until disconnect clears the first, which
    // keeps the reference below from being overwritten and lost.
    if (other == nullptr || object.peer != nullptr) return VST3_INVALID_ARGUMENT;
    object.peer = static_cast<Vst3IConnectionPoint*>(other);
    // Held until disconnect or destruction. Two objects connected directly to each other keep one
    // another alive, so the host has to disconnect them before its final releases can free them.
    object.peer->vtbl->add_ref(object.peer);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API disconnect(void* self, void* other) {
    Object& object = owner(self);
    log_call("%s disconnect", object.name());
    // Only the peer that was connected can be removed. A disconnect without a connection also ends
    // here, since a non-null pointer never equals the null peer.
    if (other == nullptr || other != object.peer) return VST3_INVALID_ARGUMENT;
    object.peer->vtbl->release(object.peer);
    object.peer = nullptr;
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API notify(void*, void*) { return VST3_RESULT_OK; }

constexpr Vst3IConnectionPointVtbl kConnectionVtbl{query_interface, add_ref, release, connect, disconnect, notify};

// ---- the component ----

struct Bus {
    // A mask with one bit per speaker; its bit count is the bus's channel count.
    vst3_speaker_arrangement arrangement;
    std::int32_t type;
};

// Implements every component-side interface through separate faces on one object. The constructor
// sets up the buses only; create_fixture_instance must fill in the faces before the first query.
class Component final : public Object {
public:
    Component() : Object("component") {
        inputs.push_back(Bus{kMainArrangement, VST3_BUS_MAIN});
        for (int i = 1; i < FIXTURE_INPUT_BUSES; ++i) inputs.push_back(Bus{kAuxArrangement, VST3_BUS_AUX});
        outputs.push_back(Bus{kMainArrangement, VST3_BUS_MAIN});
    }
    ~Component() override { drop_links(); }

    Face* face_for(const void* iid) override {
        // Base interfaces get the component face, whose table starts with their methods. A query
        // for FUnknown therefore yields the same pointer each time, which is how a COM host tells
        // whether two interfaces belong to one object.
        if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPluginBase) ||
            vst3::iid_equal(iid, vst3::kIidIComponent)) {
            return &component_face;
        }
#ifndef FIXTURE_NO_PROCESSOR
        // Without this line the class can still be created as a component, but asking it for audio
        // processing answers VST3_NO_INTERFACE.
        if (vst3::iid_equal(iid, vst3::kIidIAudioProcessor)) return &processor_face;
#endif
        if (vst3::iid_equal(iid, vst3::kIidIConnectionPoint)) return &connection_face;
#ifdef FIXTURE_SINGLE_OBJECT
        // Makes the component its own edit controller, with the same reference count and log name.
        // In other variants the query fails and the controller is the separate class.
        if (vst3::iid_equal(iid, vst3::kIidIEditController)) return &controller_face;
#ifdef FIXTURE_PROGRAMS
        // Unit information goes with the controller, so the component offers it only when it is
        // the controller as well.
        if (vst3::iid_equal(iid, vst3::kIidIUnitInfo)) return &units_face;
#endif
#endif
#ifdef FIXTURE_PROGRAMS
        // Program data belongs to the component in both layouts, unlike the unit information
        // above.
        if (vst3::iid_equal(iid, vst3::kIidIProgramListData)) return &program_data_face;
#endif
        return nullptr;
    }

    std::vector<Bus>& buses(std::int32_t direction) { return direction == VST3_DIRECTION_INPUT ? inputs : outputs; }
    // Looks up an audio bus and returns null for another media type or an index out of range.
    // Callers turn null into VST3_INVALID_ARGUMENT. The pointer goes into the bus list, so it is
    // for immediate use.
    Bus* bus(std::int32_t type, std::int32_t direction, std::int32_t index) {
        if (type != VST3_MEDIA_AUDIO || index < 0) return nullptr;
        std::vector<Bus>& list = buses(direction);
        return static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
    }

    Face component_face;
    Face processor_face;
    Face connection_face;
    Face controller_face;
    Face units_face;
    Face program_data_face;
    std::vector<Bus> inputs;
    std::vector<Bus> outputs;
    std::vector<std::uint8_t> state = kDefaultComponentState;
    // What getLatencySamples reports. It can change while processing, through the latency
    // parameter or through the signal shaper after a block.
    std::uint32_t latency = FIXTURE_LATENCY;
    bool refuses_activation = false;  // set by the restart parameter kRefuseActivation
    SignalShaper signal;
};

// The cast is unchecked, so only functions whose tables are used by Component alone may call this.
// Functions shared with Controller use owner() instead.
Component& component(void* self) { return static_cast<Component&>(owner(self)); }

vst3_tresult VST3_API initialize(void*, Vst3FUnknown*) {
    log_call("component initialize");
    return FIXTURE_INITIALIZE_RESULT;
}
vst3_tresult VST3_API terminate(void*) {
    log_call("component terminate");
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_controller_class_id(void*, vst3_tuid cid) {
    log_call("component getControllerClassId");
    // Copies 16 characters without a terminating zero and then replaces the last, as class_is does
    // when it compares. With the gain classes, "FixtureGainCtrlr" keeps its first 15 bytes and the
    // final r becomes the variant's tag. The controller must therefore stay second in the class
    // table.
    std::memcpy(cid, classes()[1].uid_text, 16);
    cid[15] = FIXTURE_UID_TAG;
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API set_io_mode(void*, int32_t) { return VST3_NOT_IMPLEMENTED; }
int32_t VST3_API get_bus_count(void* self, int32_t type, int32_t direction) {
    // One event input and no event output. They exist only in these answers; there is no Bus entry
    // for them.
    if (type == VST3_MEDIA_EVENT) return direction == VST3_DIRECTION_INPUT ? 1 : 0;
    return static_cast<int32_t>(component(self).buses(direction).size());
}
vst3_tresult VST3_API get_bus_info(void* self, int32_t type, int32_t direction, int32_t index, Vst3BusInfo* info) {
    if (info == nullptr) return VST3_INVALID_ARGUMENT;
    // Zeroing first leaves the unset fields defined and supplies the terminator for the name
    // copied below.
    std::memset(info, 0, sizeof *info);
    info->media_type = type;
    info->direction = direction;
    if (type == VST3_MEDIA_EVENT) {
        if (direction != VST3_DIRECTION_INPUT || index != 0) return VST3_INVALID_ARGUMENT;
        info->channel_count = 16;
        info->flags = VST3_BUS_DEFAULT_ACTIVE;
        return VST3_RESULT_OK;
    }
    const Bus* bus = component(self).bus(type, direction, index);
    if (bus == nullptr) return VST3_INVALID_ARGUMENT;
    // Follows the current arrangement: a stereo bus has two speaker bits and reports 2, and after
    // the host switches it to mono it reports 1.
    info->channel_count = std::popcount(bus->arrangement);
    info->bus_type = bus->type;
    info->flags = bus->type == VST3_BUS_MAIN ? VST3_BUS_DEFAULT_ACTIVE : 0;
    const char* name = bus->type == VST3_BUS_MAIN ? "Main" : "Aux";
    for (std::size_t i = 0; name[i] != '\0'; ++i) info->name[i] = static_cast<vst3_char16>(name[i]);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_routing_info(void*, Vst3RoutingInfo*, Vst3RoutingInfo*) { return VST3_NOT_IMPLEMENTED; }
vst3_tresult VST3_API activate_bus(void*, int32_t type, int32_t direction, int32_t index, vst3_tbool state) {
    log_call("component activateBus %s %s %d %d", type == VST3_MEDIA_AUDIO ? "audio" : "event",
             direction == VST3_DIRECTION_INPUT ? "in" : "out", index, state);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API set_active(void* self, vst3_tbool state) {
    log_call("component setActive %d", state);
    // Only switching on is refused, so a host can still deactivate the component after the
    // refusing parameter has arrived. The attempt is logged before the refusal.
    if (state != 0 && component(self).refuses_activation) return VST3_INTERNAL_ERROR;
    return FIXTURE_ACTIVATION_RESULT;
}
vst3_tresult VST3_API set_state(void* self, Vst3IBStream* state) {
#ifdef FIXTURE_COMPANION
    std::vector<std::uint8_t> bytes = read_all(state);
    // Refused before the member is assigned, so the old state survives, and no setState line
    // appears in the log.
    if (!bytes.empty() && bytes.front() == 'X') return VST3_RESULT_FALSE;
    component(self).state = std::move(bytes);
#else
    component(self).state = read_all(state);
#endif
    // Reports the size actually stored, which is why it comes after the assignment.
    log_call("component setState %zu bytes", component(self).state.size());
#ifdef FIXTURE_EDIT_WHILE_LOADING
    // Calls back into the host while its own setState call is still running, so the host has to
    // cope with an edit in the middle of a load. Nothing happens until a handler has been set.
    if (Vst3IComponentHandler* handler = component(self).handler) handler->vtbl->perform_edit(handler, 6, 0.75);
#endif
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_state(void* self, Vst3IBStream* state) {
    log_call("component getState");
    // The attempt is already in the log, but nothing is written to the stream when the variant
    // refuses.
    if (FIXTURE_GET_STATE_RESULT != VST3_RESULT_OK) return FIXTURE_GET_STATE_RESULT;
#ifdef FIXTURE_COMPANION
    // A copy, so the echoed bytes appear in the output without becoming part of the stored state.
    std::vector<std::uint8_t> bytes = component(self).state;
    const std::vector<std::uint8_t> echoed = echoed_input();
    bytes.insert(bytes.end(), echoed.begin(), echoed.end());
    return write_all(state, std::move(bytes));
#else
    return write_all(state, component(self).state);
#endif
}

// Positional like the controller's table: the order has to match the declaration of
// Vst3IComponentVtbl.
constexpr Vst3IComponentVtbl kComponentVtbl{
    query_interface, add_ref,       release,      initialize,       terminate,    get_controller_class_id,
    set_io_mode,     get_bus_count, get_bus_info, get_routing_info, activate_bus, set_active,
    set_state,       get_state,
};

// Writes the masks in hexadecimal, separated by commas: stereo 3 and mono 1 become "3,1". An item
// needs at most a comma, 16 digits and the zero, which fits the 24 characters.
std::string arrangement_list(const vst3_speaker_arrangement* list, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        char item[24];
        std::snprintf(item, sizeof item, "%s%llx", i == 0 ? "" : ",", static_cast<unsigned long long>(list[i]));
        text += item;
    }
    return text;
}

vst3_tresult VST3_API set_bus_arrangements(void* self, vst3_speaker_arrangement* inputs, int32_t input_count,
                                           vst3_speaker_arrangement* outputs, int32_t output_count) {
    Component& c = component(self);
    log_call("component setBusArrangements in %s out %s", arrangement_list(inputs, input_count).c_str(),
             arrangement_list(outputs, output_count).c_str());
    // The counts must match the existing buses exactly, which also bounds the indexes used below.
    // A negative count becomes a huge unsigned number and is refused here.
    if (static_cast<std::size_t>(input_count) != c.inputs.size() ||
        static_cast<std::size_t>(output_count) != c.outputs.size()) {
        return VST3_RESULT_FALSE;
    }
    // Decides whether a bus accepts a mask. A main bus takes any one or two speakers: 3 has two
    // bits and passes, 7 has three and fails. An auxiliary bus takes only the arrangement it
    // already has.
    const auto takes = [](const Bus& bus, vst3_speaker_arrangement wanted) {
#ifdef FIXTURE_MONO_ONLY
        return wanted == bus.arrangement;
#else
        return bus.type == VST3_BUS_AUX ? wanted == bus.arrangement
                                        : std::popcount(wanted) == 1 || std::popcount(wanted) == 2;
#endif
    };
    // All buses are checked before one is changed, so a refusal in the last output still leaves
    // every arrangement as it was.
    for (int32_t i = 0; i < input_count; ++i) {
        if (!takes(c.inputs[static_cast<std::size_t>(i)], inputs[i])) return VST3_RESULT_FALSE;
    }
    for (int32_t i = 0; i < output_count; ++i) {
        if (!takes(c.outputs[static_cast<std::size_t>(i)], outputs[i])) return VST3_RESULT_FALSE;
    }
    for (int32_t i = 0; i < input_count; ++i) c.inputs[static_cast<std::size_t>(i)].arrangement = inputs[i];
    for (int32_t i = 0; i < output_count; ++i) c.outputs[static_cast<std::size_t>(i)].arrangement = outputs[i];
    // The arrangements are already stored at this point. A variant with another answer therefore
    // reports that status while getBusArrangement shows the new layout.
    return FIXTURE_ARRANGEMENT_ANSWER;
}
vst3_tresult VST3_API get_bus_arrangement(void* self, int32_t direction, int32_t index,
                                          vst3_speaker_arrangement* arrangement) {
    // Event buses have no arrangement, so the lookup is fixed to audio.
    const Bus* bus = component(self).bus(VST3_MEDIA_AUDIO, direction, index);
    if (bus == nullptr || arrangement == nullptr) return VST3_INVALID_ARGUMENT;
    *arrangement = bus->arrangement;
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API can_process_sample_size(void*, int32_t size) {
    return size == VST3_SAMPLE_32 ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}
uint32_t VST3_API get_latency_samples(void* self) { return component(self).latency; }
vst3_tresult VST3_API setup_processing(void*, Vst3ProcessSetup* setup) {
    log_call("component setupProcessing %g %d %d", setup->sample_rate, setup->max_samples_per_block,
             setup->process_mode);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API set_processing(void* self, vst3_tbool state) {
    log_call("component setProcessing %d", state);
    // Clears the shaper's signal on each start but not on stop, so a new run does not begin with
    // what the last one left behind.
    if (state != 0) component(self).signal.clear();
    return FIXTURE_ACTIVATION_RESULT;
}

#ifdef FIXTURE_RECORDER
// What one process call received, for the host's tests to read.
void record_process_call(const Vst3ProcessData& data) {
    // Logged for each call, even one without samples, so tests can tell process calls apart by
    // this line.
    log_call("process %d", data.num_samples);
    // The context is optional; without one the log simply has no context line for this call.
    if (const auto* c = static_cast<const Vst3ProcessContext*>(data.process_context)) {
        log_call("context state 0x%x rate %g samples %lld continuous %lld music %.9g bar %g cycle %g %g tempo %g "
                 "signature %d/%d",
                 c->state, c->sample_rate, static_cast<long long>(c->project_time_samples),
                 static_cast<long long>(c->continous_time_samples), c->project_time_music, c->bar_position_music,
                 c->cycle_start_music, c->cycle_end_music, c->tempo, c->time_sig_numerator, c->time_sig_denominator);
    }
    if (Vst3IParameterChanges* changes = data.input_parameter_changes) {
        for (int32_t q = 0; q < changes->vtbl->get_parameter_count(changes); ++q) {
            Vst3IParamValueQueue* queue = changes->vtbl->get_parameter_data(changes, q);
            const vst3_param_id id = queue->vtbl->get_parameter_id(queue);
            // Logs each point and not just the last, so the order and offsets of automation within
            // a block can be checked.
            for (int32_t i = 0; i < queue->vtbl->get_point_count(queue); ++i) {
                int32_t offset = 0;
                vst3_param_value value = 0.0;
                queue->vtbl->get_point(queue, i, &offset, &value);
                log_call("param %u %d %g", id, offset, value);
            }
        }
    }
    if (auto* events = static_cast<Vst3IEventList*>(data.input_events)) {
        for (int32_t i = 0; i < events->vtbl->get_event_count(events); ++i) {
            Vst3Event e{};
            events->vtbl->get_event(events, i, &e);
            const bool on = e.type == VST3_EVENT_NOTE_ON;
            log_call("event bus %d offset %d type %d flags %d ppq %g channel %d pitch %d velocity %g", e.bus_index,
                     e.sample_offset, e.type, e.flags, e.ppq_position,
                     on ? e.payload.note_on.channel : e.payload.note_off.channel,
                     on ? e.payload.note_on.pitch : e.payload.note_off.pitch,
                     on ? e.payload.note_on.velocity : e.payload.note_off.velocity);
        }
    }
}
#endif

#ifdef FIXTURE_RESTART_PARAMETERS
// Parameters that make the plug-in report a change from inside process.
constexpr vst3_param_id kIoChange = 900;          // restartComponent(kIoChanged)
constexpr vst3_param_id kLatencyChange = 901;     // latency = value x 1000, restartComponent(kLatencyChanged)
constexpr vst3_param_id kRefuseActivation = 902;  // setActive(1) fails from now on

// Acts on the first point of each queue and ignores later ones. It needs a handler, because each
// request but the activation one ends in a call to the host from inside process.
void restart_on_request(Component& c, const Vst3ProcessData& data) {
    Vst3IParameterChanges* changes = data.input_parameter_changes;
    if (changes == nullptr || c.handler == nullptr) return;
    for (int32_t q = 0; q < changes->vtbl->get_parameter_count(changes); ++q) {
        Vst3IParamValueQueue* queue = changes->vtbl->get_parameter_data(changes, q);
        int32_t offset = 0;
        vst3_param_value value = 0.0;
        // A queue without points has no value to act on, so it is passed over.
        if (queue->vtbl->get_point(queue, 0, &offset, &value) != VST3_RESULT_OK) continue;
        const vst3_param_id id = queue->vtbl->get_parameter_id(queue);
        if (id == kIoChange) c.handler->vtbl->restart_component(c.handler, VST3_RESTART_IO_CHANGED);
        if (id == kLatencyChange) {
            // Stored before the host is told, so a host that asks for the latency during the
            // callback already gets the new value. A parameter value of 0.5 gives 500 samples.
            c.latency = static_cast<std::uint32_t>(value * 1000.0);
            c.handler->vtbl->restart_component(c.handler, VST3_RESTART_LATENCY_CHANGED);
        }
        if (id == kRefuseActivation) c.refuses_activation = true;
    }
}
#endif

#ifdef FIXTURE_EDITS_FROM_PROCESS
// Every call reports an edit of parameter 5 to the host, as a plug-in whose
// processor drives its controller would.
void edit_from_process(Component& c) {
    // Sends the same edit on each process call, including calls without audio, once the host has
    // set a handler.
    if (c.handler != nullptr) c.handler->vtbl->perform_edit(c.handler, 5, 0.25);
}
#endif

// Main input to main output, channel by channel; missing channels are silent.
vst3_tresult VST3_API process([[maybe_unused]] void* self, Vst3ProcessData* data) {
#ifdef FIXTURE_RECORDER
    // Recorded first, so the log shows the input as the host passed it, ahead of what the requests
    // below may trigger.
    if (data != nullptr) record_process_call(*data);
#endif
#ifdef FIXTURE_RESTART_PARAMETERS
    if (data != nullptr) restart_on_request(component(self), *data);
#endif
#ifdef FIXTURE_EDITS_FROM_PROCESS
    edit_from_process(component(self));
#endif
    // A call may carry only parameters and no output bus. The recording and requests above have
    // been handled by then, so success is the right answer.
    if (data == nullptr || data->num_outputs < 1) return VST3_RESULT_OK;
    Component& self_component = component(self);
    const Vst3AudioBusBuffers& out = data->outputs[0];
    bool sound = false;
    for (int32_t c = 0; c < out.num_channels; ++c) {
        float* target = out.buffers.buffers32[c];
        // Tested per output channel: with a mono input and a stereo output, channel 0 gets the
        // signal and channel 1 gets zeros.
        const bool has_input = data->num_inputs > 0 && c < data->inputs[0].num_channels;
        for (int32_t i = 0; i < data->num_samples; ++i) {
            // The sample is read before the target is written, so it also works when the host uses
            // one buffer for a channel's input and output.
            const float x = has_input ? data->inputs[0].buffers.buffers32[c][i] : 0.0f;
            // Becomes true once any sample read from the input is non-zero and stays so for the
            // rest of the block.
            sound = sound || x != 0.0f;
            // Only the first two channels go through the shaper, which is also given the
            // component's current state bytes. Further channels are copied unchanged.
            target[i] = c < 2 ? self_component.signal.shape(c, i, x, self_component.state) : x;
        }
    }
    // The shaper is told whether the block had sound and returns the latency to report from now
    // on. This comes after the loops because it needs the result for all channels.
    self_component.latency = self_component.signal.after_block(sound, self_component.latency);
    return VST3_RESULT_OK;
}
uint32_t VST3_API get_tail_samples(void*) { return tail_samples(); }

constexpr Vst3IAudioProcessorVtbl kProcessorVtbl{
    query_interface,
    add_ref,
    release,
    set_bus_arrangements,
    get_bus_arrangement,
    can_process_sample_size,
    get_latency_samples,
    setup_processing,
    set_processing,
    process,
    get_tail_samples,
};

// ---- IMidiMapping and IMidiMapping2 of the separate controller ----

#ifdef FIXTURE_MIDI_MAPPING
// Bus 0: controller 7 on channel 0 drives parameter 20, controller 1 on every
// channel parameter 21; every other controller answers FIXTURE_MIDI_MAPPING.
vst3_tresult VST3_API get_midi_controller_assignment(void*, int32_t bus, int16_t channel, int16_t controller,
                                                     vst3_param_id* id) {
#ifndef FIXTURE_MIDI_MAPPING_EMPTY
    // The comma operator stores the parameter id first and then yields the status to return. The
    // id is written only for an assigned controller.
    if (bus == 0 && channel == 0 && controller == 7) return *id = 20, VST3_RESULT_OK;
    if (bus == 0 && controller == 1) return *id = 21, VST3_RESULT_OK;
#else
    (void)bus, (void)channel, (void)controller, (void)id;
#endif
    // Reached by every unassigned controller, and by all controllers in the empty variant.
    return FIXTURE_MIDI_MAPPING;
}
constexpr Vst3IMidiMappingVtbl kMidiMappingVtbl{query_interface, add_ref, release, get_midi_controller_assignment};
#endif

#ifdef FIXTURE_MIDI_MAPPING2
// MIDI 1.0: controller 74 on bus 0, channel 2 drives parameter 30 (twice, as
// a duplicate); MIDI 2.0: registered controller bank 3, index 5 on channel 0
// drives parameter 31.
constexpr Vst3Midi1ControllerAssignment kMidi1[] = {{30, 0, 2, 74}, {30, 0, 2, 74}};
// The bank byte holds the number in its low bits and the registered flag in the top one: 0x80 | 3
// is 0x83.
constexpr Vst3Midi2ControllerAssignment kMidi2[] = {{31, 0, 0, {0x80 | 3, 5}}};
// These counts must equal the lengths of the arrays above: the host sizes its lists by them, and
// the getters copy whole arrays.
uint32_t VST3_API count_midi1(void*, int32_t) { return 2; }
uint32_t VST3_API count_midi2(void*, int32_t) { return 1; }
vst3_tresult VST3_API get_midi1(void*, int32_t, const Vst3Midi1ControllerAssignmentList* list) {
    // The caller owns the map and states its size in count. Any size but the exact one is refused
    // before the copy, so the copy cannot run past it.
    if (list == nullptr || list->count != 2) return VST3_INVALID_ARGUMENT;
    std::copy(std::begin(kMidi1), std::end(kMidi1), list->map);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_midi2(void*, int32_t, const Vst3Midi2ControllerAssignmentList* list) {
    if (list == nullptr || list->count != 1) return VST3_INVALID_ARGUMENT;
    std::copy(std::begin(kMidi2), std::end(kMidi2), list->map);
    return VST3_RESULT_OK;
}
// The MIDI 2.0 pair comes before the MIDI 1.0 pair. The two count functions have the same type, so
// swapping them would go unnoticed by the compiler.
constexpr Vst3IMidiMapping2Vtbl kMidiMapping2Vtbl{query_interface, add_ref,   release,    count_midi2,
                                                  get_midi2,       count_midi1, get_midi1};
#endif

// ---- IUnitInfo and IProgramListData ----

#ifdef FIXTURE_PROGRAMS
// One program list, id 3, of FIXTURE_PROGRAMS programs "Preset <i>" whose
// "Category" cycles through "User", "user", "Users" and empty; program i's
// data is "PR" and i as two little-endian bytes.
constexpr vst3_program_list_id kProgramListId = 3;

// Writes at most 127 units and then the zero, filling a 128-unit field at most. Each char is
// widened on its own, which is correct for the ASCII texts used here.
void copy_text(const std::string& text, vst3_char16* out) {
    std::size_t i = 0;
    for (; i < text.size() && i < 127; ++i) out[i] = static_cast<vst3_char16>(text[i]);
    out[i] = 0;
}
// Guards each call that takes a program index. Negative indexes must be stopped here, as the
// category lookup uses the index in a remainder.
bool is_program(vst3_program_list_id list, int32_t index) {
    return list == kProgramListId && index >= 0 && index < FIXTURE_PROGRAMS;
}

int32_t VST3_API get_unit_count(void*) { return 1; }
vst3_tresult VST3_API get_unit_info(void*, int32_t index, Vst3UnitInfo* info) {
    if (index != 0 || info == nullptr) return VST3_INVALID_ARGUMENT;
    *info = Vst3UnitInfo{VST3_ROOT_UNIT_ID, VST3_NO_PARENT_UNIT_ID, {}, kProgramListId};
    // The empty braces above have zeroed the name, so the units after the text are zero too.
    copy_text("Root", info->name);
    return VST3_RESULT_OK;
}
int32_t VST3_API get_program_list_count(void*) { return 1; }
vst3_tresult VST3_API get_program_list_info(void*, int32_t index, Vst3ProgramListInfo* info) {
    if (index != 0 || info == nullptr) return VST3_INVALID_ARGUMENT;
    *info = Vst3ProgramListInfo{kProgramListId, {}, FIXTURE_PROGRAMS};
    copy_text("Factory", info->name);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_program_name(void*, vst3_program_list_id list, int32_t index, vst3_char16* name) {
    if (!is_program(list, index) || name == nullptr) return VST3_INVALID_ARGUMENT;
    copy_text("Preset " + std::to_string(index), name);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API get_program_info(void*, vst3_program_list_id list, int32_t index, const char* attribute,
                                       vst3_char16* value) {
    if (!is_program(list, index) || attribute == nullptr || value == nullptr) return VST3_INVALID_ARGUMENT;
    // An unknown attribute of a real program answers false, which keeps it distinct from the
    // invalid-argument answer for a bad index.
    if (std::strcmp(attribute, "Category") != 0) return VST3_RESULT_FALSE;
    static const char* const kCategories[] = {"User", "user", "Users", ""};
    // Program 5 gives 5 % 4 = 1 and so "user"; program 3 succeeds with an empty text.
    copy_text(kCategories[index % 4], value);
    return VST3_RESULT_OK;
}
vst3_tresult VST3_API has_program_pitch_names(void*, vst3_program_list_id, int32_t) { return VST3_RESULT_FALSE; }
vst3_tresult VST3_API get_program_pitch_name(void*, vst3_program_list_id, int32_t, int16_t, vst3_char16*) {
    return VST3_RESULT_FALSE;
}
vst3_unit_id VST3_API get_selected_unit(void*) { return VST3_ROOT_UNIT_ID; }
vst3_tresult VST3_API select_unit(void*, vst3_unit_id) { return VST3_RESULT_OK; }
vst3_tresult VST3_API get_unit_by_bus(void*, int32_t, int32_t, int32_t, int32_t, vst3_unit_id*) {
    return VST3_RESULT_FALSE;
}
vst3_tresult VST3_API set_unit_program_data(void*, int32_t, int32_t, Vst3IBStream*) { return VST3_NOT_IMPLEMENTED; }

// The slots follow the declaration of Vst3IUnitInfoVtbl. Component in the single-object layout and
// Controller both use this table, so its functions ignore self.
constexpr Vst3IUnitInfoVtbl kUnitInfoVtbl{
    query_interface,        add_ref,           release,          get_unit_count,
    get_unit_info,          get_program_list_count, get_program_list_info, get_program_name,
    get_program_info,       has_program_pitch_names, get_program_pitch_name, get_selected_unit,
    select_unit,            get_unit_by_bus,   set_unit_program_data,
};

vst3_tresult VST3_API program_data_supported(void*, vst3_program_list_id list) {
    return list == kProgramListId ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}
vst3_tresult VST3_API get_program_data(void*, vst3_program_list_id list, int32_t index, Vst3IBStream* data) {
    if (!is_program(list, index) || data == nullptr) return VST3_INVALID_ARGUMENT;
    log_call("component getProgramData %d", index);
    // The low byte goes first: index 258 would give P, R, 2, 1. Each program thus has different
    // data, by which a test can recognise it.
    return write_all(data, {'P', 'R', static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)});
}
vst3_tresult VST3_API set_program_data(void*, vst3_program_list_id, int32_t, Vst3IBStream*) {
    return VST3_NOT_IMPLEMENTED;
}

constexpr Vst3IProgramListDataVtbl kProgramListDataVtbl{query_interface,  add_ref,          release,
                                                        program_data_supported, get_program_data, set_program_data};
#endif

// ---- the separate controller ----

class Controller final : public Object {
public:
    Controller() : Object("controller") {}
    // Releases a handler or peer that the host did not take back.
    ~Controller() override { drop_links(); }

    Face* face_for(const void* iid) override {
        // The controller table also begins with the base methods, so one face answers all three
        // ids and FUnknown keeps a single identity.
        if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPluginBase) ||
            vst3::iid_equal(iid, vst3::kIidIEditController)) {
            return &controller_face;
        }
        if (vst3::iid_equal(iid, vst3::kIidIConnectionPoint)) return &connection_face;
#ifdef FIXTURE_MIDI_MAPPING
        if (vst3::iid_equal(iid, vst3::kIidIMidiMapping)) return &midi_mapping_face;
#endif
#ifdef FIXTURE_MIDI_MAPPING2
        if (vst3::iid_equal(iid, vst3::kIidIMidiMapping2)) return &midi_mapping_face;
#endif
#ifdef FIXTURE_PROGRAMS
        // In the two-object layout the host finds the unit information here, while the program
        // data stays with the component.
        if (vst3::iid_equal(iid, vst3::kIidIUnitInfo)) return &units_face;
#endif
        return nullptr;
    }

    Face controller_face;
    Face connection_face;
    // Serves whichever MIDI mapping interface the variant offers. It holds a single table, chosen
    // when the controller is created.
    Face midi_mapping_face;
    Face units_face;
};

// Compares 16 raw bytes, because an id is not a zero-terminated string and its tag byte may itself
// be zero. A null id matches no class.
bool class_is(const char* cid, std::size_t index) {
    vst3_tuid expected;
    std::memcpy(expected, classes()[index].uid_text, 16);
    expected[15] = FIXTURE_UID_TAG;
    return cid != nullptr && std::memcmp(cid, expected, 16) == 0;
}

}  // namespace

// Creates the first class of the table as the component and the second as the controller, then
// returns the interface asked for. On success the caller owns one reference; on failure the result
// is null, provided there was a pointer to write to.
vst3_tresult create_fixture_instance(const char* cid, const char* iid, void** out) {
    if (out == nullptr || iid == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    Face* face = nullptr;
    Object* made = nullptr;
    if (class_is(cid, 0)) {
        auto* c = new Component();
        // Each face pairs a table with the object. An interface that face_for can return must be
        // set here, or the host would call through a null table.
        c->component_face = {&kComponentVtbl, c};
        c->processor_face = {&kProcessorVtbl, c};
        c->connection_face = {&kConnectionVtbl, c};
        // Filled in for every variant, though only the single-object one lets a query reach it.
        c->controller_face = {&kControllerVtbl, c};
#ifdef FIXTURE_PROGRAMS
        c->units_face = {&kUnitInfoVtbl, c};
        c->program_data_face = {&kProgramListDataVtbl, c};
#endif
        face = &c->component_face;
        made = c;
    } else if (class_is(cid, 1)) {
        auto* c = new Controller();
        c->controller_face = {&kControllerVtbl, c};
        c->connection_face = {&kConnectionVtbl, c};
#ifdef FIXTURE_MIDI_MAPPING
        c->midi_mapping_face = {&kMidiMappingVtbl, c};
#endif
#ifdef FIXTURE_MIDI_MAPPING2
        c->midi_mapping_face = {&kMidiMapping2Vtbl, c};
#endif
#ifdef FIXTURE_PROGRAMS
        c->units_face = {&kUnitInfoVtbl, c};
#endif
        face = &c->controller_face;
        made = c;
    } else {
        // Nothing has been created or logged yet, so there is nothing to clean up.
        return VST3_NO_INTERFACE;
    }
    log_call("create %s", made->name());
#ifdef FIXTURE_PRINTS
    std::printf("fixture: created the %s\n", made->name());
    // The next line writes straight to the file descriptor and bypasses stdio's buffer. Flushing
    // first keeps the two lines in order.
    std::fflush(stdout);
    (void)::write(1, "fixture: written at creation\n", 29);
#endif
    // On success the count goes from 1 to 2 here and the release below brings it back to 1, the
    // host's reference. If the interface is missing it stays at 1, and the release frees the
    // object, so the log shows "create" followed by "freed".
    const vst3_tresult result = query_interface(face, reinterpret_cast<const std::uint8_t*>(iid), out);
    made->release();
    return result;
}

}  // namespace fixture
