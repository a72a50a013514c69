/*
 * Describes how a host learns which parameter a MIDI controller drives, in two ways. The older
 * interface answers for one bus, channel and controller per call. The newer one hands over whole
 * lists: the host asks for the number of assignments in a direction, provides an array of that
 * length and has the plug-in fill it, separately for MIDI 1 and MIDI 2 controllers.
 */
#pragma once
/* IMidiMapping and IMidiMapping2: their tables, the controller assignment
 * records the second fills, and its id (IMidiMapping's is in controller.h). */

#include "vst3/base.h"

/* ---- structs ---- */
/* A MIDI 2.0 registered or assignable controller: byte 0 holds the bank in
 * bits 0..6 and the registered flag in bit 7, byte 1 the index in bits 0..6. */
typedef struct Vst3Midi2Controller {
    // Mask before use: registered bank 3 is stored as 0x83, where 0x83 & 0x7F gives 3 and 0x83 &
    // 0x80 is nonzero; the assignable controller of the same bank is 0x03.
    uint8_t bank_and_registered;
    uint8_t index;
} Vst3Midi2Controller;
VST3_STATIC_ASSERT(sizeof(Vst3Midi2Controller) == 2, "Midi2Controller size");

typedef struct Vst3Midi1ControllerAssignment {
    vst3_param_id param_id;
    int32_t bus_index;
    uint8_t channel;
    // Needs 2-byte alignment, so one padding byte follows channel and this field sits at 10.
    int16_t controller;
} Vst3Midi1ControllerAssignment;
VST3_STATIC_ASSERT(sizeof(Vst3Midi1ControllerAssignment) == 12, "Midi1ControllerParamIDAssignment size");
VST3_STATIC_ASSERT(offsetof(Vst3Midi1ControllerAssignment, channel) == 8, "Midi1ControllerParamIDAssignment channel");
VST3_STATIC_ASSERT(offsetof(Vst3Midi1ControllerAssignment, controller) == 10,
                   "Midi1ControllerParamIDAssignment controller");

typedef struct Vst3Midi2ControllerAssignment {
    vst3_param_id param_id;
    int32_t bus_index;
    uint8_t channel;
    // Two single bytes need no alignment, so the pair follows channel directly at 9 and the
    // padding byte comes last. Both assignment records are 12 bytes long yet differ inside, so
    // their arrays are not interchangeable.
    Vst3Midi2Controller controller;
} Vst3Midi2ControllerAssignment;
VST3_STATIC_ASSERT(sizeof(Vst3Midi2ControllerAssignment) == 12, "Midi2ControllerParamIDAssignment size");
VST3_STATIC_ASSERT(offsetof(Vst3Midi2ControllerAssignment, controller) == 9,
                   "Midi2ControllerParamIDAssignment controller");

typedef struct Vst3Midi1ControllerAssignmentList {
    uint32_t count;
    // Points at storage for count records. The getter receives the list as const, which fixes
    // count and this pointer for the callee but still lets it write the records.
    Vst3Midi1ControllerAssignment* map;
} Vst3Midi1ControllerAssignmentList;
VST3_STATIC_ASSERT(sizeof(Vst3Midi1ControllerAssignmentList) == 16, "Midi1ControllerParamIDAssignmentList size");
VST3_STATIC_ASSERT(offsetof(Vst3Midi1ControllerAssignmentList, map) == 8, "Midi1ControllerParamIDAssignmentList map");

typedef struct Vst3Midi2ControllerAssignmentList {
    uint32_t count;
    Vst3Midi2ControllerAssignment* map;
} Vst3Midi2ControllerAssignmentList;
VST3_STATIC_ASSERT(sizeof(Vst3Midi2ControllerAssignmentList) == 16, "Midi2ControllerParamIDAssignmentList size");
VST3_STATIC_ASSERT(offsetof(Vst3Midi2ControllerAssignmentList, map) == 8, "Midi2ControllerParamIDAssignmentList map");

/* ---- IMidiMapping (on the edit controller) ---- */
typedef struct Vst3IMidiMappingVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // The 16-bit controller leaves room for numbers above 127, such as pitch bend at 129. Check
    // the result before reading *id, since a controller may have no parameter.
    vst3_tresult(VST3_API* get_midi_controller_assignment)(void* self, int32_t bus_index, int16_t channel,
                                                           int16_t controller, vst3_param_id* id); /* [main-thread] */
} Vst3IMidiMappingVtbl;
typedef struct Vst3IMidiMapping {
    const Vst3IMidiMappingVtbl* vtbl;
} Vst3IMidiMapping;

/* ---- IMidiMapping2 (on the edit controller); direction is a BusDirection ---- */
typedef struct Vst3IMidiMapping2Vtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // Call this before get_midi2_controller_assignments and with the same direction, as its answer
    // sizes the array; the MIDI 1 pair below works alike.
    uint32_t(VST3_API* get_num_midi2_controller_assignments)(void* self, int32_t direction); /* [main-thread] */
    vst3_tresult(VST3_API* get_midi2_controller_assignments)(void* self, int32_t direction,
                                                             const Vst3Midi2ControllerAssignmentList* list);
    uint32_t(VST3_API* get_num_midi1_controller_assignments)(void* self, int32_t direction); /* [main-thread] */
    vst3_tresult(VST3_API* get_midi1_controller_assignments)(void* self, int32_t direction,
                                                             const Vst3Midi1ControllerAssignmentList* list);
} Vst3IMidiMapping2Vtbl;
typedef struct Vst3IMidiMapping2 {
    const Vst3IMidiMapping2Vtbl* vtbl;
} Vst3IMidiMapping2;
#define VST3_IID_IMIDI_MAPPING2 VST3_UID(0x6DE14B88, 0x03F94F09, 0xA2552F0F, 0x9326593E)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIMidiMapping2 = VST3_IID_IMIDI_MAPPING2;
}  // namespace vst3
#endif
