/*
 * Lays down the records and function tables through which a host lists the classes in a plug-in
 * module and creates objects from them. The host gets a factory from the exported entry, reads the
 * class count, fetches a record per index and passes the class id it finds there to the creation
 * call. Later factory versions append slots to the earlier table and offer fuller class records,
 * so a host asks for the newer interface id before it uses the added slots. Sizes and offsets are
 * checked at compile time because separately built modules share these bytes.
 */
#pragma once
/* The plug-in factory: its records and the IPluginFactory, IPluginFactory2
 * and IPluginFactory3 tables. */

#include "vst3/base.h"

/* ---- enums ---- */
#define VST3_FACTORY_UNICODE 16            /* PFactoryInfo flags: kUnicode */
// The largest int32_t, matching the signed cardinality field: in effect no limit on the number of
// instances.
#define VST3_MANY_INSTANCES 0x7FFFFFFF     /* PClassInfo cardinality */
// Category texts are matched by content, so spelling, case and spaces are part of the contract.
// With its terminator this one takes 19 of the 32 bytes in the category field, the next one 27.
#define VST3_CATEGORY_AUDIO_EFFECT "Audio Module Class"                 /* PClassInfo category */
#define VST3_CATEGORY_COMPONENT_CONTROLLER "Component Controller Class" /* PClassInfo category */

/* ---- structs ---- */
typedef struct Vst3PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
} Vst3PFactoryInfo;
// 64 + 256 + 128 bytes of text put flags at 448, already a multiple of 4, so the record ends at
// 452 without padding.
VST3_STATIC_ASSERT(sizeof(Vst3PFactoryInfo) == 452, "PFactoryInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3PFactoryInfo, url) == 64, "PFactoryInfo url");
VST3_STATIC_ASSERT(offsetof(Vst3PFactoryInfo, email) == 320, "PFactoryInfo email");
VST3_STATIC_ASSERT(offsetof(Vst3PFactoryInfo, flags) == 448, "PFactoryInfo flags");

typedef struct Vst3PClassInfo {
    // The 16-byte id that create_instance takes to pick this class; it is raw bytes and may
    // contain zeros, so compare it with memcmp over its full length, not as a string.
    vst3_tuid cid;
    int32_t cardinality;
    char category[32];
    char name[64];
} Vst3PClassInfo;
VST3_STATIC_ASSERT(sizeof(Vst3PClassInfo) == 116, "PClassInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo, cardinality) == 16, "PClassInfo cardinality");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo, category) == 20, "PClassInfo category");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo, name) == 52, "PClassInfo name");

typedef struct Vst3PClassInfo2 {
    vst3_tuid cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    // Up to here the fields and offsets equal those of Vst3PClassInfo, whose 116 bytes end where
    // this one starts. A change to the shared part has to be made in both records.
    uint32_t class_flags;
    char sub_categories[128];
    char vendor[64];
    char version[64];
    char sdk_version[64];
} Vst3PClassInfo2;
VST3_STATIC_ASSERT(sizeof(Vst3PClassInfo2) == 440, "PClassInfo2 size");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo2, class_flags) == 116, "PClassInfo2 classFlags");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo2, sub_categories) == 120, "PClassInfo2 subCategories");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo2, vendor) == 248, "PClassInfo2 vendor");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo2, version) == 312, "PClassInfo2 version");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfo2, sdk_version) == 376, "PClassInfo2 sdkVersion");

/* The class record with 16-bit texts that IPluginFactory3 gives. */
typedef struct Vst3PClassInfoW {
    vst3_tuid cid;
    int32_t cardinality;
    char category[32];
    // 64 units of 2 bytes fill 128 bytes, from 52 to 180, where the 8-bit record needs 64. Later
    // offsets therefore differ: 312 is vendor here but version in Vst3PClassInfo2, so convert
    // field by field and never cast one record to the other.
    vst3_char16 name[64];
    uint32_t class_flags;
    // Stays 8-bit like category, so these two can be copied byte for byte from the narrow record
    // while name, vendor, version and sdk_version need widening.
    char sub_categories[128];
    vst3_char16 vendor[64];
    vst3_char16 version[64];
    vst3_char16 sdk_version[64];
} Vst3PClassInfoW;
VST3_STATIC_ASSERT(sizeof(Vst3PClassInfoW) == 696, "PClassInfoW size");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, category) == 20, "PClassInfoW category");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, name) == 52, "PClassInfoW name");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, class_flags) == 180, "PClassInfoW classFlags");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, sub_categories) == 184, "PClassInfoW subCategories");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, vendor) == 312, "PClassInfoW vendor");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, version) == 440, "PClassInfoW version");
VST3_STATIC_ASSERT(offsetof(Vst3PClassInfoW, sdk_version) == 568, "PClassInfoW sdkVersion");

/* ---- IPluginFactory, IPluginFactory2 ---- */
typedef struct Vst3IPluginFactory2Vtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* get_factory_info)(void* self, Vst3PFactoryInfo* info);   /* [any-thread] */
    // Gives the bound for the index of the class info calls, which runs from 0 to this count minus
    // 1.
    int32_t(VST3_API* count_classes)(void* self);                                     /* [any-thread] */
    vst3_tresult(VST3_API* get_class_info)(void* self, int32_t index, Vst3PClassInfo* info); /* [any-thread] */
    /* [any-thread] a new instance of class `cid` answered as `iid` in *out. */
    vst3_tresult(VST3_API* create_instance)(void* self, const char* cid, const char* iid, void** out);
    /* IPluginFactory2 */
    vst3_tresult(VST3_API* get_class_info2)(void* self, int32_t index, Vst3PClassInfo2* info); /* [any-thread] */
} Vst3IPluginFactory2Vtbl;
/* IPluginFactory's table is the first seven slots of IPluginFactory2's. */
typedef Vst3IPluginFactory2Vtbl Vst3IPluginFactoryVtbl;
typedef struct Vst3IPluginFactory2 {
    const Vst3IPluginFactory2Vtbl* vtbl;
} Vst3IPluginFactory2;
// Both names stand for one C type, so the compiler lets a caller reach get_class_info2 through a
// plain IPluginFactory pointer. Query for VST3_IID_IPLUGIN_FACTORY2 first, since an object that
// implements just the first interface has no such slot.
typedef Vst3IPluginFactory2 Vst3IPluginFactory;
#define VST3_IID_IPLUGIN_FACTORY VST3_UID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
#define VST3_IID_IPLUGIN_FACTORY2 VST3_UID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
#define VST3_IID_IPLUGIN_FACTORY3 VST3_UID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)

/* ---- IPluginFactory3 ---- */
typedef struct Vst3IPluginFactory3Vtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* get_factory_info)(void* self, Vst3PFactoryInfo* info);   /* [any-thread] */
    int32_t(VST3_API* count_classes)(void* self);                                     /* [any-thread] */
    vst3_tresult(VST3_API* get_class_info)(void* self, int32_t index, Vst3PClassInfo* info); /* [any-thread] */
    vst3_tresult(VST3_API* create_instance)(void* self, const char* cid, const char* iid, void** out); /* [any-thread] */
    vst3_tresult(VST3_API* get_class_info2)(void* self, int32_t index, Vst3PClassInfo2* info); /* [any-thread] */
    /* IPluginFactory3 */
    vst3_tresult(VST3_API* get_class_info_unicode)(void* self, int32_t index, Vst3PClassInfoW* info); /* [any-thread] */
    /* [main-thread] the host's context (its IHostApplication) for the instances made later. */
    vst3_tresult(VST3_API* set_host_context)(void* self, Vst3FUnknown* context);
} Vst3IPluginFactory3Vtbl;
typedef struct Vst3IPluginFactory3 {
    const Vst3IPluginFactory3Vtbl* vtbl;
} Vst3IPluginFactory3;
// Shows that the repeated slots still line up: get_class_info2 is the eighth in both tables, at
// offset 56 with 8-byte pointers. A slot added or dropped before it in one table alone stops the
// build, but two swapped earlier slots would not, so edit both tables alike.
VST3_STATIC_ASSERT(offsetof(Vst3IPluginFactory3Vtbl, get_class_info2) == offsetof(Vst3IPluginFactory2Vtbl, get_class_info2),
                   "IPluginFactory3 extends IPluginFactory2");
// The first new slot has to start where the older table ends, 8 slots or 64 bytes in, so that a
// pointer to this table also serves callers that know the shorter one.
VST3_STATIC_ASSERT(offsetof(Vst3IPluginFactory3Vtbl, get_class_info_unicode) == sizeof(Vst3IPluginFactory2Vtbl),
                   "IPluginFactory3 slot order");

/* The module's exported entry, by its C name. */
typedef Vst3IPluginFactory* (*Vst3GetPluginFactory)(void);

#ifdef __cplusplus
namespace vst3 {
// Inline constants, which need C++17, let several source files include this header without
// duplicate definitions; C code uses the macros instead.
inline constexpr Tuid kIidIPluginFactory = VST3_IID_IPLUGIN_FACTORY;
inline constexpr Tuid kIidIPluginFactory2 = VST3_IID_IPLUGIN_FACTORY2;
inline constexpr Tuid kIidIPluginFactory3 = VST3_IID_IPLUGIN_FACTORY3;
}  // namespace vst3
#endif
