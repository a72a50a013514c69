/*
 * Lays out, as plain C++ structs of function pointers, the table through which all calls into a
 * loaded ONNX Runtime go. The loader gets an OrtApiBase from the library's entry point, asks it
 * for the OrtApi of kOrtApiVersion, and that pointer ends up in a BoundRuntime that bound_runtime
 * hands to callers. A call that returns a Status reports success as null; any other value is an
 * object the caller must read with GetErrorMessage and then give to ReleaseStatus. The
 * compile-time checks at the end tie the hand-counted layout to the slot numbers.
 */
#pragma once
// The part of the ONNX Runtime C API this binding calls, declared by hand.
// The function table only grows at its end, so every slot sits at its
// published index; slots this binding does not call are kept as gaps.

#include <cstddef>
#include <cstdint>

namespace onnx::detail {

// These types stay incomplete, so this side can only carry pointers to them and cannot create,
// copy or delete one. What a Create slot hands out goes back through the Release slot of the same
// type.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;

// The fixed int underlying type lets these enums hold values that are not listed.
// GetTensorElementType can therefore report another element type through OrtElementType without
// undefined behaviour.
enum OrtLoggingLevel : int { kOrtLoggingFatal = 4 };
enum OrtAllocatorType : int { kOrtArenaAllocator = 1 };
enum OrtMemType : int { kOrtMemTypeDefault = 0 };
enum OrtElementType : int { kOrtElementFloat = 1, kOrtElementDouble = 11 };

using Status = OrtStatus*;

struct OrtApi;

// Order matters: the library fills this struct, and GetApi must stay its first pointer. GetApi
// gives null for a version the library does not offer, so its result needs a check before use.
struct OrtApiBase {
    const OrtApi* (*GetApi)(std::uint32_t version) noexcept;
    const char* (*GetVersionString)() noexcept;
};

using GetApiBaseFn = const OrtApiBase* (*)() noexcept;

// The C API version this binding is written against.
inline constexpr std::uint32_t kOrtApiVersion = 22;

// Each member is one pointer wide or an array of such pointers, so position alone decides which
// runtime function gets called. With 8-byte pointers, slots 0 to 7 take 64 bytes and
// CreateSessionFromArray sits at byte 64. Inserting, dropping or reordering a member redirects
// every later call.
struct OrtApi {
    void* gap_0_1[2];                                                                          // 0..1
    // The returned text belongs to the status, so copy it before ReleaseStatus.
    const char* (*GetErrorMessage)(const OrtStatus* status) noexcept;                          // 2
    Status (*CreateEnv)(OrtLoggingLevel level, const char* log_id, OrtEnv** out) noexcept;      // 3
    void* gap_4_7[4];                                                                          // 4..7
    Status (*CreateSessionFromArray)(const OrtEnv* env, const void* model, std::size_t model_bytes,
                                     const OrtSessionOptions* options, OrtSession** out) noexcept;  // 8
    // input_names and inputs are parallel arrays of input_count entries, and output_names and
    // outputs are parallel over output_count. An outputs entry that is null on entry is filled
    // with a value the caller must release.
    Status (*Run)(OrtSession* session, const OrtRunOptions* options, const char* const* input_names,
                  const OrtValue* const* inputs, std::size_t input_count, const char* const* output_names,
                  std::size_t output_count, OrtValue** outputs) noexcept;                       // 9
    Status (*CreateSessionOptions)(OrtSessionOptions** out) noexcept;                          // 10
    void* gap_11_18[8];                                                                        // 11..18
    Status (*DisableCpuMemArena)(OrtSessionOptions* options) noexcept;                         // 19
    void* gap_20_23[4];                                                                        // 20..23
    Status (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads) noexcept;          // 24
    void* gap_25_29[5];                                                                        // 25..29
    Status (*SessionGetInputCount)(const OrtSession* session, std::size_t* out) noexcept;      // 30
    Status (*SessionGetOutputCount)(const OrtSession* session, std::size_t* out) noexcept;     // 31
    void* gap_32_35[4];                                                                        // 32..35
    // The name is allocated from the given allocator and must go back through AllocatorFree with
    // that same allocator, not through free or delete.
    Status (*SessionGetInputName)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                  char** out) noexcept;                                        // 36
    Status (*SessionGetOutputName)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                   char** out) noexcept;                                       // 37
    void* gap_38[1];                                                                           // 38
    Status (*CreateRunOptions)(OrtRunOptions** out) noexcept;                                  // 39
    void* gap_40_45[6];                                                                        // 40..45
    // The request stays set on the options object, so a later run with the same options is stopped
    // too.
    Status (*RunOptionsSetTerminate)(OrtRunOptions* options) noexcept;                         // 46
    void* gap_47_48[2];                                                                        // 47..48
    // The value borrows `data` and does not copy it, so the buffer must outlive the value. The
    // size is in bytes, not elements: a float32 tensor of shape {2, 3} needs 6 * 4 = 24.
    Status (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, std::size_t data_bytes,
                                             const std::int64_t* shape, std::size_t shape_length,
                                             OrtElementType type, OrtValue** out) noexcept;    // 49
    void* gap_50[1];                                                                           // 50
    // The pointer leads into the value's own storage and is good only until the value is released.
    Status (*GetTensorMutableData)(OrtValue* value, void** out) noexcept;                      // 51
    void* gap_52_59[8];                                                                        // 52..59
    Status (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, OrtElementType* out) noexcept;  // 60
    // Ask for this count first: it sizes the buffer and gives the `length` that GetDimensions
    // takes.
    Status (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out) noexcept;      // 61
    Status (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* out,
                            std::size_t length) noexcept;                                      // 62
    void* gap_63[1];                                                                           // 63
    // The product of the dimensions: shape {2, 3} gives 6, and a scalar with no dimensions gives
    // 1.
    Status (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out) noexcept;  // 64
    // Hands out a separate object that must be released with ReleaseTensorTypeAndShapeInfo, apart
    // from the value it describes.
    Status (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out) noexcept;       // 65
    void* gap_66_68[3];                                                                        // 66..68
    Status (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memory, OrtMemoryInfo** out) noexcept;  // 69
    void* gap_70_75[6];                                                                        // 70..75
    Status (*AllocatorFree)(OrtAllocator* allocator, void* block) noexcept;                   // 76
    void* gap_77[1];                                                                           // 77
    // This allocator is the runtime's shared default one; the caller does not own it and must not
    // release it.
    Status (*GetAllocatorWithDefaultOptions)(OrtAllocator** out) noexcept;                     // 78
    void* gap_79_91[13];                                                                       // 79..91
    void (*ReleaseEnv)(OrtEnv* env) noexcept;                                                  // 92
    void (*ReleaseStatus)(OrtStatus* status) noexcept;                                         // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* info) noexcept;                                   // 94
    void (*ReleaseSession)(OrtSession* session) noexcept;                                      // 95
    void (*ReleaseValue)(OrtValue* value) noexcept;                                            // 96
    void (*ReleaseRunOptions)(OrtRunOptions* options) noexcept;                                // 97
    void* gap_98[1];                                                                           // 98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info) noexcept;           // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions* options) noexcept;                        // 100
    // A gap's length is last minus first plus one, here 129 - 101 + 1 = 29.
    void* gap_101_129[29];                                                                     // 101..129
    // Last slot declared here, though the library's table may run on past it. Use OrtApi only
    // through the library's pointer, since a copy or sizeof would cover just this leading part.
    Status (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* key, const char* value) noexcept;  // 130
};

static_assert(sizeof(OrtApiBase) == 2 * sizeof(void*));
// Dividing a byte offset by the pointer size gives the slot index, so a miscounted gap stops the
// build. These checks see positions only; parameter lists have to be matched by hand.
static_assert(offsetof(OrtApi, GetErrorMessage) / sizeof(void*) == 2);
static_assert(offsetof(OrtApi, CreateSessionFromArray) / sizeof(void*) == 8);
static_assert(offsetof(OrtApi, DisableCpuMemArena) / sizeof(void*) == 19);
static_assert(offsetof(OrtApi, SetIntraOpNumThreads) / sizeof(void*) == 24);
static_assert(offsetof(OrtApi, SessionGetInputName) / sizeof(void*) == 36);
static_assert(offsetof(OrtApi, CreateRunOptions) / sizeof(void*) == 39);
static_assert(offsetof(OrtApi, RunOptionsSetTerminate) / sizeof(void*) == 46);
static_assert(offsetof(OrtApi, CreateTensorWithDataAsOrtValue) / sizeof(void*) == 49);
static_assert(offsetof(OrtApi, GetTensorMutableData) / sizeof(void*) == 51);
static_assert(offsetof(OrtApi, GetTensorElementType) / sizeof(void*) == 60);
static_assert(offsetof(OrtApi, GetTensorTypeAndShape) / sizeof(void*) == 65);
static_assert(offsetof(OrtApi, CreateCpuMemoryInfo) / sizeof(void*) == 69);
static_assert(offsetof(OrtApi, AllocatorFree) / sizeof(void*) == 76);
static_assert(offsetof(OrtApi, GetAllocatorWithDefaultOptions) / sizeof(void*) == 78);
static_assert(offsetof(OrtApi, ReleaseEnv) / sizeof(void*) == 92);
static_assert(offsetof(OrtApi, ReleaseSessionOptions) / sizeof(void*) == 100);
// Every gap and slot before it adds to this offset, so a single wrong gap length anywhere in the
// table shows up here.
static_assert(offsetof(OrtApi, AddSessionConfigEntry) / sizeof(void*) == 130);

// The bound runtime: its table and the process's one environment. Set once by
// the binding and never released; null until a library is bound. [any-thread]
struct BoundRuntime {
    // Points to a table inside the loaded library, so it is usable only while that library stays
    // loaded.
    const OrtApi* api = nullptr;
    // Created through `api` and published together with it; a reader that gets a record sees both.
    OrtEnv* env = nullptr;
};

// The record is never freed, so a caller may keep the pointer once it is not null.
const BoundRuntime* bound_runtime() noexcept;

}  // namespace onnx::detail
