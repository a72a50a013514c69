/*
 * Turns the MIDI read and write errors into message texts, with one lambda per variant case, so
 * that a case added without a lambda fails to compile.
 */
#include "midi/midi_read_error.hpp"
#include "midi/midi_write_error.hpp"

namespace midi {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string MidiReadError::message() const {
    return std::visit(Overloaded{
                          [](const Parse& e) { return "midi parse failed: " + e.text; },
                          [](const Io& e) { return "io error: " + e.error.message(); },
                      },
                      value);
}

std::string MidiWriteError::message() const {
    // std::visit needs the same return type from every lambda, so the fixed text is wrapped in
    // std::string to match the concatenated ones.
    return std::visit(Overloaded{
                          [](const InvalidInput& e) { return "invalid SMF export: " + e.text; },
                          [](const TooLarge&) { return std::string("SMF export exceeds its supported size bounds"); },
                          [](const Encode& e) { return "SMF encoding failed: " + e.text; },
                      },
                      value);
}

}  // namespace midi
