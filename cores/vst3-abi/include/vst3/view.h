/*
 * Declares the function tables between a host and a plug-in's editor. The host checks a platform
 * type, hands the view its frame, attaches it to a parent window and detaches it again with
 * removed. Sizes flow both ways: the host announces one with on_size, and the view asks for one
 * through the frame's resize_view. On Linux the view registers handlers with the run loop, which
 * calls them back for descriptors and timers. Each interface is a struct holding just a table
 * pointer, so slot order is the binary contract.
 */
#pragma once
/* Editor hosting: ViewRect, IPlugView, the host's IPlugFrame and the Linux run loop
 * (IRunLoop with its IEventHandler and ITimerHandler) through which an editor
 * gets its timers and file-descriptor callbacks; IPlugViewContentScaleSupport
 * and the platform type texts a host offers. */

#include "vst3/base.h"

/* ---- structs ---- */
typedef struct Vst3ViewRect {
    // The fields are edges, not a size: width is right - left and height is bottom - top, so left
    // 10 and right 810 mean 800 wide.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} Vst3ViewRect;
VST3_STATIC_ASSERT(sizeof(Vst3ViewRect) == 16, "ViewRect size");
VST3_STATIC_ASSERT(offsetof(Vst3ViewRect, right) == 8, "ViewRect right");

/* ---- IPlugView ---- */
typedef struct Vst3IPlugViewVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // Asked with the same text that attached would get; the answer is the result code, where True
    // is 0.
    vst3_tresult(VST3_API* is_platform_type_supported)(void* self, const char* type);
    // What parent points to or holds depends on type, so the two must match. A successful call is
    // paired with removed before the parent window is destroyed.
    vst3_tresult(VST3_API* attached)(void* self, void* parent, const char* type);
    vst3_tresult(VST3_API* removed)(void* self);
    vst3_tresult(VST3_API* on_wheel)(void* self, float distance);
    // The result tells the host whether the view used the key; answering True for an unused key
    // keeps it from the host's own shortcuts.
    vst3_tresult(VST3_API* on_key_down)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
    vst3_tresult(VST3_API* on_key_up)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
    vst3_tresult(VST3_API* get_size)(void* self, Vst3ViewRect* size);
    vst3_tresult(VST3_API* on_size)(void* self, Vst3ViewRect* size);
    vst3_tresult(VST3_API* on_focus)(void* self, vst3_tbool state);
    // Vst3IPlugFrame is defined further down, as its table names Vst3IPlugView, so the pointer is
    // untyped here and the compiler does not check what is passed.
    vst3_tresult(VST3_API* set_frame)(void* self, void* frame); /* IPlugFrame */
    vst3_tresult(VST3_API* can_resize)(void* self);
    // The rectangle is input and output: the view changes the proposed one in place to a size it
    // accepts.
    vst3_tresult(VST3_API* check_size_constraint)(void* self, Vst3ViewRect* rect);
} Vst3IPlugViewVtbl;
typedef struct Vst3IPlugView {
    const Vst3IPlugViewVtbl* vtbl;
} Vst3IPlugView;
#define VST3_IID_IPLUG_VIEW VST3_UID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)

/* ---- IPlugFrame ---- */
typedef struct Vst3IPlugFrameVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* [UI-thread] `view` is the IPlugView asking; `size` its wanted rectangle. */
    vst3_tresult(VST3_API* resize_view)(void* self, Vst3IPlugView* view, Vst3ViewRect* size);
} Vst3IPlugFrameVtbl;
typedef struct Vst3IPlugFrame {
    const Vst3IPlugFrameVtbl* vtbl;
} Vst3IPlugFrame;
#define VST3_IID_IPLUG_FRAME VST3_UID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)

/* ---- IEventHandler ---- */
typedef int vst3_file_descriptor;
typedef struct Vst3IEventHandlerVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // The descriptor is passed along, so one handler can serve several and tell them apart.
    void(VST3_API* on_fd_is_set)(void* self, vst3_file_descriptor fd);
} Vst3IEventHandlerVtbl;
typedef struct Vst3IEventHandler {
    const Vst3IEventHandlerVtbl* vtbl;
} Vst3IEventHandler;
#define VST3_IID_IEVENT_HANDLER VST3_UID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)

/* ---- ITimerHandler ---- */
typedef struct Vst3ITimerHandlerVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // Carries no timer identity, so a handler registered for two intervals cannot tell which one
    // fired.
    void(VST3_API* on_timer)(void* self);
} Vst3ITimerHandlerVtbl;
typedef struct Vst3ITimerHandler {
    const Vst3ITimerHandlerVtbl* vtbl;
} Vst3ITimerHandler;
#define VST3_IID_ITIMER_HANDLER VST3_UID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)

/* ---- IRunLoop ---- */
typedef uint64_t vst3_timer_interval; /* milliseconds */
typedef struct Vst3IRunLoopVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_tresult(VST3_API* register_event_handler)(void* self, Vst3IEventHandler* handler, vst3_file_descriptor fd);
    // Takes the handler without a descriptor, so the caller has to keep the pointer it registered.
    vst3_tresult(VST3_API* unregister_event_handler)(void* self, Vst3IEventHandler* handler);
    // An interval of 16 asks for about 62 calls a second (1000 / 16 = 62.5).
    vst3_tresult(VST3_API* register_timer)(void* self, Vst3ITimerHandler* handler, vst3_timer_interval milliseconds);
    vst3_tresult(VST3_API* unregister_timer)(void* self, Vst3ITimerHandler* handler);
} Vst3IRunLoopVtbl;
typedef struct Vst3IRunLoop {
    const Vst3IRunLoopVtbl* vtbl;
} Vst3IRunLoop;
// Each word holds eight hex digits of the GUID text, dashes dropped: 9776-4F1A becomes 0x97764F1A.
#define VST3_IID_IRUN_LOOP VST3_UID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)

/* ---- IPlugViewContentScaleSupport ---- */
typedef struct Vst3IPlugViewContentScaleSupportVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* [UI-thread] `factor` is the ratio of physical to logical pixels. */
    vst3_tresult(VST3_API* set_content_scale_factor)(void* self, float factor);
} Vst3IPlugViewContentScaleSupportVtbl;
// Obtained from the view through query_interface. With a factor of 1.5, 800 logical pixels cover
// 1200 physical ones.
typedef struct Vst3IPlugViewContentScaleSupport {
    const Vst3IPlugViewContentScaleSupportVtbl* vtbl;
} Vst3IPlugViewContentScaleSupport;
#define VST3_IID_IPLUG_VIEW_CONTENT_SCALE_SUPPORT VST3_UID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F)

/* ---- platform types: the `type` texts of isPlatformTypeSupported and attached ---- */
#define VST3_PLATFORM_TYPE_HWND "HWND"                         /* parent: a Win32 HWND */
// The window id is an integer carried in the void* parent itself, so it is cast back and not
// dereferenced.
#define VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID "X11EmbedWindowID" /* parent: an X11 Window id */

#ifdef __cplusplus
namespace vst3 {
// Being inline, each constant is one object shared by every translation unit that includes this
// header.
inline constexpr Tuid kIidIPlugView = VST3_IID_IPLUG_VIEW;
inline constexpr Tuid kIidIPlugFrame = VST3_IID_IPLUG_FRAME;
inline constexpr Tuid kIidIEventHandler = VST3_IID_IEVENT_HANDLER;
inline constexpr Tuid kIidITimerHandler = VST3_IID_ITIMER_HANDLER;
inline constexpr Tuid kIidIRunLoop = VST3_IID_IRUN_LOOP;
inline constexpr Tuid kIidIPlugViewContentScaleSupport = VST3_IID_IPLUG_VIEW_CONTENT_SCALE_SUPPORT;
}  // namespace vst3
#endif
