/*
 * Takes a real half-spectrum to the quefrency domain and, for the envelope, back again after
 * weighting. Both operations check the buffer sizes first, then copy the values into the
 * workspace's complex bins and inverse-transform them into its quefrency buffer. The plan is only
 * read and all intermediate data sits in the workspace, so calls running at once need a workspace
 * each.
 */
#include "fft/cepstrum_plan.hpp"

#include <algorithm>

#include "frame_geometry.hpp"

namespace fft {

namespace {

bool fits(const CepstrumPlan& plan, std::span<const float> values, const CepstrumWorkspace& workspace) {
    const std::uint64_t n = plan.frame_size();
    return values.size() == n / 2 + 1 && workspace.quefrency.size() == n && workspace.bins.size() == n / 2 + 1;
}

// bins[k] = (values[k], 0), then the inverse transform into the quefrency buffer.
std::expected<void, StftError> to_quefrency(const CepstrumPlan& plan, std::span<const float> values,
                                            CepstrumWorkspace& workspace) {
    // The inverse transform overwrites its input, so it works on this copy and the caller's values
    // stay intact.
    std::transform(values.begin(), values.end(), workspace.bins.begin(),
                   [](float v) { return std::complex<float>(v, 0.0f); });
    if (auto done = plan.transform().inverse(workspace.bins, workspace.quefrency); !done) {
        return std::unexpected(StftError::fft(done.error()));
    }
    return {};
}

}  // namespace

std::expected<CepstrumPlan, StftError> new_cepstrum_plan(std::uint64_t frame_size) {
    if (!detail::valid_even_frame_size(frame_size)) return std::unexpected(StftError::geometry());
    auto transform = plan_real_fft(frame_size);
    if (!transform) return std::unexpected(StftError::fft(transform.error()));
    return CepstrumPlan(std::move(*transform));
}

CepstrumWorkspace new_cepstrum_workspace(const CepstrumPlan& plan) {
    const auto n = static_cast<std::size_t>(plan.frame_size());
    return {FftVector<std::complex<float>>(n / 2 + 1), FftVector<float>(n)};
}

// The result is not divided by n, and it is a view of the workspace that the next call using the
// same workspace overwrites.
std::expected<std::span<const float>, StftError> spectrum_cepstrum(const CepstrumPlan& plan,
                                                                  std::span<const float> values,
                                                                  CepstrumWorkspace& workspace) {
    if (!fits(plan, values, workspace)) return std::unexpected(StftError::geometry());
    if (auto done = to_quefrency(plan, values, workspace); !done) return std::unexpected(std::move(done.error()));
    return std::span<const float>(workspace.quefrency);
}

std::expected<void, StftError> cepstral_envelope(const CepstrumPlan& plan, std::span<float> values,
                                                 std::span<const float> low, std::span<const float> high,
                                                 CepstrumWorkspace& workspace) {
    const std::uint64_t n = plan.frame_size();
    const std::uint64_t a = low.size();
    const std::uint64_t m = high.size();
    // Testing m > n first keeps n - m from wrapping, and comparing n - m with a avoids a sum a + m
    // that could overflow.
    if (!fits(plan, values, workspace) || m > n || n - m < a) return std::unexpected(StftError::geometry());
    if (a == 0 && m == 0) {
        std::fill(values.begin(), values.end(), 0.0f);
        return {};
    }
    if (auto done = to_quefrency(plan, values, workspace); !done) return std::unexpected(std::move(done.error()));
    auto& c = workspace.quefrency;
    const float scale = 1.0f / static_cast<float>(n);
    for (std::uint64_t k = 0; k < a; ++k) c[k] = c[k] * scale * low[k];
    // With n = 8, a = 3 and m = 2, c[0..2] are weighted by low, c[3..5] become zero, and c[6] and
    // c[7] are weighted by high[0] and high[1].
    std::fill(c.begin() + static_cast<std::ptrdiff_t>(a), c.begin() + static_cast<std::ptrdiff_t>(n - m), 0.0f);
    for (std::uint64_t j = 0; j < m; ++j) c[n - m + j] = c[n - m + j] * scale * high[j];
    if (auto done = plan.transform().forward(c, workspace.bins); !done) {
        return std::unexpected(StftError::fft(done.error()));
    }
    // Weights that are not symmetric give the bins imaginary parts, which are dropped here. The
    // values are written only after both transforms succeeded, so an error leaves them unchanged.
    std::transform(workspace.bins.begin(), workspace.bins.end(), values.begin(),
                   [](std::complex<float> b) { return b.real(); });
    return {};
}

}  // namespace fft
