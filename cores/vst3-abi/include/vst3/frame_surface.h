#pragma once
/* The private frame surface: the platform type through which melvane embeds
 * a plug-in editor in its own window. IPlugView::attached gets a
 * FrameSurfaceDescriptor as its parent; the editor hands finished RGBA
 * frames to the host, takes the host's input events, sleeps until there is
 * something to do and names the cursor to show, all through the
 * descriptor's four callbacks. This header is the one declaration of the
 * layouts shared by the host and the plug-in. All fields little-endian,
 * pointers 64-bit, callbacks in the platform's C calling convention. */

#include "vst3/base.h"

/* ---- platform type ---- */
#define VST3_PLATFORM_TYPE_FRAME_SURFACE "QuelorFrameSurface"

/* ---- enums ---- */
#define VST3_FRAME_SURFACE_VERSION 1u
#define VST3_FRAME_SURFACE_DESCRIPTOR_SIZE 48u

/* FrameSurfaceInputEvent.kind (9 is not used). */
enum {
    VST3_SURFACE_POINTER_MOVED = 1,   /* x, y: the position on the surface */
    VST3_SURFACE_BUTTON_PRESSED = 2,  /* detail: button 0, 1 or 2; x, y */
    VST3_SURFACE_BUTTON_RELEASED = 3, /* as pressed */
    VST3_SURFACE_POINTER_LEFT = 4,
    VST3_SURFACE_WHEEL = 5,           /* x, y: horizontal and vertical delta in lines */
    VST3_SURFACE_KEY_PRESSED = 6,     /* code: key 1..35 */
    VST3_SURFACE_KEY_RELEASED = 7,    /* code: key 1..35 */
    VST3_SURFACE_TEXT = 8,            /* code: one Unicode scalar value */
    VST3_SURFACE_THEME = 10,          /* detail 1 when the host is dark; x repeats it as 1.0 or 0.0 */
    VST3_SURFACE_RAISE = 11,          /* the host brought the editor to the front */
    VST3_SURFACE_LANGUAGE = 12,       /* detail and code: the UI kit's language number 0..9 */
    VST3_SURFACE_APPEARANCE = 13      /* detail and code: 0, 1 or 2 */
};

/* FrameSurfaceInputEvent.modifiers bits; the other bits are 0. */
enum {
    VST3_SURFACE_SHIFT = 1u << 0,
    VST3_SURFACE_CONTROL = 1u << 1,
    VST3_SURFACE_ALT = 1u << 2,
    VST3_SURFACE_COMMAND = 1u << 3
};

/* ---- plain structs ---- */
typedef struct FrameSurfaceInputEvent {
    uint32_t kind;
    uint32_t detail;
    uint32_t modifiers;
    uint32_t code;
    float x;
    float y;
} FrameSurfaceInputEvent;
VST3_STATIC_ASSERT(sizeof(FrameSurfaceInputEvent) == 24, "FrameSurfaceInputEvent size");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, kind) == 0, "FrameSurfaceInputEvent kind");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, detail) == 4, "FrameSurfaceInputEvent detail");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, modifiers) == 8, "FrameSurfaceInputEvent modifiers");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, code) == 12, "FrameSurfaceInputEvent code");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, x) == 16, "FrameSurfaceInputEvent x");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceInputEvent, y) == 20, "FrameSurfaceInputEvent y");

/* ---- the descriptor's callbacks; `context` is the descriptor's context ---- */
/* [editor-thread] Hands over one frame: width x height pixels of 4 bytes
 * (red, green, blue, straight alpha), rows top to bottom, each exactly
 * width x 4 bytes. Sides of 1..8192; anything else is ignored. */
typedef void (*FrameSurfaceSubmitFrame)(void* context, const uint8_t* pixels, uint32_t width, uint32_t height);
/* [editor-thread] Moves up to `capacity` queued events, oldest first, into
 * `events`; answers how many. */
typedef uint32_t (*FrameSurfacePollInput)(void* context, FrameSurfaceInputEvent* events, uint32_t capacity);
/* [editor-thread] Sleeps until input, a wake-up or the close arrives, at
 * most min(timeout_ms, 100) ms; answers 1 when one did, else 0. */
typedef uint8_t (*FrameSurfaceWaitInput)(void* context, uint32_t timeout_ms);
/* [editor-thread] The cursor to show: 1..6 a shape, anything else the default. */
typedef void (*FrameSurfaceSetCursor)(void* context, uint32_t value);

/* Allocated and owned by the host; valid until the host drops its record of
 * the attached editor, which comes after IPlugView::removed. */
typedef struct FrameSurfaceDescriptor {
    uint32_t version; /* VST3_FRAME_SURFACE_VERSION */
    uint32_t size;    /* VST3_FRAME_SURFACE_DESCRIPTOR_SIZE */
    void* context;
    FrameSurfaceSubmitFrame submit_frame;
    FrameSurfacePollInput poll_input;
    FrameSurfaceWaitInput wait_input;
    FrameSurfaceSetCursor set_cursor;
} FrameSurfaceDescriptor;
VST3_STATIC_ASSERT(sizeof(FrameSurfaceDescriptor) == 48, "FrameSurfaceDescriptor size");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, version) == 0, "FrameSurfaceDescriptor version");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, size) == 4, "FrameSurfaceDescriptor size field");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, context) == 8, "FrameSurfaceDescriptor context");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, submit_frame) == 16, "FrameSurfaceDescriptor submit_frame");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, poll_input) == 24, "FrameSurfaceDescriptor poll_input");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, wait_input) == 32, "FrameSurfaceDescriptor wait_input");
VST3_STATIC_ASSERT(offsetof(FrameSurfaceDescriptor, set_cursor) == 40, "FrameSurfaceDescriptor set_cursor");
