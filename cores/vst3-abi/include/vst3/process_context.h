/*
 * Lays out the snapshot of transport, tempo and clock that a processor reads during one block. The
 * state word has to be read first: its bits tell whether the transport runs and which of the
 * optional fields hold meaningful values.
 */
#pragma once
/* ProcessContext: the transport and clock state a process call carries. */

#include "vst3/base.h"

/* ---- enums ---- */
#define VST3_CONTEXT_PLAYING (1u << 1) /* ProcessContext state flags */
#define VST3_CONTEXT_SYSTEM_TIME_VALID (1u << 8)
#define VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID (1u << 9)
#define VST3_CONTEXT_TEMPO_VALID (1u << 10)
#define VST3_CONTEXT_BAR_POSITION_VALID (1u << 11)
/* One bit covers both cycle_start_music and cycle_end_music. */
#define VST3_CONTEXT_CYCLE_VALID (1u << 12)
#define VST3_CONTEXT_TIME_SIG_VALID (1u << 13)
#define VST3_CONTEXT_SMPTE_VALID (1u << 14)
#define VST3_CONTEXT_CLOCK_VALID (1u << 15)
#define VST3_CONTEXT_CONT_TIME_VALID (1u << 17)
#define VST3_CONTEXT_CHORD_VALID (1u << 18)

/* ---- structs ---- */
typedef struct Vst3Chord {
    uint8_t key_note;
    uint8_t root_note;
    int16_t chord_mask;
} Vst3Chord;
VST3_STATIC_ASSERT(sizeof(Vst3Chord) == 4, "Chord size");

typedef struct Vst3FrameRate {
    uint32_t frames_per_second;
    uint32_t flags;
} Vst3FrameRate;
VST3_STATIC_ASSERT(sizeof(Vst3FrameRate) == 8, "FrameRate size");

typedef struct Vst3ProcessContext {
    uint32_t state;
    double sample_rate;
    int64_t project_time_samples;
    int64_t system_time; /* nanoseconds */
    int64_t continous_time_samples;
    double project_time_music; /* quarter notes */
    double bar_position_music;
    double cycle_start_music;
    double cycle_end_music;
    /* Turns musical into sample positions: at 120 and a sample_rate of 48000, a quarter note lasts
       48000 * 60 / 120 = 24000 samples. Check the tempo bit before dividing. */
    double tempo; /* beats per minute */
    int32_t time_sig_numerator;
    int32_t time_sig_denominator;
    Vst3Chord chord;
    int32_t smpte_offset_subframes;
    Vst3FrameRate frame_rate;
    int32_t samples_to_next_clock;
} Vst3ProcessContext;
/* The last field ends at 108; the 8-byte alignment of the doubles rounds the size up to 112. */
VST3_STATIC_ASSERT(sizeof(Vst3ProcessContext) == 112, "ProcessContext size");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, sample_rate) == 8, "ProcessContext sampleRate");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, project_time_music) == 40, "ProcessContext projectTimeMusic");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, tempo) == 72, "ProcessContext tempo");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, time_sig_numerator) == 80, "ProcessContext timeSigNumerator");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, chord) == 88, "ProcessContext chord");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, smpte_offset_subframes) == 92, "ProcessContext smpteOffsetSubframes");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, frame_rate) == 96, "ProcessContext frameRate");
VST3_STATIC_ASSERT(offsetof(Vst3ProcessContext, samples_to_next_clock) == 104, "ProcessContext samplesToNextClock");
