/*
 * Defines the contract for audio processing between host and plug-in. While the plug-in is
 * inactive the host agrees on bus arrangements and passes the set-up; once active, it switches
 * processing on and calls process with one record per block. That record leads to the channel
 * buffers, events, transport state and parameter changes. The changes are nested: a container
 * gives one queue per parameter, and a queue gives points of sample offset and value. Output
 * changes travel back through the same two interfaces.
 */
#pragma once
/* The audio processor: set-up and block records, the parameter change
 * queues of a block, IAudioProcessor and IProcessContextRequirements. */

#include "vst3/base.h"

/* ---- enums ---- */
#define VST3_SAMPLE_32 0
#define VST3_SAMPLE_64 1
#define VST3_PROCESS_REALTIME 0
#define VST3_PROCESS_PREFETCH 1
#define VST3_PROCESS_OFFLINE 2
// An arrangement is a bit set with one bit per speaker, so the channel count is the number of set
// bits: one here, two in the stereo value 3. The cast gives the constants the arrangement type's
// width.
#define VST3_SPEAKER_MONO ((vst3_speaker_arrangement)0x80000) /* kCenter */
#define VST3_SPEAKER_STEREO ((vst3_speaker_arrangement)3)     /* left and right */
// A marker and not a length: compare with it before doing arithmetic, since adding samples to it
// wraps around in 32 bits.
#define VST3_INFINITE_TAIL 0xFFFFFFFFu
#define VST3_NO_TAIL 0u

/* ---- structs ---- */
typedef struct Vst3ProcessSetup {
    int32_t process_mode;
    int32_t symbolic_sample_size;
    // An upper bound for buffers allocated at set-up; num_samples of a given block can be smaller.
    int32_t max_samples_per_block;
    double sample_rate;
} Vst3ProcessSetup;
VST3_STATIC_ASSERT(sizeof(Vst3ProcessSetup) == 24, "ProcessSetup size");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessSetup, sample_rate) == 16, "ProcessSetup sampleRate");

typedef struct Vst3AudioBusBuffers {
    int32_t num_channels;
    // For a stereo bus with both channels silent this is 3. Build bits above 31 from a 64-bit one,
    // as in (uint64_t)1 << n, because shifting a plain int that far is undefined.
    uint64_t silence_flags; /* bit n: channel n is silent */
    union {
        // Array of num_channels channel pointers. The union holds no tag: symbolic_sample_size in
        // the block record decides whether this member or buffers64 is valid.
        float** buffers32;
        double** buffers64;
    } buffers;
} Vst3AudioBusBuffers;
VST3_STATIC_ASSERT(sizeof(Vst3AudioBusBuffers) == 24, "AudioBusBuffers size");
VST3_STATIC_ASSERT(offsetof(Vst3AudioBusBuffers, silence_flags) == 8, "AudioBusBuffers silenceFlags");
VST3_STATIC_ASSERT(offsetof(Vst3AudioBusBuffers, buffers) == 16, "AudioBusBuffers buffers");

/* ---- IParamValueQueue ---- */
typedef struct Vst3IParamValueQueueVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    vst3_param_id(VST3_API* get_parameter_id)(void* self); /* [audio-thread] */
    int32_t(VST3_API* get_point_count)(void* self);        /* [audio-thread] */
    // The result comes through two out parameters, with index running from 0 to get_point_count
    // minus 1. The offset counts samples from the start of the current block.
    vst3_tresult(VST3_API* get_point)(void* self, int32_t index, int32_t* sample_offset,
                                      vst3_param_value* value); /* [audio-thread] */
    // Reports the new point's position through *index, apart from the result code.
    vst3_tresult(VST3_API* add_point)(void* self, int32_t sample_offset, vst3_param_value value,
                                      int32_t* index); /* [audio-thread] */
} Vst3IParamValueQueueVtbl;
typedef struct Vst3IParamValueQueue {
    const Vst3IParamValueQueueVtbl* vtbl;
} Vst3IParamValueQueue;
#define VST3_IID_IPARAM_VALUE_QUEUE VST3_UID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)

/* ---- IParameterChanges ---- */
typedef struct Vst3IParameterChangesVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    int32_t(VST3_API* get_parameter_count)(void* self);                              /* [audio-thread] */
    // Returns the queue itself instead of a result code, so the pointer is the sole sign of
    // failure: test it for null before using its table.
    Vst3IParamValueQueue*(VST3_API* get_parameter_data)(void* self, int32_t index);  /* [audio-thread] */
    // Takes the id by pointer, unlike get_parameter_id, which returns it by value. The returned
    // queue is then filled through add_point.
    Vst3IParamValueQueue*(VST3_API* add_parameter_data)(void* self, const vst3_param_id* id,
                                                        int32_t* index); /* [audio-thread] */
} Vst3IParameterChangesVtbl;
typedef struct Vst3IParameterChanges {
    const Vst3IParameterChangesVtbl* vtbl;
} Vst3IParameterChanges;
#define VST3_IID_IPARAMETER_CHANGES VST3_UID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)

/* ---- ProcessData ---- */
typedef struct Vst3ProcessData {
    int32_t process_mode;
    int32_t symbolic_sample_size;
    // May be 0: VST3 hosts use such a call to deliver parameter changes without audio, so don't
    // rely on at least one sample or on present buffers.
    int32_t num_samples;
    int32_t num_inputs;
    int32_t num_outputs;
    Vst3AudioBusBuffers* inputs;
    Vst3AudioBusBuffers* outputs;
    Vst3IParameterChanges* input_parameter_changes;
    Vst3IParameterChanges* output_parameter_changes;
    // Untyped here, as this header includes neither the event nor the context header; cast this
    // and the next one to Vst3IEventList* and process_context to Vst3ProcessContext* after a null
    // check.
    void* input_events;    /* IEventList */
    void* output_events;   /* IEventList */
    void* process_context; /* ProcessContext */
} Vst3ProcessData;
// Five 4-byte fields end at 20, padding moves the first pointer to 24, and seven 8-byte pointers
// end at 80.
VST3_STATIC_ASSERT(sizeof(Vst3ProcessData) == 80, "ProcessData size");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessData, inputs) == 24, "ProcessData inputs");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessData, outputs) == 32, "ProcessData outputs");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessData, input_parameter_changes) == 40, "ProcessData inputParameterChanges");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessData, process_context) == 72, "ProcessData processContext");

/* ---- IAudioProcessor ---- */
typedef struct Vst3IAudioProcessorVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    // Each array holds as many arrangements as its count says, one per bus. The result matters: a
    // plug-in may refuse, and get_bus_arrangement then tells what it has.
    vst3_tresult(VST3_API* set_bus_arrangements)(void* self, vst3_speaker_arrangement* inputs, int32_t input_count,
                                                 vst3_speaker_arrangement* outputs,
                                                 int32_t output_count); /* [main-thread & !active] */
    vst3_tresult(VST3_API* get_bus_arrangement)(void* self, int32_t direction, int32_t index,
                                                vst3_speaker_arrangement* arrangement); /* [main-thread] */
    // Takes VST3_SAMPLE_32 or VST3_SAMPLE_64, not a byte count; ask before putting the value in
    // the set-up record.
    vst3_tresult(VST3_API* can_process_sample_size)(void* self, int32_t size); /* [main-thread] */
    uint32_t(VST3_API* get_latency_samples)(void* self);                       /* [main-thread] */
    vst3_tresult(VST3_API* setup_processing)(void* self, Vst3ProcessSetup* setup); /* [main-thread & !active] */
    // Brackets the run of process calls and needs an active plug-in, so it comes after
    // setup_processing and activation.
    vst3_tresult(VST3_API* set_processing)(void* self, vst3_tbool state);          /* [any-thread & active] */
    vst3_tresult(VST3_API* process)(void* self, Vst3ProcessData* data);            /* [audio-thread] */
    uint32_t(VST3_API* get_tail_samples)(void* self);                              /* [main-thread] */
} Vst3IAudioProcessorVtbl;
typedef struct Vst3IAudioProcessor {
    const Vst3IAudioProcessorVtbl* vtbl;
} Vst3IAudioProcessor;
#define VST3_IID_IAUDIO_PROCESSOR VST3_UID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)

/* ---- IProcessContextRequirements ---- */
typedef struct Vst3IProcessContextRequirementsVtbl {
    vst3_tresult(VST3_API* query_interface)(void* self, const vst3_tuid iid, void** out);
    uint32_t(VST3_API* add_ref)(void* self);
    uint32_t(VST3_API* release)(void* self);
    /* [main-thread & !active] flags of the ProcessContext fields the processor reads. */
    uint32_t(VST3_API* get_process_context_requirements)(void* self);
} Vst3IProcessContextRequirementsVtbl;
// The mask this interface answers has its own bit numbering in VST3; don't compare it with the
// VST3_CONTEXT_ state bits.
typedef struct Vst3IProcessContextRequirements {
    const Vst3IProcessContextRequirementsVtbl* vtbl;
} Vst3IProcessContextRequirements;
#define VST3_IID_IPROCESS_CONTEXT_REQUIREMENTS VST3_UID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)

#ifdef __cplusplus
namespace vst3 {
// Typed C++ forms of the id macros, for comparing with the iid a query_interface call receives.
inline constexpr Tuid kIidIParamValueQueue = VST3_IID_IPARAM_VALUE_QUEUE;
inline constexpr Tuid kIidIParameterChanges = VST3_IID_IPARAMETER_CHANGES;
inline constexpr Tuid kIidIAudioProcessor = VST3_IID_IAUDIO_PROCESSOR;
inline constexpr Tuid kIidIProcessContextRequirements = VST3_IID_IPROCESS_CONTEXT_REQUIREMENTS;
}  // namespace vst3
#endif
