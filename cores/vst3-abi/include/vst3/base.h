#pragma once
/* The VST3 base of every interface: scalar types, result codes, 16-byte ids,
 * FUnknown and IPluginBase. Plain C11 and C++23; the Linux (non-COM) forms
 * unless _WIN32 is defined. Every table takes its own object pointer first.
 *
 * Sections: types; result codes; ids; FUnknown; IPluginBase; C++ helpers. */

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef _WIN32
#define VST3_API __stdcall
#else
#define VST3_API
#endif

#ifdef __cplusplus
#define VST3_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define VST3_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* ---- types ---- */
typedef int32_t vst3_tresult;
typedef uint8_t vst3_tbool; /* one byte: 0 false, anything else true */
typedef char16_t vst3_char16;
typedef vst3_char16 vst3_string128[128];
typedef uint8_t vst3_tuid[16];
typedef uint32_t vst3_param_id;
typedef double vst3_param_value;
typedef int32_t vst3_unit_id;
typedef int32_t vst3_program_list_id;
typedef uint64_t vst3_speaker_arrangement;

/* ---- result codes ---- */
#ifdef _WIN32
#define VST3_NO_INTERFACE ((vst3_tresult)0x80004002L)
#define VST3_RESULT_OK ((vst3_tresult)0)
#define VST3_RESULT_TRUE ((vst3_tresult)0)
#define VST3_RESULT_FALSE ((vst3_tresult)1)
#define VST3_INVALID_ARGUMENT ((vst3_tresult)0x80070057L)
#define VST3_NOT_IMPLEMENTED ((vst3_tresult)0x80004001L)
#define VST3_INTERNAL_ERROR ((vst3_tresult)0x80004005L)
#define VST3_NOT_INITIALIZED ((vst3_tresult)0x8000FFFFL)
#define VST3_OUT_OF_MEMORY ((vst3_tresult)0x8007000EL)
#else
#define VST3_NO_INTERFACE ((vst3_tresult)-1)
#define VST3_RESULT_OK ((vst3_tresult)0)
#define VST3_RESULT_TRUE ((vst3_tresult)0)
#define VST3_RESULT_FALSE ((vst3_tresult)1)
#define VST3_INVALID_ARGUMENT ((vst3_tresult)2)
#define VST3_NOT_IMPLEMENTED ((vst3_tresult)3)
#define VST3_INTERNAL_ERROR ((vst3_tresult)4)
#define VST3_NOT_INITIALIZED ((vst3_tresult)5)
#define VST3_OUT_OF_MEMORY ((vst3_tresult)6)
#endif

/* ---- ids ----
 * VST3_UID takes the four 32-bit words of an id's GUID text. On Linux a TUID
 * holds the text's bytes in reading order; the COM form swaps the first word
 * and the two halves of the second. The result is a brace initialiser of
 * 16 bytes. */
#define VST3_UID_BYTE(word, shift) ((uint8_t)(((uint32_t)(word) >> (shift)) & 0xFFu))
#ifdef _WIN32
#define VST3_UID(l1, l2, l3, l4)                                                                     \
    {VST3_UID_BYTE(l1, 0),  VST3_UID_BYTE(l1, 8),  VST3_UID_BYTE(l1, 16), VST3_UID_BYTE(l1, 24),   \
     VST3_UID_BYTE(l2, 16), VST3_UID_BYTE(l2, 24), VST3_UID_BYTE(l2, 0),  VST3_UID_BYTE(l2, 8),    \
     VST3_UID_BYTE(l3, 24), VST3_UID_BYTE(l3, 16), VST3_UID_BYTE(l3, 8),  VST3_UID_BYTE(l3, 0),    \
     VST3_UID_BYTE(l4, 24), VST3_UID_BYTE(l4, 16), VST3_UID_BYTE(l4, 8),  VST3_UID_BYTE(l4, 0)}
#else
#define VST3_UID(l1, l2, l3, l4)                                                                     \
    {VST3_UID_BYTE(l1, 24), VST3_UID_BYTE(l1, 16), VST3_UID_BYTE(l1, 8),  VST3_UID_BYTE(l1, 0),    \
     VST3_UID_BYTE(l2, 24), VST3_UID_BYTE(l2, 16), VST3_UID_BYTE(l2, 8),  VST3_UID_BYTE(l2, 0),    \
     VST3_UID_BYTE(l3, 24), VST3_UID_BYTE(l3, 16), VST3_UID_BYTE(l3, 8),  VST3_UID_BYTE(l3, 0),    \
     VST3_UID_BYTE(l4, 24), VST3_UID_BYTE(l4, 16), VST3_UID_BYTE(l4, 8),  VST3_UID_BYTE(l4, 0)}
#endif

/* ---- FUnknown ---- */
typedef struct Vst3FUnknown Vst3FUnknown;
typedef struct Vst3FUnknownVtbl {
    /* [any-thread] kInvalidArgument for a null id or out pointer; kNoInterface
     * (out pointer cleared) for an id the object does not answer. */
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);  /* [any-thread] the new count */
    uint32_t(VST3_API* release)(void* self);  /* [any-thread] the new count; 0 frees */
} Vst3FUnknownVtbl;
struct Vst3FUnknown {
    const Vst3FUnknownVtbl* vtbl;
};
#define VST3_IID_FUNKNOWN VST3_UID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)

/* ---- IPluginBase ---- */
typedef struct Vst3IPluginBaseVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* initialize)(void* self, Vst3FUnknown* context); /* [main-thread] */
    vst3_tresult(VST3_API* terminate)(void* self);                         /* [main-thread] */
} Vst3IPluginBaseVtbl;
typedef struct Vst3IPluginBase {
    const Vst3IPluginBaseVtbl* vtbl;
} Vst3IPluginBase;
#define VST3_IID_IPLUGIN_BASE VST3_UID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)

#ifdef __cplusplus
#include <array>
#include <cstdint>
#include <cstring>

namespace vst3 {

using Tuid = std::array<std::uint8_t, 16>;

inline constexpr Tuid kIidFUnknown = VST3_IID_FUNKNOWN;
inline constexpr Tuid kIidIPluginBase = VST3_IID_IPLUGIN_BASE;

// Whether the 16 bytes at `iid` are `id`; a null pointer matches nothing.
inline bool iid_equal(const void* iid, const Tuid& id) noexcept {
    return iid != nullptr && std::memcmp(iid, id.data(), id.size()) == 0;
}

// The results the plug-in reports, independent of the platform's numbers.
enum class Result : std::uint8_t {
    NoInterface,
    Ok,
    True,
    False,
    InvalidArgument,
    NotImplemented,
    InternalError,
    NotInitialized,
    OutOfMemory,
};

namespace detail {
struct ResultCode {
    Result result;
    vst3_tresult code;
};
// One table, read both ways. True shares Ok's code, so Ok comes first.
inline constexpr std::array<ResultCode, 9> kResultCodes{{
    {Result::Ok, VST3_RESULT_OK},
    {Result::True, VST3_RESULT_TRUE},
    {Result::False, VST3_RESULT_FALSE},
    {Result::NoInterface, VST3_NO_INTERFACE},
    {Result::InvalidArgument, VST3_INVALID_ARGUMENT},
    {Result::NotImplemented, VST3_NOT_IMPLEMENTED},
    {Result::InternalError, VST3_INTERNAL_ERROR},
    {Result::NotInitialized, VST3_NOT_INITIALIZED},
    {Result::OutOfMemory, VST3_OUT_OF_MEMORY},
}};
}  // namespace detail

constexpr vst3_tresult to_tresult(Result result) noexcept {
    for (const auto& row : detail::kResultCodes) {
        if (row.result == result) return row.code;
    }
    return VST3_INTERNAL_ERROR;
}

// A code no row names reads as an internal error.
constexpr Result from_tresult(vst3_tresult code) noexcept {
    for (const auto& row : detail::kResultCodes) {
        if (row.code == code) return row.result;
    }
    return Result::InternalError;
}

}  // namespace vst3
#endif
