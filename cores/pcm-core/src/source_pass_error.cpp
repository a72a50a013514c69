/*
 * Turns the failures of a source pass into user-readable text. SourcePassFault::message() visits
 * the stored alternative and formats its numbers, while input errors take their wording from a
 * fixed table.
 */
#include "pcm/source_pass_error.hpp"

#include <fmt/format.h>

namespace pcm {

namespace {

// Indexed by the numeric value of SourceInputError, so the entries must stay in the enum's order.
constexpr std::string_view kSourceInputTexts[] = {
    "source must be mono or stereo at 8000 to 192000 Hz",
    "source decoder produced an invalid or discontinuous PCM packet",
    "source frame count overflowed",
    "source has no audio frames",
};

// Merges the call operators of several lambdas into one visitor; std::visit then fails to compile
// if an alternative has no matching lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string_view input_error_text(SourceInputError error) { return kSourceInputTexts[static_cast<std::size_t>(error)]; }

std::string empty_source_error() { return std::string(input_error_text(SourceInputError::NoFrames)); }

std::string SourcePassFault::message() const {
    using F = SourcePassFault;
    return std::visit(
        Overloaded{
            [](const F::InvalidInput& e) { return "invalid input: " + std::string(input_error_text(e.error)); },
            [](const F::Cancelled&) { return std::string("operation cancelled"); },
            [](const F::ImportLimit& e) {
                return fmt::format("decoded audio needs {} PCM bytes, configured import limit is {}", e.required_bytes,
                                   e.limit_bytes);
            },
            [](const F::ImportAllocation& e) { return fmt::format("cannot allocate {} PCM samples", e.samples); },
        },
        value);
}

}  // namespace pcm
