// rack-render [--rate HZ] [--block FRAMES] --module ID [CONTROL=VALUE ...]
// Runs interleaved stereo 32-bit little-endian floats from standard input
// through one rack module's processor, configured from its catalogue
// defaults and the given controls (plain values, choices by index), and
// writes as many frames to standard output.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/service/modules/level_modules.hpp"
#include "rack/service/modules/pitch_tune.hpp"
#include "rack/service/modules/tone_modules.hpp"
#include "rack/service/modules/voice_modules.hpp"

namespace {

static_assert(std::endian::native == std::endian::little, "the stream is little-endian floats");

int usage(std::string_view problem) {
    fmt::print(stderr,
               "rack-render: {}\nusage: rack-render [--rate HZ] [--block FRAMES] --module ID [CONTROL=VALUE ...]\n",
               problem);
    return 2;
}

template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The processors of the kinds with their own signal processing.
std::unique_ptr<rack::ModuleProcessor> make_processor(rack::ModuleKind kind, float rate) {
    using rack::ModuleKind;
    switch (kind) {
        case ModuleKind::Gate:
            return std::make_unique<rack::GateProcessor>(rate);
        case ModuleKind::Pitch:
            return std::make_unique<rack::PitchTuneProcessor>(rate);
        case ModuleKind::Deesser:
            return std::make_unique<rack::DeEsserProcessor>(rate);
        case ModuleKind::Deharsh:
            return std::make_unique<rack::DeHarshProcessor>(rate);
        case ModuleKind::Preamp:
            return std::make_unique<rack::TubePreProcessor>(rate);
        case ModuleKind::Eq:
            return std::make_unique<rack::VocalEqProcessor>(rate);
        case ModuleKind::Exciter:
            return std::make_unique<rack::AirExciterProcessor>(rate);
        case ModuleKind::Formant:
            return std::make_unique<rack::FormantProcessor>(rate);
        case ModuleKind::Harmonizer:
            return std::make_unique<rack::HarmonizerProcessor>(rate);
        case ModuleKind::Doubler:
            return std::make_unique<rack::DoublerProcessor>(rate);
        case ModuleKind::Radio:
            return std::make_unique<rack::RadioProcessor>(rate);
        default:
            return nullptr;
    }
}

// Sets `assignment` ("id=value") in `values`; an error text when it fails.
std::optional<std::string> assign(std::string_view assignment, const rack::ModuleSpec& spec,
                                  rack::ModuleValues& values) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) return fmt::format("'{}' is not CONTROL=VALUE", assignment);
    const std::string_view id = assignment.substr(0, eq);
    for (std::size_t c = 0; c < spec.controls.size(); ++c) {
        const rack::ParamSpec& control = spec.controls[c];
        if (control.id != id) continue;
        const auto value = number<float>(assignment.substr(eq + 1));
        if (!value || !std::isfinite(*value)) return fmt::format("malformed value for {}", id);
        if (control.value_kind == rack::ValueKind::Choice &&
            (*value != std::floor(*value) || *value < 0.0f || *value >= static_cast<float>(control.options.size())))
            return fmt::format("{} takes a choice index below {}", id, control.options.size());
        values[c] = *value;
        return std::nullopt;
    }
    return fmt::format("unknown control {}", id);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    float rate = 48000.0f;
    std::size_t block = 512;
    std::string module;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (i + 1 >= args.size()) return usage("option " + args[i] + " needs a value");
        if (args[i] == "--rate") {
            const auto value = number<float>(args[++i]);
            if (!value || !std::isfinite(*value) || !(*value > 0.0f)) return usage("malformed --rate");
            rate = *value;
        } else if (args[i] == "--block") {
            const auto value = number<std::size_t>(args[++i]);
            if (!value || *value == 0 || *value > 1024) return usage("--block takes 1 to 1024 frames");
            block = *value;
        } else if (args[i] == "--module") {
            module = args[++i];
        } else {
            return usage("unknown option " + args[i]);
        }
    }
    if (module.empty()) return usage("no --module");
    const rack::ModuleSpec* spec = rack::module_spec_by_id(module);
    std::unique_ptr<rack::ModuleProcessor> processor = spec ? make_processor(spec->kind, rate) : nullptr;
    if (!processor) return usage("unknown module " + module);
    rack::ModuleValues values{};
    for (std::size_t c = 0; c < spec->controls.size(); ++c) values[c] = spec->controls[c].default_value;
    for (; i < args.size(); ++i) {
        if (auto problem = assign(args[i], *spec, values)) return usage(*problem);
    }
    processor->configure(values, *spec);
    processor->reset();
    const bool stereo = processor->channel_mode() == rack::ChannelMode::Stereo;

    std::vector<float> interleaved(2 * block), left(block), right(block);
    for (;;) {
        const std::size_t frames = std::fread(interleaved.data(), 2 * sizeof(float), block, stdin);
        if (frames == 0) break;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = interleaved[2 * n];
            right[n] = interleaved[2 * n + 1];
        }
        if (stereo) {
            processor->process_stereo(std::span(left).first(frames), std::span(right).first(frames));
        } else {
            for (std::size_t n = 0; n < frames; ++n) left[n] = (left[n] + right[n]) * 0.5f;
            processor->process_mono(std::span(left).first(frames));
            std::copy_n(left.begin(), frames, right.begin());
        }
        for (std::size_t n = 0; n < frames; ++n) {
            interleaved[2 * n] = left[n];
            interleaved[2 * n + 1] = right[n];
        }
        if (std::fwrite(interleaved.data(), 2 * sizeof(float), frames, stdout) != frames) {
            fmt::print(stderr, "rack-render: cannot write the output\n");
            return 1;
        }
        if (frames < block) break;
    }
    if (std::ferror(stdin)) {
        fmt::print(stderr, "rack-render: cannot read the input\n");
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
