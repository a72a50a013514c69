/*
 * Defines the JSON form of the scanner's replies, once for both writing and reading, so the two
 * directions cannot drift apart. Constant record descriptions map keys to struct fields, and
 * reply_record wraps a payload together with a version and an outcome. Writing goes through
 * write_limited, which swaps an oversized reply for a short error; reading only decodes, and
 * leaves judging the version to the caller.
 */
#include "vst3host/discovery/probe_reply.hpp"

#include "json/json.hpp"

namespace vst3host {

namespace {

constexpr auto kFactoryClass = json::record<FactoryClass>(
    "FactoryClass", json::Extra::Refuse,                    //
    json::required("uid", &FactoryClass::uid),              //
    json::required("name", &FactoryClass::name),            //
    json::required("vendor", &FactoryClass::vendor),        //
    json::required("version", &FactoryClass::version),      //
    json::required("sub_categories", &FactoryClass::sub_categories),
    json::nullable("quelor_product_id", &FactoryClass::quelor_product_id));

// The quoted keys are the wire names and differ from the field names here, such as listId for
// list_id. Renaming a field is harmless, but renaming a key changes the format.
constexpr auto kPresetInfo = json::record<PluginPresetInfo>(
    "PluginPresetInfo", json::Extra::Skip,                    //
    json::required("index", &PluginPresetInfo::index),        //
    json::required("listId", &PluginPresetInfo::list_id),     //
    json::required("name", &PluginPresetInfo::name),          //
    json::skip_if_empty("category", &PluginPresetInfo::category),
    json::defaulted("isUser", &PluginPresetInfo::is_user));

constexpr auto kPresetCatalog = json::record<PluginPresetCatalog>(
    "PluginPresetCatalog", json::Extra::Refuse, json::required("presets", &PluginPresetCatalog::presets,
                                                               json::list(kPresetInfo)));

// The result is tagged "Ok" with the payload or "Err" with a text. Payload must not itself be
// std::string, since readers tell the two alternatives apart by type.
template <class Payload, class PayloadCodec>
constexpr auto reply_record(PayloadCodec payload) {
    using R = Reply<Payload>;
    return json::record<R>(
        "Reply", json::Extra::Refuse, json::required("version", &R::version),
        json::required("result", &R::result,
                       json::external_variant<std::variant<Payload, std::string>>(
                           json::alternative("Ok", payload), json::alternative("Err", json::As<std::string>{}))));
}

constexpr auto kClassesReply = reply_record<std::vector<FactoryClass>>(json::list(kFactoryClass));
constexpr auto kPresetsReply = reply_record<PluginPresetCatalog>(kPresetCatalog);

template <class Record, class R>
std::expected<std::string, json::Error> write_limited(const Record& record, const R& reply) {
    auto text = json::write_string(json::Style::Compact, [&](json::Writer& w) { record.write(w, reply); });
    // A failed write is passed on unchanged. The limit is the one the reading side applies while
    // draining, and both accept a text of exactly that size.
    if (!text || text->size() <= kReplySizeLimit) return text;
    // Built fresh, so the version is the default of R and not copied from the reply. The reader
    // then gets a readable "Err" text instead of breaking off in the middle of the output.
    R limited;
    limited.result = std::string("VST3 factory metadata exceeds the reply size limit");
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { record.write(w, limited); });
}

}  // namespace

std::expected<std::string, json::Error> write_reply(const ClassesReply& reply) {
    return write_limited(kClassesReply, reply);
}

std::expected<std::string, json::Error> write_reply(const PresetsReply& reply) {
    return write_limited(kPresetsReply, reply);
}

std::expected<ClassesReply, json::Error> read_classes_reply(std::string_view text) {
    return json::read_text(text, [](json::Value v) { return kClassesReply.read(v); });
}

std::expected<PresetsReply, json::Error> read_presets_reply(std::string_view text) {
    return json::read_text(text, [](json::Value v) { return kPresetsReply.read(v); });
}

}  // namespace vst3host
