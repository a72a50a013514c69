/*
 * Lets the program answer as a VST3 probe when its arguments ask for one. Recognition has three
 * outcomes: not a probe, a probe with a usable request, and a probe whose arguments are malformed.
 * The answer step maps these to an empty answer, the exit code of the matching probe function, and
 * exit code 2.
 */
#include "app/probe_mode.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

#include "json/writer.hpp"
#include "platform/process.hpp"
#include "vst3host/discovery/probe_child.hpp"

namespace app {

namespace {

// Optional sign, digits, optional fraction and exponent; finite.
std::optional<double> parse_sample_rate(std::string_view text) {
    // An empty text has to leave here, as front() below needs a character.
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // The sign is cut off here and read again from the untouched text at the end, so "-48000" is
    // parsed as 48000 and returned as -48000. No range is checked, so negative rates and zero
    // pass.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // from_chars takes no '+' and would read "inf" and "nan": both are refused
    // by requiring a digit or a point first.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // The whole text must be used up: "44100Hz" stops at the H and is refused, as is a number too
    // large for a double.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return text.front() == '-' ? -value : value;
}

// Digits with at most one leading '+', within 64 bits.
std::optional<std::uint64_t> parse_block_size(std::string_view text) {
    // Just one plus is removed, so "+512" gives 512 while "++512" fails the digit test below, as
    // does "-1".
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads elements up to 6, so the caller must have checked that there are seven arguments.
std::optional<ProbeRequest> parse_presets_probe(std::span<const platform::OsString> arguments) {
    // Arguments 1 and 2, the two paths, are passed on without this check; the class id, host name
    // and numbers have to be valid UTF-8.
    for (std::size_t i = 3; i < 7; ++i)
        if (!json::is_valid_utf8(arguments[i])) return std::nullopt;
    const std::optional<double> rate = parse_sample_rate(arguments[5]);
    const std::optional<std::uint64_t> block = parse_block_size(arguments[6]);
    if (!rate || !block) return std::nullopt;
    return PresetsProbe{arguments[1], arguments[2], arguments[3], arguments[4], *rate, *block};
}

}  // namespace

ProbeRecognition recognise_probe_request(std::span<const platform::OsString> arguments) {
    if (arguments.empty()) return {};
    const platform::OsString& mode = arguments.front();
    // A first argument that is not valid UTF-8 cannot match a mode, so the program starts
    // normally.
    if (!json::is_valid_utf8(mode)) return {};
    if (mode == "--vst3-probe") {
        // The mode counts as one of the three arguments. With a wrong count this is still a probe,
        // so the caller ends with an error code instead of starting the application.
        if (arguments.size() != 3) return {true, std::nullopt};
        return {true, ClassesProbe{arguments[1], arguments[2]}};
    }
    if (mode == "--vst3-presets") {
        if (arguments.size() != 7) return {true, std::nullopt};
        return {true, parse_presets_probe(arguments)};
    }
    return {};
}

// An answer whose first member is false tells the caller to carry on with a normal start.
ProbeAnswer answer_vst3_probe(std::span<const platform::OsString> arguments) {
    const ProbeRecognition recognition = recognise_probe_request(arguments);
    if (!recognition.is_probe) return {};
    if (!recognition.request) return {true, 2};
    const int code = std::visit(
        [](const auto& request) {
            using Request = std::decay_t<decltype(request)>;
            // Chosen at compile time because the two request types have different members; an
            // ordinary if would not compile for ClassesProbe.
            if constexpr (std::is_same_v<Request, ClassesProbe>) {
                return vst3host::answer_classes_probe(request.bundle_path, request.module_path);
            } else {
                return vst3host::answer_presets_probe(request.bundle_path, request.module_path, request.class_id,
                                                      request.host_name, request.sample_rate, request.block_size);
            }
        },
        *recognition.request);
    return {true, static_cast<ExitCode>(code)};
}

}  // namespace app
