#pragma once
/* IConnectionPoint: the link between a component and its separate edit
 * controller. Its id is declared with the controller's neighbours
 * (VST3_IID_ICONNECTION_POINT in controller.h). */

#include "vst3/base.h"

/* ---- IConnectionPoint ---- */
typedef struct Vst3IConnectionPointVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* [main-thread] `other` is the peer's IConnectionPoint. */
    vst3_tresult(VST3_API* connect)(void* self, void* other);
    vst3_tresult(VST3_API* disconnect)(void* self, void* other); /* [main-thread] */
    vst3_tresult(VST3_API* notify)(void* self, void* message);   /* [any-thread] an IMessage */
} Vst3IConnectionPointVtbl;
typedef struct Vst3IConnectionPoint {
    const Vst3IConnectionPointVtbl* vtbl;
} Vst3IConnectionPoint;
