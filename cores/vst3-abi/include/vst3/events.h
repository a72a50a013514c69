/*
 * Fixes the binary layout by which a plug-in and its host exchange timed events, so both sides
 * must see the same bytes. One record has a common header followed by a union, and its type number
 * tells which union member holds valid data. A reader asks the list for its count, fetches records
 * by index and switches on the type; a writer fills the header and the matching member, then adds
 * the record to a list. The compile-time checks stop the build when a size or a checked offset
 * moves, and the pointer-bearing ones assume 8-byte pointers.
 */
#pragma once
/* Events of a process call: the 48-byte Event with its payloads and the
 * IEventList that carries them. */

#include "vst3/base.h"

/* ---- enums ---- */
#define VST3_EVENT_IS_LIVE 1u /* Event flags */
#define VST3_EVENT_NOTE_ON 0
#define VST3_EVENT_NOTE_OFF 1
#define VST3_EVENT_DATA 2
#define VST3_EVENT_POLY_PRESSURE 3
#define VST3_EVENT_NOTE_EXPRESSION_VALUE 4
#define VST3_EVENT_NOTE_EXPRESSION_TEXT 5
#define VST3_EVENT_CHORD 6
#define VST3_EVENT_SCALE 7
#define VST3_EVENT_NOTE_EXPRESSION_INT 8
// The largest value the 16-bit unsigned type field can hold, far from the run 0..8 above; read
// through a signed 16-bit variable it would turn into -1 and match no case.
#define VST3_EVENT_LEGACY_MIDI_CC_OUT 65535
#define VST3_CTRL_PITCH_BEND 129      /* legacy CC numbers with a second value */
#define VST3_CTRL_POLY_PRESSURE 131

/* ---- payloads ---- */
typedef struct Vst3NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    // Tuning stands before velocity here but last in the note-off record, so the two payloads
    // can't be read through one another: bytes 4..7 are tuning in this one and velocity in that
    // one.
    float tuning;
    float velocity;
    int32_t length;
    int32_t note_id;
} Vst3NoteOnEvent;
VST3_STATIC_ASSERT(sizeof(Vst3NoteOnEvent) == 20, "NoteOnEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3NoteOnEvent, note_id) == 16, "NoteOnEvent noteId");

typedef struct Vst3NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t note_id;
    float tuning;
} Vst3NoteOffEvent;
VST3_STATIC_ASSERT(sizeof(Vst3NoteOffEvent) == 16, "NoteOffEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3NoteOffEvent, tuning) == 12, "NoteOffEvent tuning");

typedef struct Vst3DataEvent {
    uint32_t size;
    uint32_t type; /* 0: MIDI system exclusive */
    const uint8_t* bytes;
} Vst3DataEvent;
VST3_STATIC_ASSERT(sizeof(Vst3DataEvent) == 16, "DataEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3DataEvent, bytes) == 8, "DataEvent bytes");

typedef struct Vst3PolyPressureEvent {
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t note_id;
} Vst3PolyPressureEvent;
VST3_STATIC_ASSERT(sizeof(Vst3PolyPressureEvent) == 12, "PolyPressureEvent size");

typedef struct Vst3NoteExpressionValueEvent {
    uint32_t type_id;
    int32_t note_id;
    double value;
} Vst3NoteExpressionValueEvent;
VST3_STATIC_ASSERT(sizeof(Vst3NoteExpressionValueEvent) == 16, "NoteExpressionValueEvent size");

typedef struct Vst3NoteExpressionTextEvent {
    uint32_t type_id;
    int32_t note_id;
    uint32_t text_len;
    // Three 4-byte fields end at 12, so 4 bytes of padding put this pointer at 16 and make the
    // record 24 bytes, the largest payload and thus the size of the union.
    const vst3_char16* text;
} Vst3NoteExpressionTextEvent;
VST3_STATIC_ASSERT(sizeof(Vst3NoteExpressionTextEvent) == 24, "NoteExpressionTextEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3NoteExpressionTextEvent, text) == 16, "NoteExpressionTextEvent text");

typedef struct Vst3ChordEvent {
    int16_t root;
    int16_t bass_note;
    int16_t mask;
    uint16_t text_len;
    const vst3_char16* text;
} Vst3ChordEvent;
VST3_STATIC_ASSERT(sizeof(Vst3ChordEvent) == 16, "ChordEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3ChordEvent, text) == 8, "ChordEvent text");

typedef struct Vst3ScaleEvent {
    int16_t root;
    int16_t mask;
    uint16_t text_len;
    // The three 16-bit fields end at 6 and 2 padding bytes follow; the chord record has a fourth
    // such field and needs none, though its pointer also lands at 8.
    const vst3_char16* text;
} Vst3ScaleEvent;
VST3_STATIC_ASSERT(sizeof(Vst3ScaleEvent) == 16, "ScaleEvent size");
VST3_STATIC_ASSERT(offsetof(Vst3ScaleEvent, text) == 8, "ScaleEvent text");

typedef struct Vst3LegacyMidiCcOutEvent {
    // Unsigned, unlike the three fields below, because numbers such as 129 and 131 don't fit a
    // signed byte.
    uint8_t control_number;
    int8_t channel;
    int8_t value;
    int8_t value2;
} Vst3LegacyMidiCcOutEvent;
VST3_STATIC_ASSERT(sizeof(Vst3LegacyMidiCcOutEvent) == 4, "LegacyMIDICCOutEvent size");

/* ---- Event ---- */
typedef struct Vst3Event {
    int32_t bus_index;
    int32_t sample_offset;
    double ppq_position;
    uint16_t flags;
    // Selects the payload member by a VST3_EVENT_ number; set both together, since reading another
    // member reinterprets the same bytes.
    uint16_t type;
    union {
        Vst3NoteOnEvent note_on;
        Vst3NoteOffEvent note_off;
        Vst3DataEvent data;
        Vst3PolyPressureEvent poly_pressure;
        Vst3NoteExpressionValueEvent note_expression_value;
        Vst3NoteExpressionTextEvent note_expression_text;
        Vst3ChordEvent chord;
        Vst3ScaleEvent scale;
        Vst3LegacyMidiCcOutEvent midi_cc_out;
    } payload;
} Vst3Event;
// The header fields end at 20, the union's 8-byte alignment moves it to 24, and its 24 bytes bring
// the total to 48. A payload above 24 bytes would change the stride of event arrays and break this
// check.
VST3_STATIC_ASSERT(sizeof(Vst3Event) == 48, "Event size");
VST3_STATIC_ASSERT(offsetof(Vst3Event, ppq_position) == 8, "Event ppqPosition");
VST3_STATIC_ASSERT(offsetof(Vst3Event, flags) == 16, "Event flags");
VST3_STATIC_ASSERT(offsetof(Vst3Event, type) == 18, "Event type");
VST3_STATIC_ASSERT(offsetof(Vst3Event, payload) == 24, "Event payload");

/* ---- IEventList ---- */
typedef struct Vst3IEventListVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    int32_t(VST3_API* get_event_count)(void* self);                              /* [audio-thread] */
    vst3_tresult(VST3_API* get_event)(void* self, int32_t index, Vst3Event* e);  /* [audio-thread] */
    vst3_tresult(VST3_API* add_event)(void* self, Vst3Event* e);                 /* [audio-thread] */
} Vst3IEventListVtbl;
typedef struct Vst3IEventList {
    const Vst3IEventListVtbl* vtbl;
} Vst3IEventList;
#define VST3_IID_IEVENT_LIST VST3_UID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)

#ifdef __cplusplus
namespace vst3 {
inline constexpr Tuid kIidIEventList = VST3_IID_IEVENT_LIST;
}  // namespace vst3
#endif
