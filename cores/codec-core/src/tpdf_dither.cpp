/*
 * Quantizes samples one at a time; active dither takes its offset from the current state and then
 * moves that state on by one fixed step, so call order matters.
 */
#include "codec/tpdf_dither.hpp"

#include "sample_quantizer.hpp"

namespace codec {

TpdfDitherState TpdfDitherState::from(const Dither& dither) {
    if (const auto* tpdf = std::get_if<TpdfDither>(&dither)) return {true, tpdf->seed};
    return {};
}

std::int32_t quantize_sample(float x, unsigned bits, TpdfDitherState& dither) {
    double d = 0.0;
    if (dither.active) {
        d = detail::tpdf_offset(dither.state);
        dither.state += kTpdfDitherStep;
    }
    return detail::quantize_value(x, d, bits == 24 ? 8388608.0 : 32768.0);
}

}  // namespace codec
