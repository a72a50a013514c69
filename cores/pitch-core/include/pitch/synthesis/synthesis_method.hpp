#pragma once
// The two resynthesis methods behind one interface: "td-psola-v1" (windowed
// pitch periods overlap-added at the target spacing; keeps formants) and
// "period-splice-v1" (each period resampled to the target length). Both share
// one pipeline and hold no state. [any-thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "pcm/audio_buffer.hpp"
#include "pitch/synthesis/classic_renderer.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "pitch/synthesis/synthesis_error.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

struct SynthesisMethodInfo {
    double min_ratio = 0.0;  // target over source frequency
    double max_ratio = 0.0;
    std::string_view name;
    std::uint32_t reserved = 0;
    std::uint8_t version = 2;
    std::uint8_t fade_floor_ms = 0;
    bool keeps_formants = false;
};

// The one-shot render's input; everything is borrowed.
struct SynthesisRequest {
    std::optional<FrameRange> selection;
    const pcm::AudioBuffer& pcm;
    const PitchCurve& source_curve;
    const PitchCurve& target_curve;
    std::uint32_t output_rate = 0;  // 0: the source rate
};

class SynthesisMethod {
public:
    virtual ~SynthesisMethod() = default;

    virtual const SynthesisMethodInfo& describe() const = 0;

    // Prepares the source range it needs, then renders.
    [[nodiscard]] virtual std::expected<SynthesisOutput, SynthesisError> render_prepared_selection(
        const SynthesisRequest& request, const concurrency::CancelToken& token) const = 0;

    // Renders `selection` (absent: all) of a prepared source along `target`.
    [[nodiscard]] virtual std::expected<SynthesisOutput, SynthesisError> render_with_method(
        const PreparedSource& prepared, const PitchCurve& target, std::optional<FrameRange> selection,
        std::uint32_t output_rate, const concurrency::CancelToken& token) const = 0;
};

// Shared, constant method objects.
std::shared_ptr<const SynthesisMethod> td_psola_method();
std::shared_ptr<const SynthesisMethod> period_splice_method();

// The pipeline both methods end in: copy the context, resynthesise the edited
// spans that carry epochs, convert to the output rate and range.
[[nodiscard]] std::expected<SynthesisOutput, SynthesisError> render_edited_context(
    const SynthesisMethod& method, const PreparedSource& prepared, const PitchCurve& target,
    const RenderGeometry& geometry, const concurrency::CancelToken& token);

// The statistics a render of `selection` (absent: all) at the source rate
// would report, counted without reading or writing any sample. Errors: those
// of render_with_method's checks and of the span renderers.
[[nodiscard]] std::expected<SynthesisStats, SynthesisError> count_synthesis_frames(
    const SynthesisMethod& method, const PreparedSource& prepared, const PitchCurve& target,
    std::optional<FrameRange> selection, const concurrency::CancelToken& token);

}  // namespace pitch
