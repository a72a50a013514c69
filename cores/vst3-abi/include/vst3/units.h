/*
 * Declares, in C layout, the records and function tables through which a host walks a plug-in's
 * units and program lists and moves the data of single programs. The host asks for a count, has
 * one record filled per index, and then names a program by the list id found there plus a program
 * index. Program data travels through an IBStream. Record sizes and slot order are a binary
 * contract with separately built modules, so neither may change.
 */
#pragma once
/* Units and program lists: UnitInfo, ProgramListInfo, IUnitInfo and
 * IProgramListData. */

#include "vst3/base.h"
#include "vst3/stream.h"

/* ---- enums ---- */
#define VST3_ROOT_UNIT_ID 0
// Zero is a valid id, the root unit's, so absence needs -1: a zeroed record would read as the root
// unit with itself as parent.
#define VST3_NO_PARENT_UNIT_ID (-1)
#define VST3_NO_PROGRAM_LIST_ID (-1)

/* ---- structs ---- */
typedef struct Vst3UnitInfo {
    vst3_unit_id id;
    vst3_unit_id parent_unit_id;
    vst3_string128 name;
    vst3_program_list_id program_list_id;
} Vst3UnitInfo;
// 4 + 4 + 256 + 4 bytes: the name holds 128 two-byte characters, from offset 8 up to 264, and no
// padding follows.
VST3_STATIC_ASSERT(sizeof(Vst3UnitInfo) == 268, "UnitInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3UnitInfo, name) == 8, "UnitInfo name");
VST3_STATIC_ASSERT(offsetof(Vst3UnitInfo, program_list_id) == 264, "UnitInfo programListId");

typedef struct Vst3ProgramListInfo {
    vst3_program_list_id id;
    vst3_string128 name;
    int32_t program_count;
} Vst3ProgramListInfo;
VST3_STATIC_ASSERT(sizeof(Vst3ProgramListInfo) == 264, "ProgramListInfo size");
VST3_STATIC_ASSERT(offsetof(Vst3ProgramListInfo, program_count) == 260, "ProgramListInfo programCount");

/* ---- IUnitInfo ---- (every slot [main-thread]) */
typedef struct Vst3IUnitInfoVtbl {
    // These three slots must stay first and in this order, so that a pointer to the interface also
    // works as a plain FUnknown.
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    int32_t(VST3_API* get_unit_count)(void* self);
    vst3_tresult(VST3_API* get_unit_info)(void* self, int32_t index, Vst3UnitInfo* info);
    int32_t(VST3_API* get_program_list_count)(void* self);
    vst3_tresult(VST3_API* get_program_list_info)(void* self, int32_t index, Vst3ProgramListInfo* info);
    // The buffer comes without a length, so the caller must provide room for all 128 characters,
    // 256 bytes.
    vst3_tresult(VST3_API* get_program_name)(void* self, vst3_program_list_id list, int32_t index,
                                             vst3_char16* name); /* String128 */
    vst3_tresult(VST3_API* get_program_info)(void* self, vst3_program_list_id list, int32_t index,
                                             const char* attribute, vst3_char16* value); /* String128 */
    // The answer is the result code itself: True shares 0 with Ok, so a plain C truth test of it
    // reads backwards.
    vst3_tresult(VST3_API* has_program_pitch_names)(void* self, vst3_program_list_id list, int32_t index);
    vst3_tresult(VST3_API* get_program_pitch_name)(void* self, vst3_program_list_id list, int32_t index,
                                                   int16_t pitch, vst3_char16* name);
    // Returns the id directly, which leaves no result code to report a failure.
    vst3_unit_id(VST3_API* get_selected_unit)(void* self);
    vst3_tresult(VST3_API* select_unit)(void* self, vst3_unit_id id);
    vst3_tresult(VST3_API* get_unit_by_bus)(void* self, int32_t type, int32_t direction, int32_t bus_index,
                                            int32_t channel, vst3_unit_id* unit);
    // The first integer may be a list id or a unit id, and nothing in the signature tells which.
    vst3_tresult(VST3_API* set_unit_program_data)(void* self, int32_t list_or_unit, int32_t index,
                                                  Vst3IBStream* data);
} Vst3IUnitInfoVtbl;
typedef struct Vst3IUnitInfo {
    const Vst3IUnitInfoVtbl* vtbl;
} Vst3IUnitInfo;
#define VST3_IID_IUNIT_INFO VST3_UID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)

/* ---- IProgramListData ---- (every slot [main-thread]) */
typedef struct Vst3IProgramListDataVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* program_data_supported)(void* self, vst3_program_list_id list);
    vst3_tresult(VST3_API* get_program_data)(void* self, vst3_program_list_id list, int32_t index,
                                             Vst3IBStream* data);
    vst3_tresult(VST3_API* set_program_data)(void* self, vst3_program_list_id list, int32_t index,
                                             Vst3IBStream* data);
} Vst3IProgramListDataVtbl;
typedef struct Vst3IProgramListData {
    const Vst3IProgramListDataVtbl* vtbl;
} Vst3IProgramListData;
#define VST3_IID_IPROGRAM_LIST_DATA VST3_UID(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIUnitInfo = VST3_IID_IUNIT_INFO;
inline constexpr Tuid kIidIProgramListData = VST3_IID_IPROGRAM_LIST_DATA;
}  // namespace vst3
#endif
