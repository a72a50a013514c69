// CPU seconds per second of audio of the effect processors at 48 kHz in
// 512-frame blocks, beside peer tools run in the same session on the same
// 60 s of stereo program. A peer's figure is its CPU time less that of the
// same tool's pass-through run, per second of audio.
// Peers: ffmpeg's acompressor, aecho, chorus, alimiter, agate, deesser,
// adynamicequalizer and mcompand (pass-through anull); the swh LADSPA plate
// reverb through applyplugin on the mono sum (pass-through: the LADSPA example
// amp_mono at unity gain); the x42 true-peak limiter dpl through lv2file
// (pass-through: the x42 balance plugin at its defaults). The effect-graph rows
// run each built-in kind as a two-node graph in blocks, beside ffmpeg's
// equalizer, extrastereo, asoftclip, aphaser and chorus where one fits; the
// last of them is the runtime's cost per node, from a chain of 16 level nodes.
// The time, space, modulation and drive processors run at their catalogue
// defaults, in blocks where the library takes them, beside ffmpeg's aecho,
// flanger, aphaser, tremolo, apulsator and asoftclip (four times
// oversampled) and the swh gverb room through applyplugin; the stereo detune
// and the rotary speaker have no peer. Ratios are speeds, peer / ours: above
// 1 ours is faster.
// Every studio kind then runs as a two-node graph beside its processor's peer,
// the rack's five single-effect graphs at their defaults beside theirs, and
// the whole library in series (the rack's processors, then a graph of every
// node kind) beside the sum of the peers of the stages that have one.
// Needs sox, ffmpeg, applyplugin (ladspa-sdk),
// swh-plugins, lv2file and x42-plugins on the machine.

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/distortion/harmonic_drive.hpp"
#include "fx/distortion/saturation.hpp"
#include "fx/dynamics/envelope.hpp"
#include "fx/dynamics/equalizer.hpp"
#include "fx/dynamics/sibilance.hpp"
#include "fx/dynamics/transient_shaper.hpp"
#include "fx/gate/expander.hpp"
#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/graph_runtime.hpp"
#include "fx/graph/single.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/modulation/flanger.hpp"
#include "fx/modulation/harmonic_tremolo.hpp"
#include "fx/modulation/rotary_speaker.hpp"
#include "fx/modulation/stereo_detune.hpp"
#include "fx/modulation/stereo_motion.hpp"
#include "fx/modulation/stereo_phaser.hpp"
#include "fx/multiband/multiband_compressor.hpp"
#include "fx/octave/octave_generator.hpp"
#include "fx/output_dynamics.hpp"
#include "fx/outputdynamics/rack.hpp"
#include "fx/outputdynamics/true_peak_limiter.hpp"
#include "fx/resonance/resonance_suppressor.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "fx/spatial/pattern_delay.hpp"
#include "fx/spatial/room_reverb.hpp"
#include "fx/spatial/studio_stereo_delay.hpp"
#include "peer_timing.hpp"
#include "tools/graph_render.hpp"

namespace {

namespace fs = std::filesystem;

// Measures the cost of the effect processors and prints it in one table beside that of
// command-line tools. main writes a synthetic program to disk, times the peers on it, and only
// then builds the rows, because a row copies its peer's figure as it is made. Each processor,
// graph or chain is first wrapped as a function that changes a left and a right span in place, so
// that `ours` can time them all alike over a fresh copy of the program. The wrapped state runs on
// from block to block. A peer that cannot be run leaves an empty figure, printed as n/a.
constexpr float kRate = 48000.0f;
constexpr double kSeconds = 60.0;
// Also the size of the stack buffers in the wrappers below. A longer span would run past their
// end, so `ours` must not hand out more frames than this at a time.
constexpr std::size_t kBlock = 512;

// The channels are kept apart and have the same length; `ours` takes its block count from `left`
// alone.
struct Program {
    std::vector<float> left;
    std::vector<float> right;
};

// Noise bursts and tones that cross full scale by up to 8 dB, with quiet gaps.
Program program() {
    // 48000 * 60 gives 2880000 frames.
    const auto frames = static_cast<std::size_t>(kRate * kSeconds);
    Program p{std::vector<float>(frames), std::vector<float>(frames)};
    // The seed is fixed, so repeated runs measure on the same noise.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.35f);
    for (std::size_t n = 0; n < frames; ++n) {
        // Every fourth stretch of 200 ms (9600 frames) is quiet at 0.05; in the others the level
        // alternates every 100 ms between 1.0 and 2.5, a step of about 8 dB. Frame 4800 gets 2.5,
        // frame 9600 gets 1.0 and frame 28800 gets 0.05. A gate or compressor therefore meets both
        // sides of its threshold many times in the minute.
        const float level = (n / 9600) % 4 == 3 ? 0.05f : 1.0f + 1.5f * static_cast<float>((n / 4800) % 2);
        const float tone = 0.5f * std::sin(2.0f * 3.14159265f * 441.0f * static_cast<float>(n) / kRate);
        p.left[n] = level * (tone + noise(rng));
        // A second draw gives this channel noise of its own, so the two sides differ and a stereo
        // processor is not fed plain mono.
        p.right[n] = level * (0.8f * tone + noise(rng));
    }
    return p;
}

// CPU seconds per second of audio of `process` over the program in blocks.
double ours(const Program& input, const std::function<void(std::span<float>, std::span<float>)>& process) {
    // The processors write over their input, so each works on its own copy; without it a later row
    // would measure the output of an earlier one.
    Program p = input;
    // The clock starts after the copy. The caller has built `process` by now, so neither the copy
    // nor the making of a processor is counted.
    const double start = bench::cpu_seconds();
    // The program divides into exactly 5625 blocks of 512 frames; the minimum below covers a
    // length that does not divide evenly.
    for (std::size_t at = 0; at < p.left.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, p.left.size() - at);
        process(std::span(p.left).subspan(at, n), std::span(p.right).subspan(at, n));
    }
    // For example, 0.3 s of CPU time over the 60 s of program gives 0.005.
    return (bench::cpu_seconds() - start) / kSeconds;
}

// Turns a step that takes one left and one right sample and returns an fx::OutputFrame into a
// function over blocks, for processors that are called sample by sample.
template <class Step>
std::function<void(std::span<float>, std::span<float>)> per_frame(Step step) {
    // The step is held by value and the lambda is mutable, so a step may change its own captures.
    // The steps in main capture their processor by reference instead, and that processor has to
    // outlive the returned function.
    return [step](std::span<float> l, std::span<float> r) mutable {
        for (std::size_t n = 0; n < l.size(); ++n) {
            const fx::OutputFrame f = step(l[n], r[n]);
            l[n] = f.left;
            r[n] = f.right;
        }
    };
}

// The two rows that use this differ in `mode` alone; gain and ceiling are the same for both.
std::function<void(std::span<float>, std::span<float>)> master(fx::GuardMode mode) {
    // std::function needs a target that can be copied, and a copy must go on with the same state,
    // so the stage sits behind a shared pointer. The wrappers below that own a processor do the
    // same.
    auto stage = std::make_shared<fx::MasterOutputStage>(fx::new_master_output_stage(kRate));
    fx::PeakGuardSettings s;
    s.mode = mode;
    s.ceiling_db = -1.0f;
    // Unity gain with a ceiling of -1 dB. The peer commands in main use the same ceiling, as
    // limit=0.891 (10^(-1/20)) and as threshold:-1.
    fx::configure_master_output_stage(*stage, 1.0f, true, s);
    return [stage](std::span<float> l, std::span<float> r) {
        // The gain comes before the limiter, so the limiter sees the level that the ceiling has to
        // hold.
        fx::ramp_master_gain(*stage, l, r);
        (void)fx::run_master_limiter(*stage, l, r, false);
    };
}

std::function<void(std::span<float>, std::span<float>)> studio_compressor() {
    // The first four figures are those given to ffmpeg's acompressor in main, where the threshold
    // of -24 dB is written as the linear 0.063.
    auto c = std::make_shared<fx::StudioCompressor>(fx::new_studio_compressor(kRate, {-24, 4, 10, 120, 6, 0}));
    fx::set_compressor_sidechain(*c, {.key_low_cut_hz = 80, .rms_blend = 0.5f});
    return [c](std::span<float> l, std::span<float> r) {
        // Left uninitialised, since the block call fills it and only the first l.size() entries
        // are read back.
        std::array<fx::CompressorFrame, kBlock> frames;
        fx::process_compressor_block(*c, l, r, frames);
        for (std::size_t n = 0; n < l.size(); ++n) {
            const fx::CompressorFrame& f = frames[n];
            // The block call delivers gains and the wet signal is formed here, each channel times
            // its own gain. crossfade_wet_frame takes that pair together with the frame's record
            // and returns what is written back.
            const auto out = fx::crossfade_wet_frame(f, {l[n] * f.gain[0], r[n] * f.gain[1]});
            l[n] = out[0];
            r[n] = out[1];
        }
    };
}

std::function<void(std::span<float>, std::span<float>)> stereo_delay() {
    auto e = std::make_shared<fx::StereoDelayEngine>(fx::new_stereo_delay_engine(1400.0f, kRate));
    // 350 and 0.35 are also the delay and decay of the aecho peer.
    fx::configure_stereo_delay_now(*e, {350, 0.35f, 0.25f, 4500, 80, false});
    return [e](std::span<float> l, std::span<float> r) { fx::render_stereo_delay_block(*e, l, r); };
}

std::function<void(std::span<float>, std::span<float>)> plate_reverb() {
    auto rv = std::make_shared<fx::DattorroReverb>(fx::new_dattorro_reverb(kRate));
    // The same 0.25 stands as the last argument of the peer's plate command.
    fx::set_reverb_mix(*rv, 0.25f);
    return [rv](std::span<float> l, std::span<float> r) { fx::process_reverb_block(*rv, l, r); };
}

std::function<void(std::span<float>, std::span<float>)> dimension_chorus() {
    auto chorus = std::make_shared<fx::DimensionChorus>(fx::new_dimension_chorus(kRate));
    fx::set_dimension_chorus_enabled(*chorus, true, {});
    return [chorus](std::span<float> l, std::span<float> r) {
        // The chorus takes its input and output as separate spans, and l and r are the output
        // here. The input is copied first, so that written samples cannot replace dry ones still
        // to be read. This copying is part of the measured time.
        std::array<float, kBlock> dry_left, dry_right;
        std::copy(l.begin(), l.end(), dry_left.begin());
        std::copy(r.begin(), r.end(), dry_right.begin());
        fx::process_dimension_chorus_block(*chorus, std::span(dry_left).first(l.size()),
                                           std::span(dry_right).first(r.size()), l, r);
    };
}

std::function<void(std::span<float>, std::span<float>)> ensemble() {
    // One instance processes one channel, so each side has its own and the state of the left never
    // reaches the right.
    auto voices = std::make_shared<std::array<fx::EnsembleVoices, 2>>(
        std::array{fx::new_ensemble_voices(kRate), fx::new_ensemble_voices(kRate)});
    return [voices](std::span<float> l, std::span<float> r) {
        fx::process_ensemble_block((*voices)[0], l);
        fx::process_ensemble_block((*voices)[1], r);
    };
}

// Keeps a graph's document and its runtime together for as long as the block function lives. The
// runtime is optional because it can be made only after the document has been prepared. Members
// are destroyed in reverse order, so the runtime goes before the document.
struct RunningGraph {
    fx::EffectGraph document;
    std::optional<fx::GraphRuntime> runtime;
};

std::function<void(std::span<float>, std::span<float>)> graph_blocks(fx::EffectGraph document) {
    auto g = std::make_shared<RunningGraph>();
    // The document is moved to its final place first and prepared there, so its address does not
    // change between preparation and the last block.
    g->document = std::move(document);
    auto prepared = fx::prepare_graph(g->document, kRate);
    // A graph that cannot be prepared ends the bench, because main does not catch this; no row is
    // printed for a graph that never ran.
    if (!prepared) throw std::runtime_error(prepared.error().message());
    g->runtime.emplace(fx::new_graph_runtime(std::move(*prepared)));
    return [g](std::span<float> l, std::span<float> r) { fx::process_graph_block(*g->runtime, l, r); };
}

// A kind's catalogue defaults in table order.
template <std::size_t N>
std::array<double, N> catalogue_defaults(fx::GraphNodeKind kind) {
    // N has to be the size of the parameter array that the processor's constructor takes. If the
    // table has fewer entries the rest stay 0, and entries past N are left out.
    std::array<double, N> values{};
    const auto specs = fx::graph_parameter_specs(kind, 0, 0);
    for (std::size_t i = 0; i < N && i < specs.size(); ++i) values[i] = specs[i].default_value;
    return values;
}

// A studio processor run over its frames through `frames` (processor,
// input frames, output frames), for the kinds that take blocks.
template <class Processor, class Frames>
std::function<void(std::span<float>, std::span<float>)> studio_blocks(Processor processor, Frames frames) {
    auto p = std::make_shared<Processor>(std::move(processor));
    return [p, frames](std::span<float> l, std::span<float> r) {
        // The processor wants left and right side by side, so the block is packed into pairs and
        // unpacked after the call. Both copies fall inside the time that `ours` measures.
        std::array<std::array<float, 2>, kBlock> block;
        for (std::size_t n = 0; n < l.size(); ++n) block[n] = {l[n], r[n]};
        // Input and output are the same span, so `frames` has to be a function that can work in
        // place.
        frames(*p, std::span(block).first(l.size()), std::span(block).first(l.size()));
        for (std::size_t n = 0; n < l.size(); ++n) {
            l[n] = block[n][0];
            r[n] = block[n][1];
        }
    };
}

// A studio processor run frame by frame through `frame` (processor, left,
// right) -> {left, right}.
template <class Processor, class Frame>
std::function<void(std::span<float>, std::span<float>)> studio_frames(Processor processor, Frame frame) {
    auto p = std::make_shared<Processor>(std::move(processor));
    return [p, frame](std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) {
            // Both samples are passed in before either result is stored, so writing l[n] cannot
            // affect the right channel of the same frame.
            const auto out = frame(*p, l[n], r[n]);
            l[n] = out[0];
            r[n] = out[1];
        }
    };
}

// Runs one node kind behind an input node. `parameters` maps parameter numbers to values that
// replace the node's own. `kind_value` is a raw 32-bit field whose reading depends on the kind:
// the echo row passes the bits of a float, the phaser row a plain 4.
std::function<void(std::span<float>, std::span<float>)> graph_node(fx::GraphNodeKind kind, std::uint8_t variant = 0,
                                                                   std::uint32_t kind_value = 0,
                                                                   std::map<std::uint8_t, double> parameters = {}) {
    return graph_blocks(fx::render::single_node_graph(kind, variant, kind_value, std::move(parameters)));
}

// Input 0 and level nodes 1..16 in a chain, the last the output.
fx::EffectGraph level_chain() {
    // Supplies the input and the first level node; the loop adds the other fifteen.
    fx::EffectGraph graph = fx::render::single_node_graph(fx::GraphNodeKind::Level, 0, 0, {});
    for (std::uint32_t id = 2; id <= 16; ++id) {
        // A copy of the last node, so kind and settings carry over and only identity and
        // connection are changed.
        fx::GraphNode node = graph.nodes.back();
        node.identity = id;
        // Replaces the copied connection, so that each node reads just the one before it: node 2
        // reads node 1, and node 16 reads node 15.
        node.connections = {{1.0, id - 1}};
        graph.nodes.push_back(node);
    }
    // The output has to be the last node for the whole chain to count. The row in main divides the
    // time by 16, so the input node's share is spread over the level nodes.
    graph.output = 16;
    return graph;
}

// Input 0, then one node of every kind 1..34 in series at its defaults; the
// last is the output.
fx::EffectGraph every_kind_chain() {
    fx::EffectGraph graph;
    // This graph is not begun from single_node_graph, so its version is set by hand.
    graph.schema_version = 18;
    // A default-constructed node serves as the input, which node 1 reads as number 0.
    fx::GraphNode input;
    graph.nodes.push_back(input);
    // The counter is the kind, the identity and the position in the chain at once, so the node of
    // kind k reads the node of kind k - 1. The kind after the last existing one is never reached,
    // and a newly added kind joins the chain without a change here.
    for (std::uint32_t k = 1; k < fx::kGraphNodeKindCount; ++k) {
        const auto kind = static_cast<fx::GraphNodeKind>(k);
        std::uint32_t kind_value = 0;
        // Echo gets the bits of the float 1400.0, not the integer 1400. Echo and Phaser receive
        // the values that their own rows use; the other kinds run with 0.
        if (kind == fx::GraphNodeKind::Echo) kind_value = std::bit_cast<std::uint32_t>(1400.0f);
        if (kind == fx::GraphNodeKind::Phaser) kind_value = 4;
        // Element 0 of the two-node graph is its input, so element 1 is the effect itself, already
        // filled with its defaults.
        fx::GraphNode node = fx::render::single_node_graph(kind, 0, kind_value, {}).nodes[1];
        node.identity = k;
        node.connections = {{1.0, k - 1}};
        graph.nodes.push_back(node);
    }
    graph.output = static_cast<std::uint32_t>(fx::kGraphNodeKindCount - 1);
    return graph;
}

// A rack module's single-effect graph at its defaults, block by block.
std::function<void(std::span<float>, std::span<float>)> single_graph(fx::SingleEffectGraph (*build)(float)) {
    // The graph is built once, here, so its construction is not part of the measured time.
    auto g = std::make_shared<fx::SingleEffectGraph>(build(kRate));
    return [g](std::span<float> l, std::span<float> r) { fx::run_graph_stereo_block(*g, l, r); };
}

// The stages in series, each over the whole block.
std::function<void(std::span<float>, std::span<float>)> in_series(
    std::vector<std::function<void(std::span<float>, std::span<float>)>> stages) {
    // A block passes through every stage before the next block begins, and each stage finds the
    // output of the one before it in the same spans.
    return [stages = std::move(stages)](std::span<float> l, std::span<float> r) {
        for (const auto& stage : stages) stage(l, r);
    };
}

// The pass-through command is run anew for every peer, straight after the peer itself, so both
// times come from about the same moment of the session.
std::optional<double> peer(const fs::path& folder, const std::string& command, const std::string& pass_through) {
    return bench::peer_share(folder, command, pass_through, kSeconds);
}

}  // namespace

int main() {
    const Program input = program();
    // The random suffix keeps two runs at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / fmt::format("fx-bench-{}", std::random_device{}());
    fs::create_directories(folder);
    const std::string raw = (folder / "program.raw").string();
    const std::string wav = (folder / "program.wav").string();
    {
        // The inner scope closes the file, and so writes out its last buffered samples, before sox
        // reads it.
        std::ofstream out(raw, std::ios::binary);
        for (std::size_t n = 0; n < input.left.size(); ++n) {
            // Left and right alternate as native 32-bit floats, the layout that the sox command
            // below is told to expect.
            const float frame[2] = {input.left[n], input.right[n]};
            out.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
    }
    // When sox is missing or fails, no peer is run at all: their figures stay empty, and the table
    // still lists our own.
    const bool ready =
        std::system(
            fmt::format("sox -r 48000 -c 2 -b 32 -e floating-point -t raw {} {} >/dev/null 2>&1", raw, wav).c_str()) ==
        0;

    fx::OutputDynamicsSettings dynamics_settings;
    dynamics_settings.compressor_enabled = 1;
    // This and the limiter below live in main because the row steps capture them by reference.
    // Each serves a single row, so that row starts from fresh state.
    fx::OutputDynamics dynamics = fx::new_output_dynamics(kRate, dynamics_settings);
    fx::TruePeakLimiterSettings limiter_settings;
    fx::TruePeakLimiter limiter = fx::new_true_peak_limiter(kRate, limiter_settings);

    // The doubled braces come out of this call as a plain {}, which the calls below fill with a
    // filter. Those calls need fmt::runtime because the format string is now a value made at run
    // time.
    const std::string ffmpeg = fmt::format("ffmpeg -v error -y -i {} -af {{}} -f f32le /dev/null", wav);
    // The 512 repeats kBlock by hand; if one changes, the other has to follow for the comparison
    // to stay at equal block sizes.
    const std::string lv2 =
        fmt::format("lv2file -i {} -o {} -b 512 --ignore-clipping {{}}", wav, (folder / "out.wav").string());
    const std::string mono = (folder / "mono.wav").string();
    // The input named here does not exist yet; it is written just before the first LADSPA peer
    // runs.
    const std::string ladspa =
        fmt::format("applyplugin {} {} /usr/lib/ladspa/{{}}", mono, (folder / "out.wav").string());
    // Each stays empty unless its peer and the pass-through run both succeed, so a missing tool
    // costs its own rows their ratio and leaves the others alone.
    std::optional<double> alimiter, dpl, acompressor, aecho, chorus, plate, equalizer, extrastereo, asoftclip, aphaser,
        agate, deesser, adynamicequalizer, mcompand, multitap_echo, flanger, tremolo, apulsator, oversampled_softclip,
        gverb;
    if (ready) {
        // 0.063 is -24 dB as a linear level: 10^(-24/20) = 0.0631.
        acompressor =
            peer(folder, fmt::format(fmt::runtime(ffmpeg), "acompressor=threshold=0.063:ratio=4:attack=10:release=120"),
                 fmt::format(fmt::runtime(ffmpeg), "anull"));
        aecho = peer(folder, fmt::format(fmt::runtime(ffmpeg), "aecho=1:1:350:0.35"),
                     fmt::format(fmt::runtime(ffmpeg), "anull"));
        // Quoted: the shell would read its bars as pipes.
        chorus = peer(
            folder, fmt::format(fmt::runtime(ffmpeg), "\"chorus=0.6:0.9:9|16|23:0.5|0.4|0.3:0.65|0.8|0.9:3.2|3|2.5\""),
            fmt::format(fmt::runtime(ffmpeg), "anull"));
        // applyplugin reads 16-bit files; the plate takes one input channel.
        if (std::system(fmt::format("sox {} -b 16 {} remix - >/dev/null 2>&1", wav, mono).c_str()) == 0) {
            // This block is skipped when the mono file could not be made, which leaves only the
            // plate and the gverb room without a figure. The amplifier run has the same program
            // start, file reading and writing, so the subtraction leaves the effect's own work.
            plate = peer(folder, fmt::format(fmt::runtime(ladspa), "plate_1423.so plate 4.255 0.25 0.25"),
                         fmt::format(fmt::runtime(ladspa), "amp.so amp_mono 1"));
            // A small room: 20 m, 2.1 s, the dry signal at full level.
            gverb = peer(folder, fmt::format(fmt::runtime(ladspa), "gverb_1216.so gverb 20 2.1 0.5 0.75 0 -6 -12"),
                         fmt::format(fmt::runtime(ladspa), "amp.so amp_mono 1"));
        }
        // Only the text of the command is shared by the peers below; it is still run once for each
        // of them.
        const std::string anull = fmt::format(fmt::runtime(ffmpeg), "anull");
        // Centre 1000 Hz, Q 0.707 and a gain of 6 dB are also the settings of the graph's filter
        // row.
        equalizer = peer(folder, fmt::format(fmt::runtime(ffmpeg), "equalizer=f=1000:t=q:w=0.707:g=6"), anull);
        // The factor 1.5 is also given to the graph's stereo imager.
        extrastereo = peer(folder, fmt::format(fmt::runtime(ffmpeg), "extrastereo=m=1.5"), anull);
        asoftclip = peer(folder, fmt::format(fmt::runtime(ffmpeg), "asoftclip=type=tanh"), anull);
        aphaser = peer(folder, fmt::format(fmt::runtime(ffmpeg), "aphaser"), anull);
        // The pattern delay's four sounding taps at its 360 ms base.
        multitap_echo =
            peer(folder, fmt::format(fmt::runtime(ffmpeg), "\"aecho=1:1:180|270|360|540:0.84|0.39|0.53|0.26\""), anull);
        flanger =
            peer(folder, fmt::format(fmt::runtime(ffmpeg), "flanger=delay=3.8:depth=2.9:regen=50:speed=0.24"), anull);
        tremolo = peer(folder, fmt::format(fmt::runtime(ffmpeg), "tremolo=f=3.8:d=0.55"), anull);
        apulsator = peer(folder, fmt::format(fmt::runtime(ffmpeg), "apulsator=hz=0.8:amount=0.55"), anull);
        // Kept apart from the plain asoftclip figure, which stands beside the graph's drive row;
        // this one stands beside the saturation and harmonic drive rows.
        oversampled_softclip =
            peer(folder, fmt::format(fmt::runtime(ffmpeg), "asoftclip=type=tanh:oversample=4"), anull);
        // The expander's defaults: threshold -40 dBFS, ratio 3, knee 6 dB,
        // range -30 dB, attack 0.8 ms, release 90 ms.
        agate =
            peer(folder,
                 fmt::format(fmt::runtime(ffmpeg),
                             "agate=threshold=0.01:ratio=3:range=0.0316:knee=2:attack=0.8:release=90:detection=peak"),
                 fmt::format(fmt::runtime(ffmpeg), "anull"));
        deesser = peer(folder, fmt::format(fmt::runtime(ffmpeg), "deesser=i=0.5:m=0.5:f=0.5"),
                       fmt::format(fmt::runtime(ffmpeg), "anull"));
        // The dynamic equaliser's defaults: 2800 Hz, Q 2, threshold -24 dBFS
        // (0.063), ratio 2.5, cut of at most 6 dB.
        adynamicequalizer = peer(folder,
                                 fmt::format(fmt::runtime(ffmpeg),
                                             "adynamicequalizer=threshold=0.063:dfrequency=2800:dqfactor=2:"
                                             "tfrequency=2800:tqfactor=2:attack=8:release=110:ratio=2.5:range=6"),
                                 fmt::format(fmt::runtime(ffmpeg), "anull"));
        // The multiband defaults: crossovers 180 and 2800 Hz; thresholds -24,
        // -22 and -26 dBFS at ratios 2.5, 2 and 2.5; knee 6 dB. Quoted, with
        // the commas escaped for ffmpeg's filter parser.
        mcompand = peer(folder,
                        fmt::format(fmt::runtime(ffmpeg),
                                    "\"mcompand=0.024\\,0.16 6 -90/-90\\,-24/-24\\,0/-14.4 180 | "
                                    "0.012\\,0.11 6 -90/-90\\,-22/-22\\,0/-11 2800 | "
                                    "0.004\\,0.075 6 -90/-90\\,-26/-26\\,0/-15.6 22000\""),
                        fmt::format(fmt::runtime(ffmpeg), "anull"));
        // This figure serves several rows: the output dynamics, alone and as a graph, and the live
        // master stage.
        alimiter = peer(folder, fmt::format(fmt::runtime(ffmpeg), "alimiter=limit=0.891:attack=5:release=60"),
                        fmt::format(fmt::runtime(ffmpeg), "anull"));
        // Stands beside the true-peak limiter, the master stage in true-peak mode and the graph's
        // limiter.
        dpl = peer(folder,
                   fmt::format(fmt::runtime(lv2), "-p truepeak:1 -p threshold:-1 http://gareus.org/oss/lv2/dpl#stereo"),
                   fmt::format(fmt::runtime(lv2), "http://gareus.org/oss/lv2/balance"));
    }

    using K = fx::GraphNodeKind;
    // The names are bare pointers, so their text has to last until the table is printed. String
    // literals do; the names composed at run time are kept in graph_names. The peer's figure is a
    // copy, so changing the variable later would not change the row.
    struct Row {
        const char* name;
        double ours;
        const char* peer_name;
        std::optional<double> peer;
    };
    // Building this list is the measurement: every call of `ours` in it runs a processor over the
    // whole program. The entries of a braced list are evaluated from first to last, so the
    // processors run one at a time and in the order of the table.
    std::vector<Row> rows = {
        {"studio compressor", ours(input, studio_compressor()), "ffmpeg acompressor", acompressor},
        {"stereo delay engine", ours(input, stereo_delay()), "ffmpeg aecho", aecho},
        {"plate reverb", ours(input, plate_reverb()), "swh plate (applyplugin)", plate},
        {"dimension chorus", ours(input, dimension_chorus()), "ffmpeg chorus", chorus},
        {"ensemble voices", ours(input, ensemble()), "ffmpeg chorus", chorus},
        {"output dynamics (compressor on)",
         ours(input, per_frame([&](float l, float r) { return fx::process_output_dynamics(dynamics, l, r); })),
         "ffmpeg alimiter", alimiter},
        {"true-peak limiter",
         ours(input, per_frame([&](float l, float r) { return fx::true_peak_limiter_sample(limiter, l, r); })),
         "x42 dpl (true peak)", dpl},
        {"master stage, live", ours(input, master(fx::GuardMode::Live)), "ffmpeg alimiter", alimiter},
        {"master stage, true peak", ours(input, master(fx::GuardMode::TruePeak)), "x42 dpl (true peak)", dpl},
        {"graph: level and balance", ours(input, graph_node(K::LevelBalance, 0, 0, {{1, 0.3}})), "none", {}},
        {"graph: level", ours(input, graph_node(K::Level, 0, 0, {{0, 0.5}})), "none", {}},
        {"graph: filter (peak)", ours(input, graph_node(K::Filter, 0, 0, {{2, 1000}, {3, 6}, {4, 0.707}})),
         "ffmpeg equalizer", equalizer},
        {"graph: echo", ours(input, graph_node(K::Echo, 0, std::bit_cast<std::uint32_t>(1400.0f))), "ffmpeg aecho",
         aecho},
        {"graph: plate reverb", ours(input, graph_node(K::PlateReverb)), "swh plate (applyplugin)", plate},
        {"graph: stereo imager", ours(input, graph_node(K::StereoImager, 0, 0, {{14, 1.5}})), "ffmpeg extrastereo",
         extrastereo},
        {"graph: output dynamics", ours(input, graph_node(K::OutputDynamics, 0, 0, {{15, 1}})), "ffmpeg alimiter",
         alimiter},
        {"graph: compressor", ours(input, graph_node(K::Compressor, 0, 0, {{16, -24}})), "ffmpeg acompressor",
         acompressor},
        {"graph: drive (tanh)", ours(input, graph_node(K::Drive, 1)), "ffmpeg asoftclip", asoftclip},
        {"graph: chorus", ours(input, graph_node(K::Chorus)), "ffmpeg chorus", chorus},
        {"graph: phaser", ours(input, graph_node(K::Phaser, 0, 4)), "ffmpeg aphaser", aphaser},
        {"graph: runtime per node (16 levels)", ours(input, graph_blocks(level_chain())) / 16.0, "none", {}},
        {"expander",
         ours(input, studio_frames(fx::new_expander(kRate, 0, catalogue_defaults<16>(fx::GraphNodeKind::Expander)),
                                   fx::expander_frame)),
         "ffmpeg agate", agate},
        {"de-esser",
         ours(input, studio_frames(fx::new_de_esser(kRate, catalogue_defaults<13>(fx::GraphNodeKind::DeEsser)),
                                   fx::de_esser_frame)),
         "ffmpeg deesser", deesser},
        {"dynamic equaliser",
         ours(input,
              studio_frames(fx::new_dynamic_equalizer(kRate, catalogue_defaults<13>(fx::GraphNodeKind::DynamicEq)),
                            fx::dynamic_eq_frame)),
         "ffmpeg adynamicequalizer", adynamicequalizer},
        {"envelope filter",
         ours(input,
              studio_frames(fx::new_envelope_filter(kRate, catalogue_defaults<18>(fx::GraphNodeKind::EnvelopeFilter)),
                            fx::envelope_filter_frame)),
         "none", std::nullopt},
        {"multiband compressor",
         ours(input,
              studio_blocks(fx::new_multiband_compressor(kRate, catalogue_defaults<32>(fx::GraphNodeKind::Multiband)),
                            fx::process_multiband_frames)),
         "ffmpeg mcompand", mcompand},
        {"transient shaper",
         ours(input,
              studio_frames(fx::new_transient_shaper(kRate, catalogue_defaults<8>(fx::GraphNodeKind::TransientShaper)),
                            fx::process_transient_shaper_frame)),
         "none", std::nullopt},
        {"resonance suppressor",
         ours(input, studio_frames(fx::new_resonance_suppressor(fx::resonance_layout(kRate),
                                                                catalogue_defaults<11>(fx::GraphNodeKind::Resonance)),
                                   fx::process_resonance_frame)),
         "none", std::nullopt},
        {"octave generator",
         ours(input, studio_frames(fx::new_octave_generator(kRate, catalogue_defaults<15>(fx::GraphNodeKind::Octave)),
                                   fx::process_octave_frame)),
         "none", std::nullopt},
        {"pattern delay",
         ours(input, studio_blocks(fx::new_pattern_delay(*fx::delay_line_layout(fx::kPatternDelayMaximumMs, kRate),
                                                         catalogue_defaults<38>(K::PatternDelay)),
                                   [](fx::PatternDelay& d, auto in, auto out) {
                                       // The library call takes a further argument that
                                       // studio_blocks does not pass, so a lambda adds the
                                       // constant. The rows below that end in 120.0 are wrapped
                                       // for the same reason.
                                       fx::process_pattern_delay_frames(d, in, out, 120.0);
                                   })),
         "ffmpeg aecho (4 taps)", multitap_echo},
        {"studio stereo delay",
         ours(input,
              studio_frames(fx::new_studio_stereo_delay(*fx::delay_line_layout(fx::kStudioStereoDelayMaximumMs, kRate),
                                                        catalogue_defaults<15>(K::StereoDelay)),
                            [](fx::StudioStereoDelay& d, float l, float r) {
                                // Called frame by frame, unlike the pattern delay above, so the
                                // pair it returns goes through studio_frames.
                                return fx::process_studio_stereo_delay_frame(d, l, r, 120.0);
                            })),
         "ffmpeg aecho", aecho},
        {"room",
         ours(input,
              studio_blocks(fx::room_new(*fx::room_layout(kRate), catalogue_defaults<13>(K::Room)),
                            fx::room_process_frames)),
         "swh gverb (applyplugin)", gverb},
        {"acoustic room",
         ours(input,
              studio_blocks(fx::acoustic_room_new(*fx::room_layout(kRate), catalogue_defaults<18>(K::AcousticRoom)),
                            fx::room_process_frames)),
         "swh gverb (applyplugin)", gverb},
        {"stereo detune",
         ours(input, studio_frames(fx::stereo_detune_new(*fx::delay_line_layout(fx::kStereoDetuneMaximumMs, kRate),
                                                         catalogue_defaults<17>(K::StereoDetune)),
                                   fx::stereo_detune_process)),
         "none", std::nullopt},
        {"flanger",
         ours(input, studio_frames(fx::flanger_new(*fx::delay_line_layout(fx::kFlangerMaximumMs, kRate),
                                                   catalogue_defaults<8>(K::Flanger)),
                                   fx::flanger_process)),
         "ffmpeg flanger", flanger},
        {"rotary speaker",
         ours(input,
              studio_frames(fx::rotary_speaker_new(*fx::rotary_layout(kRate), catalogue_defaults<18>(K::RotarySpeaker)),
                            fx::rotary_speaker_process)),
         "none", std::nullopt},
        {"stereo phaser",
         ours(input, studio_frames(fx::stereo_phaser_new(kRate, catalogue_defaults<16>(K::StereoPhaser)),
                                   [](fx::StereoPhaser& p, float l, float r) {
                                       return fx::stereo_phaser_process(p, l, r, 120.0);
                                   })),
         "ffmpeg aphaser", aphaser},
        {"harmonic tremolo",
         ours(input, studio_frames(fx::new_harmonic_tremolo(kRate, catalogue_defaults<17>(K::HarmonicTremolo)),
                                   [](fx::HarmonicTremolo& t, float l, float r) {
                                       return fx::harmonic_tremolo_frame(t, l, r, 120.0);
                                   })),
         "ffmpeg tremolo", tremolo},
        {"stereo motion, tremolo",
         ours(input, studio_frames(fx::new_stereo_motion(kRate, fx::StereoMotionForm::Tremolo,
                                                         catalogue_defaults<7>(K::StereoMotionTremolo)),
                                   [](fx::StereoMotion& m, float l, float r) {
                                       // Both motion rows call this same function; the form given
                                       // at construction, Tremolo or AutoPan, is what tells them
                                       // apart, and each has its own peer.
                                       return fx::process_stereo_motion_frame(m, l, r, 120.0);
                                   })),
         "ffmpeg tremolo", tremolo},
        {"stereo motion, auto-pan",
         ours(input, studio_frames(fx::new_stereo_motion(kRate, fx::StereoMotionForm::AutoPan,
                                                         catalogue_defaults<7>(K::StereoMotionAutoPan)),
                                   [](fx::StereoMotion& m, float l, float r) {
                                       return fx::process_stereo_motion_frame(m, l, r, 120.0);
                                   })),
         "ffmpeg apulsator", apulsator},
        {"saturation",
         ours(input, studio_blocks(fx::new_saturation(kRate, catalogue_defaults<8>(K::Saturation)),
                                   fx::process_saturation_frames)),
         "ffmpeg asoftclip (4x)", oversampled_softclip},
        {"harmonic drive",
         ours(input, studio_blocks(fx::new_harmonic_drive(kRate, catalogue_defaults<21>(K::HarmonicDrive)),
                                   fx::process_harmonic_drive_frames)),
         "ffmpeg asoftclip (4x)", oversampled_softclip},
    };
    // Every studio kind as a two-node graph, beside its processor's peer.
    const std::pair<K, std::optional<double>*> graph_peers[] = {
        {K::StereoDelay, &aecho},
        {K::Room, &gverb},
        {K::DeEsser, &deesser},
        {K::TransientShaper, nullptr},
        {K::StereoMotionTremolo, &tremolo},
        {K::StereoMotionAutoPan, &apulsator},
        {K::Flanger, &flanger},
        {K::Saturation, &oversampled_softclip},
        {K::StereoChorus, &chorus},
        {K::Limiter, &dpl},
        {K::DynamicEq, &adynamicequalizer},
        {K::Multiband, &mcompand},
        {K::Expander, &agate},
        {K::RotarySpeaker, nullptr},
        {K::StereoPhaser, &aphaser},
        {K::AcousticRoom, &gverb},
        {K::PatternDelay, &multitap_echo},
        {K::HarmonicDrive, &oversampled_softclip},
        {K::Resonance, nullptr},
        {K::Octave, nullptr},
        {K::StereoDetune, nullptr},
        {K::HarmonicTremolo, &tremolo},
        {K::EnvelopeFilter, nullptr},
    };
    // Runs parallel to graph_peers: entry i names the peer of kind i, so the two lists need the
    // same length and order. Entry 16, for example, pairs PatternDelay with the four-tap aecho. A
    // null figure there goes with "none" here.
    const char* peer_names[] = {
        "ffmpeg aecho",
        "swh gverb (applyplugin)",
        "ffmpeg deesser",
        "none",
        "ffmpeg tremolo",
        "ffmpeg apulsator",
        "ffmpeg flanger",
        "ffmpeg asoftclip (4x)",
        "ffmpeg chorus",
        "x42 dpl (true peak)",
        "ffmpeg adynamicequalizer",
        "ffmpeg mcompand",
        "ffmpeg agate",
        "none",
        "ffmpeg aphaser",
        "swh gverb (applyplugin)",
        "ffmpeg aecho (4 taps)",
        "ffmpeg asoftclip (4x)",
        "none",
        "none",
        "none",
        "ffmpeg tremolo",
        "none",
    };
    std::vector<std::string> graph_names;  // outlives the rows that point into it
    // The rows will hold pointers into these strings, and a short string keeps its text inside the
    // string object, so moving the objects would leave such a pointer dangling. The space is
    // reserved up front, and all names are added before the second loop takes the first pointer.
    graph_names.reserve(std::size(graph_peers));
    for (const auto& [kind, peer_figure] : graph_peers) {
        // The layout is planned only to look up the kind's name; if that fails, the row is
        // labelled with "?" and still measured.
        const auto layout = fx::plan_studio_layout(kind, 0, kRate);
        graph_names.push_back(fmt::format("graph {}: {}", static_cast<unsigned>(kind),
                                          layout ? fx::studio_kind_name(layout->studio_kind) : "?"));
    }
    // Starts only when graph_names is complete, since from here on the vector must not grow.
    for (std::size_t i = 0; i < std::size(graph_peers); ++i) {
        const auto& [kind, peer_figure] = graph_peers[i];
        // A row ends up without a figure in two ways: the kind has no peer (null pointer), or its
        // peer could not be run (empty value behind the pointer).
        rows.push_back({graph_names[i].c_str(), ours(input, graph_node(kind)), peer_names[i],
                        peer_figure ? *peer_figure : std::nullopt});
    }
    // The builder is passed as a function, and single_graph calls it with kRate.
    rows.push_back({"single graph: dynamic EQ", ours(input, single_graph(fx::new_dynamic_eq_graph)),
                    "ffmpeg adynamicequalizer", adynamicequalizer});
    rows.push_back(
        {"single graph: expander", ours(input, single_graph(fx::new_expander_graph)), "ffmpeg agate", agate});
    rows.push_back({"single graph: acoustic room", ours(input, single_graph(fx::new_acoustic_room_graph)),
                    "swh gverb (applyplugin)", gverb});
    rows.push_back({"single graph: resonance", ours(input, single_graph(fx::new_resonance_graph)), "none", {}});
    rows.push_back({"single graph: stereo detune", ours(input, single_graph(fx::new_stereo_detune_graph)), "none", {}});

    // The whole library in series: the rack's own processors, then a graph of
    // every node kind; beside it the sum of the peers of the kinds that have one.
    fx::TruePeakLimiter chain_limiter = fx::new_true_peak_limiter(kRate, limiter_settings);
    // New instances, because the limiter and dynamics used by the rows above still hold the state
    // left by their own run over the program.
    fx::OutputDynamics chain_dynamics = fx::new_output_dynamics(kRate, dynamics_settings);
    // One measurement of the whole chain, not a sum of the rows above: each stage works on what
    // the earlier ones put out. The fresh wrappers made here start from their initial state.
    const double chain =
        ours(input,
             in_series({studio_compressor(), stereo_delay(), plate_reverb(), dimension_chorus(), ensemble(),
                        per_frame([&](float l, float r) { return fx::process_output_dynamics(chain_dynamics, l, r); }),
                        per_frame([&](float l, float r) { return fx::true_peak_limiter_sample(chain_limiter, l, r); }),
                        master(fx::GuardMode::TruePeak), graph_blocks(every_kind_chain())}));
    // Empty until a first peer is added, so a run without any peer prints n/a and not a sum of 0.
    std::optional<double> peer_sum;
    // One entry for each stage that has a peer, so a figure appears as often as its effect does in
    // the chain. The first eight, up to the second dpl, belong to the rack's processors; the nine
    // after them belong to the basic graph kinds, from the filter to the phaser. A stage added to
    // the chain needs its entry here.
    for (const std::optional<double>* figure :
         {&acompressor, &aecho, &plate, &chorus, &chorus, &alimiter, &dpl, &dpl, &equalizer, &aecho, &plate,
          &extrastereo, &alimiter, &acompressor, &asoftclip, &chorus, &aphaser}) {
        // A peer that was not measured is passed over, so the sum covers just the figures that
        // exist.
        if (*figure) peer_sum = peer_sum.value_or(0.0) + **figure;
    }
    // Adds the studio kinds of the every-kind graph. The pointer is tested before the value behind
    // it, since kinds without a peer hold null.
    for (const auto& [kind, peer_figure] : graph_peers) {
        if (peer_figure != nullptr && *peer_figure) peer_sum = peer_sum.value_or(0.0) + **peer_figure;
    }
    rows.push_back({"whole library in series", chain, "sum of the peers", peer_sum});
    fmt::print("CPU seconds per second of audio, 48 kHz stereo, {}-frame blocks, {} s of program\n", kBlock, kSeconds);
    // The ratio is speed: above 1 ours is faster.
    fmt::print("{:<34} {:>10}  {:<22} {:>10}  {:>12}\n", "processor", "ours", "peer", "peer", "peer / ours");
    for (const Row& row : rows) {
        // Five decimals, because a cheap processor costs only a tiny part of a second per second
        // of audio.
        const std::string peer_text = row.peer ? fmt::format("{:.5f}", *row.peer) : "n/a";
        // A peer at 0.02 beside ours at 0.005 gives 4.00. The test for zero matters because a very
        // cheap processor can finish within one tick of the CPU clock, and the division would then
        // have no finite result.
        const std::string ratio = row.peer && row.ours > 0.0 ? fmt::format("{:.2f}", *row.peer / row.ours) : "n/a";
        fmt::print("{:<34} {:>10.5f}  {:<22} {:>10}  {:>12}\n", row.name, row.ours, row.peer_name, peer_text, ratio);
    }
    // With an error code the removal reports a failure instead of throwing, so a leftover file
    // cannot turn a finished run into a failed one.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
