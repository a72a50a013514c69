/*
 * Runs single-precision real FFTs through FFTW and shares one pair of plans per transform size.
 * plan_real_fft looks the size up in a process-wide registry and, on a miss, builds a forward and
 * an inverse plan under the planner mutex. The resulting RealFft then executes without a lock on
 * whatever arrays the caller passes. Arrays that match the alignment seen at planning time and do
 * not overlap are transformed directly; others go through temporary aligned copies. Wrong lengths,
 * refused sizes and failed FFTW allocations come back as FftError values.
 */
#include "fft/real_fft.hpp"

#include <fftw3.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>

#include "fft/fft_vector.hpp"

namespace fft {

namespace detail {

void* aligned_allocate(std::size_t bytes) noexcept { return fftwf_malloc(bytes); }
void aligned_free(void* memory) noexcept { fftwf_free(memory); }

struct RealFftPlans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    // fftwf_alignment_of of the arrays both plans were made with; buffers
    // with other alignments go through an aligned copy.
    int real_alignment = 0;
    int complex_alignment = 0;
};

}  // namespace detail

namespace {

// The planner is not thread-safe: every planner call (create and destroy)
// holds this lock. Execution never takes it.
std::mutex& planner_mutex() {
    // Allocated once and never deleted, so a RealFft destroyed during static destruction can still
    // lock it.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Never destroyed, so no plan can outlive the library at exit.
std::map<std::uint64_t, std::shared_ptr<const RealFft>>& plan_registry() {
    static auto* registry = new std::map<std::uint64_t, std::shared_ptr<const RealFft>>;
    return *registry;
}

// Memory from the fftwf_alloc functions must go back through fftwf_free; the default delete[] of
// unique_ptr would be undefined behaviour.
struct AlignedFree {
    void operator()(void* memory) const noexcept { fftwf_free(memory); }
};
template <class T>
using AlignedBlock = std::unique_ptr<T[], AlignedFree>;

int alignment_of(const void* memory) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(memory))); }

// Treats both blocks as half-open byte ranges, so neighbours that merely touch do not overlap: [0,
// 16) and [16, 32) fail the test 16 < 16. Integers are compared because ordering pointers into
// unrelated arrays is unspecified.
bool overlaps(const void* a, std::size_t a_bytes, const void* b, std::size_t b_bytes) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a);
    const auto b0 = reinterpret_cast<std::uintptr_t>(b);
    return a0 < b0 + b_bytes && b0 < a0 + a_bytes;
}

// The standard guarantees that a std::complex<float> can be accessed as float[2], which is what
// fftwf_complex is.
fftwf_complex* as_fftw(std::complex<float>* values) { return reinterpret_cast<fftwf_complex*>(values); }

FftError length_error(const char* direction, std::uint64_t n, std::uint64_t in_needed, std::uint64_t out_needed,
                      std::size_t in_given, std::size_t out_given) {
    return {fmt::format("{} real transform of size {} needs {} input and {} output values, got {} and {}", direction,
                        n, in_needed, out_needed, in_given, out_given)};
}

FftError copy_error(std::uint64_t n) {
    return {fmt::format("cannot allocate aligned buffers for a real transform of size {}", n)};
}

}  // namespace

RealFft::RealFft(std::uint64_t size, std::unique_ptr<detail::RealFftPlans> plans)
    : size_(size), plans_(std::move(plans)) {}

RealFft::~RealFft() {
    const std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(plans_->forward);
    fftwf_destroy_plan(plans_->inverse);
}

// The result is unscaled, as FFTW leaves it. A length mismatch returns before output is touched.
std::expected<void, FftError> RealFft::forward(std::span<const float> input,
                                               std::span<std::complex<float>> output) const {
    if (input.size() != size_ || output.size() != bins()) {
        return std::unexpected(length_error("forward", size_, size_, bins(), input.size(), output.size()));
    }
    // The plan keeps its input intact, so handing FFTW a non-const pointer is safe.
    auto* in = const_cast<float*>(input.data());
    // FFTW's new-array execute functions require the alignment the plan was made with, and an
    // out-of-place plan must not be run on overlapping arrays.
    const bool direct = alignment_of(in) == plans_->real_alignment &&
                        alignment_of(output.data()) == plans_->complex_alignment &&
                        !overlaps(in, input.size_bytes(), output.data(), output.size_bytes());
    if (direct) {
        fftwf_execute_dft_r2c(plans_->forward, in, as_fftw(output.data()));
        return {};
    }
    // The copies are local to the call, so concurrent transforms on one shared RealFft do not meet
    // in a common buffer.
    AlignedBlock<float> in_copy(fftwf_alloc_real(input.size()));
    AlignedBlock<fftwf_complex> out_copy(fftwf_alloc_complex(output.size()));
    if (!in_copy || !out_copy) return std::unexpected(copy_error(size_));
    std::copy(input.begin(), input.end(), in_copy.get());
    fftwf_execute_dft_r2c(plans_->forward, in_copy.get(), out_copy.get());
    for (std::size_t k = 0; k < output.size(); ++k) output[k] = {out_copy[k][0], out_copy[k][1]};
    return {};
}

// Also unscaled: forward followed by inverse multiplies by the size, so eight ones come back as
// eight eights. On the direct path FFTW may overwrite the input, as complex-to-real plans do by
// default, so callers must not rely on its contents afterwards.
std::expected<void, FftError> RealFft::inverse(std::span<std::complex<float>> input, std::span<float> output) const {
    if (input.size() != bins() || output.size() != size_) {
        return std::unexpected(length_error("inverse", size_, bins(), size_, input.size(), output.size()));
    }
    const bool direct = alignment_of(input.data()) == plans_->complex_alignment &&
                        alignment_of(output.data()) == plans_->real_alignment &&
                        !overlaps(input.data(), input.size_bytes(), output.data(), output.size_bytes());
    if (direct) {
        fftwf_execute_dft_c2r(plans_->inverse, as_fftw(input.data()), output.data());
        return {};
    }
    AlignedBlock<fftwf_complex> in_copy(fftwf_alloc_complex(input.size()));
    AlignedBlock<float> out_copy(fftwf_alloc_real(output.size()));
    if (!in_copy || !out_copy) return std::unexpected(copy_error(size_));
    for (std::size_t k = 0; k < input.size(); ++k) {
        in_copy[k][0] = input[k].real();
        in_copy[k][1] = input[k].imag();
    }
    fftwf_execute_dft_c2r(plans_->inverse, in_copy.get(), out_copy.get());
    std::copy(out_copy.get(), out_copy.get() + output.size(), output.begin());
    return {};
}

// FFTW takes the length as an int, hence the upper bound; the check also makes the narrowing cast
// below lossless.
std::expected<std::shared_ptr<const RealFft>, FftError> plan_real_fft(std::uint64_t n) {
    if (n == 0 || n > static_cast<std::uint64_t>(INT_MAX)) {
        return std::unexpected(FftError{fmt::format("real transform size {} is out of range", n)});
    }
    // Held from lookup to insertion, so two threads asking for the same new size end up with one
    // plan.
    const std::lock_guard lock(planner_mutex());
    auto& registry = plan_registry();
    if (const auto found = registry.find(n); found != registry.end()) return found->second;

    const auto size = static_cast<int>(n);
    // Needed only while planning. They are freed on return, and each later execution names its own
    // arrays.
    AlignedBlock<float> real(fftwf_alloc_real(n));
    AlignedBlock<fftwf_complex> bins(fftwf_alloc_complex(n / 2 + 1));
    if (!real || !bins) return std::unexpected(copy_error(n));
    auto plans = std::make_unique<detail::RealFftPlans>();
    // FFTW_ESTIMATE picks the same algorithm on every run and leaves the arrays untouched.
    plans->forward = fftwf_plan_dft_r2c_1d(size, real.get(), bins.get(), FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_c2r_1d(size, bins.get(), real.get(), FFTW_ESTIMATE);
    if (plans->forward == nullptr || plans->inverse == nullptr) {
        // RealFftPlans has no destructor that releases its plans, so a half-built pair is
        // destroyed by hand, with the lock already held.
        if (plans->forward != nullptr) fftwf_destroy_plan(plans->forward);
        if (plans->inverse != nullptr) fftwf_destroy_plan(plans->inverse);
        return std::unexpected(FftError{fmt::format("cannot plan a real transform of size {}", n)});
    }
    plans->real_alignment = alignment_of(real.get());
    plans->complex_alignment = alignment_of(bins.get());
    std::shared_ptr<const RealFft> plan(new RealFft(n, std::move(plans)));
    // The registry keeps its own reference, so the plan outlives its callers and later requests
    // for n share it.
    registry.emplace(n, plan);
    return plan;
}

}  // namespace fft
