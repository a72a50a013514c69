#pragma once
/* IBStream: the host's byte stream for states and program data. */

#include "vst3/base.h"

/* ---- enums ---- */
#define VST3_SEEK_SET 0
#define VST3_SEEK_CUR 1
#define VST3_SEEK_END 2

/* ---- IBStream ---- */
typedef struct Vst3IBStreamVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* [caller's thread] bytes read in *read (may be null). */
    vst3_tresult(VST3_API* read)(void* self, void* buffer, int32_t bytes, int32_t* read);
    vst3_tresult(VST3_API* write)(void* self, void* buffer, int32_t bytes, int32_t* written);
    vst3_tresult(VST3_API* seek)(void* self, int64_t position, int32_t mode, int64_t* result);
    vst3_tresult(VST3_API* tell)(void* self, int64_t* position);
} Vst3IBStreamVtbl;
typedef struct Vst3IBStream {
    const Vst3IBStreamVtbl* vtbl;
} Vst3IBStream;
#define VST3_IID_IBSTREAM VST3_UID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIBStream = VST3_IID_IBSTREAM;
}  // namespace vst3
#endif
