// rack-render [--rate HZ] [--block FRAMES] --module ID [CONTROL=VALUE ...]
// rack-render [--rate HZ] [--block FRAMES] (--default | --chain ID,ID,...)
//             [--guard live|truePeak] [--master-db DB] [ID.CONTROL=VALUE ...]
// Runs interleaved stereo 32-bit little-endian floats from standard input
// and writes as many frames to standard output. With --module, through one
// rack module's processor configured from its catalogue defaults and the
// given controls; with --default, through the prepared chain of the default
// rack; with --chain, through the default rack whose chain is replaced by
// the listed kinds, each switched on (an empty list is an empty chain).
// Control values are plain values, choices by index.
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
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/chain/prepared_chain.hpp"
#include "rack/service/modules/module_factory.hpp"

namespace {

// Samples go between the streams and float buffers without byte swapping, so a big-endian build is
// refused.
static_assert(std::endian::native == std::endian::little, "the stream is little-endian floats");

// At this limit of 1048576 frames the buffers in `stream` take 16 MiB: four floats per frame.
constexpr std::size_t kMaxChainBlock = 1u << 20;

// Messages go to standard error because standard output carries the audio. The exit code 2 marks a
// bad command line, while `stream` returns 1 for failed input or output.
int usage(std::string_view problem) {
    fmt::print(stderr,
               "rack-render: {}\n"
               "usage: rack-render [--rate HZ] [--block FRAMES] --module ID [CONTROL=VALUE ...]\n"
               "       rack-render [--rate HZ] [--block FRAMES] (--default | --chain ID,ID,...)\n"
               "                   [--guard live|truePeak] [--master-db DB] [ID.CONTROL=VALUE ...]\n",
               problem);
    return 2;
}

template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "48k" fails because parsing stops at the k. For floats,
    // from_chars also accepts "inf" and "nan", which is why callers that need a finite number test
    // for it themselves.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Sets `assignment` ("id=value") in `values`; an error text when it fails.
std::optional<std::string> assign(std::string_view assignment, const rack::ModuleSpec& spec,
                                  rack::ModuleValues& values) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) return fmt::format("'{}' is not CONTROL=VALUE", assignment);
    const std::string_view id = assignment.substr(0, eq);
    // The position of a control in the spec is also its slot in `values`, so the loop keeps the
    // index. A failed assignment returns before the write and leaves `values` unchanged.
    for (std::size_t c = 0; c < spec.controls.size(); ++c) {
        const rack::ParamSpec& control = spec.controls[c];
        if (control.id != id) continue;
        const auto value = number<float>(assignment.substr(eq + 1));
        if (!value || !std::isfinite(*value)) return fmt::format("malformed value for {}", id);
        // With three options only 0, 1 and 2 pass; 1.5, -1 and 3 are refused. For other kinds just
        // the finite check applies here.
        if (control.value_kind == rack::ValueKind::Choice &&
            (*value != std::floor(*value) || *value < 0.0f || *value >= static_cast<float>(control.options.size())))
            return fmt::format("{} takes a choice index below {}", id, control.options.size());
        values[c] = *value;
        return std::nullopt;
    }
    return fmt::format("unknown control {} of {}", id, spec.id);
}

// Sets `assignment` ("module.control=value") in `rack`.
std::optional<std::string> assign_in_rack(std::string_view assignment, rack::RackState& rack) {
    const std::size_t dot = assignment.find('.');
    // The dot must come before the equals sign, otherwise the decimal point in "mix=0.5" would be
    // taken for the separator. Text with a dot but no equals sign gets through, and `assign`
    // reports it.
    if (dot == std::string_view::npos || dot > assignment.find('='))
        return fmt::format("'{}' is not ID.CONTROL=VALUE", assignment);
    const rack::ModuleSpec* spec = rack::module_spec_by_id(assignment.substr(0, dot));
    if (!spec) return fmt::format("unknown module {}", assignment.substr(0, dot));
    // The value is stored whether or not the module is in the chain.
    return assign(assignment.substr(dot + 1), *spec, rack.modules[rack::kind_index(spec->kind)].values);
}

// The default rack with its chain replaced by the listed ids, each on.
std::optional<std::string> set_chain(std::string_view list, rack::RackState& rack) {
    // An empty list skips the loop and leaves the chain empty.
    rack.chain_len = 0;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // Without a further comma `comma` is npos, and substr then takes the rest of the list.
        const std::string_view id = list.substr(0, comma);
        const rack::ModuleSpec* spec = rack::module_spec_by_id(id);
        if (!spec) return fmt::format("unknown module {} in --chain", id);
        // Only the entries written so far are searched; those beyond `chain_len` are left over
        // from the default rack. Refusing repeats also keeps `chain_len` from exceeding the number
        // of module kinds.
        const auto listed = std::span(rack.chain).first(rack.chain_len);
        if (std::find(listed.begin(), listed.end(), spec->kind) != listed.end())
            return fmt::format("{} is listed twice in --chain", id);
        rack.chain[rack.chain_len++] = spec->kind;
        rack.modules[rack::kind_index(spec->kind)].enabled = 1;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
        // After a trailing comma the loop would simply end as if the list were complete, so this
        // case is caught here.
        if (list.empty()) return std::string("--chain ends with a comma");
    }
    return std::nullopt;
}

// Frames from standard input through `step` to standard output, `block`
// frames at a time.
template <class Step>
int stream(std::size_t block, Step&& step) {
    std::vector<float> interleaved(2 * block), left(block), right(block);
    for (;;) {
        // One item is a whole frame of two floats, so the count is in frames and an incomplete
        // frame at the end of the input is dropped.
        const std::size_t frames = std::fread(interleaved.data(), 2 * sizeof(float), block, stdin);
        if (frames == 0) break;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = interleaved[2 * n];
            right[n] = interleaved[2 * n + 1];
        }
        // The step works in place on the frames actually read, so the last call may get a shorter
        // span.
        step(std::span(left).first(frames), std::span(right).first(frames));
        for (std::size_t n = 0; n < frames; ++n) {
            interleaved[2 * n] = left[n];
            interleaved[2 * n + 1] = right[n];
        }
        if (std::fwrite(interleaved.data(), 2 * sizeof(float), frames, stdout) != frames) {
            fmt::print(stderr, "rack-render: cannot write the output\n");
            return 1;
        }
        // fread returns a short count only at the end of the input or on an error, so no further
        // read is needed.
        if (frames < block) break;
    }
    // A read error ends the loop just as the end of input does; only this check tells them apart.
    // Frames written before it stay in the output.
    if (std::ferror(stdin)) {
        fmt::print(stderr, "rack-render: cannot read the input\n");
        return 1;
    }
    // Output may still sit in the stdio buffer, so a failed write can first show up at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    float rate = 48000.0f;
    std::optional<std::size_t> block;
    std::string module;
    bool whole_rack = false;
    // Being optional, this tells `--chain ""`, which asks for an empty chain, from no `--chain` at
    // all. For `module` an empty string means not given.
    std::optional<std::string> chain_list;
    std::optional<fx::GuardMode> guard;
    std::optional<float> master_db;
    // The index outlives the option loop, which stops at the first argument without a leading
    // "--". The assignments start there, so an option placed after one is read as an assignment
    // and refused.
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        // This option takes no value, so it must be handled before the check that one follows.
        if (args[i] == "--default") {
            whole_rack = true;
            continue;
        }
        if (i + 1 >= args.size()) return usage("option " + args[i] + " needs a value");
        if (args[i] == "--rate") {
            const auto value = number<float>(args[++i]);
            if (!value || !std::isfinite(*value) || !(*value > 0.0f)) return usage("malformed --rate");
            rate = *value;
        } else if (args[i] == "--block") {
            const auto value = number<std::size_t>(args[++i]);
            if (!value || *value == 0 || *value > kMaxChainBlock) return usage("malformed --block");
            block = *value;
        } else if (args[i] == "--module") {
            module = args[++i];
        } else if (args[i] == "--chain") {
            chain_list = args[++i];
        } else if (args[i] == "--guard") {
            const std::string& mode = args[++i];
            if (mode == "live") {
                guard = fx::GuardMode::Live;
            } else if (mode == "truePeak") {
                guard = fx::GuardMode::TruePeak;
            } else {
                return usage("--guard takes live or truePeak");
            }
        } else if (args[i] == "--master-db") {
            const auto value = number<float>(args[++i]);
            if (!value) return usage("malformed --master-db");
            master_db = *value;
        } else {
            return usage("unknown option " + args[i]);
        }
    }
    const int forms = (module.empty() ? 0 : 1) + (whole_rack ? 1 : 0) + (chain_list ? 1 : 0);
    if (forms != 1) return usage("give one of --module, --default and --chain");

    if (!module.empty()) {
        if (guard || master_db) return usage("--guard and --master-db belong to a chain");
        const std::size_t frames = block.value_or(512);
        // The processor is created for at most kChainBlockFrames frames, so a longer block must
        // not reach it.
        if (frames > rack::kChainBlockFrames) return usage("--block takes 1 to 1024 frames with --module");
        const rack::ModuleSpec* spec = rack::module_spec_by_id(module);
        if (!spec) return usage("unknown module " + module);
        std::unique_ptr<rack::ModuleProcessor> processor =
            rack::create_module_processor(static_cast<std::uint8_t>(spec->kind), rate, rack::kChainBlockFrames);
        if (!processor) return usage("module " + module + " has no processor in this build");
        rack::ModuleValues values{};
        // Defaults go in first and the arguments overwrite single slots; when a control is named
        // twice, the last value wins.
        for (std::size_t c = 0; c < spec->controls.size(); ++c) values[c] = spec->controls[c].default_value;
        for (; i < args.size(); ++i) {
            if (auto problem = assign(args[i], *spec, values)) return usage(*problem);
        }
        processor->configure(values, *spec);
        processor->reset();
        const bool stereo = processor->channel_mode() == rack::ChannelMode::Stereo;
        return stream(frames, [&](std::span<float> left, std::span<float> right) {
            if (stereo) {
                processor->process_stereo(left, right);
            } else {
                // A mono processor gets the mean of both sides, so 1.0 and 0.5 become 0.75, and
                // its result is copied to both outputs.
                for (std::size_t n = 0; n < left.size(); ++n) left[n] = (left[n] + right[n]) * 0.5f;
                processor->process_mono(left);
                std::copy(left.begin(), left.end(), right.begin());
            }
        });
    }

    rack::RackState rack = rack::rack_default();
    if (chain_list) {
        // Switching everything off first leaves on only the modules that `set_chain` lists.
        for (rack::ModuleState& m : rack.modules) m.enabled = 0;
        if (auto problem = set_chain(*chain_list, rack)) return usage(*problem);
    }
    if (guard) rack.guard.mode = *guard;
    if (master_db) rack.master_level_db = *master_db;
    for (; i < args.size(); ++i) {
        if (auto problem = assign_in_rack(args[i], rack)) return usage(*problem);
    }
    // The chain is prepared from the rack as it stands, so the guard, master level and assignments
    // have to be in place before this call.
    rack::PreparedChain chain = rack::prepared_chain_new(rate, rack);
    // Blocks here may be as long as kMaxChainBlock, so the spans can exceed kChainBlockFrames,
    // unlike with --module.
    return stream(block.value_or(512), [&](std::span<float> left, std::span<float> right) {
        rack::prepared_chain_process(chain, left, right);
    });
}
