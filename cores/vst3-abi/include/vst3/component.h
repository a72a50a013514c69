/*
 * Declares the binary interface through which a host drives the processing part of a VST3 plug-in.
 * The host lists buses by media type and direction, switches them on, activates the component and
 * saves or restores its state through streams. Calls go through a table of function pointers, so
 * slot order and struct layout must match on both sides.
 */
#pragma once
/* IComponent: buses, routing, activation and state of a processor part. */

#include "vst3/base.h"
#include "vst3/stream.h"

/* ---- enums ---- */
#define VST3_MEDIA_AUDIO 0
#define VST3_MEDIA_EVENT 1
#define VST3_DIRECTION_INPUT 0
#define VST3_DIRECTION_OUTPUT 1
#define VST3_BUS_MAIN 0
#define VST3_BUS_AUX 1
#define VST3_BUS_DEFAULT_ACTIVE 1u /* BusInfo flags */

/* ---- structs ---- */
typedef struct Vst3BusInfo {
    int32_t media_type;
    int32_t direction;
    int32_t channel_count;
    vst3_string128 name;
    int32_t bus_type;
    uint32_t flags;
} Vst3BusInfo;
// Host and plug-in are built separately and share these structs as raw memory, so a changed size
// or offset must stop the build.
VST3_STATIC_ASSERT(sizeof(Vst3BusInfo) == 276, "BusInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3BusInfo, name) == 12, "BusInfo name");
// The name takes 128 two-byte units: 12 + 256 = 268.
VST3_STATIC_ASSERT(offsetof(Vst3BusInfo, bus_type) == 268, "BusInfo busType");
VST3_STATIC_ASSERT(offsetof(Vst3BusInfo, flags) == 272, "BusInfo flags");

typedef struct Vst3RoutingInfo {
    int32_t media_type;
    int32_t bus_index;
    int32_t channel;
} Vst3RoutingInfo;
VST3_STATIC_ASSERT(sizeof(Vst3RoutingInfo) == 12, "RoutingInfo size");

/* ---- IComponent ---- */
typedef struct Vst3IComponentVtbl {
    // The first five slots repeat IPluginBase in order, and the first three FUnknown, so the table
    // can be read through either base. Moving or inserting a slot would misdirect calls.
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* initialize)(void* self, Vst3FUnknown* context); /* [main-thread] */
    vst3_tresult(VST3_API* terminate)(void* self);                         /* [main-thread] */
    vst3_tresult(VST3_API* get_controller_class_id)(void* self, vst3_tuid cid); /* [main-thread] */
    vst3_tresult(VST3_API* set_io_mode)(void* self, int32_t mode);              /* [main-thread] */
    // Returns the count itself, not a result code. Valid indices for get_bus_info run from 0 to
    // one less, for the same type and direction.
    int32_t(VST3_API* get_bus_count)(void* self, int32_t type, int32_t direction); /* [main-thread] */
    vst3_tresult(VST3_API* get_bus_info)(void* self, int32_t type, int32_t direction, int32_t index,
                                         Vst3BusInfo* info); /* [main-thread] */
    vst3_tresult(VST3_API* get_routing_info)(void* self, Vst3RoutingInfo* in, Vst3RoutingInfo* out);
    // Belongs before set_active turns processing on, or after it is turned off.
    vst3_tresult(VST3_API* activate_bus)(void* self, int32_t type, int32_t direction, int32_t index,
                                         vst3_tbool state); /* [main-thread & !active] */
    vst3_tresult(VST3_API* set_active)(void* self, vst3_tbool state); /* [main-thread] */
    vst3_tresult(VST3_API* set_state)(void* self, Vst3IBStream* state); /* [main-thread] */
    vst3_tresult(VST3_API* get_state)(void* self, Vst3IBStream* state); /* [main-thread] */
} Vst3IComponentVtbl;
typedef struct Vst3IComponent {
    const Vst3IComponentVtbl* vtbl;
} Vst3IComponent;
#define VST3_IID_ICOMPONENT VST3_UID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIComponent = VST3_IID_ICOMPONENT;
}  // namespace vst3
#endif
