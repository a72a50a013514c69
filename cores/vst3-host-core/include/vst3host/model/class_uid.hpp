#pragma once
// The text form of a VST3 class id: 32 lower-case hexadecimal digits, two per
// byte, bytes in the order the factory stores them.

#include <expected>
#include <string>
#include <string_view>

#include "vst3/base.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

std::string uid_to_text(const vst3::Tuid& uid);

// Surrounding white space trimmed, the rest exactly 32 hexadecimal digits in
// either case. Error: kind 6 with `text` exactly as received.
[[nodiscard]] std::expected<vst3::Tuid, Vst3HostError> parse_uid_text(std::string_view text);

}  // namespace vst3host
