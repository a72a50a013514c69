#include "engine/service/engine_fault.hpp"

#include <fmt/format.h>

namespace engine {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string EngineFault::message() const {
    using E = EngineFault;
    return std::visit(
        Overloaded{
            [](const E::InvalidInput& e) { return "invalid input: " + e.text; },
            [](const E::Audio& e) { return std::string(pcm::message(e.error)); },
            [](const E::Io& e) { return e.error.message(); },
            [](const E::Cancelled&) { return std::string("operation cancelled"); },
            [](const E::ImportLimit& e) {
                return fmt::format("decoded audio needs {} PCM bytes, configured import limit is {}",
                                   e.required_bytes, e.limit_bytes);
            },
            [](const E::ImportAllocation& e) { return fmt::format("cannot allocate {} PCM samples", e.samples); },
            [](const E::Analysis& e) { return e.error.message(); },
            [](const E::Theory& e) { return e.error.message(); },
            [](const E::MidiRead& e) { return e.error.message(); },
        },
        value);
}

EngineFault to_engine_fault(const pcm::SourcePassFault& fault) {
    using F = pcm::SourcePassFault;
    return std::visit(
        Overloaded{
            [](const F::InvalidInput& e) {
                return EngineFault::invalid_input(std::string(pcm::input_error_text(e.error)));
            },
            [](const F::Cancelled&) { return EngineFault::cancelled(); },
            [](const F::ImportLimit& e) {
                return EngineFault{EngineFault::ImportLimit{e.required_bytes, e.limit_bytes}};
            },
            [](const F::ImportAllocation& e) { return EngineFault{EngineFault::ImportAllocation{e.samples}}; },
        },
        fault.value);
}

}  // namespace engine
