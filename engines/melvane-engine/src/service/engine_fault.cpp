/*
 * Implements the engine's single error type, a variant with one alternative per kind of failure.
 * Faults from lower layers keep their original error inside, and message turns whichever
 * alternative is held into text only when asked. The copy, move and destroy operations are defined
 * here, out of line, so other source files call them instead of expanding the variant's handling
 * at each use.
 */
#include "engine/service/engine_fault.hpp"

#include <fmt/format.h>

#include "overloaded.hpp"

namespace engine {

using detail::Overloaded;

EngineFault::EngineFault(const EngineFault& other) = default;
// Promises not to throw exactly when the variant's move does. Standard containers such as
// std::vector depend on this: when growing, they move elements whose move cannot throw and
// otherwise prefer to copy them.
EngineFault::EngineFault(EngineFault&& other) noexcept(std::is_nothrow_move_constructible_v<Value>) = default;
// Through a copy and the move: the variant's own copy assignment is as heavy
// again as both.
EngineFault& EngineFault::operator=(const EngineFault& other) { return *this = EngineFault(other); }
// The copy assignment above ends here too, after its temporary is complete, so a copy that throws
// leaves the target unchanged.
EngineFault& EngineFault::operator=(EngineFault&& other) noexcept(std::is_nothrow_move_assignable_v<Value>) = default;
EngineFault::~EngineFault() = default;

EngineFault EngineFault::invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
EngineFault EngineFault::cancelled() { return {Cancelled{}}; }

std::string EngineFault::message() const {
    using E = EngineFault;
    // There is no catch-all handler, so an alternative added to the variant without a matching
    // lambda does not compile unless it converts to an existing one. Every lambda has to return
    // std::string, because std::visit needs one common result type; that is why some results are
    // wrapped explicitly.
    return std::visit(
        Overloaded{
            [](const E::InvalidInput& e) { return "invalid input: " + e.text; },
            [](const E::Codec& e) { return e.error.message(); },
            [](const E::Audio& e) { return std::string(pcm::message(e.error)); },
            [](const E::Spectrum& e) { return e.error.message(); },
            [](const E::Io& e) { return e.error.message(); },
            [](const E::Json& e) {
                std::string text = e.error.message();
                if (e.position) text += fmt::format(" at line {} column {}", e.position->line, e.position->column);
                return text;
            },
            [](const E::Analysis& e) { return e.error.message(); },
            [](const E::Notes& e) { return e.error.message(); },
            [](const E::Correction& e) { return e.error.message(); },
            [](const E::Synthesis& e) { return e.error.message(); },
            [](const E::Theory& e) { return e.error.message(); },
            [](const E::Tonality& e) { return std::string(tonality::message(e.error)); },
            [](const E::Formant& e) { return e.error.message(); },
            [](const E::Stretch& e) { return resample::message(e.error); },
            [](const E::Resample& e) { return e.error.message(); },
            [](const E::ResampleWindow& e) { return e.error.message(); },
            [](const E::Alignment& e) { return e.error.message(); },
            [](const E::MidiRead& e) { return e.error.message(); },
            [](const E::MidiWrite& e) { return e.error.message(); },
            [](const E::Mix& e) { return std::string(mix::message(e.error)); },
            [](const E::Quality& e) { return "invalid evaluation observations: " + e.detail; },
            [](const E::Harmony& e) { return e.error.message(); },
            [](const E::Project& e) { return e.error.message(); },
            [](const E::Playback& e) { return e.error.message(); },
            [](const E::Device& e) { return e.error.message(); },
            [](const E::Cancelled&) { return std::string("operation cancelled"); },
            [](const E::ImportLimit& e) {
                // Gives both the needed and the allowed size, so the reader can tell how far the
                // limit would have to be raised.
                return fmt::format("decoded audio needs {} PCM bytes, configured import limit is {}",
                                   e.required_bytes, e.limit_bytes);
            },
            [](const E::ImportAllocation& e) { return fmt::format("cannot allocate {} PCM samples", e.samples); },
            [](const E::JobResultLimit& e) {
                return fmt::format("job result needs {} retained bytes, configured result limit is {}",
                                   e.required_bytes, e.limit_bytes);
            },
            [](const E::PreviewTooLong& e) {
                // Both lengths go through duration_text, so they read as durations, while the
                // sample rate is printed as a plain number because the longest playable length
                // depends on it.
                return fmt::format("this take lasts {}, longer than the {} that play at the project's sample rate "
                                   "of {} Hz",
                                   duration_text(e.take_seconds), duration_text(e.longest_seconds), e.sample_rate);
            },
        },
        value);
}

}  // namespace engine
