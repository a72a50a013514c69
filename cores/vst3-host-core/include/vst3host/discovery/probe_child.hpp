#pragma once
// The probe child's side: the reply channel, the two requests it answers,
// and the reply written to the channel. The application's entry runs these
// before anything else starts when its arguments ask for a probe.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/reply_channel.hpp"
#include "vst3host/discovery/probe_reply.hpp"
#include "vst3host/host_error.hpp"

namespace vst3host {

// [main-thread, before any module is loaded] Standard output taken over as
// the reply channel, so that what plug-ins print goes to standard error.
// Error: kind 54 "missing plug-in scan channel" when standard output is not
// a pipe (nothing is changed then).
[[nodiscard]] std::expected<platform::ReplyChannel, Vst3HostError> open_scan_channel();

// "--vst3-probe": the audio classes of `module_path`, loaded in this
// process, recorded with `bundle_path`; a failure as "Err" with its message.
ClassesReply probe_classes(const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);

// "--vst3-presets": the factory presets of class `uid_text` of
// `module_path`, created with `host_name` at `sample_rate` with blocks of
// `block_frames` and released afterwards; a failure as "Err" with its
// message (the class id as given for a class that is not found).
PresetsReply probe_presets(const std::filesystem::path& bundle_path, const std::filesystem::path& module_path,
                           std::string_view uid_text, std::string_view host_name, double sample_rate,
                           std::uint64_t block_frames);

// The exit code of a probe child: opens the scan channel, runs the request
// and writes its reply. 0 once the reply was written, "Ok" or "Err"; 1 when
// the channel cannot be opened (nothing written), the reply cannot be
// serialised or writing it fails.
int answer_classes_probe(const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);
int answer_presets_probe(const std::filesystem::path& bundle_path, const std::filesystem::path& module_path,
                         std::string_view uid_text, std::string_view host_name, double sample_rate,
                         std::uint64_t block_frames);

}  // namespace vst3host
