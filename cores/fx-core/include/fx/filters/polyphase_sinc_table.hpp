#pragma once
// The process-wide eight-phase windowed-sinc interpolation table of the
// true-peak reconstruction: 129 taps of 8 phases side by side (tap j, phase i
// at element 8 j + i). Phase 0 is a unit impulse at tap 64; every other phase
// i is sinc(i/8 + j - 64) x sinc((j - 64)/64), scaled to sum to 1.

#include <array>

namespace fx {

inline constexpr int kPolyphaseTaps = 129;
inline constexpr int kPolyphasePhases = 8;

using PolyphaseSincTable = std::array<float, kPolyphaseTaps * kPolyphasePhases>;

// Built on the first call, once per process, however many threads ask at
// once; read-only and alive until the process ends. [any-thread]; after the
// first call it neither allocates nor locks.
const PolyphaseSincTable& polyphase_sinc_table() noexcept;

}  // namespace fx
