// Reads arbitrary bytes on both paths through a small set of records that use
// every reader kind; whatever reads must write and read back to the same value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace {

struct Print {
    std::uint64_t bytes = 0;
    std::string sha256;
    bool operator==(const Print&) const = default;
};

enum class Mode { Final, Preview };
constexpr std::array<json::EnumName<Mode>, 2> kModes{{{"final", Mode::Final}, {"preview", Mode::Preview}}};

struct Item {
    json::Uuid id;
    Mode mode = Mode::Final;
    json::SampleSpan range;
    float hz = 1.0f;
    std::optional<double> raw;
    std::int16_t offset = 0;
    std::uint8_t note = 0;
    std::vector<Print> prints;
    bool operator==(const Item&) const = default;
};

constexpr std::string_view kPrintKeys[] = {"encodedBytes", "sha256"};
constexpr json::RecordShape kPrint{"Print", kPrintKeys, json::Extra::Refuse};
constexpr std::string_view kItemKeys[] = {"id", "mode", "range", "hz", "raw", "offset", "note", "prints"};
constexpr json::RecordShape kItem{"Item", kItemKeys, json::Extra::Skip};

std::expected<Print, json::Error> read_print(json::Value v) {
    Print p;
    json::RecordReader r(v, kPrint);
    r.required("encodedBytes", p.bytes);
    r.required("sha256", p.sha256);
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    return p;
}

std::expected<Item, json::Error> read_item(json::Value v) {
    Item item;
    json::RecordReader r(v, kItem);
    r.required("id", item.id);
    r.required("mode", item.mode, [](json::Value m) { return json::read_enum(m, kModes); });
    r.required("range", item.range);
    r.required("hz", item.hz, json::read_pitch_hz);
    r.optional("raw", item.raw);
    r.defaulted("offset", item.offset, std::int16_t{0});
    r.defaulted("note", item.note, std::uint8_t{60}, json::read_midi_note);
    r.defaulted("prints", item.prints, {}, json::list_of(read_print));
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    return item;
}

std::expected<std::vector<Item>, json::Error> read_items(json::Value v) {
    return json::read_list(v, read_item);
}

void write_item(json::Writer& w, const Item& item) {
    w.begin_object();
    w.member("id", item.id);
    w.member("mode", json::enum_name(item.mode, kModes));
    w.key("range");
    w.sample_span(item.range.start, item.range.end);
    w.member("hz", item.hz);
    w.member("raw", item.raw);
    w.member("offset", item.offset);
    w.member("note", item.note);
    w.key("prints");
    w.begin_array();
    for (const Print& p : item.prints) {
        w.begin_object();
        w.member("encodedBytes", p.bytes);
        w.member("sha256", p.sha256);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

void check_round_trip(const std::vector<Item>& items, json::Style style) {
    // Non-finite raw values are written as null and read back as none.
    std::vector<Item> expected = items;
    for (Item& item : expected) {
        if (item.raw && !std::isfinite(*item.raw)) item.raw.reset();
    }
    auto text = json::write_string(style, [&](json::Writer& w) {
        w.begin_array();
        for (const Item& item : items) write_item(w, item);
        w.end_array();
    });
    if (!text) std::abort();
    auto back = json::read_text(*text, read_items);
    if (!back || *back != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto from_text = json::read_text(text, read_items);
    if (from_text) {
        check_round_trip(*from_text, json::Style::Compact);
        check_round_trip(*from_text, json::Style::Pretty);
    } else {
        (void)from_text.error().message();
    }
    auto tree = json::parse_value_tree(text);
    if (tree) {
        auto from_tree = read_items(tree->root());
        // The text path is stricter only about repeated keys.
        if (from_text && (!from_tree || *from_tree != *from_text)) std::abort();
        if (from_tree) check_round_trip(*from_tree, json::Style::Compact);
    }
    return 0;
}
