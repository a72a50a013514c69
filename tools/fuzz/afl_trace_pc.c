/* Edge coverage for AFL++ from g++'s -fsanitize-coverage=trace-pc: every
   instrumented block calls this with its return address; the pair of the
   previous and the current block marks one slot of AFL++'s shared map. */
#include <stdint.h>

extern uint8_t* __afl_area_ptr;
extern uint32_t __afl_map_size;

static __thread uintptr_t previous_block;

__attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc(void) {
    const uintptr_t pc = (uintptr_t)__builtin_return_address(0);
    const uintptr_t block = ((pc ^ (pc >> 12)) * 0x9E3779B97F4A7C15ull) >> 40;
    __afl_area_ptr[(block ^ previous_block) & (__afl_map_size - 1)]++;
    previous_block = block >> 1;
}
