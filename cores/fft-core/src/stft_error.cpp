/*
 * Turns an StftError variant into a readable message or a short kind name, with the FFT failure's
 * own text appended to the message.
 */
#include "fft/stft_error.hpp"

#include "overloaded.hpp"

namespace fft {

std::string StftError::message() const {
    return std::visit(detail::Overloaded{
                          [](const Geometry&) { return std::string("invalid STFT geometry"); },
                          [](const NonFinite&) { return std::string("STFT input contains a nonfinite value"); },
                          [](const Cancelled&) { return std::string("STFT cancelled"); },
                          [](const Fft& e) { return "FFT failed: " + e.text; },
                      },
                      value);
}

const char* StftError::name() const {
    // Indexed by the variant's position, so the order here must follow the order of its
    // alternatives.
    static constexpr const char* kNames[] = {"Geometry", "NonFinite", "Cancelled", "Fft"};
    return kNames[value.index()];
}

}  // namespace fft
