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
// With FIXTURE_CALL_LOG every call is logged ("component initialize",
// "controller setState 4 bytes", ...), and every freed object logs how many
// fixture objects are still alive ("component freed, live 1").

#include "vst3/base.h"

namespace fixture {

// The factory's createInstance for the gain class and its controller class.
vst3_tresult create_fixture_instance(const char* cid, const char* iid, void** out);

}  // namespace fixture
