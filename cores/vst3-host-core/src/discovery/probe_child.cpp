/*
 * Answers a probe of one plug-in by writing a single reply to a channel taken from standard
 * output. The reply holds either the bundle's classes or the presets of one class. A probe that
 * fails is still a proper reply, carrying the error message, so the exit code speaks only for the
 * channel and the encoding.
 */
#include "vst3host/discovery/probe_child.hpp"

#include <algorithm>
#include <limits>

#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/discovery/bundle_scan.hpp"
#include "vst3host/model/class_uid.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

// Opens the channel before anything runs, then writes what `answer` gives.
template <class Answer>
int answer_on_channel(Answer answer) {
    auto channel = open_scan_channel();
    if (!channel) return 1;
    const auto text = write_reply(answer());
    if (!text) return 1;
    // The exit code is 0 only when the whole reply was written, even if that reply carries an
    // error.
    return channel->write_all(*text) ? 0 : 1;
}

std::expected<PluginPresetCatalog, Vst3HostError> read_presets(const fs::path& bundle_path, const fs::path& module_path,
                                                               std::string_view uid_text, std::string_view host_name,
                                                               double sample_rate, std::uint64_t block_frames) {
    // The uid is parsed before the module is loaded, so malformed text is refused without running
    // plug-in code.
    auto uid = parse_uid_text(uid_text);
    if (!uid) return std::unexpected(std::move(uid.error()));
    auto module = load_shared_module(module_path);
    if (!module) return std::unexpected(std::move(module.error()));
    auto classes = list_audio_classes((*module)->factory(), bundle_path, module_path, std::nullopt);
    if (!classes) return std::unexpected(std::move(classes.error()));
    // The record points into the class list, which must stay unchanged while the record is in use.
    const ClassRecord* record = find_class_by_uid(*classes, *uid);
    if (record == nullptr) return std::unexpected(Vst3HostError::class_not_found(std::string(uid_text)));
    // Caps instead of cutting off high bits. Where size_t has 32 bits, 4294967808 would otherwise
    // shrink to 512; here it becomes 4294967295.
    const auto block = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_frames, std::numeric_limits<std::size_t>::max()));
    auto processor = create_hosted_processor(*module, *record, host_name, sample_rate, block);
    if (!processor) return std::unexpected(std::move(processor.error()));
    // The processor is held in a local until the lists are read, because both interfaces passed
    // here come from its plug-in.
    auto presets =
        read_program_lists(processor->plugin->component(), processor->plugin->controller(), kProbeProgramLimit);
    if (!presets) return std::unexpected(std::move(presets.error()));
    // The presets are moved into the catalog, which is all that outlives this function; the
    // processor and module references are dropped on return.
    return PluginPresetCatalog{std::move(*presets)};
}

}  // namespace

// Taking the channel can fail, and that becomes an I/O error here; answer_on_channel then exits
// without probing.
std::expected<platform::ReplyChannel, Vst3HostError> open_scan_channel() {
    auto channel = platform::ReplyChannel::take_standard_output();
    if (!channel) return std::unexpected(Vst3HostError::io("missing plug-in scan channel"));
    return std::move(*channel);
}

ClassesReply probe_classes(const fs::path& bundle_path, const fs::path& module_path) {
    auto records = inspect_bundle_classes(bundle_path, module_path);
    // The message takes the place of the class list under the same reply version, so the reader
    // must check which of the two it got.
    if (!records) return {kReplyVersion, records.error().message()};
    std::vector<FactoryClass> classes;
    classes.reserve(records->size());
    // Each record is moved from, so the list must not be read after this loop.
    for (ClassRecord& record : *records) classes.push_back(class_to_factory_class(std::move(record)));
    return {kReplyVersion, std::move(classes)};
}

// Turns a failure at any step of read_presets into a reply with its message, in the same form as
// probe_classes.
PresetsReply probe_presets(const fs::path& bundle_path, const fs::path& module_path, std::string_view uid_text,
                           std::string_view host_name, double sample_rate, std::uint64_t block_frames) {
    auto catalog = read_presets(bundle_path, module_path, uid_text, host_name, sample_rate, block_frames);
    if (!catalog) return {kReplyVersion, catalog.error().message()};
    return {kReplyVersion, std::move(*catalog)};
}

int answer_classes_probe(const fs::path& bundle_path, const fs::path& module_path) {
    return answer_on_channel([&] { return probe_classes(bundle_path, module_path); });
}

int answer_presets_probe(const fs::path& bundle_path, const fs::path& module_path, std::string_view uid_text,
                         std::string_view host_name, double sample_rate, std::uint64_t block_frames) {
    // The lambda captures by reference, which holds because it is run before this call returns.
    return answer_on_channel(
        [&] { return probe_presets(bundle_path, module_path, uid_text, host_name, sample_rate, block_frames); });
}

}  // namespace vst3host
