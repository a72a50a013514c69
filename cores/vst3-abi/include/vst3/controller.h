/*
 * Declares the binary interface for the parameter and editor side of a VST3 plug-in. The host
 * reads parameter descriptions by index, then works with values by parameter id, mostly in
 * normalised form. Edits travel the other way: the controller reports them through the handler the
 * host gave it. The tables and structs are shared as raw memory, so their order and layout are
 * fixed.
 */
#pragma once
/* The edit controller: ParameterInfo, IEditController and the host's
 * IComponentHandler; the ids of neighbouring interfaces a controller is
 * asked for. */

#include "vst3/base.h"
#include "vst3/stream.h"

/* ---- enums ---- */
#define VST3_PARAM_CAN_AUTOMATE 1           /* ParameterInfo flags */
// Parameter flags are bits to be combined: an automatable list carries 1 | 8 = 9.
#define VST3_PARAM_IS_LIST 8                /* a choice among named values */
#define VST3_PARAM_IS_PROGRAM_CHANGE 0x8000 /* selects a program of the unit's list */
// The restart values are a separate set of bits for restart_component. Both sets use 1 and 8 with
// different meanings, so the two must not be mixed.
#define VST3_RESTART_PARAM_VALUES_CHANGED 4
#define VST3_RESTART_LATENCY_CHANGED 8      /* restartComponent flags */
#define VST3_RESTART_RELOAD_COMPONENT 1
#define VST3_RESTART_IO_CHANGED 2
#define VST3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED 32

/* ---- structs ---- */
typedef struct Vst3ParameterInfo {
    vst3_param_id id;
    vst3_string128 title;
    vst3_string128 short_title;
    vst3_string128 units;
    // 0 means continuous; otherwise it is the number of steps, one less than the number of values.
    // A switch has 1, a list of five names has 4.
    int32_t step_count;
    // A normalised value, from 0 to 1, not one in the parameter's own units.
    vst3_param_value default_normalized_value;
    vst3_unit_id unit_id;
    int32_t flags;
} Vst3ParameterInfo;
// 4 bytes of id, three 256-byte strings and the step count reach 776, a multiple of 8, so the
// double needs no padding. Adding 8 + 4 + 4 gives 792.
VST3_STATIC_ASSERT(sizeof(Vst3ParameterInfo) == 792, "ParameterInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, title) == 4, "ParameterInfo title");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, short_title) == 260, "ParameterInfo shortTitle");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, units) == 516, "ParameterInfo units");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, step_count) == 772, "ParameterInfo stepCount");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, default_normalized_value) == 776,
                   "ParameterInfo defaultNormalizedValue");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, unit_id) == 784, "ParameterInfo unitId");
VST3_STATIC_ASSERT(offsetof(Vst3ParameterInfo, flags) == 788, "ParameterInfo flags");

/* ---- IComponentHandler ---- */
typedef struct Vst3IComponentHandlerVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // An edit is a bracket for one id: begin_edit, then any number of perform_edit calls, then
    // end_edit. Hosts rely on it to group a gesture when recording automation.
    vst3_tresult(VST3_API* begin_edit)(void* self, vst3_param_id id);                      /* [main-thread] */
    vst3_tresult(VST3_API* perform_edit)(void* self, vst3_param_id id, vst3_param_value value); /* [main-thread] */
    vst3_tresult(VST3_API* end_edit)(void* self, vst3_param_id id);                        /* [main-thread] */
    // Takes the VST3_RESTART_ bits, which may be combined: changed values and changed latency
    // together are 4 | 8 = 12.
    vst3_tresult(VST3_API* restart_component)(void* self, int32_t flags);                  /* [main-thread] */
} Vst3IComponentHandlerVtbl;
typedef struct Vst3IComponentHandler {
    const Vst3IComponentHandlerVtbl* vtbl;
} Vst3IComponentHandler;
#define VST3_IID_ICOMPONENT_HANDLER VST3_UID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)

/* ---- IEditController ---- */
typedef struct Vst3IEditControllerVtbl {
    // The first five slots match IPluginBase in order; calls are made by position, so new entries
    // cannot be placed between existing ones.
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* initialize)(void* self, Vst3FUnknown* context); /* [main-thread] */
    vst3_tresult(VST3_API* terminate)(void* self);                         /* [main-thread] */
    // Receives the state written by the component's get_state, so that the controller shows the
    // processor's values. set_state and get_state below carry the controller's own data instead.
    vst3_tresult(VST3_API* set_component_state)(void* self, Vst3IBStream* state); /* [main-thread] */
    vst3_tresult(VST3_API* set_state)(void* self, Vst3IBStream* state);           /* [main-thread] */
    vst3_tresult(VST3_API* get_state)(void* self, Vst3IBStream* state);           /* [main-thread] */
    int32_t(VST3_API* get_parameter_count)(void* self);                           /* [main-thread] */
    // Takes a position from 0 to get_parameter_count minus one, whereas the value calls below take
    // the id found in the returned info.
    vst3_tresult(VST3_API* get_parameter_info)(void* self, int32_t index, Vst3ParameterInfo* info);
    // The caller supplies the buffer, with room for 128 UTF-16 units including the terminator.
    vst3_tresult(VST3_API* get_param_string_by_value)(void* self, vst3_param_id id, vst3_param_value value,
                                                      vst3_char16* text); /* String128 */
    vst3_tresult(VST3_API* get_param_value_by_string)(void* self, vst3_param_id id, vst3_char16* text,
                                                      vst3_param_value* value);
    // This and the next two slots return the value directly, so they have no result code with
    // which to report an unknown id.
    vst3_param_value(VST3_API* normalized_param_to_plain)(void* self, vst3_param_id id, vst3_param_value value);
    vst3_param_value(VST3_API* plain_param_to_normalized)(void* self, vst3_param_id id, vst3_param_value value);
    vst3_param_value(VST3_API* get_param_normalized)(void* self, vst3_param_id id);          /* [main-thread] */
    vst3_tresult(VST3_API* set_param_normalized)(void* self, vst3_param_id id, vst3_param_value value);
    vst3_tresult(VST3_API* set_component_handler)(void* self, Vst3IComponentHandler* handler);
    void*(VST3_API* create_view)(void* self, const char* name); /* IPlugView, or null */
} Vst3IEditControllerVtbl;
typedef struct Vst3IEditController {
    const Vst3IEditControllerVtbl* vtbl;
} Vst3IEditController;
#define VST3_IID_IEDIT_CONTROLLER VST3_UID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)

/* Ids a host may ask a controller for. */
#define VST3_IID_IEDIT_CONTROLLER2 VST3_UID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
// Only the id lives here; the table it stands for is in connection.h, which must be included as
// well to call through it.
#define VST3_IID_ICONNECTION_POINT VST3_UID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
#define VST3_IID_IMIDI_MAPPING VST3_UID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)

#ifdef __cplusplus
namespace vst3 {
// Typed copies of the ids for C++, in the form iid_equal takes when answering query_interface.
inline constexpr Tuid kIidIComponentHandler = VST3_IID_ICOMPONENT_HANDLER;
inline constexpr Tuid kIidIEditController = VST3_IID_IEDIT_CONTROLLER;
inline constexpr Tuid kIidIEditController2 = VST3_IID_IEDIT_CONTROLLER2;
inline constexpr Tuid kIidIConnectionPoint = VST3_IID_ICONNECTION_POINT;
inline constexpr Tuid kIidIMidiMapping = VST3_IID_IMIDI_MAPPING;
}  // namespace vst3
#endif
