/*
 * Turns a run of candidate offsets into cross and energy sums by one of three paths.
 * correlate_candidates takes the scalar loop when it is forced, else the vector code built for
 * AVX2 or for the base target. That vector code cuts the padded run into groups in
 * correlate_vectors, and correlate_group keeps a group's sums in locals until its last term. The
 * paths fill the same slots, so both output arrays need room for the padded count.
 */
#include "wsola_correlation.hpp"

#include <cstring>

#include "platform/cpu_features.hpp"
#include "resample/kernel_paths.hpp"

namespace resample::detail {

namespace {

using V4 = double __attribute__((vector_size(32)));

// By reference: passing these vectors by value would depend on the AVX ABI.
[[gnu::always_inline]] inline void load4(V4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store4(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }

// Vectors * 4 candidates from `first`: per lane and term, one broadcast
// reference term against each vector of candidates.
template <int Lanes, int Vectors>
[[gnu::always_inline]] inline void correlate_group(const CorrelationRun& run, std::size_t first, double* cross,
                                                   double* energy) {
    // Starting from zero means a run with no terms stores zeros.
    V4 c[Vectors] = {};
    V4 e[Vectors] = {};
    for (std::size_t t = 0; t < run.terms; ++t) {
#pragma GCC unroll 2
        for (int l = 0; l < Lanes; ++l) {
            const double r = run.reference[l][t];
            const V4 rv = {r, r, r, r};
            // Element i of vector g belongs to candidate first + 4 * g + i, so consecutive
            // candidates are consecutive samples.
            const double* q = run.samples[l] + first + t;
#pragma GCC unroll 4
            for (int g = 0; g < Vectors; ++g) {
                V4 qv;
                load4(qv, q + 4 * g);
                c[g] += rv * qv;
                e[g] += qv * qv;
            }
        }
    }
    for (int g = 0; g < Vectors; ++g) {
        store4(cross + first + 4 * g, c[g]);
        store4(energy + first + 4 * g, e[g]);
    }
}

template <int Lanes>
[[gnu::always_inline]] inline void correlate_vectors(const CorrelationRun& run, double* cross, double* energy) {
    // A count of 21 pads to 24: one group of 16, then 8 left, which is case 2 below.
    const std::size_t padded = padded_candidates(run.count);
    std::size_t first = 0;
    for (; first + 16 <= padded; first += 16) correlate_group<Lanes, 4>(run, first, cross, energy);
    // The rest as one group: short runs (the fine search) keep several sums in flight.
    switch ((padded - first) / 4) {
    case 3: correlate_group<Lanes, 3>(run, first, cross, energy); break;
    case 2: correlate_group<Lanes, 2>(run, first, cross, energy); break;
    case 1: correlate_group<Lanes, 1>(run, first, cross, energy); break;
    default: break;
    }
}

void correlate_portable(const CorrelationRun& run, double* cross, double* energy) {
    // Any lane count other than 1 is read as two lanes.
    if (run.lanes == 1) {
        correlate_vectors<1>(run, cross, energy);
    } else {
        correlate_vectors<2>(run, cross, energy);
    }
}

// The always_inline templates are compiled again here with AVX2 enabled. The target leaves FMA
// off, so multiply and add still round separately, as in the other paths.
[[gnu::target("avx2")]] void correlate_avx2(const CorrelationRun& run, double* cross, double* energy) {
    if (run.lanes == 1) {
        correlate_vectors<1>(run, cross, energy);
    } else {
        correlate_vectors<2>(run, cross, energy);
    }
}

// The reference: one candidate at a time.
void correlate_scalar(const CorrelationRun& run, double* cross, double* energy) {
    for (std::size_t c = 0; c < padded_candidates(run.count); ++c) {
        double a = 0.0;
        double b = 0.0;
        for (std::size_t t = 0; t < run.terms; ++t) {
            for (std::size_t l = 0; l < run.lanes; ++l) {
                const double q = run.samples[l][c + t];
                a += run.reference[l][t] * q;
                b += q * q;
            }
        }
        cross[c] = a;
        energy[c] = b;
    }
}

}  // namespace

void correlate_candidates(const CorrelationRun& run, double* cross, double* energy) {
    // The CPU is asked once, on the first call; the scalar override is asked on every call.
    static const bool avx2 = platform::cpu_features().avx2;
    if (scalar_kernels_forced()) {
        correlate_scalar(run, cross, energy);
    } else if (avx2) {
        correlate_avx2(run, cross, energy);
    } else {
        correlate_portable(run, cross, energy);
    }
}

}  // namespace resample::detail
