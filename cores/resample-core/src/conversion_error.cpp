/*
 * Builds the text of a conversion error by visiting its variant with one lambda per alternative.
 */
#include "resample/conversion_error.hpp"

#include <fmt/format.h>

namespace resample {

namespace {

// Merges the call operators of its lambda bases into one overload set, so std::visit selects the
// handler by the alternative's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string ConversionError::message() const {
    using E = ConversionError;
    // There is no generic fallback, so a new alternative that no lambda here accepts stops the
    // build instead of yielding a wrong text.
    return std::visit(
        Overloaded{
            [](const E::UnsupportedSampleRate& e) { return fmt::format("unsupported sample rate: {}", e.rate); },
            [](const E::UnsupportedChannelLayout& e) { return "unsupported channel layout: " + e.text; },
            [](const E::ResampleFailed& e) { return "resample failed: " + e.text; },
            [](const E::AllocationFailed& e) {
                return fmt::format("audio allocation failed for {} ({} bytes requested)", e.label,
                                   e.requested_bytes);
            },
            [](const E::BackendUnavailable& e) { return "backend unavailable: " + e.text; },
            [](const E::Cancelled&) { return std::string("sample rate conversion cancelled"); },
        },
        value);
}

}  // namespace resample
