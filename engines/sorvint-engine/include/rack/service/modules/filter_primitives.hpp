#pragma once
// Second-order sections, their designs and fractional reads from delay
// rings, shared by the rack's own processors. The sections are fx-core's
// single-precision direct-form-I ones. Every function is [any-thread] and
// allocates nothing.

#include <algorithm>
#include <cstddef>
#include <span>

#include "fx/biquad.hpp"
#include "fx/subnormal.hpp"

namespace rack {

using Section = fx::BiquadCoefficients32;
using SectionState = fx::BiquadState<float>;

// The cookbook low-pass, designed in 64 bits with the high-pass's limits
// and stored in 32.
Section lowpass_coefficients(float frequency_hz, float rate_hz, float q) noexcept;

// fx-core's peaking and shelf designs stored in 32 bits (gain in dB).
Section peaking_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept;
Section low_shelf_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept;
Section high_shelf_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept;

// Constant 0 dB peak band-pass in 32 bits: rate floored at 8000, frequency
// limited to 20 .. 0.45·rate, Q floored at 0.1; a non-finite input gives the
// pass-through section.
Section bandpass_coefficients(float frequency_hz, float rate_hz, float q) noexcept;

// One direct-form-I step; a history value that becomes subnormal is stored
// as 0, and so is the returned output.
inline float run_section(const Section& c, SectionState& s, float x) noexcept {
    fx::biquad_step(c, s, x);
    s.x1 = fx::flush_subnormal(s.x1);
    s.y1 = fx::flush_subnormal(s.y1);
    return s.y1;
}

// Every sample through the sections in order, in place: run_section of
// section 0, then 1 and so on. run_sections_scalar is the plain loop;
// run_sections runs up to 8 sections side by side on SSE2 with the same bits
// (the plain loop elsewhere and for more sections).
void run_sections_scalar(std::span<const Section> sections, std::span<SectionState> states,
                         std::span<float> samples) noexcept;
void run_sections(std::span<const Section> sections, std::span<SectionState> states, std::span<float> samples) noexcept;

// Linear read of a ring of at least 3 samples whose newest sample is at
// `write`, `ms` milliseconds back (limited to 1 .. len - 2 samples).
// Throws ContractFailure for a ring shorter than 3.
float read_ring_linear(std::span<const float> ring, std::size_t write, float ms, float rate_hz);

// 4-point Catmull-Rom read of a power-of-two ring whose newest sample is at
// `write`, `delay` samples back (limited to 1 .. len - 4).
inline float read_ring_cubic(std::span<const float> ring, std::size_t write, float delay) noexcept {
    const std::size_t len = ring.size();
    const std::size_t mask = len - 1;
    const float d = std::clamp(delay, 1.0f, static_cast<float>(len - 4));
    const auto i = static_cast<std::size_t>(d);
    const float t = d - static_cast<float>(i);
    const std::size_t at = write + len - i;
    const float n = ring[(at + 1) & mask];
    const float p0 = ring[at & mask];
    const float p1 = ring[(at - 1) & mask];
    const float p2 = ring[(at - 2) & mask];
    return p0 + t * (0.5f * (p1 - n) +
                     t * ((2.0f * p1 + n - 2.5f * p0 - 0.5f * p2) + t * (1.5f * (p0 - p1) + 0.5f * (p2 - n))));
}

}  // namespace rack
