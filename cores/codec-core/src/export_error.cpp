/*
 * Turns an export failure into readable text by visiting the variant: wrapped errors supply their
 * own message, and the remaining cases get their wording here.
 */
#include "codec/export_error.hpp"

#include <fmt/format.h>

namespace codec {

namespace {

// Merges several lambdas into one callable, so that std::visit picks one by the type held. An
// alternative that no lambda accepts stops compilation, which keeps message() complete.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string ExportError::message() const {
    return std::visit(Overloaded{
                          [](const InvalidInput& e) { return "invalid input: " + e.text; },
                          [](const Codec& e) { return e.error.message(); },
                          [](const Audio& e) { return std::string(pcm::message(e.error)); },
                          [](const Io& e) { return e.error.message(); },
                          [](const Resample& e) { return e.error.message(); },
                          [](const Cancelled&) { return std::string("operation cancelled"); },
                          [](const ImportLimit& e) {
                              return fmt::format("decoded audio needs {} PCM bytes, configured import limit is {}",
                                                 fmt::to_string(e.required_bytes), e.limit_bytes);
                          },
                      },
                      value);
}

}  // namespace codec
