#pragma once
// The one JSON document a probe child answers with: {"version":1,"result":
// {"Ok": payload}} or {"version":1,"result":{"Err": text}}, written compact,
// and read strictly (a repeated or unknown member fails; [version, result]
// is read too).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/error.hpp"
#include "vst3host/discovery/plugin_presets.hpp"
#include "vst3host/model/class_record.hpp"

namespace vst3host {

inline constexpr std::uint8_t kReplyVersion = 1;
// Serialised replies longer than this are replaced by the size-limit reply.
inline constexpr std::size_t kReplySizeLimit = 4'194'304;

// The payload on success, or the failure's message.
template <class Payload>
struct Reply {
    std::uint8_t version = kReplyVersion;
    std::variant<Payload, std::string> result;

    friend bool operator==(const Reply&, const Reply&) = default;
};
// "--vst3-probe": the module's audio classes in list order.
using ClassesReply = Reply<std::vector<FactoryClass>>;
// "--vst3-presets": the class's factory presets.
using PresetsReply = Reply<PluginPresetCatalog>;

// Compact text with standard escapes and no trailing line break; a text over
// kReplySizeLimit bytes becomes {"version":1,"result":{"Err":"VST3 factory
// metadata exceeds the reply size limit"}}. Error: a text field that is not
// UTF-8.
[[nodiscard]] std::expected<std::string, json::Error> write_reply(const ClassesReply& reply);
[[nodiscard]] std::expected<std::string, json::Error> write_reply(const PresetsReply& reply);

// The whole of `text` as one reply: "version" and "result" required, nothing
// after the document. In a class all five texts are required and
// "quelor_product_id" may be null or missing; in a preset "category"
// (empty) and "isUser" (false) may be missing and unknown members are
// skipped. [any-thread]
[[nodiscard]] std::expected<ClassesReply, json::Error> read_classes_reply(std::string_view text);
[[nodiscard]] std::expected<PresetsReply, json::Error> read_presets_reply(std::string_view text);

}  // namespace vst3host
