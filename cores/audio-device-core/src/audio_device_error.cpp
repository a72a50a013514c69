/*
 * Turns an AudioDeviceError into one line of text, with a prefix for its kind before the detail.
 */
#include "audio_device/audio_device_error.hpp"

#include <fmt/format.h>

namespace audio_device {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string AudioDeviceError::message() const {
    using E = AudioDeviceError;
    // There is no catch-all lambda, so an alternative added to the variant without its own text
    // here does not compile.
    return std::visit(Overloaded{
                          [](const E::DeviceError& e) { return "audio device error: " + e.text; },
                          [](const E::StreamError& e) { return "audio stream error: " + e.text; },
                          [](const E::StreamStartTimeout& e) {
                              return fmt::format("audio stream start timed out after {} ms", e.timeout_ms);
                          },
                      },
                      value);
}

}  // namespace audio_device
