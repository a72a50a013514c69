// Runs one mono LV2 plug-in over a raw file of native floats in fixed blocks,
// as a host would, and prints the CPU seconds its run calls took. The peer
// side of the rack benchmarks: the plug-in sees the same block size as the
// rack, and the figure holds neither file reading nor writing.
//
// Usage: lv2-block-host <rate> <block frames> <input.raw> <output.raw> <plugin uri>
// Control inputs take their default values; atom inputs get empty sequences.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Size in bytes of one atom port's buffer, header included. It must stay a multiple of 8, since
// the buffer is allocated as 64-bit words: 8192 / 8 = 1024 of them.
constexpr std::size_t kAtomCapacity = 8192;

// URIs mapped to numbers in order of first use, from 1.
struct UridTable {
    std::vector<std::string> uris;
    // A static function with C linkage types, so the handle carries the table. The first URI gets
    // 1 and a repeated one gets its old number; 0 is never handed out, as LV2 reserves it for a
    // failed mapping.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& self = *static_cast<UridTable*>(handle);
        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        self.uris.emplace_back(uri);
        return static_cast<LV2_URID>(self.uris.size());
    }
};

// Process CPU time counts the work of all threads but no time spent waiting. Its zero point means
// nothing here, so callers use the difference of two readings.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<float> read_raw(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // The stream was opened at its end, so tellg gives the byte count. The division drops a
    // trailing partial sample: 10 bytes make 2 floats.
    std::vector<float> samples(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

int fail(const char* what) {
    std::fprintf(stderr, "lv2-block-host: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return fail("usage: lv2-block-host <rate> <block frames> <input.raw> <output.raw> <plugin uri>");
    const double rate = std::atof(argv[1]);
    const long block = std::atol(argv[2]);
    // atof and atol give 0 for text that is no number, so this range check refuses that too.
    if (rate < 8000.0 || block < 1 || block > 65536) return fail("bad rate or block size");
    std::vector<float> signal = read_raw(argv[3]);
    if (signal.empty()) return fail("the input file is empty or unreadable");

    // The world owns the plug-in descriptions, so it has to outlive `plugin`; the unique_ptr also
    // frees it on the early returns below.
    std::unique_ptr<LilvWorld, decltype(&lilv_world_free)> world(lilv_world_new(), lilv_world_free);
    lilv_world_load_all(world.get());
    LilvNode* uri = lilv_new_uri(world.get(), argv[5]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) return fail("no such plug-in");

    // The plug-in may keep the pointer to the map feature after instantiation, so the table, the
    // map and the feature live in main until the instance is freed.
    UridTable urids;
    LV2_URID_Map map{&urids, UridTable::map};
    LV2_Feature map_feature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&map_feature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) return fail("the plug-in did not instantiate");

    LilvNode* audio = lilv_new_uri(world.get(), LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world.get(), LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(world.get(), LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world.get(), LV2_CORE__InputPort);
    LilvNode* optional = lilv_new_uri(world.get(), LV2_CORE__connectionOptional);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // One slot per port, indexed by port number. Ports are connected by address, so neither this
    // vector nor the two audio blocks may be resized once the loop below has run.
    std::vector<float> controls(ports, 0.0f);
    std::vector<float> in_block(static_cast<std::size_t>(block)), out_block(static_cast<std::size_t>(block));
    // Atom buffers as 64-bit words, as the atom alignment asks.
    std::vector<std::vector<std::uint64_t>> atoms;
    std::vector<std::pair<LV2_Atom*, bool>> atom_ports;  // buffer, is input
    int audio_in = 0, audio_out = 0;
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool is_input = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio)) {
            // A second audio port in the same direction stops here; a missing one is caught after
            // the loop, when both counts must be exactly 1.
            if ((is_input ? audio_in : audio_out) > 0) return fail("the plug-in is not mono");
            ++(is_input ? audio_in : audio_out);
            lilv_instance_connect_port(instance, i, is_input ? in_block.data() : out_block.data());
        } else if (lilv_port_is_a(plugin, port, control)) {
            LilvNode* fallback = nullptr;
            lilv_port_get_range(plugin, port, &fallback, nullptr, nullptr);
            // A control port without a default keeps the 0.0 its slot began with.
            if (fallback != nullptr) controls[i] = lilv_node_as_float(fallback);
            lilv_node_free(fallback);
            lilv_instance_connect_port(instance, i, &controls[i]);
        } else if (lilv_port_is_a(plugin, port, atom)) {
            atoms.emplace_back(kAtomCapacity / sizeof(std::uint64_t), 0);
            // This pointer stays valid when `atoms` grows, because moving an inner vector keeps
            // its heap storage.
            auto* buffer = reinterpret_cast<LV2_Atom*>(atoms.back().data());
            atom_ports.emplace_back(buffer, is_input);
            lilv_instance_connect_port(instance, i, buffer);
        } else if (!lilv_port_has_property(plugin, port, optional)) {
            return fail("the plug-in has a port of a kind this host does not serve");
        }
    }
    if (audio_in != 1 || audio_out != 1) return fail("the plug-in is not mono");
    // Mapped through the table the plug-in was given, so both sides hold the same numbers for
    // these types, whichever asked first.
    const LV2_URID sequence = UridTable::map(&urids, LV2_ATOM__Sequence);
    const LV2_URID chunk = UridTable::map(&urids, LV2_ATOM__Chunk);

    lilv_instance_activate(instance);
    double spent = 0.0;
    // The last block may be short: 1000 samples in blocks of 256 run as 256, 256, 256 and 232. The
    // tail of in_block then still holds older samples, but the plug-in is told only n frames.
    for (std::size_t at = 0; at < signal.size(); at += static_cast<std::size_t>(block)) {
        const std::size_t n = std::min(static_cast<std::size_t>(block), signal.size() - at);
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), n, in_block.begin());
        for (auto& [buffer, is_input] : atom_ports) {
            // An empty event sequence in, room for the plug-in's events out.
            buffer->size = is_input ? sizeof(LV2_Atom_Sequence_Body) : kAtomCapacity - sizeof(LV2_Atom);
            buffer->type = is_input ? sequence : chunk;
            if (is_input) reinterpret_cast<LV2_Atom_Sequence*>(buffer)->body = {0, 0};
        }
        // Only the run call sits between the two clock readings; the copies and the atom setup
        // stay outside the figure.
        const double start = cpu_seconds();
        lilv_instance_run(instance, static_cast<std::uint32_t>(n));
        spent += cpu_seconds() - start;
        // The output replaces input that has already been copied out, so one buffer serves both.
        // The file written is as long as the input, with any delay of the plug-in left in.
        std::copy_n(out_block.begin(), n, signal.begin() + static_cast<std::ptrdiff_t>(at));
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* node : {audio, control, atom, input, optional}) lilv_node_free(node);

    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(signal.data()), static_cast<std::streamsize>(signal.size() * sizeof(float)));
    if (!out) return fail("the output file could not be written");
    std::printf("%.6f\n", spent);
    return 0;
}
