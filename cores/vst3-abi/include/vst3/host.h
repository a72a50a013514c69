/*
 * Declares the tables by which a plug-in calls back into its host: to learn the host's name, to
 * have it create objects, and to ask which plug-in interfaces it uses. Both objects begin with a
 * table pointer and the three reference-counting slots, so a plug-in can move from one to the
 * other through query_interface where the host answers it.
 */
#pragma once
/* The host's own objects a plug-in receives: IHostApplication (the context
 * of initialize) and IPlugInterfaceSupport. */

#include "vst3/base.h"

/* ---- IHostApplication ---- */
typedef struct Vst3IHostApplicationVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // No capacity is passed: the caller must supply room for all 128 16-bit units, 256 bytes,
    // terminator included.
    vst3_tresult(VST3_API* get_name)(void* self, vst3_char16* name); /* String128 */
    // The ids are declared without const, unlike those of the factory's create_instance.
    vst3_tresult(VST3_API* create_instance)(void* self, vst3_tuid cid, vst3_tuid iid, void** out);
} Vst3IHostApplicationVtbl;
typedef struct Vst3IHostApplication {
    const Vst3IHostApplicationVtbl* vtbl;
} Vst3IHostApplication;
#define VST3_IID_IHOST_APPLICATION VST3_UID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)

/* ---- IPlugInterfaceSupport ---- */
typedef struct Vst3IPlugInterfaceSupportVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* kResultTrue when the host uses the plug-in interface `iid`. */
    vst3_tresult(VST3_API* is_plug_interface_supported)(void* self, const vst3_tuid iid);
} Vst3IPlugInterfaceSupportVtbl;
typedef struct Vst3IPlugInterfaceSupport {
    const Vst3IPlugInterfaceSupportVtbl* vtbl;
} Vst3IPlugInterfaceSupport;
#define VST3_IID_IPLUG_INTERFACE_SUPPORT VST3_UID(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIHostApplication = VST3_IID_IHOST_APPLICATION;
inline constexpr Tuid kIidIPlugInterfaceSupport = VST3_IID_IPLUG_INTERFACE_SUPPORT;
}  // namespace vst3
#endif
