#pragma once
// Failures of the short-time transform and of the cepstral tools.

#include <string>
#include <variant>

#include "fft/real_fft.hpp"

namespace fft {

struct StftError {
    struct Geometry {};
    struct NonFinite {};
    struct Cancelled {};
    struct Fft {
        std::string text;  // the transform library's message
    };

    std::variant<Geometry, NonFinite, Cancelled, Fft> value;

    std::string message() const;
    // The case's name ("Geometry", "NonFinite", "Cancelled", "Fft").
    const char* name() const;

    static StftError geometry() { return {Geometry{}}; }
    static StftError non_finite() { return {NonFinite{}}; }
    static StftError cancelled() { return {Cancelled{}}; }
    static StftError fft(const FftError& error) { return {Fft{error.message()}}; }

    friend bool operator==(const StftError& a, const StftError& b) { return a.message() == b.message(); }
};

}  // namespace fft
