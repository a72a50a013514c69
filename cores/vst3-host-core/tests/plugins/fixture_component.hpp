#pragma once
// The component (with its audio processor) and the edit controller of the
// fixture's gain class, shaped by the variant's compile definitions:
//   FIXTURE_SINGLE_OBJECT          the component is its own edit controller
//   FIXTURE_INITIALIZE_RESULT=<r>  the component's initialize answers r
//   FIXTURE_NO_PROCESSOR           the component does not answer IAudioProcessor
//   FIXTURE_MONO_ONLY              mono main buses; any other arrangement is refused
//   FIXTURE_ARRANGEMENT_ANSWER=<r> setBusArrangements answers r after taking what it accepts
//   FIXTURE_INPUT_BUSES=<n>        n audio input buses (bus 0 main, the others auxiliary)
//   FIXTURE_AUX_CHANNELS=<n>       channels of each auxiliary input bus (2)
//   FIXTURE_GET_STATE_RESULT=<r>   the component's getState answers r
//   FIXTURE_CONTROLLER_STATE_RESULT=<r>  the controller's setComponentState and setState answer r
//   FIXTURE_ACTIVATION_RESULT=<r>  setActive and setProcessing answer r
//   FIXTURE_LATENCY=<n>            getLatencySamples answers n
//   FIXTURE_RECORDER               each process call logs its frames, context, parameter points and
//                                  input events ("process 80", "param 7 0 0.5", ...); needs FIXTURE_CALL_LOG
//   FIXTURE_RESTART_PARAMETERS     parameters 900..902 in process: restartComponent(kIoChanged),
//                                  latency = value x 1000 with kLatencyChanged, refusing setActive(1);
//                                  needs FIXTURE_SINGLE_OBJECT (the component holds the handler)
//   FIXTURE_MIDI_MAPPING=<r>       the controller answers IMidiMapping: bus 0 controller 7 (channel 0) and
//                                  controller 1 (every channel) map to parameters 20 and 21, all else answers r
//   FIXTURE_MIDI_MAPPING_EMPTY     ... without those two assignments
//   FIXTURE_MIDI_MAPPING2          the controller answers IMidiMapping2 (MIDI 1.0 controller 74 on channel 2
//                                  to parameter 30, registered bank 3 index 5 on channel 0 to parameter 31)
//   FIXTURE_EDITS_FROM_PROCESS     each process call reports performEdit(5, 0.25); needs FIXTURE_SINGLE_OBJECT
//   FIXTURE_PROGRAMS=<n>           the edit controller answers IUnitInfo with one program list of n
//                                  programs, the component IProgramListData with each program's data
//   FIXTURE_EDIT_WHILE_LOADING     the component's setState reports performEdit(6, 0.75); needs
//                                  FIXTURE_SINGLE_OBJECT
//   FIXTURE_COMPANION              the component's getState appends the input its surface editor echoed,
//                                  and its setState refuses (kResultFalse) bytes that begin with 'X'
// With FIXTURE_PRINTS createInstance prints to standard output as well.
// With FIXTURE_CALL_LOG every call is logged ("component initialize",
// "controller setState 4 bytes", ...), and every freed object logs how many
// fixture objects are still alive ("component freed, live 1").

#include "vst3/base.h"

namespace fixture {

// The factory's createInstance for the gain class and its controller class.
vst3_tresult create_fixture_instance(const char* cid, const char* iid, void** out);

}  // namespace fixture
