/*
 * Checks the JSON that carries classes or presets from the scanner child to its parent. The writer
 * tests pin the exact bytes and the size limit; the reader tests cover what write_reply produces,
 * a shorter array form, members that may be left out, and texts that must be refused. Reading and
 * writing share the reply types, so a round trip can be compared with ==.
 */
#include "vst3host/discovery/probe_reply.hpp"

#include <gtest/gtest.h>

namespace vst3host {
namespace {

// The quotes in the name make the writer escape them.
const FactoryClass kGain{"000102030405060708090a0b0c0d0e0f", "Gain \"Fx\"", "Quelor", "1.0", "Fx", std::nullopt};

TEST(ProbeReplyWriter, CompactJsonInDeclarationOrder) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // The two classes differ only in the product id, which shows that an absent id is written as
    // null and not left out.
    FactoryClass sorvint = kGain;
    sorvint.quelor_product_id = "sorvint";
    // The presets treat an absent value the other way: an empty category leaves its member out. A
    // list id may be negative, as the -1 shows.
    const PluginPresetCatalog catalog{{{0, 3, "Warm", "", false}, {7, -1, "Mine", "User", true}}};
    const Case cases[] = {
        {"classes", write_reply(ClassesReply{1, std::vector{kGain, sorvint}}).value(),
         R"({"version":1,"result":{"Ok":[{"uid":"000102030405060708090a0b0c0d0e0f","name":"Gain \"Fx\"",)"
         R"("vendor":"Quelor","version":"1.0","sub_categories":"Fx","quelor_product_id":null},)"
         R"({"uid":"000102030405060708090a0b0c0d0e0f","name":"Gain \"Fx\"","vendor":"Quelor","version":"1.0",)"
         R"("sub_categories":"Fx","quelor_product_id":"sorvint"}]}})"},
        {"no classes", write_reply(ClassesReply{1, std::vector<FactoryClass>{}}).value(),
         R"({"version":1,"result":{"Ok":[]}})"},
        {"presets, an empty category left out", write_reply(PresetsReply{1, catalog}).value(),
         R"({"version":1,"result":{"Ok":{"presets":[{"index":0,"listId":3,"name":"Warm","isUser":false},)"
         R"({"index":7,"listId":-1,"name":"Mine","category":"User","isUser":true}]}}})"},
        {"a failure", write_reply(PresetsReply{1, std::string("VST3 class x was not found in module")}).value(),
         R"({"version":1,"result":{"Err":"VST3 class x was not found in module"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(ProbeReplyWriter, AReplyOverTheLimitIsReplacedByTheSizeLimitReply) {
    PresetsReply reply{1, PluginPresetCatalog{{{0, 0, "", "", false}}}};
    // With the name empty, this is the size of everything around it. Each plain 'a' needs no
    // escaping and adds one byte, so limit minus bare letters give a reply of exactly
    // kReplySizeLimit bytes.
    const std::size_t bare = write_reply(reply).value().size();
    // A reference into the reply, so each change to the name alters what the next write_reply
    // sends.
    auto& name = std::get<PluginPresetCatalog>(reply.result).presets[0].name;
    name.assign(kReplySizeLimit - bare, 'a');
    const std::string at_limit = write_reply(reply).value();
    EXPECT_EQ(at_limit.size(), kReplySizeLimit);
    EXPECT_EQ(read_presets_reply(at_limit).value(), reply) << "sent unchanged";
    name.push_back('a');
    // One byte too many still yields a value: the writer sends a short "Err" reply in place of the
    // data, so the parent gets a reason it can read.
    EXPECT_EQ(write_reply(reply).value(),
              R"({"version":1,"result":{"Err":"VST3 factory metadata exceeds the reply size limit"}})");
}

TEST(ProbeReplyReader, ReadsWhatTheWriterWritesInEitherForm) {
    const ClassesReply classes{1, std::vector{kGain}};
    EXPECT_EQ(read_classes_reply(write_reply(classes).value()).value(), classes);
    // In the array form the position replaces the member names: version first, then result.
    EXPECT_EQ(read_classes_reply(R"([1,{"Ok":[]}])").value(), (ClassesReply{1, std::vector<FactoryClass>{}}));
    // The reader keeps version 2 as it is; refusing an unsupported version is left to
    // parse_classes_reply.
    EXPECT_EQ(read_presets_reply(R"([2,{"Err":"no"}])").value(), (PresetsReply{2, std::string("no")}));
    // A missing product id is absent, like null; a missing category is empty
    // and a missing isUser false; unknown preset members are skipped.
    const auto bare_class = read_classes_reply(
        R"({"version":1,"result":{"Ok":[{"uid":"u","name":"n","vendor":"v","version":"","sub_categories":""}]}})");
    EXPECT_EQ(bare_class.value(), (ClassesReply{1, std::vector{FactoryClass{"u", "n", "v", "", "", std::nullopt}}}));
    const auto bare_preset = read_presets_reply(
        R"({"version":1,"result":{"Ok":{"presets":[{"index":4,"listId":2,"name":"P","colour":"red"}]}}})");
    // The unknown "colour" is dropped here, whereas the same member in a class makes the whole
    // reply fail.
    EXPECT_EQ(bare_preset.value(), (PresetsReply{1, PluginPresetCatalog{{{4, 2, "P", "", false}}}}));
}

TEST(ProbeReplyReader, BreachesOfTheReadingRulesFail) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Apart from the empty text, each entry is a well-formed reply with one rule broken, so a
    // failure points to that rule. Version 256 is the first value that no longer fits 8 bits; it
    // must be refused and not wrap to 0.
    const Case classes[] = {
        {"empty", ""},
        {"text after the document", R"({"version":1,"result":{"Ok":[]}} x)"},
        {"no result", R"({"version":1})"},
        {"no version", R"({"result":{"Ok":[]}})"},
        {"version twice", R"({"version":1,"version":1,"result":{"Ok":[]}})"},
        {"another member", R"({"version":1,"result":{"Ok":[]},"extra":0})"},
        {"another variant", R"({"version":1,"result":{"Maybe":[]}})"},
        {"both variants", R"({"version":1,"result":{"Ok":[],"Err":"x"}})"},
        {"a version past 8 bits", R"({"version":256,"result":{"Ok":[]}})"},
        {"a class without vendor", R"({"version":1,"result":{"Ok":[{"uid":"u","name":"n","version":"",)"
                                   R"("sub_categories":""}]}})"},
        {"a class with another member", R"({"version":1,"result":{"Ok":[{"uid":"u","name":"n","vendor":"v",)"
                                        R"("version":"","sub_categories":"","colour":"red"}]}})"},
        {"an array of three", R"([1,{"Ok":[]},3])"},
    };
    for (const Case& c : classes) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_classes_reply(c.text).has_value());
    }
    // Presets have their own reader, so their breaches are checked apart from the table. The
    // preset index is unsigned, unlike the list id.
    EXPECT_FALSE(read_presets_reply(R"({"version":1,"result":{"Ok":{"presets":[{"index":4,"name":"P"}]}}})"))
        << "a preset without listId";
    EXPECT_FALSE(read_presets_reply(R"({"version":1,"result":{"Ok":{"presets":[{"index":-1,"listId":0,"name":""}]}}})"))
        << "a negative index";
}

}  // namespace
}  // namespace vst3host
