/* A VST3 host written in C that loads the built bundle with dlopen and
 * drives it through the hand-written tables. Each interface id is spelled
 * here from its GUID text and compared with the shared header's constant.
 *
 * Usage: vst3_host_harness <path to Sorvint.so> [threads]
 * Sections: checks; ids; parameter queues; streams and handler; helpers;
 * scenarios; state and program scenarios; main. */

#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <math.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/stream.h"
#include "vst3/units.h"
#include "vst3/view.h"

/* Defined here because ISO C does not promise M_PI in math.h. */
#define PI 3.14159265358979323846

/* ---- checks ---- */
static int failures = 0;
/* A failed check is counted and the scenario goes on; main turns the count into the exit status.
   The do-while form makes the macro one statement, so it can follow an unbraced if. The counter
   has no lock, so the worker threads must not use this macro; they count in their own Worker
   instead. */
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                          \
        }                                                                        \
    } while (0)
/* Each argument is evaluated once, so calls with side effects can be passed directly. Both are
   converted to long long, which cuts off fractions: parameter values have to be compared with
   CHECK and a tolerance instead. */
#define CHECK_EQ(a, b)                                                                                    \
    do {                                                                                                  \
        long long va_ = (long long)(a), vb_ = (long long)(b);                                             \
        if (va_ != vb_) {                                                                                 \
            fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__, #a, va_, vb_);      \
            ++failures;                                                                                   \
        }                                                                                                 \
    } while (0)

/* ---- ids ---- */
/* "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" to its 16 bytes in reading order. */
static void uid_from_text(const char* text, uint8_t out[16]) {
    /* Counts hex digits, not characters, so the dashes do not shift the byte index. Stopping at 32
       digits keeps the last write at out[15]. */
    int n = 0;
    for (const char* p = text; *p != 0 && n < 32; ++p) {
        if (*p == '-') continue;
        const char c = *p;
        /* Setting bit 0x20 turns an upper-case letter into lower case: 'C' becomes 'c', and 'c' -
           'a' + 10 is 12. Other characters are not rejected, so the text must hold nothing but hex
           digits and dashes. */
        const int v = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        /* An even digit is assigned to the high half, which also clears what the byte held before;
           the odd digit is then merged into the low half. "46" gives 0x40 and then 0x46. */
        if (n % 2 == 0) out[n / 2] = (uint8_t)(v << 4);
        else out[n / 2] |= (uint8_t)v;
        ++n;
    }
}

/* One interface id in two forms: `header` is the shared header's constant, set at compile time,
   and `spelled` is worked out from `text` by check_ids. */
typedef struct {
    const char* name;
    const char* text;
    uint8_t header[16];
    uint8_t spelled[16];
} NamedId;

/* These values index ids[], so the two lists must keep the same order. An entry inserted in just
   one of them would make IID() yield another interface's id. ID_COUNT has to stay last, as it
   sizes the table. */
enum {
    ID_FUNKNOWN, ID_PLUGIN_BASE, ID_FACTORY, ID_FACTORY2, ID_FACTORY3, ID_COMPONENT, ID_PROCESSOR,
    ID_CONTEXT_REQ, ID_CONTROLLER, ID_CONTROLLER2, ID_HANDLER, ID_UNIT_INFO, ID_PROGRAM_DATA, ID_STREAM,
    ID_CHANGES, ID_QUEUE, ID_CONNECTION, ID_MIDI_MAPPING, ID_COUNT
};

static NamedId ids[ID_COUNT] = {
    {"FUnknown", "00000000-0000-0000-C000-000000000046", VST3_IID_FUNKNOWN, {0}},
    {"IPluginBase", "22888DDB-156E-45AE-8358-B34808190625", VST3_IID_IPLUGIN_BASE, {0}},
    {"IPluginFactory", "7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F", VST3_IID_IPLUGIN_FACTORY, {0}},
    {"IPluginFactory2", "0007B650-F24B-4C0B-A464-EDB9F00B2ABB", VST3_IID_IPLUGIN_FACTORY2, {0}},
    {"IPluginFactory3", "4555A2AB-C123-4E57-9B12-291036878931", VST3_IID_IPLUGIN_FACTORY3, {0}},
    {"IComponent", "E831FF31-F2D5-4301-928E-BBEE25697802", VST3_IID_ICOMPONENT, {0}},
    {"IAudioProcessor", "42043F99-B7DA-453C-A569-E79D9AAEC33D", VST3_IID_IAUDIO_PROCESSOR, {0}},
    {"IProcessContextRequirements", "2A654303-EF76-4E3D-95B5-FE83730EF6D0", VST3_IID_IPROCESS_CONTEXT_REQUIREMENTS, {0}},
    {"IEditController", "DCD7BBE3-7742-448D-A874-AACC979C759E", VST3_IID_IEDIT_CONTROLLER, {0}},
    {"IEditController2", "7F4EFE59-F320-4967-AC27-A3AEAFB63038", VST3_IID_IEDIT_CONTROLLER2, {0}},
    {"IComponentHandler", "93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6", VST3_IID_ICOMPONENT_HANDLER, {0}},
    {"IUnitInfo", "3D4BD6B5-913A-4FD2-A886-E768A5EB92C1", VST3_IID_IUNIT_INFO, {0}},
    {"IProgramListData", "8683B01F-7B35-4F70-A265-1DEC353AF4FF", VST3_IID_IPROGRAM_LIST_DATA, {0}},
    {"IBStream", "C3BF6EA2-3099-4752-9B6B-F9901EE33E9B", VST3_IID_IBSTREAM, {0}},
    {"IParameterChanges", "A4779663-0BB6-4A56-B443-84A8466FEB9D", VST3_IID_IPARAMETER_CHANGES, {0}},
    {"IParamValueQueue", "01263A18-ED07-4F6F-98C9-D3564686F9BA", VST3_IID_IPARAM_VALUE_QUEUE, {0}},
    {"IConnectionPoint", "70A4156F-6E6E-4026-9891-48BFAA60D8D1", VST3_IID_ICONNECTION_POINT, {0}},
    {"IMidiMapping", "DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5", VST3_IID_IMIDI_MAPPING, {0}},
};
/* Yields the bytes spelled from the text, so the plug-in is asked with ids that do not depend on
   the header constants. They are all zero until check_ids has run. */
#define IID(k) (ids[k].spelled)

/* Fills the `spelled` bytes as well as comparing them, so it must run before the first IID() is
   handed to the plug-in. A mismatch is reported by name and the remaining ids are still checked. */
static void check_ids(void) {
    for (int i = 0; i < ID_COUNT; ++i) {
        uid_from_text(ids[i].text, ids[i].spelled);
        if (memcmp(ids[i].spelled, ids[i].header, 16) != 0) {
            fprintf(stderr, "header id of %s differs from %s\n", ids[i].name, ids[i].text);
            ++failures;
        }
    }
}

/* ---- parameter queues ---- */
#define MAX_QUEUES 8
/* A block sends at most two points for one parameter in these scenarios, so four leave room to
   spare. */
#define MAX_POINTS 4
/* The interface must stay the first member: the plug-in passes back a pointer to it as self, and
   the table's functions cast that pointer to the whole Queue. */
typedef struct {
    Vst3IParamValueQueue iface;
    vst3_param_id id;
    int32_t count;
    int32_t offsets[MAX_POINTS];
    double values[MAX_POINTS];
} Queue;
/* Owns its queues by value, and its interface comes first for the same cast as in Queue. The
   pointers handed to the plug-in lead into this array, so the object must not move while a block
   is processed. */
typedef struct {
    Vst3IParameterChanges iface;
    int32_t count;
    Queue queues[MAX_QUEUES];
} Changes;

/* The host's own objects offer no further interface, not even their own. The out pointer is
   cleared, which is what the scenarios also demand of the plug-in when it refuses an id. */
static vst3_tresult VST3_API no_query(void* self, const vst3_tuid iid, void** out) {
    (void)self, (void)iid;
    if (out != NULL) *out = NULL;
    return VST3_NO_INTERFACE;
}
/* Stands in for both add_ref and release on the host's objects. Their lifetime is decided by the
   harness, through free or the end of a scope, so the answer is a constant 1 and a release
   destroys nothing. */
static uint32_t VST3_API fixed_ref(void* self) { (void)self; return 1; }
static vst3_param_id VST3_API queue_id(void* self) { return ((Queue*)self)->id; }
static int32_t VST3_API queue_count(void* self) { return ((Queue*)self)->count; }
static vst3_tresult VST3_API queue_point(void* self, int32_t i, int32_t* offset, vst3_param_value* value) {
    Queue* q = (Queue*)self;
    /* An index outside the stored points is refused before either output is written. */
    if (i < 0 || i >= q->count) return VST3_INVALID_ARGUMENT;
    *offset = q->offsets[i];
    *value = q->values[i];
    return VST3_RESULT_OK;
}
static vst3_tresult VST3_API queue_add(void* self, int32_t offset, vst3_param_value value, int32_t* index) {
    Queue* q = (Queue*)self;
    /* A full queue drops the new point and keeps those it has. changes_point does not look at this
       result, so a scenario that sent a fifth point for one parameter would lose it silently. */
    if (q->count >= MAX_POINTS) return VST3_RESULT_FALSE;
    q->offsets[q->count] = offset;
    q->values[q->count] = value;
    *index = q->count++;
    return VST3_RESULT_OK;
}
static const Vst3IParamValueQueueVtbl queue_table = {no_query, fixed_ref, fixed_ref, queue_id, queue_count, queue_point, queue_add};

static int32_t VST3_API changes_count(void* self) { return ((Changes*)self)->count; }
static Vst3IParamValueQueue* VST3_API changes_data(void* self, int32_t i) {
    Changes* c = (Changes*)self;
    /* Returns the address of the embedded interface, which is also the address of its Queue, or
       NULL when the index is outside the queues in use. */
    return i >= 0 && i < c->count ? &c->queues[i].iface : NULL;
}
/* Takes the next unused slot and sets it up completely. The table pointer and the count have to be
   written here because changes_reset leaves the slots untouched, and a slot may still hold the
   points of an earlier block. */
static Vst3IParamValueQueue* VST3_API changes_add(void* self, const vst3_param_id* id, int32_t* index) {
    Changes* c = (Changes*)self;
    if (c->count >= MAX_QUEUES) return NULL;
    Queue* q = &c->queues[c->count];
    q->iface.vtbl = &queue_table;
    q->id = *id;
    q->count = 0;
    *index = c->count++;
    return &q->iface;
}
static const Vst3IParameterChangesVtbl changes_table = {no_query, fixed_ref, fixed_ref, changes_count, changes_data, changes_add};

/* Setting the count to zero is enough to empty the list: changes_add prepares a slot again before
   it is seen. */
static void changes_reset(Changes* c) {
    c->iface.vtbl = &changes_table;
    c->count = 0;
}
/* Looks for a queue with this id before adding one, so a parameter has one queue per block. Two
   level points, at offsets 0 and 10, become points 0 and 1 of the same queue. Points are kept in
   the order of the calls and are not sorted, so callers pass offsets that do not go down. */
static void changes_point(Changes* c, vst3_param_id id, int32_t offset, double value) {
    int32_t index = 0;
    for (int32_t i = 0; i < c->count; ++i) {
        if (c->queues[i].id == id) {
            queue_add(&c->queues[i], offset, value, &index);
            return;
        }
    }
    Vst3IParamValueQueue* q = changes_add(c, &id, &index);
    if (q != NULL) queue_add(q, offset, value, &index);
}

/* ---- streams and handler ---- */
/* A memory IBStream: reads from `bytes`, appends writes, in pieces of at most `piece` bytes. */
#define STREAM_MAX 70000
typedef struct {
    Vst3IBStream iface;
    uint8_t bytes[STREAM_MAX];
    /* `size` is the end of the written bytes and `position` is the read cursor. Writing does not
       move the cursor, so a stream just saved into can be passed on to a restore without
       rewinding. */
    int32_t size, position, piece;
    /* When set, reads and writes both fail and transfer nothing. */
    bool refuse;
} Stream;

/* Gives out at most `piece` bytes and at most what is left, and reports OK just when the whole
   request was met. With size 607, position 605 and a request for 4 bytes, it copies 2, sets *got
   to 2 and returns false. A reader therefore has to go by the count and ask again, not stop at the
   first result that is not OK. */
static vst3_tresult VST3_API stream_read(void* self, void* buffer, int32_t n, int32_t* got) {
    Stream* s = (Stream*)self;
    if (got != NULL) *got = 0;
    if (s->refuse) return VST3_RESULT_FALSE;
    int32_t k = n < s->piece ? n : s->piece;
    if (k > s->size - s->position) k = s->size - s->position;
    memcpy(buffer, s->bytes + s->position, (size_t)k);
    s->position += k;
    if (got != NULL) *got = k;
    return k == n ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}
/* Appends at the end of the data. A write cut down to `piece` bytes still returns OK, so the
   writer must look at *written and send the rest in further calls. */
static vst3_tresult VST3_API stream_write(void* self, void* buffer, int32_t n, int32_t* written) {
    Stream* s = (Stream*)self;
    if (written != NULL) *written = 0;
    if (s->refuse) return VST3_RESULT_FALSE;
    int32_t k = n < s->piece ? n : s->piece;
    /* A piece that does not fit is refused whole; the bytes already held stay as they were. */
    if (k > STREAM_MAX - s->size) return VST3_RESULT_FALSE;
    memcpy(s->bytes + s->size, buffer, (size_t)k);
    s->size += k;
    if (written != NULL) *written = k;
    return VST3_RESULT_OK;
}
/* Seeking is refused, so a state must be saved and restored by reading and writing straight
   through. */
static vst3_tresult VST3_API stream_seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
    (void)self, (void)pos, (void)mode, (void)result;
    return VST3_NOT_IMPLEMENTED;
}
/* Reports the read cursor, which stays at 0 while a state is being written. */
static vst3_tresult VST3_API stream_tell(void* self, int64_t* pos) {
    *pos = ((Stream*)self)->position;
    return VST3_RESULT_OK;
}
static const Vst3IBStreamVtbl stream_table = {no_query, fixed_ref, fixed_ref, stream_read, stream_write, stream_seek, stream_tell};

/* calloc leaves the stream empty, at position 0 and not refusing. The caller releases it with
   free, since the interface's release does nothing. */
static Stream* stream_new(int32_t piece) {
    Stream* s = calloc(1, sizeof *s);
    s->iface.vtbl = &stream_table;
    s->piece = piece;
    return s;
}
/* A fresh stream to read back what `from` holds. */
static Stream* stream_copy(const Stream* from, int32_t piece) {
    /* The bytes and the size are taken over but not the cursor, so the copy reads from the start
       however far `from` has been read. */
    Stream* s = stream_new(piece);
    memcpy(s->bytes, from->bytes, (size_t)from->size);
    s->size = from->size;
    return s;
}
/* Compares the contents alone; the cursors and piece sizes may differ. */
static bool same_bytes(const Stream* a, const Stream* b) {
    return a->size == b->size && memcmp(a->bytes, b->bytes, (size_t)a->size) == 0;
}

/* A component handler that counts its calls and keeps the last restart flags. */
typedef struct {
    Vst3IComponentHandler iface;
    int edits, restarts;
    int32_t last_flags;
} Handler;
static vst3_tresult VST3_API handler_edit(void* self, vst3_param_id id) {
    (void)id;
    ((Handler*)self)->edits++;
    return VST3_RESULT_OK;
}
static vst3_tresult VST3_API handler_perform(void* self, vst3_param_id id, vst3_param_value v) {
    (void)id, (void)v;
    ((Handler*)self)->edits++;
    return VST3_RESULT_OK;
}
/* Records the request and does nothing else. It does not deactivate and activate the component as
   a host would, so a scenario has to make those calls itself. */
static vst3_tresult VST3_API handler_restart(void* self, int32_t flags) {
    Handler* h = (Handler*)self;
    h->restarts++;
    h->last_flags = flags;
    return VST3_RESULT_OK;
}
/* handler_edit fills both the begin and the end slot, so `edits` adds up begin, perform and end
   calls. */
static const Vst3IComponentHandlerVtbl handler_table = {no_query, fixed_ref, fixed_ref, handler_edit, handler_perform, handler_edit, handler_restart};

/* ---- helpers ---- */
static Vst3GetPluginFactory get_factory;

/* Four tables of one plug-in object. Each pointer holds a reference of its own, and instance_free
   gives back all four. */
typedef struct {
    Vst3IComponent* component;
    Vst3IAudioProcessor* processor;
    Vst3IEditController* controller;
    Vst3IUnitInfo* units;
} Instance;

/* Exactly 16 characters with no terminating zero, so it has to be compared with memcmp and not as
   a string. */
static const uint8_t class_id[16] = {'S', 'o', 'r', 'v', 'i', 'n', 't', 'V', 'o', 'x', 'E', 'f', 'f', 'e', 'c', 't'};

/* Creates the object through IComponent, which brings the first reference, and asks it for three
   more tables, each adding one. The component is not initialized yet; a scenario calls start or
   makes the calls itself. */
static Instance instance_new(void) {
    Instance in = {0};
    Vst3IPluginFactory2* f = get_factory();
    CHECK(f != NULL);
    void* obj = NULL;
    CHECK_EQ(f->vtbl->create_instance(f, (const char*)class_id, (const char*)IID(ID_COMPONENT), &obj), VST3_RESULT_OK);
    in.component = obj;
    in.component->vtbl->query_interface(in.component, IID(ID_PROCESSOR), (void**)&in.processor);
    in.component->vtbl->query_interface(in.component, IID(ID_CONTROLLER), (void**)&in.controller);
    in.component->vtbl->query_interface(in.component, IID(ID_UNIT_INFO), (void**)&in.units);
    CHECK(in.processor != NULL && in.controller != NULL && in.units != NULL);
    /* The factory's count must reach zero here although the new object lives on, so the object
       must not hold a reference on the factory that made it. */
    CHECK_EQ(f->vtbl->release(f), 0);
    return in;
}

/* The component goes last and its release must return 0. That turns each use into a leak check: a
   scenario that keeps an extra reference, or a plug-in that miscounts one, shows up here. */
static void instance_free(Instance* in) {
    in->units->vtbl->release(in->units);
    in->controller->vtbl->release(in->controller);
    in->processor->vtbl->release(in->processor);
    CHECK_EQ(in->component->vtbl->release(in->component), 0);
}

/* Returns the result unchecked, because bad_call_scenario also uses it for set-ups that must be
   refused. */
static vst3_tresult setup(Instance* in, double rate, int32_t max_frames) {
    Vst3ProcessSetup s = {VST3_PROCESS_REALTIME, VST3_SAMPLE_32, max_frames, rate};
    return in->processor->vtbl->setup_processing(in->processor, &s);
}

/* Takes the plug-in through initialize, set-up, activation and processing in that order. The
   set-up has to come before the activation: bad_call_scenario expects a set-up on an active
   component to be refused. */
static void start(Instance* in, int32_t max_frames) {
    CHECK_EQ(in->component->vtbl->initialize(in->component, NULL), VST3_RESULT_OK);
    CHECK_EQ(setup(in, 48000.0, max_frames), VST3_RESULT_OK);
    CHECK_EQ(in->component->vtbl->set_active(in->component, 1), VST3_RESULT_OK);
    CHECK_EQ(in->processor->vtbl->set_processing(in->processor, 1), VST3_RESULT_OK);
}

/* Undoes start in reverse order. The references stay, so the same instance can be initialized
   again or freed afterwards. */
static void stop(Instance* in) {
    CHECK_EQ(in->processor->vtbl->set_processing(in->processor, 0), VST3_RESULT_OK);
    CHECK_EQ(in->component->vtbl->set_active(in->component, 0), VST3_RESULT_OK);
    CHECK_EQ(in->component->vtbl->terminate(in->component), VST3_RESULT_OK);
}

/* Room for 8192 frames a channel, one less than the 8193-frame set-up that bad_call_scenario
   expects to be refused. */
#define BLOCK_MAX 8192
/* Holds four channels of 8192 floats, 128 KiB, which is why the scenarios allocate it on the heap.
   After block_init its buses and process data point into the block itself, so it must not be
   copied. */
typedef struct {
    float in_l[BLOCK_MAX], in_r[BLOCK_MAX], out_l[BLOCK_MAX], out_r[BLOCK_MAX];
    float* in_ptrs[2];
    float* out_ptrs[2];
    Vst3AudioBusBuffers in_bus, out_bus;
    Vst3ProcessData data;
    Changes changes;
} Block;

/* Rebuilds everything except the four sample arrays. Callers that alter a pointer or a channel
   count for one call get a correct block back from the next call here, while the samples of the
   last block remain until they are overwritten. `frames` is stored as given, so that bad values
   such as -1 can be passed to the plug-in. */
static void block_init(Block* b, int32_t frames) {
    b->in_ptrs[0] = b->in_l, b->in_ptrs[1] = b->in_r;
    b->out_ptrs[0] = b->out_l, b->out_ptrs[1] = b->out_r;
    memset(&b->in_bus, 0, sizeof b->in_bus);
    memset(&b->out_bus, 0, sizeof b->out_bus);
    b->in_bus.num_channels = 2, b->in_bus.buffers.buffers32 = b->in_ptrs;
    b->out_bus.num_channels = 2, b->out_bus.buffers.buffers32 = b->out_ptrs;
    /* Empties the list left from the last block, so scenarios add their parameter points after
       this call and not before. */
    changes_reset(&b->changes);
    memset(&b->data, 0, sizeof b->data);
    b->data.process_mode = VST3_PROCESS_REALTIME;
    b->data.symbolic_sample_size = VST3_SAMPLE_32;
    b->data.num_samples = frames;
    b->data.num_inputs = 1, b->data.inputs = &b->in_bus;
    b->data.num_outputs = 1, b->data.outputs = &b->out_bus;
    b->data.input_parameter_changes = &b->changes.iface;
}

static vst3_tresult run(Instance* in, Block* b) { return in->processor->vtbl->process(in->processor, &b->data); }

/* Negative zero also compares equal to zero and counts as silence. An empty range is silent. */
static bool all_zero(const float* x, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (x[i] != 0.0f) return false;
    return true;
}

static uint32_t lcg_state = 12345u;
static uint32_t lcg(void) {
    /* The multiplication wraps at 32 bits by the rules of unsigned arithmetic. The low 8 bits are
       dropped because in a generator with a power-of-two modulus they repeat after few steps; 24
       bits remain. */
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return lcg_state >> 8;
}

/* A sung vowel: a gliding, vibrato-laden fundamental with formant-shaped harmonics and phrase envelope. */
static float sung_sample(uint64_t n, double rate) {
    /* The phase is carried from call to call, so a changing frequency causes no jump in the
       waveform. Samples must therefore be requested one after another and from one thread: `n`
       sets the pitch and the envelope, not the phase. */
    static double phase = 0.0;
    const double t = (double)n / rate;
    /* The glide swings two semitones up and down once in five seconds, from 220 Hz up to 220 *
       2^(2/12), about 247 Hz. The last factor adds a vibrato of one percent at 5.5 Hz. */
    const double f0 = 220.0 * pow(2.0, (2.0 * sin(2.0 * PI * 0.2 * t)) / 12.0) * (1.0 + 0.01 * sin(2.0 * PI * 5.5 * t));
    phase += 2.0 * PI * f0 / rate;
    double s = 0.0;
    for (int h = 1; h <= 12; ++h) {
        const double f = f0 * h;
        /* Two bell curves around 700 Hz and 1200 Hz over a floor of 0.05, so no harmonic vanishes.
           A harmonic at exactly 700 Hz gets 1 + 0.13 + 0.05, about 1.18, before it is divided by
           its number. */
        const double formant = exp(-pow((f - 700.0) / 300.0, 2.0)) + 0.6 * exp(-pow((f - 1200.0) / 400.0, 2.0)) + 0.05;
        s += formant / h * sin(h * phase);
    }
    /* Repeats every 1.25 seconds: one second rising and falling as half a sine, then a quarter
       second of exact silence. The input thus also has stretches where nothing is sung. */
    const double phrase = fmod(t, 1.25) < 1.0 ? sin(PI * fmod(t, 1.25)) : 0.0;
    return (float)(0.4 * s * phrase);
}

/* Returns the index of the parameter with this title, or -1. The callers use the index as the
   parameter id too, which relies on the plug-in numbering its parameters by index. */
static int32_t find_parameter(Instance* in, const char* title) {
    Vst3ParameterInfo info;
    const int32_t count = in->controller->vtbl->get_parameter_count(in->controller);
    for (int32_t i = 0; i < count; ++i) {
        in->controller->vtbl->get_parameter_info(in->controller, i, &info);
        int k = 0;
        while (title[k] != 0 && info.title[k] == (vst3_char16)title[k]) ++k;
        /* Both strings must end at the same place, so a title that merely begins with the wanted
           text does not match. */
        if (title[k] == 0 && info.title[k] == 0) return i;
    }
    return -1;
}

/* ---- scenarios ---- */
static void factory_scenario(void) {
    Vst3IPluginFactory2* a = get_factory();
    Vst3IPluginFactory2* b = get_factory();
    /* Each call must give a factory of its own. The two counts are independent, and each reaches
       zero separately at the end. */
    CHECK(a != NULL && b != NULL && a != b);

    Vst3PFactoryInfo fi;
    /* The struct is filled with a non-zero pattern first, so the zero checks on the last bytes of
       the text fields prove that the plug-in cleared the fields to their full length. */
    memset(&fi, 0x55, sizeof fi);
    CHECK_EQ(a->vtbl->get_factory_info(a, &fi), VST3_RESULT_OK);
    CHECK(strcmp(fi.vendor, "Quelor Software") == 0);
    CHECK(fi.url[0] != 0 && fi.url[255] == 0);
    CHECK(fi.email[0] == 0 && fi.email[127] == 0);
    CHECK_EQ(fi.flags, VST3_FACTORY_UNICODE);
    CHECK_EQ(a->vtbl->count_classes(a), 1);

    Vst3PClassInfo ci;
    CHECK_EQ(a->vtbl->get_class_info(a, 0, &ci), VST3_RESULT_OK);
    CHECK(memcmp(ci.cid, class_id, 16) == 0);
    /* The largest 32-bit signed value is VST3's way of saying that a host may create any number of
       instances. */
    CHECK_EQ(ci.cardinality, 0x7FFFFFFF);
    CHECK(strcmp(ci.category, "Audio Module Class") == 0 && strcmp(ci.name, "Sorvint") == 0);
    Vst3PClassInfo2 c2;
    CHECK_EQ(a->vtbl->get_class_info2(a, 0, &c2), VST3_RESULT_OK);
    CHECK(memcmp(c2.cid, class_id, 16) == 0);
    CHECK_EQ(c2.class_flags, 0);
    CHECK(strcmp(c2.sub_categories, "Fx") == 0 && strcmp(c2.vendor, "Quelor Software") == 0);
    CHECK(strcmp(c2.version, "0.1.1") == 0 && strcmp(c2.sdk_version, "VST 3.8.1") == 0);

    /* Points `out` at itself to make it non-null, so the NULL check after the refused query proves
       that the plug-in cleared it. */
    void* out = (void*)&out;
    CHECK_EQ(a->vtbl->query_interface(a, IID(ID_FACTORY3), &out), VST3_NO_INTERFACE);
    CHECK(out == NULL);
    CHECK_EQ(a->vtbl->query_interface(a, IID(ID_FACTORY2), &out), VST3_RESULT_OK);
    CHECK(out == a);
    /* The successful query raised the count from 1 to 2, so this release must return 1. */
    CHECK_EQ(a->vtbl->release(a), 1);

    /* createInstance: the IAudioProcessor table; an unknown interface leaves nothing behind. */
    CHECK_EQ(a->vtbl->create_instance(a, (const char*)class_id, (const char*)IID(ID_PROCESSOR), &out), VST3_RESULT_OK);
    Vst3IAudioProcessor* p = out;
    CHECK_EQ(p->vtbl->can_process_sample_size(p, VST3_SAMPLE_32), VST3_RESULT_TRUE);
    /* The object was created through this table and holds one reference, so a single release must
       destroy it. */
    CHECK_EQ(p->vtbl->release(p), 0);
    out = (void*)&out;
    CHECK_EQ(a->vtbl->create_instance(a, (const char*)class_id, (const char*)IID(ID_STREAM), &out), VST3_NO_INTERFACE);
    CHECK(out == NULL);
    /* Zero here shows that neither the successful nor the refused creation left a reference on the
       factory. */
    CHECK_EQ(a->vtbl->release(a), 0);
    CHECK_EQ(b->vtbl->release(b), 0);
}

/* Asks for each supported interface and follows the shared count through each call, then checks
   that other known interfaces are refused with the out pointer cleared. */
static void interface_map_scenario(void) {
    Instance in = instance_new();
    const int tables[] = {ID_FUNKNOWN, ID_PLUGIN_BASE, ID_COMPONENT, ID_PROCESSOR, ID_CONTROLLER, ID_UNIT_INFO, ID_PROGRAM_DATA, ID_CONTEXT_REQ};
    /* The count is shared: 4 references held, each query adds one, each release removes one. */
    uint32_t expected = 5;
    /* One round in numbers: 4 references are held, the query makes 5, the query back to IComponent
       makes 6 and its release returns 5. add_ref then returns 6, the release after it 5, and the
       last release 4, so the next round starts from the same count. */
    for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t) {
        /* The queries start from the controller's table here and from the processor's in the
           second loop, so query_interface is tried through more than the component's table. */
        Vst3FUnknown* from = (Vst3FUnknown*)in.controller;
        Vst3FUnknown* got = NULL;
        CHECK_EQ(from->vtbl->query_interface(from, IID(tables[t]), (void**)&got), VST3_RESULT_OK);
        CHECK(got != NULL);
        /* The same object behind every table: asking the new table for IComponent gives the same pointer. */
        Vst3IComponent* back = NULL;
        got->vtbl->query_interface(got, IID(ID_COMPONENT), (void**)&back);
        CHECK(back == in.component);
        CHECK_EQ(back->vtbl->release(back), expected);
        CHECK_EQ(got->vtbl->add_ref(got), expected + 1);
        CHECK_EQ(got->vtbl->release(got), expected);
        /* Zero means that the plug-in asks the host for no fields of the process context; the
           blocks here indeed leave that pointer null. */
        if (tables[t] == ID_CONTEXT_REQ) {
            Vst3IProcessContextRequirements* r = (Vst3IProcessContextRequirements*)got;
            CHECK_EQ(r->vtbl->get_process_context_requirements(r), 0);
        }
        CHECK_EQ(got->vtbl->release(got), expected - 1);
    }
    const int refused[] = {ID_CONNECTION, ID_MIDI_MAPPING, ID_CONTROLLER2, ID_FACTORY, ID_HANDLER};
    for (size_t t = 0; t < sizeof refused / sizeof refused[0]; ++t) {
        void* out = (void*)&out;
        CHECK_EQ(in.processor->vtbl->query_interface(in.processor, IID(refused[t]), &out), VST3_NO_INTERFACE);
        CHECK(out == NULL);
    }
    instance_free(&in);
}

/* Runs one full cycle with a block in the middle, then initializes and terminates the same object
   again, so a terminated instance must be fit for another start. */
static void lifecycle_scenario(void) {
    Instance in = instance_new();
    Block* b = calloc(1, sizeof *b);
    start(&in, 512);
    block_init(b, 256);
    for (int i = 0; i < 256; ++i) b->in_l[i] = b->in_r[i] = 0.25f * sinf((float)i * 0.05f);
    CHECK_EQ(run(&in, b), VST3_RESULT_OK);
    /* The block came from calloc, so its output was zero before the call and other samples must
       have been written by the plug-in. */
    CHECK(!all_zero(b->out_l, 256));
    stop(&in);
    CHECK_EQ(in.component->vtbl->initialize(in.component, NULL), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->terminate(in.component), VST3_RESULT_OK);
    free(b);
    instance_free(&in);
}

/* After the last character of `text` the name must end as well, so a longer name with the same
   beginning fails. Widening each char works because the texts compared are plain ASCII. */
static bool name_is(const vst3_char16* name, const char* text) {
    size_t k = 0;
    for (; text[k] != 0; ++k)
        if (name[k] != (vst3_char16)text[k]) return false;
    return name[k] == 0;
}

/* Expects one stereo main bus in each direction and no event input. The loop uses 0 and 1 as the
   direction itself and requires the bus info to report the same number back. */
static void bus_scenario(void) {
    Instance in = instance_new();
    Vst3IComponent* c = in.component;
    Vst3IAudioProcessor* p = in.processor;
    CHECK_EQ(c->vtbl->get_bus_count(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT), 1);
    CHECK_EQ(c->vtbl->get_bus_count(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT), 1);
    CHECK_EQ(c->vtbl->get_bus_count(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT), 0);
    for (int32_t dir = 0; dir < 2; ++dir) {
        Vst3BusInfo info;
        CHECK_EQ(c->vtbl->get_bus_info(c, VST3_MEDIA_AUDIO, dir, 0, &info), VST3_RESULT_OK);
        CHECK_EQ(info.channel_count, 2);
        CHECK_EQ(info.direction, dir);
        CHECK_EQ(info.bus_type, VST3_BUS_MAIN);
        CHECK_EQ(info.flags, VST3_BUS_DEFAULT_ACTIVE);
        CHECK(name_is(info.name, "Stereo"));
        vst3_speaker_arrangement a = 0;
        CHECK_EQ(p->vtbl->get_bus_arrangement(p, dir, 0, &a), VST3_RESULT_OK);
        CHECK_EQ(a, VST3_SPEAKER_STEREO);
    }
    vst3_speaker_arrangement stereo = VST3_SPEAKER_STEREO, stereo2 = VST3_SPEAKER_STEREO;
    CHECK_EQ(p->vtbl->set_bus_arrangements(p, &stereo, 1, &stereo2, 1), VST3_RESULT_OK);
    CHECK_EQ(c->vtbl->activate_bus(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT, 0, 1), VST3_RESULT_OK);
    vst3_tuid cid;
    CHECK_EQ(c->vtbl->get_controller_class_id(c, cid), VST3_RESULT_OK);
    /* The controller's class id must be the component's own: one object serves as both, which is
       also why instance_new can query the controller from the component. */
    CHECK(memcmp(cid, class_id, 16) == 0);
    instance_free(&in);
}

/* Two instances from the same module must share no state. Changing a level in `a` must leave the
   value in `b` exactly as it was, hence the comparison without a tolerance, and starting `a` must
   not change the latency of `b`. */
static void independence_scenario(void) {
    Instance a = instance_new(), b = instance_new();
    const int32_t level = find_parameter(&a, "Master / Level");
    CHECK(level >= 0);
    const double before = b.controller->vtbl->get_param_normalized(b.controller, (vst3_param_id)level);
    CHECK_EQ(a.controller->vtbl->set_param_normalized(a.controller, (vst3_param_id)level, 0.1), VST3_RESULT_OK);
    CHECK(fabs(a.controller->vtbl->get_param_normalized(a.controller, (vst3_param_id)level) - 0.1) < 1e-6);
    CHECK(b.controller->vtbl->get_param_normalized(b.controller, (vst3_param_id)level) == before);
    start(&a, 512);
    CHECK_EQ(b.processor->vtbl->get_latency_samples(b.processor), 0);
    stop(&a);
    instance_free(&a);
    instance_free(&b);
}

/* Plays five seconds of the vowel in blocks of random length while switching modules and moving
   the level, and checks every block for bad samples and for silence flags that match the samples. */
static void take_scenario(void) {
    Instance in = instance_new();
    const int32_t max_frames = 512;
    start(&in, max_frames);
    const int32_t level = find_parameter(&in, "Master / Level");
    int32_t switches[32];
    int switch_count = 0;
    for (int32_t i = 0; i < 225 && switch_count < 32; ++i) {
        Vst3ParameterInfo info;
        in.controller->vtbl->get_parameter_info(in.controller, i, &info);
        /* A step count of 1 marks an on/off parameter. Unit 17 is the master, as program_scenario
           shows, so its switches are left alone and just the module switches are collected. */
        if (info.step_count == 1 && info.unit_id >= 1 && info.unit_id <= 22 && info.unit_id != 17) switches[switch_count++] = i;
    }
    CHECK(switch_count >= 16);
    Block* b = calloc(1, sizeof *b);
    const uint64_t total = 5 * 48000;
    uint64_t n = 0, loud_blocks = 0;
    double energy = 0.0;
    /* Setting the seed here makes block lengths and automation the same on each run, so a failure
       can be repeated. */
    lcg_state = 2024u;
    while (n < total) {
        /* Gives 1 to 512 frames. The next line shortens the last block so that the take ends on
           exactly 240000 frames. */
        int32_t frames = (int32_t)(1 + lcg() % (uint32_t)max_frames);
        if ((uint64_t)frames > total - n) frames = (int32_t)(total - n);
        block_init(b, frames);
        for (int32_t i = 0; i < frames; ++i) b->in_l[i] = b->in_r[i] = sung_sample(n + (uint64_t)i, 48000.0);
        /* About one block in eight carries automation: the level is 0.2 at its first frame and
           between 0.4 and 0.796 at its last, and one randomly chosen module is switched on or off. */
        if (lcg() % 8 == 0) {
            changes_point(&b->changes, (vst3_param_id)level, 0, 0.2);
            changes_point(&b->changes, (vst3_param_id)level, frames - 1, 0.4 + 0.4 * (double)(lcg() % 100) / 100.0);
            const int32_t s = switches[lcg() % (uint32_t)switch_count];
            changes_point(&b->changes, (vst3_param_id)s, 0, (lcg() % 2) ? 1.0 : 0.0);
        }
        CHECK_EQ(run(&in, b), VST3_RESULT_OK);
        for (int32_t i = 0; i < frames; ++i) {
            if (!isfinite(b->out_l[i]) || !isfinite(b->out_r[i]) || fabsf(b->out_l[i]) > 4.0f) {
                ++failures;
                fprintf(stderr, "bad output sample at %llu\n", (unsigned long long)(n + (uint64_t)i));
                /* Moving both counters to their ends leaves the inner and the outer loop, so one
                   bad sample is reported once and not for each sample that follows. */
                i = frames;
                n = total;
            }
            energy += (double)b->out_l[i] * b->out_l[i];
        }
        const bool left_silent = all_zero(b->out_l, frames), right_silent = all_zero(b->out_r, frames);
        /* Bit 0 stands for the left channel and bit 1 for the right. The comparison works both
           ways: a silent channel must be flagged, and a channel with sound must not be. */
        CHECK_EQ(b->out_bus.silence_flags, (left_silent ? 1u : 0u) | (right_silent ? 2u : 0u));
        if (!left_silent) ++loud_blocks;
        n += (uint64_t)frames;
    }
    /* Guards against a run that passes because it is silent. Blocks of at most 512 frames make at
       least 469 of them, so more than 100 with sound is a modest demand. */
    CHECK(energy > 1.0);
    CHECK(loud_blocks > 100);
    /* The last level point of its block set the level. */
    block_init(b, 64);
    changes_point(&b->changes, (vst3_param_id)level, 0, 0.9);
    changes_point(&b->changes, (vst3_param_id)level, 10, 0.5);
    CHECK_EQ(run(&in, b), VST3_RESULT_OK);
    /* The value is read through the controller, so a change that arrived with the audio block must
       also reach the parameter side. */
    CHECK(fabs(in.controller->vtbl->get_param_normalized(in.controller, (vst3_param_id)level) - 0.5) < 1e-6);
    stop(&in);
    free(b);
    instance_free(&in);
}

/* The tail is infinite while the reverb is on and must drop to zero once it is off. The switch
   travels as a parameter change inside a block, so a block has to be processed before the tail is
   asked for again. */
static void latency_tail_scenario(void) {
    Instance in = instance_new();
    start(&in, 512);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 0);
    CHECK_EQ(in.processor->vtbl->get_tail_samples(in.processor), VST3_INFINITE_TAIL);
    Block* b = calloc(1, sizeof *b);
    block_init(b, 128);
    changes_point(&b->changes, 93, 0, 0.0); /* the reverb switch */
    CHECK_EQ(run(&in, b), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_tail_samples(in.processor), 0);
    stop(&in);
    free(b);
    instance_free(&in);
}

/* Processing before activation must succeed and give silence, not an error. The instance is not
   initialized or activated at any point here. */
static void early_process_scenario(void) {
    Instance in = instance_new();
    Block* b = calloc(1, sizeof *b);
    for (int pass = 0; pass < 2; ++pass) {
        block_init(b, 256);
        /* The outputs are filled with 0.5 as well, so the zeros found afterwards must have been
           written by the plug-in. */
        for (int i = 0; i < 256; ++i) b->in_l[i] = b->in_r[i] = b->out_l[i] = b->out_r[i] = 0.5f;
        CHECK_EQ(run(&in, b), VST3_RESULT_OK);
        CHECK(all_zero(b->out_l, 256) && all_zero(b->out_r, 256));
        CHECK_EQ(b->out_bus.silence_flags, 3);
        CHECK_EQ(setup(&in, 48000.0, 512), VST3_RESULT_OK); /* second pass: set up but not active */
    }
    free(b);
    instance_free(&in);
}

/* `got` holds the result of a call that was already made; the rows are compared together at the
   end. */
typedef struct {
    const char* name;
    vst3_tresult got;
    vst3_tresult expected;
} BadCall;

/* The rows look like a table but are a sequence. Each call runs where its row stands, and later
   rows depend on the set-up and activation made by earlier ones, so rows cannot be reordered
   freely. */
static void bad_call_scenario(void) {
    Instance in = instance_new();
    Vst3IComponent* c = in.component;
    Vst3IAudioProcessor* p = in.processor;
    Vst3IEditController* e = in.controller;
    Vst3IPluginFactory2* f = get_factory();
    void* out = (void*)&out;
    void* untouched = (void*)&out;
    uint8_t off_by_one[16];
    memcpy(off_by_one, class_id, 16);
    /* Flips one bit in the last byte, so a class id compared over fewer than 16 bytes would
       wrongly be accepted. */
    off_by_one[15] ^= 1;
    Vst3BusInfo bus;
    vst3_speaker_arrangement mono = VST3_SPEAKER_MONO, stereo = VST3_SPEAKER_STEREO, arrangement = 0;
    Vst3ParameterInfo pinfo;
    Block* b = calloc(1, sizeof *b);
    /* CALL does not check for room, so the array has to grow if the rows ever exceed 64. */
    BadCall calls[64];
    int n = 0;
#define CALL(label, expr, want) calls[n++] = (BadCall){label, (expr), (want)}

    CALL("query null out", c->vtbl->query_interface(c, IID(ID_COMPONENT), NULL), VST3_INVALID_ARGUMENT);
    CALL("query null id", c->vtbl->query_interface(c, NULL, &out), VST3_INVALID_ARGUMENT);
    CALL("query unknown", c->vtbl->query_interface(c, IID(ID_STREAM), &out), VST3_NO_INTERFACE);
    CHECK(out == NULL);
    /* The refused query cleared `out`, so it is set again. The next row then shows the other rule:
       a call with a null argument leaves the out pointer untouched. */
    out = untouched;
    CALL("create null iid", f->vtbl->create_instance(f, (const char*)class_id, NULL, &out), VST3_INVALID_ARGUMENT);
    CHECK(out == untouched);
    CALL("create null cid", f->vtbl->create_instance(f, NULL, (const char*)IID(ID_COMPONENT), &out), VST3_INVALID_ARGUMENT);
    CALL("create null out", f->vtbl->create_instance(f, (const char*)class_id, (const char*)IID(ID_COMPONENT), NULL), VST3_INVALID_ARGUMENT);
    CALL("create class one byte off", f->vtbl->create_instance(f, (const char*)off_by_one, (const char*)IID(ID_COMPONENT), &out), VST3_NO_INTERFACE);
    CALL("factory info null", f->vtbl->get_factory_info(f, NULL), VST3_INVALID_ARGUMENT);
    Vst3PClassInfo class_info;
    Vst3PClassInfo2 class_info2;
    CALL("class info 1", f->vtbl->get_class_info(f, 1, &class_info), VST3_INVALID_ARGUMENT);
    CALL("class info2 1", f->vtbl->get_class_info2(f, 1, &class_info2), VST3_INVALID_ARGUMENT);
    CALL("controller class id null", c->vtbl->get_controller_class_id(c, NULL), VST3_INVALID_ARGUMENT);
    CALL("bus info event", c->vtbl->get_bus_info(c, VST3_MEDIA_EVENT, 0, 0, &bus), VST3_INVALID_ARGUMENT);
    CALL("bus info index 1", c->vtbl->get_bus_info(c, VST3_MEDIA_AUDIO, 0, 1, &bus), VST3_INVALID_ARGUMENT);
    CALL("bus info null", c->vtbl->get_bus_info(c, VST3_MEDIA_AUDIO, 0, 0, NULL), VST3_INVALID_ARGUMENT);
    CALL("activate bus 1", c->vtbl->activate_bus(c, VST3_MEDIA_AUDIO, 0, 1, 1), VST3_INVALID_ARGUMENT);
    CALL("routing info", c->vtbl->get_routing_info(c, NULL, NULL), VST3_NOT_IMPLEMENTED);
    CALL("stereo to mono arrangement", p->vtbl->set_bus_arrangements(p, &stereo, 1, &mono, 1), VST3_RESULT_FALSE);
    CALL("two inputs", p->vtbl->set_bus_arrangements(p, &stereo, 2, &stereo, 1), VST3_RESULT_FALSE);
    CALL("arrangement direction 2", p->vtbl->get_bus_arrangement(p, 2, 0, &arrangement), VST3_INVALID_ARGUMENT);
    CALL("arrangement null", p->vtbl->get_bus_arrangement(p, 0, 0, NULL), VST3_INVALID_ARGUMENT);
    CALL("64-bit samples", p->vtbl->can_process_sample_size(p, VST3_SAMPLE_64), VST3_RESULT_FALSE);
    CALL("setup null", p->vtbl->setup_processing(p, NULL), VST3_INVALID_ARGUMENT);
    CALL("setup 64-bit", p->vtbl->setup_processing(p, &(Vst3ProcessSetup){0, VST3_SAMPLE_64, 512, 48000.0}), VST3_RESULT_FALSE);
    CALL("setup 0 frames", setup(&in, 48000.0, 0), VST3_INVALID_ARGUMENT);
    CALL("setup 8193 frames", setup(&in, 48000.0, 8193), VST3_INVALID_ARGUMENT);
    CALL("setup 7999.9 Hz", setup(&in, 7999.9, 512), VST3_INVALID_ARGUMENT);
    CALL("setup 384000 Hz", setup(&in, 384000.0, 512), VST3_RESULT_OK);
    CALL("setup 8000 Hz", setup(&in, 8000.0, 512), VST3_RESULT_OK);
    /* The limits themselves, 8000 and 384000 Hz, are accepted. This last set-up stays in force for
       the rows below, where 512 is the largest block. */
    CALL("setup 48000 Hz", setup(&in, 48000.0, 512), VST3_RESULT_OK);
    CALL("activate", c->vtbl->set_active(c, 1), VST3_RESULT_OK);
    /* Refused because the row above activated the component; the same values are not themselves
       out of range. */
    CALL("setup while active", setup(&in, 44100.0, 512), VST3_INVALID_ARGUMENT);
    CALL("process null", p->vtbl->process(p, NULL), VST3_INVALID_ARGUMENT);
    block_init(b, -1);
    CALL("process -1 frames", run(&in, b), VST3_INVALID_ARGUMENT);
    /* One frame more than the 512 of the last set-up, though the buffers have room for it. */
    block_init(b, 513);
    CALL("process above set-up", run(&in, b), VST3_INVALID_ARGUMENT);
    /* Each broken block starts from block_init, which undoes the damage of the row before, so a
       refusal can come from one cause alone. */
    block_init(b, 64);
    b->out_bus.num_channels = 1;
    CALL("one output channel", run(&in, b), VST3_INVALID_ARGUMENT);
    block_init(b, 64);
    b->out_ptrs[1] = NULL;
    CALL("null output buffer", run(&in, b), VST3_INVALID_ARGUMENT);
    block_init(b, 64);
    /* One byte past the start of a float array breaks the alignment of a float. */
    b->out_ptrs[1] = (float*)((char*)b->out_r + 1);
    CALL("misaligned buffer", run(&in, b), VST3_INVALID_ARGUMENT);
    block_init(b, 64);
    /* The right channel starts at the left channel's last sample: with 64 frames, left frame 63
       and right frame 0 are the same float. An overlap of one sample must be enough for a refusal. */
    b->out_ptrs[1] = b->out_l + 63;
    CALL("overlapping buffers", run(&in, b), VST3_INVALID_ARGUMENT);
    block_init(b, 64);
    b->data.num_outputs = 0;
    CALL("no output bus", run(&in, b), VST3_INVALID_ARGUMENT);
    block_init(b, 64);
    b->data.symbolic_sample_size = VST3_SAMPLE_64;
    CALL("64-bit block", run(&in, b), VST3_INVALID_ARGUMENT);
    /* Hosts send a block without frames or buses to deliver parameter changes alone, so this one
       must be accepted although the same bus count was refused with 64 frames. */
    block_init(b, 0);
    b->data.num_outputs = 0, b->data.outputs = NULL;
    CALL("empty block without buses", run(&in, b), VST3_RESULT_OK);
    CALL("parameter info 226", e->vtbl->get_parameter_info(e, 226, &pinfo), VST3_INVALID_ARGUMENT);
    CALL("parameter info -1", e->vtbl->get_parameter_info(e, -1, &pinfo), VST3_INVALID_ARGUMENT);
    CALL("parameter info null", e->vtbl->get_parameter_info(e, 0, NULL), VST3_INVALID_ARGUMENT);
    vst3_char16 text[128] = {'a', 'b', 'c', 0};
    /* A text that cannot be read must leave the value alone. 0.125 has an exact binary form, so it
       can be compared with ==. */
    double value = 0.125;
    const int32_t level = find_parameter(&in, "Master / Level");
    CALL("value of abc", e->vtbl->get_param_value_by_string(e, (vst3_param_id)level, text, &value), VST3_RESULT_FALSE);
    CHECK(value == 0.125);
    CALL("value null text", e->vtbl->get_param_value_by_string(e, 0, NULL, &value), VST3_INVALID_ARGUMENT);
    CALL("string of 226", e->vtbl->get_param_string_by_value(e, 226, 0.5, text), VST3_INVALID_ARGUMENT);
    CALL("set 226", e->vtbl->set_param_normalized(e, 226, 0.5), VST3_INVALID_ARGUMENT);
    CALL("state null stream", c->vtbl->get_state(c, NULL), VST3_INVALID_ARGUMENT);
    Vst3UnitInfo unit;
    CALL("unit info 23", in.units->vtbl->get_unit_info(in.units, 23, &unit), VST3_INVALID_ARGUMENT);
    CALL("select unit 23", in.units->vtbl->select_unit(in.units, 23), VST3_INVALID_ARGUMENT);
    CALL("deactivate", c->vtbl->set_active(c, 0), VST3_RESULT_OK);
#undef CALL
    for (int i = 0; i < n; ++i) {
        if (calls[i].got != calls[i].expected) {
            fprintf(stderr, "bad call \"%s\": %d, expected %d\n", calls[i].name, calls[i].got, calls[i].expected);
            ++failures;
        }
    }
    /* This call has no result code, so an unknown id must read as 0.0. */
    CHECK(e->vtbl->get_param_normalized(e, 226) == 0.0);
    /* The editor's view, not yet attached: released at once. */
    Vst3IPlugView* view = (Vst3IPlugView*)e->vtbl->create_view(e, "editor");
    CHECK(view != NULL);
    /* The view holds a single reference of its own, so the first release must destroy it. */
    if (view != NULL) CHECK_EQ(view->vtbl->release(view), 0);
    CHECK_EQ(f->vtbl->release(f), 0);
    free(b);
    instance_free(&in);
}

/* One thread processes while two others set and read parameters and a third
 * saves and restores the state. */
typedef struct {
    /* All three workers share the instance, but each has its own `bad` counter, so counting needs
       no lock. The state worker counts failed saves and restores in it. */
    Instance* in;
    int seed;
    int bad; /* values read outside 0..1 */
} Worker;

static void* parameter_worker(void* arg) {
    Worker* w = arg;
    /* Keeps the generator's state in a local variable, since lcg() works on a global that the
       threads would share. */
    uint32_t s = (uint32_t)w->seed;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1664525u + 1013904223u;
        /* Writes and reads use different bits of the same number, so the parameter read is usually
           not the one just set. Ids run from 0 to 224 and values from 0 to 0.999. */
        const vst3_param_id id = (s >> 8) % 225u;
        w->in->controller->vtbl->set_param_normalized(w->in->controller, id, (double)((s >> 4) % 1000u) / 1000.0);
        const double v = w->in->controller->vtbl->get_param_normalized(w->in->controller, (s >> 12) % 225u);
        /* Written as a negated range test so that NaN, for which both comparisons are false,
           counts as bad too. */
        if (!(v >= 0.0 && v <= 1.0)) ++w->bad;
    }
    return NULL;
}

/* Saves and restores the whole rack over and over, alternating the two tables. */
static void* state_worker(void* arg) {
    Worker* w = arg;
    for (int i = 0; i < 300; ++i) {
        /* A new stream each round starts with its cursor at 0, so the restore reads what was just
           saved. The piece size is larger than the whole buffer, so no transfer is split. */
        Stream* s = stream_new(1 << 20);
        if (w->in->component->vtbl->get_state(w->in->component, &s->iface) != VST3_RESULT_OK) ++w->bad;
        const vst3_tresult restored = i % 2 == 0 ? w->in->component->vtbl->set_state(w->in->component, &s->iface)
                                                 : w->in->controller->vtbl->set_state(w->in->controller, &s->iface);
        if (restored != VST3_RESULT_OK) ++w->bad;
        free(s);
    }
    return NULL;
}

static void threaded_scenario(void) {
    Instance in = instance_new();
    start(&in, 256);
    Worker workers[3] = {{&in, 1, 0}, {&in, 2, 0}, {&in, 3, 0}};
    pthread_t threads[3];
    for (int i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, parameter_worker, &workers[i]);
    pthread_create(&threads[2], NULL, state_worker, &workers[2]);
    Block* b = calloc(1, sizeof *b);
    /* The main thread plays the part of the audio thread for 400 blocks, 102400 frames. Each block
       also carries a change for one parameter, going through ids 0 to 224 and starting over. */
    for (int blocks = 0; blocks < 400; ++blocks) {
        block_init(b, 256);
        for (int i = 0; i < 256; ++i) b->in_l[i] = b->in_r[i] = sung_sample((uint64_t)(blocks * 256 + i), 48000.0);
        changes_point(&b->changes, (vst3_param_id)(blocks % 225), 0, 0.5);
        CHECK_EQ(run(&in, b), VST3_RESULT_OK);
    }
    /* The threads are joined before the stop, since they call into the instance and point at the
       local `in`. Their counters are read after the join, when nothing writes to them any more. */
    for (int i = 0; i < 3; ++i) {
        pthread_join(threads[i], NULL);
        CHECK_EQ(workers[i].bad, 0);
    }
    stop(&in);
    free(b);
    instance_free(&in);
}

/* ---- state and program scenarios ---- */
static Stream* save_component(Instance* in) {
    /* The cursor is still at 0 when the stream is returned, so it can go straight into a restore.
       The caller frees it. */
    Stream* s = stream_new(1 << 20);
    CHECK_EQ(in->component->vtbl->get_state(in->component, &s->iface), VST3_RESULT_OK);
    return s;
}

/* Saves one instance and restores it into others through both tables, then feeds damaged blobs and
   checks that they change nothing. */
static void state_scenario(void) {
    Instance a = instance_new(), b = instance_new();
    const int32_t level = find_parameter(&a, "Master / Level");
    CHECK_EQ(a.controller->vtbl->set_param_normalized(a.controller, (vst3_param_id)level, 0.25), VST3_RESULT_OK);
    Stream* saved = save_component(&a);
    CHECK_EQ(saved->size, 607);
    /* The first four bytes hold the length of what follows, lowest byte first: 0x025B is 603, and
       603 + 4 gives the 607 bytes checked above. */
    CHECK(saved->bytes[0] == 0x5B && saved->bytes[1] == 0x02 && saved->bytes[2] == 0 && saved->bytes[3] == 0);
    CHECK(memcmp(saved->bytes + 4, "ZQ01", 4) == 0);
    /* Takes at most 64 bytes per write, so the controller has to send its state in several parts
       and still produce the same bytes. */
    Stream* from_controller = stream_new(64);
    CHECK_EQ(a.controller->vtbl->get_state(a.controller, &from_controller->iface), VST3_RESULT_OK);
    CHECK(same_bytes(saved, from_controller));

    /* Through the component, then through the controller, in small read pieces. */
    Stream* in1 = stream_copy(saved, 5);
    CHECK_EQ(b.component->vtbl->set_state(b.component, &in1->iface), VST3_RESULT_OK);
    Stream* back = save_component(&b);
    CHECK(same_bytes(saved, back));
    CHECK(fabs(b.controller->vtbl->get_param_normalized(b.controller, (vst3_param_id)level) - 0.25) < 1e-6);
    /* A third instance, still at its defaults, receives the state through the controller, so the
       earlier restore into `b` cannot hide a failure. */
    Instance c = instance_new();
    Stream* in2 = stream_copy(saved, 1 << 20);
    CHECK_EQ(c.controller->vtbl->set_state(c.controller, &in2->iface), VST3_RESULT_OK);
    Stream* back2 = save_component(&c);
    CHECK(same_bytes(saved, back2));
    Stream* in3 = stream_copy(saved, 3);
    CHECK_EQ(c.controller->vtbl->set_component_state(c.controller, &in3->iface), VST3_RESULT_OK);

    /* Refused blobs leave the saved bytes as they were. */
    CHECK_EQ(b.controller->vtbl->set_param_normalized(b.controller, (vst3_param_id)level, 0.75), VST3_RESULT_OK);
    Stream* before = save_component(&b);
    /* Pairs of byte offset and new value. The first breaks the tag and the second sets the version
       byte to 9; each is applied to a fresh copy, so a blob has one defect. */
    const int mutations[][2] = {{4, 'X'}, {8, 9}, {10, 22}, {11, 21}};
    for (size_t m = 0; m < sizeof mutations / sizeof mutations[0]; ++m) {
        Stream* bad = stream_copy(saved, 1 << 20);
        bad->bytes[mutations[m][0]] = (uint8_t)mutations[m][1];
        CHECK_EQ(b.component->vtbl->set_state(b.component, &bad->iface), VST3_INVALID_ARGUMENT);
        /* The first attempt moved the cursor. Without going back, the controller could refuse the
           stream for being short and not for its changed byte. */
        bad->position = 0;
        CHECK_EQ(b.controller->vtbl->set_state(b.controller, &bad->iface), VST3_INVALID_ARGUMENT);
        free(bad);
    }
    Stream* oversized = stream_copy(saved, 1 << 20);
    /* Together with the zero fourth byte this makes the length 0x00011170, which is 70000. */
    oversized->bytes[0] = 0x70, oversized->bytes[1] = 0x11, oversized->bytes[2] = 0x01;
    CHECK_EQ(b.component->vtbl->set_state(b.component, &oversized->iface), VST3_INVALID_ARGUMENT);
    /* Four bytes read means that the length alone led to the refusal, before any of the body was
       requested. */
    CHECK_EQ(oversized->position, 4);
    Stream* after = save_component(&b);
    /* `b` was given the level 0.75 before the refused restores, so equal bytes show that none of
       them was applied even in part. */
    CHECK(same_bytes(before, after));

    /* A stream that refuses bytes, and no stream at all. */
    Stream* refusing = stream_new(1 << 20);
    refusing->refuse = true;
    /* A stream that fails is reported as false when saving but as an invalid argument when
       restoring, where not even the length can be read. */
    CHECK_EQ(b.component->vtbl->get_state(b.component, &refusing->iface), VST3_RESULT_FALSE);
    CHECK_EQ(b.controller->vtbl->get_state(b.controller, &refusing->iface), VST3_RESULT_FALSE);
    CHECK_EQ(b.component->vtbl->set_state(b.component, &refusing->iface), VST3_INVALID_ARGUMENT);
    CHECK_EQ(b.component->vtbl->get_state(b.component, NULL), VST3_INVALID_ARGUMENT);
    CHECK_EQ(b.component->vtbl->set_state(b.component, NULL), VST3_INVALID_ARGUMENT);
    CHECK_EQ(b.controller->vtbl->set_state(b.controller, NULL), VST3_INVALID_ARGUMENT);

    /* Frees all the streams made outside the mutation loop, so a new one has to be added to this
       list. */
    Stream* blobs[] = {saved, from_controller, in1, back, in2, back2, in3, before, oversized, after, refusing};
    for (size_t i = 0; i < sizeof blobs / sizeof blobs[0]; ++i) free(blobs[i]);
    instance_free(&a);
    instance_free(&b);
    instance_free(&c);
}

/* The default rack's blob in true-peak mode: version 3 with a guard byte of 1. */
static Stream* true_peak_state(Stream* default_state) {
    /* For the default state the numbers are: 607 bytes give a body of 603, the new length is 604,
       stored as 0x5C and 0x02, and the result has 608 bytes. The upper two length bytes stay zero
       from calloc, which is enough for lengths below 65536. */
    Stream* s = stream_new(1 << 20);
    const int32_t blob = default_state->size - 4;
    const uint32_t length = (uint32_t)blob + 1;
    s->bytes[0] = (uint8_t)length, s->bytes[1] = (uint8_t)(length >> 8);
    memcpy(s->bytes + 4, default_state->bytes + 4, 23); /* tag, version, chain of 16 */
    s->bytes[8] = 3;
    s->bytes[27] = 1;
    /* The source continues at 27 and the target at 28, which makes room for the inserted guard
       byte. Of the 603 bytes 23 are already copied, so 580 remain and end at 608. */
    memcpy(s->bytes + 28, default_state->bytes + 27, (size_t)(blob - 23));
    s->size = 4 + (int32_t)length;
    return s;
}

/* Switching the guard mode changes the latency by 384 samples. The scenario checks when the
   plug-in tells the host: not while inactive, once while active, and not again for the same mode. */
static void restart_scenario(void) {
    Instance in = instance_new();
    /* Lives on this function's stack with its counters at zero, so the plug-in must drop it before
       the function returns. */
    Handler handler = {{&handler_table}, 0, 0, 0};
    CHECK_EQ(in.controller->vtbl->set_component_handler(in.controller, &handler.iface), VST3_RESULT_OK);
    Stream* live = save_component(&in);
    Stream* peak = true_peak_state(live);

    /* Inactive: the latency follows the restored guard mode, no restart. */
    CHECK_EQ(in.component->vtbl->set_state(in.component, &peak->iface), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 384);
    /* The value is not used. The call gives the controller a chance to deliver a waiting restart,
       so the zero checked next means that none was waiting. */
    in.controller->vtbl->get_param_normalized(in.controller, 0);
    CHECK_EQ(handler.restarts, 0);
    live->position = 0;
    CHECK_EQ(in.component->vtbl->set_state(in.component, &live->iface), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 0);

    /* Active: the restart comes at the next drain; the host reads the new latency at once. */
    start(&in, 512);
    /* The blob was already read once, so the cursor has to go back to the start before it is
       restored again. */
    peak->position = 0;
    CHECK_EQ(in.component->vtbl->set_state(in.component, &peak->iface), VST3_RESULT_OK);
    /* The restore itself must not call the handler; the request arrives with the parameter read
       that follows. */
    CHECK_EQ(handler.restarts, 0);
    in.controller->vtbl->get_param_normalized(in.controller, 0);
    CHECK_EQ(handler.restarts, 1);
    CHECK_EQ(handler.last_flags, VST3_RESTART_LATENCY_CHANGED);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 384);
    peak->position = 0;
    CHECK_EQ(in.component->vtbl->set_state(in.component, &peak->iface), VST3_RESULT_OK);
    in.controller->vtbl->get_param_normalized(in.controller, 0);
    CHECK_EQ(handler.restarts, 1); /* same mode: nothing */
    /* Does what a host does after a latency restart; the value must survive it. */
    CHECK_EQ(in.component->vtbl->set_active(in.component, 0), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 384);
    stop(&in);
    /* Takes the handler away while it still exists, as the instance is released after this. */
    CHECK_EQ(in.controller->vtbl->set_component_handler(in.controller, NULL), VST3_RESULT_OK);
    free(live);
    free(peak);
    instance_free(&in);
}

/* ---- latency scenarios ---- */
/* Every module switch off but Pitch Tune's, through the controller. */
static void pitch_tune_alone(Instance* in) {
    for (int32_t i = 0; i < 225; ++i) {
        Vst3ParameterInfo info;
        in->controller->vtbl->get_parameter_info(in->controller, i, &info);
        /* The same choice of switches as in take_scenario. It includes Pitch Tune's own switch, so
           that one has to be turned on after the loop and not before. */
        if (info.step_count == 1 && info.unit_id >= 1 && info.unit_id <= 22 && info.unit_id != 17)
            in->controller->vtbl->set_param_normalized(in->controller, (vst3_param_id)i, 0.0);
    }
    const int32_t pitch = find_parameter(in, "Pitch Tune / Enabled");
    CHECK(pitch >= 0);
    in->controller->vtbl->set_param_normalized(in->controller, (vst3_param_id)pitch, 1.0);
}

/* Runs `n` frames of `signal` through an active instance in 512-frame blocks into `out` (left channel). */
static void process_signal(Instance* in, Block* b, const float* signal, float* out, int32_t n) {
    /* 96000 frames make 187 full blocks and a last one of 256. Since n need not be a multiple of
       512, the remainder is handled by the shorter block. */
    for (int32_t at = 0; at < n; at += 512) {
        const int32_t frames = n - at < 512 ? n - at : 512;
        block_init(b, frames);
        for (int32_t i = 0; i < frames; ++i) b->in_l[i] = b->in_r[i] = signal[at + i];
        CHECK_EQ(run(in, b), VST3_RESULT_OK);
        /* The block is used again in the next round, so the output is copied out before then. */
        memcpy(out + at, b->out_l, (size_t)frames * sizeof(float));
    }
}

/* Where an impulse at frame `at` came out: the response's first moment over its sum, a half rounded up. */
static long impulse_delay(const float* out, int32_t n, int32_t at) {
    /* The weighted mean finds the centre of a response that is spread over several samples. Equal
       outputs at 1325 and 1327 give 2652 / 2 = 1326, and with the impulse at 700 the delay is 626.
       The samples must not add up to zero. */
    double moment = 0.0, sum = 0.0;
    for (int32_t i = 0; i < n; ++i) moment += (double)i * out[i], sum += out[i];
    return lround(moment / sum) - at;
}

/* Covers the frames from `from` up to but not including `to`, which must be the larger of the two. */
static double rms(const float* x, int32_t from, int32_t to) {
    double sum = 0.0;
    for (int32_t i = from; i < to; ++i) sum += (double)x[i] * x[i];
    return sqrt(sum / (double)(to - from));
}

/* With Pitch Tune alone, and with the true-peak guard, the reported latency is where an impulse comes out. */
static void pitch_latency_scenario(void) {
    /* Expected delays in samples. They differ with the rate because the time stays at about 13 ms:
       576 / 44100, 626 / 48000 and 1250 / 96000. */
    const struct { double rate; long voice; } rates[] = {{44100.0, 576}, {48000.0, 626}, {96000.0, 1250}};
    /* Sixteen blocks of 512. The latest expected arrival is 700 + 1250 + 384 = 2334, so the whole
       response has room to come out. */
    enum { N = 8192 };
    float* impulse = calloc(N, sizeof(float));
    float* out = calloc(N, sizeof(float));
    Block* b = calloc(1, sizeof *b);
    impulse[700] = 0.5f;
    for (size_t r = 0; r < sizeof rates / sizeof rates[0]; ++r) {
        for (int true_peak = 0; true_peak < 2; ++true_peak) {
            Instance in = instance_new();
            CHECK_EQ(in.component->vtbl->initialize(in.component, NULL), VST3_RESULT_OK);
            pitch_tune_alone(&in);
            if (true_peak) {
                /* The blob is made from this instance after the other modules were switched off.
                   Restoring one made from a default instance would undo that. */
                Stream* alone = save_component(&in);
                Stream* peak = true_peak_state(alone);
                CHECK_EQ(in.component->vtbl->set_state(in.component, &peak->iface), VST3_RESULT_OK);
                free(alone);
                free(peak);
            }
            /* The guard adds the same 384 samples at each of the three rates. */
            const long expected = rates[r].voice + (true_peak ? 384 : 0);
            CHECK_EQ(setup(&in, rates[r].rate, 512), VST3_RESULT_OK);
            /* The latency is read after the set-up, after activation and after processing, and
               must be the same each time, because a host may ask at any of these points. */
            CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), expected);
            CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
            CHECK_EQ(in.processor->vtbl->set_processing(in.processor, 1), VST3_RESULT_OK);
            CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), expected);
            process_signal(&in, b, impulse, out, N);
            CHECK_EQ(impulse_delay(out, N, 700), expected);
            CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), expected);
            stop(&in);
            instance_free(&in);
        }
    }
    free(impulse);
    free(out);
    free(b);
}

/* Switching Pitch Tune while active: one latency restart, after which the host reads the new value,
 * and it holds after a new activation; a restore that switches it while inactive sends nothing and
 * the next activation reports it. */
static void pitch_restart_scenario(void) {
    Instance in = instance_new();
    Handler handler = {{&handler_table}, 0, 0, 0};
    CHECK_EQ(in.controller->vtbl->set_component_handler(in.controller, &handler.iface), VST3_RESULT_OK);
    const int32_t pitch = find_parameter(&in, "Pitch Tune / Enabled");
    /* Saved while Pitch Tune is still off, to be restored further down. Each of the two saved
       states is restored once, so neither needs rewinding. */
    Stream* off = save_component(&in);
    start(&in, 512);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 0);
    CHECK_EQ(in.controller->vtbl->set_param_normalized(in.controller, (vst3_param_id)pitch, 1.0), VST3_RESULT_OK);
    /* Setting the parameter through the controller must bring the restart at once. After a
       restore, restart_scenario waits for a further parameter read. */
    CHECK_EQ(handler.restarts, 1);
    CHECK_EQ(handler.last_flags, VST3_RESTART_LATENCY_CHANGED);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 626);
    /* Setting the value it already has changes no latency and must not ask for a second restart. */
    CHECK_EQ(in.controller->vtbl->set_param_normalized(in.controller, (vst3_param_id)pitch, 1.0), VST3_RESULT_OK);
    CHECK_EQ(handler.restarts, 1);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 0), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 626);
    Stream* on = save_component(&in);

    /* Inactive: a restore switches it off, then on again; no restart, the activation reports each. */
    CHECK_EQ(in.component->vtbl->set_active(in.component, 0), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->set_state(in.component, &off->iface), VST3_RESULT_OK);
    /* Gives a waiting restart the chance to be sent, so the unchanged count below is a real result
       and not just a delay. */
    in.controller->vtbl->get_param_normalized(in.controller, 0);
    CHECK_EQ(handler.restarts, 1);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 0);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 0), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->set_state(in.component, &on->iface), VST3_RESULT_OK);
    in.controller->vtbl->get_param_normalized(in.controller, 0);
    CHECK_EQ(handler.restarts, 1);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->get_latency_samples(in.processor), 626);
    stop(&in);
    CHECK_EQ(in.controller->vtbl->set_component_handler(in.controller, NULL), VST3_RESULT_OK);
    free(off);
    free(on);
    instance_free(&in);
}

/* A steady 440 Hz tone through Pitch Tune at Mix 50 % and no transpose keeps its level: no comb notch. */
static void pitch_half_mix_scenario(void) {
    /* Two seconds at 48000 Hz. */
    enum { N = 96000 };
    Instance in = instance_new();
    CHECK_EQ(in.component->vtbl->initialize(in.component, NULL), VST3_RESULT_OK);
    pitch_tune_alone(&in);
    const int32_t mix = find_parameter(&in, "Pitch Tune / Mix");
    CHECK(mix >= 0);
    CHECK_EQ(in.controller->vtbl->set_param_normalized(in.controller, (vst3_param_id)mix, 0.5), VST3_RESULT_OK);
    CHECK_EQ(setup(&in, 48000.0, 512), VST3_RESULT_OK);
    CHECK_EQ(in.component->vtbl->set_active(in.component, 1), VST3_RESULT_OK);
    CHECK_EQ(in.processor->vtbl->set_processing(in.processor, 1), VST3_RESULT_OK);
    float* tone = malloc(N * sizeof(float));
    float* out = malloc(N * sizeof(float));
    Block* b = calloc(1, sizeof *b);
    for (int32_t i = 0; i < N; ++i) tone[i] = (float)(0.25 * sin(2.0 * PI * 440.0 * i / 48000.0));
    process_signal(&in, b, tone, out, N);
    /* Measures the second half alone, so the start of processing does not count; those 48000
       frames hold 440 whole periods. If the unprocessed half were not delayed by the same 626
       samples, the two would be about 5.74 periods apart and their equal mix would lose some 3.3
       dB, far beyond the 0.5 allowed. */
    const double db = 20.0 * log10(rms(out, N / 2, N) / rms(tone, N / 2, N));
    if (fabs(db) > 0.5) {
        fprintf(stderr, "a 440 Hz tone at Mix 50 %% came out %.2f dB from its input\n", db);
        ++failures;
    }
    stop(&in);
    free(tone);
    free(out);
    free(b);
    instance_free(&in);
}

/* Set once by main. program_scenario builds its preset paths from it, and the plug-in gets the
   same folder through the environment. */
static char data_home[256];

static void write_text(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    CHECK(f != NULL);
    /* The failed open was already counted by the check above, so this just avoids using a null
       file. */
    if (f == NULL) return;
    fputs(text, f);
    fclose(f);
}

/* Checks the units and the program list, first with the factory presets alone and then with two
   user files added to the data folder. */
static void program_scenario(void) {
    Instance in = instance_new();
    Vst3IUnitInfo* u = in.units;
    Vst3IProgramListData* data = NULL;
    /* This pointer holds a fifth reference. It has to be released before instance_free, which
       expects the count to reach zero. */
    CHECK_EQ(in.component->vtbl->query_interface(in.component, IID(ID_PROGRAM_DATA), (void**)&data), VST3_RESULT_OK);
    CHECK(data != NULL);

    /* Units. */
    CHECK_EQ(u->vtbl->get_unit_count(u), 23);
    /* A sample of the 23 units. The id is passed as the index and must come back as the id, so the
       two have to agree. Unit 0 is the root, with parent -1, and alone has the program list; the
       others report -1 for none. */
    const struct { int32_t id; const char* name; int32_t parent, list; } units[] = {
        {0, "Sorvint", -1, 0}, {1, "Breath Gate", 0, -1}, {16, "True Limiter", 0, -1}, {17, "Master", 0, -1},
        {18, "Dynamic EQ", 0, -1}, {22, "Stereo Detune", 0, -1}};
    for (size_t i = 0; i < sizeof units / sizeof units[0]; ++i) {
        Vst3UnitInfo info;
        CHECK_EQ(u->vtbl->get_unit_info(u, units[i].id, &info), VST3_RESULT_OK);
        CHECK_EQ(info.id, units[i].id);
        CHECK(name_is(info.name, units[i].name));
        CHECK_EQ(info.parent_unit_id, units[i].parent);
        CHECK_EQ(info.program_list_id, units[i].list);
    }
    CHECK_EQ(u->vtbl->select_unit(u, 17), VST3_RESULT_OK);
    CHECK_EQ(u->vtbl->select_unit(u, 23), VST3_INVALID_ARGUMENT);
    /* The refused selection of unit 23 must leave unit 17 selected. */
    CHECK_EQ(u->vtbl->get_selected_unit(u), 17);

    /* The factory presets alone. */
    Vst3ProgramListInfo list;
    CHECK_EQ(u->vtbl->get_program_list_count(u), 1);
    CHECK_EQ(u->vtbl->get_program_list_info(u, 0, &list), VST3_RESULT_OK);
    CHECK_EQ(list.id, 0);
    CHECK(name_is(list.name, "Voices"));
    CHECK_EQ(list.program_count, 28);
    vst3_char16 name[128];
    /* With 28 programs the last index is 27. The same index 28 becomes valid further down, once
       user presets exist. */
    CHECK_EQ(u->vtbl->get_program_name(u, 0, 28, name), VST3_INVALID_ARGUMENT);
    CHECK_EQ(u->vtbl->get_program_name(u, 0, 0, name), VST3_RESULT_OK);
    CHECK(name_is(name, "Studio Lead"));
    CHECK_EQ(u->vtbl->get_program_info(u, 0, 6, "Category", name), VST3_RESULT_OK);
    CHECK(name_is(name, "R&B"));
    /* The attribute name is matched with its case, so "category" is not found. */
    CHECK_EQ(u->vtbl->get_program_info(u, 0, 6, "category", name), VST3_RESULT_FALSE);
    CHECK_EQ(data->vtbl->program_data_supported(data, 0), VST3_RESULT_TRUE);

    /* "Studio Lead" is the default rack: its data is a fresh instance's state. */
    Stream* fresh = save_component(&in);
    Stream* program = stream_new(1 << 20);
    CHECK_EQ(data->vtbl->get_program_data(data, 0, 0, &program->iface), VST3_RESULT_OK);
    /* The whole stream must match, including its length. It holds because no parameter was changed
       before `fresh` was saved. */
    CHECK(same_bytes(fresh, program));

    /* Two user presets and an unreadable one. */
    char path[512];
    snprintf(path, sizeof path, "%s/Quelor Software", data_home);
    /* mkdir makes one level at a time, so the parents come first. Its result is not looked at,
       since a missing folder makes write_text fail and count it. */
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/Quelor Software/Sorvint", data_home);
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/Quelor Software/Sorvint/presets", data_home);
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/Quelor Software/Sorvint/presets/alto.zqpreset.json", data_home);
    write_text(path, "{\"schemaVersion\": 1, \"name\": \"alto\", \"modules\": {}, "
                     "\"master\": {\"level_db\": -3, \"limiter\": true}}");
    snprintf(path, sizeof path, "%s/Quelor Software/Sorvint/presets/Bad.zqpreset.json", data_home);
    write_text(path, "{\"schemaVersion\": ");
    CHECK_EQ(u->vtbl->get_program_list_info(u, 0, &list), VST3_RESULT_OK);
    /* The 28 factory programs and the two files. The same instance must notice files that were
       written after it was created. */
    CHECK_EQ(list.program_count, 30);
    CHECK_EQ(u->vtbl->get_program_name(u, 0, 28, name), VST3_RESULT_OK);
    /* "alto" comes before "Bad", which is not byte order, where 'B' (0x42) sorts before 'a'
       (0x61); the user presets are ordered without regard to case. */
    CHECK(name_is(name, "alto"));
    CHECK_EQ(u->vtbl->get_program_name(u, 0, 29, name), VST3_RESULT_OK);
    /* The broken file is still listed under its file name, as its contents cannot supply one. */
    CHECK(name_is(name, "Bad"));
    CHECK_EQ(u->vtbl->get_program_info(u, 0, 28, "Category", name), VST3_RESULT_OK);
    CHECK(name_is(name, "User"));
    Stream* user = stream_new(1 << 20);
    CHECK_EQ(data->vtbl->get_program_data(data, 0, 28, &user->iface), VST3_RESULT_OK);
    Stream* bad = stream_new(1 << 20);
    /* A listed program that cannot be read gives false, whereas index 30, past the end of the
       list, is an invalid argument. */
    CHECK_EQ(data->vtbl->get_program_data(data, 0, 29, &bad->iface), VST3_RESULT_FALSE);
    CHECK_EQ(data->vtbl->get_program_data(data, 0, 30, &bad->iface), VST3_INVALID_ARGUMENT);

    /* Loading the user program's data sets its master level. */
    CHECK_EQ(in.component->vtbl->set_state(in.component, &user->iface), VST3_RESULT_OK);
    const int32_t level = find_parameter(&in, "Master / Level");
    /* The file sets -3 dB. On a linear scale of 36 dB starting at -24 dB that is (-3 + 24) / 36 =
       21 / 36, about 0.583. */
    CHECK(fabs(in.controller->vtbl->get_param_normalized(in.controller, (vst3_param_id)level) - 21.0 / 36.0) < 1e-6);
    /* `path` still names the broken file here; the line after builds the other name. Both files
       must go, because main removes the folders with rmdir, which works on empty folders alone. */
    remove(path);
    snprintf(path, sizeof path, "%s/Quelor Software/Sorvint/presets/alto.zqpreset.json", data_home);
    remove(path);

    free(fresh);
    free(program);
    free(user);
    free(bad);
    data->vtbl->release(data);
    instance_free(&in);
}

/* ---- main ---- */
int main(int argc, char** argv) {
    /* Exit status 2 stands for wrong usage and 1 for a failed set-up or failed checks. */
    if (argc < 2) {
        fprintf(stderr, "usage: %s <Sorvint.so> [threads]\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves every symbol during the load, so an undefined function is reported here
       and not in the middle of a scenario. */
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    /* A private, empty data folder: the user bank starts empty. */
    snprintf(data_home, sizeof data_home, "%s/sorvint-harness-XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    /* mkdtemp replaces the six X characters in place, so from here on data_home holds the real
       path. A temporary path too long for the buffer would lose those characters and make this
       call fail. */
    if (mkdtemp(data_home) == NULL) {
        fprintf(stderr, "mkdtemp: %s\n", strerror(errno));
        return 1;
    }
    /* Set before the module's entry function and any instance, so the user bank is looked for in
       this folder. */
    setenv("SORVINT_DATA_HOME", data_home, 1);
    check_ids();
    bool (*module_entry)(void*) = (bool (*)(void*))dlsym(module, "ModuleEntry");
    bool (*module_exit)(void) = (bool (*)(void))dlsym(module, "ModuleExit");
    get_factory = (Vst3GetPluginFactory)dlsym(module, "GetPluginFactory");
    if (module_entry == NULL || module_exit == NULL || get_factory == NULL) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    /* The entry function must run before the first factory is requested, and the exit function
       after the last object is released. It receives the handle that dlopen returned. */
    CHECK(module_entry(module));
    /* With "threads" as the second argument the threaded scenario runs alone; otherwise all the
       others run and it is left out. */
    if (argc > 2 && strcmp(argv[2], "threads") == 0) {
        threaded_scenario();
    } else {
        factory_scenario();
        interface_map_scenario();
        lifecycle_scenario();
        bus_scenario();
        independence_scenario();
        take_scenario();
        latency_tail_scenario();
        early_process_scenario();
        bad_call_scenario();
        state_scenario();
        restart_scenario();
        pitch_latency_scenario();
        pitch_restart_scenario();
        pitch_half_mix_scenario();
        program_scenario();
    }
    CHECK(module_exit());
    dlclose(module);
    /* Deepest folder first, since rmdir refuses a folder that still has contents; the empty string
       stands for data_home itself. Results are ignored, because the inner folders exist just when
       program_scenario has run. */
    const char* folders[] = {"/Quelor Software/Sorvint/presets", "/Quelor Software/Sorvint", "/Quelor Software", ""};
    for (size_t i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
        char path[512];
        snprintf(path, sizeof path, "%s%s", data_home, folders[i]);
        rmdir(path);
    }
    if (failures != 0) {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
