/*
 * Cuts a signal into sine-windowed frames, transforms them, and rebuilds a region of it from the
 * possibly modified spectra. Region resynthesis drives the rest: for each frame on the hop grid it
 * asks for cancellation, then the gate, then analyses, modifies and overlap-adds. Two running sums
 * carry the result, one of windowed output and one of squared window weights, and the final
 * division of the first by the second undoes the windowing. The plan is shared and read-only,
 * while the workspace and the overlap-add state change with every frame.
 */
#include "fft/invertible_stft.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "frame_geometry.hpp"

namespace fft {

namespace {

// Clamps at the largest value instead of wrapping, so a frame centred near the top of the range
// still gets an upper bound above its centre.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Rounds up without forming a + b - 1, which could overflow; b must not be zero, which holds for a
// plan's hop because construction rejects 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

bool all_finite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Frame index of sample p in the frame centred on c, for c - h <= p < c + h.
std::size_t frame_index(std::uint64_t p, std::uint64_t centre, std::uint64_t half) {
    // Near the signal's start centre - half would wrap, so the offset is added instead: with half
    // = 4 and centre = 2, sample 0 lands at index 2, and indices 0 and 1 lie before the signal.
    return static_cast<std::size_t>(centre >= half ? p - (centre - half) : p + (half - centre));
}

// Frames of a signal of `length` > 0 samples: ceil((L - 1) / hop) + 1.
std::uint64_t frame_count(std::uint64_t length, std::uint64_t hop) { return ceil_div(length - 1, hop) + 1; }

}  // namespace

// ---- plan -------------------------------------------------------------------

InvertibleStft::InvertibleStft(std::vector<float> window, std::shared_ptr<const RealFft> transform,
                               std::uint64_t hop)
    : window_(std::move(window)), transform_(std::move(transform)), hop_(hop) {}

std::expected<InvertibleStft, StftError> new_invertible_stft(std::uint64_t frame_size, std::uint64_t hop) {
    if (!detail::valid_even_frame_size(frame_size) || hop < 1 || hop > frame_size / 2) {
        return std::unexpected(StftError::geometry());
    }
    std::vector<float> window(static_cast<std::size_t>(frame_size));
    for (std::size_t i = 0; i < window.size(); ++i) {
        // Dividing by n rather than n - 1 makes the window periodic: w[0] is 0 and w[n/2] is 1. At
        // hop n/2 the squares of two overlapping windows add up to sin^2 + cos^2 = 1.
        window[i] = static_cast<float>(std::sin(std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(frame_size)));
    }
    auto transform = plan_real_fft(frame_size);
    if (!transform) return std::unexpected(StftError::fft(transform.error()));
    return InvertibleStft(std::move(window), std::move(*transform), hop);
}

// ---- frame analysis -----------------------------------------------------------

StftWorkspace::StftWorkspace(const InvertibleStft& plan)
    : plan_(&plan), frame_(plan.frame_size()), spectrum_(plan.bins()) {}

StftWorkspace new_stft_workspace(const InvertibleStft& plan) { return StftWorkspace(plan); }

std::expected<std::span<std::complex<float>>, StftError> stft_analyze_frame(StftWorkspace& workspace,
                                                                            std::span<const float> signal,
                                                                            std::uint64_t centre) {
    const InvertibleStft& plan = *workspace.plan_;
    const std::uint64_t half = plan.frame_size() / 2;
    const auto window = plan.window();
    // The loop below writes only the positions that fall inside the signal, so without this
    // clearing the others would keep samples of the previous frame.
    std::fill(workspace.frame_.begin(), workspace.frame_.end(), 0.0f);
    const std::uint64_t first = saturating_sub(centre, half);
    // For a centre far past the end, last is not above first; the loop then does nothing and the
    // frame stays all zeros.
    const std::uint64_t last = std::min<std::uint64_t>(signal.size(), saturating_add(centre, half));
    for (std::uint64_t s = first; s < last; ++s) {
        const std::size_t j = frame_index(s, centre, half);
        workspace.frame_[j] = signal[s] * window[j];
    }
    if (auto done = plan.transform().forward(workspace.frame_, workspace.spectrum_); !done) {
        return std::unexpected(StftError::fft(done.error()));
    }
    return std::span<std::complex<float>>(workspace.spectrum_);
}

std::expected<void, StftError> stft_analyze_all(const InvertibleStft& plan, std::span<const float> signal,
                                                std::vector<std::vector<float>>& magnitudes) {
    if (!all_finite(signal)) return std::unexpected(StftError::non_finite());
    if (signal.empty()) return {};
    // For 10 samples and hop 4 this is ceil(9 / 4) + 1 = 4 frames, centred on 0, 4, 8 and 12.
    const std::uint64_t frames = frame_count(signal.size(), plan.hop());
    StftWorkspace workspace = new_stft_workspace(plan);
    for (std::uint64_t i = 0; i < frames; ++i) {
        auto spectrum = stft_analyze_frame(workspace, signal, i * plan.hop());
        if (!spectrum) return std::unexpected(std::move(spectrum.error()));
        // The vector is appended only once its frame has been transformed, and it holds its own
        // values because the next pass reuses the workspace's spectrum.
        std::vector<float>& out = magnitudes.emplace_back(spectrum->size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            // Squaring in double keeps large bins from overflowing: 1e20 squared is 1e40, beyond
            // the range of float.
            const double re = (*spectrum)[k].real();
            const double im = (*spectrum)[k].imag();
            out[k] = static_cast<float>(std::sqrt(re * re + im * im));
        }
    }
    return {};
}

// ---- overlap-add --------------------------------------------------------------

OverlapAdd::OverlapAdd(const InvertibleStft& plan, std::uint64_t start, std::uint64_t end)
    : plan_(&plan),
      time_(plan.frame_size()),
      output_sum_(static_cast<std::size_t>(saturating_sub(end, start)), 0.0f),
      weight_sum_(output_sum_.size(), 0.0f),
      start_(start),
      end_(std::max(start, end)) {}

OverlapAdd new_overlap_add(const InvertibleStft& plan, std::uint64_t start, std::uint64_t end) {
    return OverlapAdd(plan, start, end);
}

// Called for silent frames as well as for those added by overlap_add_frame, so the weights count
// every processed frame whether or not it gave output.
void OverlapAdd::add_weight(std::uint64_t centre) {
    const std::uint64_t half = plan_->frame_size() / 2;
    const auto window = plan_->window();
    const std::uint64_t first = std::max(saturating_sub(centre, half), start_);
    const std::uint64_t last = std::min(end_, saturating_add(centre, half));
    for (std::uint64_t p = first; p < last; ++p) {
        const float w = window[frame_index(p, centre, half)];
        weight_sum_[p - start_] += w * w;
    }
}

std::expected<void, StftError> overlap_add_frame(OverlapAdd& state, std::uint64_t centre,
                                                 std::span<std::complex<float>> spectrum) {
    const InvertibleStft& plan = *state.plan_;
    // Both checks come before the inverse transform and before either sum is touched, so a
    // rejected spectrum leaves the state as it was.
    if (spectrum.size() != plan.bins()) return std::unexpected(StftError::geometry());
    const bool finite = std::all_of(spectrum.begin(), spectrum.end(), [](std::complex<float> v) {
        return std::isfinite(v.real()) && std::isfinite(v.imag());
    });
    if (!finite) return std::unexpected(StftError::non_finite());
    if (auto done = plan.transform().inverse(spectrum, state.time_); !done) {
        return std::unexpected(StftError::fft(done.error()));
    }
    const std::uint64_t half = plan.frame_size() / 2;
    const auto window = plan.window();
    // Forward then inverse multiplies by n, which this factor takes out again.
    const float scale = 1.0f / static_cast<float>(plan.frame_size());
    const std::uint64_t first = std::max(saturating_sub(centre, half), state.start_);
    const std::uint64_t last = std::min(state.end_, saturating_add(centre, half));
    for (std::uint64_t p = first; p < last; ++p) {
        const std::size_t j = frame_index(p, centre, half);
        // The window is applied a second time here. An unmodified frame therefore contributes x *
        // w^2, and dividing by the sum of w^2 gives back x.
        state.output_sum_[p - state.start_] += scale * state.time_[j] * window[j];
    }
    state.add_weight(centre);
    return {};
}

std::vector<float> finish_overlap_add(OverlapAdd state) {
    std::vector<float> output = std::move(state.output_sum_);
    // A sample with zero weight also has a zero output sum, and 0 / 0 gives the NaN.
    for (std::size_t i = 0; i < output.size(); ++i) output[i] /= state.weight_sum_[i];
    return output;
}

// ---- region resynthesis ---------------------------------------------------------

std::expected<std::vector<float>, StftError> stft_process_region(const InvertibleStft& plan,
                                                                 std::span<const float> signal, std::uint64_t start,
                                                                 std::uint64_t end, const CancelCheck& is_cancelled,
                                                                 const FrameGate& gate,
                                                                 const FrameModifier& modifier) {
    if (end < start || end > signal.size()) return std::unexpected(StftError::geometry());
    if (!all_finite(signal)) return std::unexpected(StftError::non_finite());
    if (start == end) return std::vector<float>{};

    const std::uint64_t half = plan.frame_size() / 2;
    const std::uint64_t hop = plan.hop();
    // Exactly the frames of the whole-signal grid whose span [c - h, c + h) meets the region.
    const std::uint64_t first = ceil_div(saturating_sub(start + 1, half), hop);
    // With n = 8, hop 2 and region [10, 12) of a 100-sample signal, first is ceil(7 / 2) = 4 and
    // last is ceil(16 / 2) = 8, giving centres 8 to 14. The cap by frame_count keeps to the same
    // grid that stft_analyze_all uses.
    const std::uint64_t last = std::min(frame_count(signal.size(), hop), ceil_div(saturating_add(end, half), hop));

    StftWorkspace workspace = new_stft_workspace(plan);
    OverlapAdd state = new_overlap_add(plan, start, end);
    for (std::uint64_t i = first; i < last; ++i) {
        const std::uint64_t centre = i * hop;
        if (is_cancelled()) return std::unexpected(StftError::cancelled());
        auto active = gate(centre);
        if (!active) return std::unexpected(std::move(active.error()));
        if (!*active) {
            // Adding the weight without output lets the region fade towards silence where active
            // and inactive frames overlap; leaving it out would scale the active neighbours back
            // up to full level.
            state.add_weight(centre);
            continue;
        }
        auto spectrum = stft_analyze_frame(workspace, signal, centre);
        if (!spectrum) return std::unexpected(std::move(spectrum.error()));
        if (auto modified = modifier(centre, *spectrum); !modified) {
            return std::unexpected(std::move(modified.error()));
        }
        // The inverse ignores these two imaginary parts, but overlap_add_frame checks them for
        // finiteness, so clearing them after the modifier keeps a nonfinite value there from
        // failing the frame.
        spectrum->front().imag(0.0f);
        spectrum->back().imag(0.0f);
        if (auto added = overlap_add_frame(state, centre, *spectrum); !added) {
            return std::unexpected(std::move(added.error()));
        }
    }
    return finish_overlap_add(std::move(state));
}

}  // namespace fft
