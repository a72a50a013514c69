/*
 * Checks the path from a rack to a preset document to JSON text, and back again. Reading has two
 * stages with separate errors: the text is first parsed strictly into a document, then the
 * document is converted into a rack, which is where module, control and chain names are looked up
 * and values clamped. Written text is compared byte for byte with golden files, and seeded random
 * racks must survive the full round trip. Most tests build their input with document_text and
 * compare results with expect_same_rack.
 */
#include "build_paths.hpp"
#include "rack/domain/preset/preset_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rack/domain/rack/rack_chain.hpp"

namespace rack {
namespace {

// Binary mode keeps line endings as stored, since the result is compared byte for byte. A file
// that can't be opened reads as an empty string, so the comparison fails instead of the test
// crashing.
std::string read_golden(const std::string& name) {
    std::ifstream in(std::string(build_paths::kGoldenDir) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed write is recorded as a test failure and the caller continues with an empty text.
std::string text_of(const PresetDocument& document) {
    auto text = preset_document_to_text(document);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// Copies the used slots into a vector, so that chains compare by length, order and content. An
// empty chain gives an empty vector.
std::vector<ModuleKind> chain_of(const RackState& rack) {
    const auto slots = rack_chain_slots(rack);
    return {slots.begin(), slots.end()};
}

// Every field that a rack carries, values compared bit for bit.
void expect_same_rack(const RackState& a, const RackState& b) {
    EXPECT_EQ(a.master_level_db, b.master_level_db);
    EXPECT_EQ(a.master_switch, b.master_switch);
    EXPECT_EQ(a.guard, b.guard);
    EXPECT_EQ(chain_of(a), chain_of(b));
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        SCOPED_TRACE(module_id_text(static_cast<ModuleKind>(k)));
        EXPECT_EQ(a.modules[k].enabled, b.modules[k].enabled);
        // Comparing bytes tells 0.0 from -0.0 and accepts identical NaN bits, neither of which ==
        // would do.
        EXPECT_EQ(0, std::memcmp(a.modules[k].values.data(), b.modules[k].values.data(), sizeof(ModuleValues)));
    }
}

// A text of the document with `modules` and `master` given, other keys as in `extra`.
std::string document_text(const std::string& modules, const std::string& master = R"({"level_db": 0, "limiter": true})",
                          const std::string& extra = "") {
    // The extra text is pasted in as it stands between the name and the modules, so it must be
    // empty or end with a comma, as in "chain": [], with its trailing comma.
    return R"({"schemaVersion": 1, "name": "Test", )" + extra + R"("modules": )" + modules + R"(, "master": )" +
           master + "}";
}

// Runs both reading stages. Only parse errors get the "json: " prefix, so a test that expects a
// bare message also proves that the document passed the parser and failed in the conversion.
std::expected<RackState, std::string> rack_of_text(const std::string& text) {
    auto document = preset_document_from_text(text);
    if (!document) return std::unexpected("json: " + document.error().message());
    auto rack = rack_from_preset_document(*document);
    if (!rack) return std::unexpected(rack.error().message());
    return *rack;
}

TEST(PresetDocument, TheDefaultRackWritesItsBaseKindsWithoutChainOrGuard) {
    const PresetDocument document = preset_document_from_rack("Default", rack_default());
    EXPECT_EQ(document.schema_version, 1u);
    EXPECT_EQ(document.author, "");
    EXPECT_FALSE(document.chain.has_value());
    ASSERT_EQ(document.modules.size(), kBaseModuleCount);
    for (std::size_t k = 0; k < kBaseModuleCount; ++k) {
        const ModuleSpec& spec = module_spec_of(static_cast<ModuleKind>(k));
        SCOPED_TRACE(spec.id);
        ASSERT_TRUE(document.modules.contains(std::string(spec.id)));
        // A module is written with all its controls, including those still at their default
        // values.
        EXPECT_EQ(document.modules.at(std::string(spec.id)).controls.size(), spec.controls.size());
    }
    const std::string text = text_of(document);
    // A guard at its defaults and a default chain are left out of the text, and reading fills them
    // in again.
    EXPECT_EQ(text.find("\"guard\""), std::string::npos);
    EXPECT_EQ(text.find("\"chain\""), std::string::npos);
    EXPECT_EQ(text, read_golden("default-rack.zqpreset.json"));
}

TEST(PresetDocument, TruePeakGuardAndAnAddedDynamicEqWriteChainModeAndModule) {
    RackState rack = rack_default();
    ASSERT_TRUE(rack_chain_add(rack, ModuleKind::DynamicEq));
    rack.guard.mode = fx::GuardMode::TruePeak;
    const PresetDocument document = preset_document_from_rack("True Peak Dynamic EQ", rack);
    ASSERT_TRUE(document.chain.has_value());
    // The 17 entries have indices 0 to 16, so index 7 below shows that the added module is placed
    // within the chain and not appended to its end.
    EXPECT_EQ(document.chain->size(), 17u);
    EXPECT_EQ((*document.chain)[7], "dynamic-eq");
    EXPECT_TRUE(document.modules.contains("dynamic-eq"));
    const std::string text = text_of(document);
    EXPECT_NE(text.find(R"("mode": "truePeak")"), std::string::npos);
    EXPECT_EQ(text, read_golden("true-peak-dynamic-eq.zqpreset.json"));

    const auto back = rack_of_text(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    expect_same_rack(*back, rack);
}

TEST(PresetDocument, ReadsDocumentsIntoRacks) {
    const RackState defaults = rack_default();
    {
        SCOPED_TRACE("gate only, threshold clamped");
        // The threshold of -200 is clamped to -80 rather than refused. Modules and controls that
        // the document doesn't mention keep their defaults, so only two fields differ from the
        // default rack.
        const auto rack = rack_of_text(document_text(R"({"gate": {"enabled": true, "controls": {"threshold": -200}}})"));
        ASSERT_TRUE(rack.has_value()) << rack.error();
        RackState expected = defaults;
        expected.modules[kind_index(ModuleKind::Gate)].enabled = 1;
        rack_control_slot_expect(expected, ModuleKind::Gate, "threshold") = -80.0f;
        expect_same_rack(*rack, expected);
    }
    {
        SCOPED_TRACE("a chain naming the gate twice keeps the first");
        const auto rack = rack_of_text(document_text("{}", R"({"level_db": 0, "limiter": true})",
                                                     R"("chain": ["reverb", "gate", "eq", "gate"], )"));
        ASSERT_TRUE(rack.has_value()) << rack.error();
        // Of the four names the second "gate" is dropped without an error, and the others keep the
        // order of the document rather than that of the default chain.
        EXPECT_EQ(chain_of(*rack), (std::vector{ModuleKind::Reverb, ModuleKind::Gate, ModuleKind::Eq}));
        EXPECT_EQ(rack->modules[kind_index(ModuleKind::Reverb)].enabled, 1);
        EXPECT_EQ(rack->modules[kind_index(ModuleKind::Comp)].enabled, 0);  // on by default, outside the chain
    }
    {
        SCOPED_TRACE("an empty chain switches every module off");
        // An empty chain is not the same as an absent one, which means the default chain. It also
        // overrides the document's own flag: comp asks to be enabled and still ends up off.
        const auto rack = rack_of_text(document_text(R"({"comp": {"enabled": true, "controls": {}}})",
                                                     R"({"level_db": 0, "limiter": true})", R"("chain": [], )"));
        ASSERT_TRUE(rack.has_value()) << rack.error();
        EXPECT_TRUE(chain_of(*rack).empty());
        for (const auto& module : rack->modules) EXPECT_EQ(module.enabled, 0);
    }
    {
        SCOPED_TRACE("null chain, no author, live guard, later control value, master");
        // A null chain reads like an absent one. The repeated "mix" key is accepted and its last
        // value, 0.25, wins, although repeated keys at the top level or in the guard are refused.
        // The level of 40 is clamped to the maximum.
        const auto rack = rack_of_text(
            R"({"schemaVersion": 1, "name": "N", "chain": null,
                "modules": {"reverb": {"enabled": false, "controls": {"mix": 0.1, "mix": 0.25}}},
                "master": {"level_db": 40, "limiter": false,
                           "guard": {"mode": "live", "ceilingDb": -3.5, "releaseMs": 120}}})");
        ASSERT_TRUE(rack.has_value()) << rack.error();
        // The guard mode isn't set here because live is already the default, and the guard fields
        // that the text leaves out must keep their default values too.
        RackState expected = defaults;
        expected.modules[kind_index(ModuleKind::Reverb)].enabled = 0;
        rack_control_slot_expect(expected, ModuleKind::Reverb, "mix") = 0.25f;
        expected.master_level_db = kMasterLevelMaxDb;
        expected.master_switch = 0;
        expected.guard.ceiling_db = -3.5f;
        expected.guard.release_ms = 120.0f;
        expect_same_rack(*rack, expected);
    }
}

TEST(PresetDocument, ConversionErrorsCarryTheirExactTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"schema 2", R"({"schemaVersion": 2, "name": "N", "modules": {}, "master": {"level_db": 0, "limiter": true}})",
         "rack preset schema version 2 is not supported (expected 1)"},
        {"unknown module key", document_text(R"({"reverbb": {"enabled": true, "controls": {}}})"),
         "unknown rack module `reverbb`"},
        {"unknown control", document_text(R"({"reverb": {"enabled": true, "controls": {"mixx": 0.5}}})"),
         "module `reverb` declares no control `mixx`"},
        {"unknown chain id", document_text("{}", R"({"level_db": 0, "limiter": true})", R"("chain": ["gate", "vocoder"], )"),
         "unknown rack module `vocoder`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rack = rack_of_text(c.text);
        ASSERT_FALSE(rack.has_value());
        // The whole message is compared, so a change of wording in the converter has to be made
        // here as well.
        EXPECT_EQ(rack.error(), c.expected);
    }
}

TEST(PresetDocument, StrictReadingRefusesMalformedDocuments) {
    // Apart from the empty text, each case spoils one thing in an otherwise complete document, so
    // a refusal points to the rule named by the case. Keep the rest of a new case valid, or it may
    // be refused for another reason.
    const std::string master = R"({"level_db": 0, "limiter": true})";
    struct Case {
        const char* name;
        std::string text;
    } const cases[] = {
        {"no name", R"({"schemaVersion": 1, "modules": {}, "master": {"level_db": 0, "limiter": true}})"},
        {"no master", R"({"schemaVersion": 1, "name": "N", "modules": {}})"},
        {"extra top-level key", document_text("{}", master, R"("colour": "red", )")},
        {"repeated top-level key", document_text("{}", master, R"("name": "Again", )")},
        {"unknown key inside guard", document_text("{}", R"({"level_db": 0, "limiter": true, "guard": {"knee": 1}})")},
        {"repeated key inside guard",
         document_text("{}", R"({"level_db": 0, "limiter": true, "guard": {"holdMs": 1, "holdMs": 2}})")},
        {"unknown guard mode", document_text("{}", R"({"level_db": 0, "limiter": true, "guard": {"mode": "fast"}})")},
        {"guard as array", document_text("{}", R"({"level_db": 0, "limiter": true, "guard": [1, 2]})")},
        {"unknown key in master", document_text("{}", R"({"level_db": 0, "limiter": true, "gain": 1})")},
        {"master without limiter", document_text("{}", R"({"level_db": 0})")},
        {"unknown key in module", document_text(R"({"gate": {"enabled": true, "controls": {}, "x": 1}})")},
        {"module without enabled", document_text(R"({"gate": {"controls": {}}})")},
        {"module as array", document_text(R"({"gate": [true, {}]})")},
        {"null control value", document_text(R"({"gate": {"enabled": true, "controls": {"threshold": null}}})")},
        {"string control value", document_text(R"({"gate": {"enabled": true, "controls": {"threshold": "1"}}})")},
        {"negative schema", R"({"schemaVersion": -1, "name": "N", "modules": {}, "master": {"level_db": 0, "limiter": true}})"},
        {"trailing text", document_text("{}") + " x"},
        {"empty text", ""},
        {"byte-order mark", "\xEF\xBB\xBF" + document_text("{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the parser is called, so these documents must be refused before any conversion to a
        // rack.
        EXPECT_FALSE(preset_document_from_text(c.text).has_value());
    }
}

TEST(PresetDocument, AnUnknownGuardKeyIsNamedByTheReader) {
    const auto document =
        preset_document_from_text(document_text("{}", R"({"level_db": 0, "limiter": true, "guard": {"knee": 1}})"));
    ASSERT_FALSE(document.has_value());
    // Only the key is searched for, which leaves the rest of the wording free to change.
    EXPECT_NE(document.error().message().find("knee"), std::string::npos) << document.error().message();
}

// Builds a rack that a document can represent in full. All draws come from one shared generator,
// so adding, removing or reordering a draw changes every later rack of the same seed.
RackState random_rack(std::mt19937& random) {
    RackState rack = rack_default();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const ModuleSpec& spec : module_catalogue()) {
        ModuleState& module = rack.modules[kind_index(spec.kind)];
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            const ParamSpec& control = spec.controls[i];
            if (control.value_kind == ValueKind::Choice) {
                // A choice is stored as a whole option index, so it is drawn as an integer and not
                // from the range. The lower bound of 1 avoids a modulo by zero for a control
                // without options and gives index 0.
                module.values[i] = static_cast<float>(random() % std::max<std::size_t>(control.options.size(), 1));
            } else {
                module.values[i] = control.min + (control.max - control.min) * unit(random);
            }
        }
        module.enabled = random() % 2;
    }
    std::vector<ModuleKind> kinds;
    for (std::size_t k = 0; k < kModuleCount; ++k) kinds.push_back(static_cast<ModuleKind>(k));
    std::shuffle(kinds.begin(), kinds.end(), random);
    // The length runs from 0 to kModuleCount inclusive, so both an empty chain and one holding
    // every kind can occur.
    rack.chain_len = static_cast<std::uint8_t>(random() % (kModuleCount + 1));
    // All slots are filled, also those past chain_len. The kinds are a shuffled list with each one
    // present once, so the chain has no duplicates that reading would drop.
    for (std::size_t i = 0; i < kModuleCount; ++i) rack.chain[i] = kinds[i];
    // A document's chain switches off every kind outside it.
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        // Without this, a module enabled outside the chain would come back disabled and the round
        // trip would report a difference.
        if (!rack_chain_contains(rack, static_cast<ModuleKind>(k))) rack.modules[k].enabled = 0;
    }
    rack.master_level_db = kMasterLevelMinDb + (kMasterLevelMaxDb - kMasterLevelMinDb) * unit(random);
    rack.master_switch = random() % 2;
    rack.guard.ceiling_db = -18.0f * unit(random);
    // The release runs from 5 up to about 1000 ms; a draw of 0.5 gives 5 + 497.5 = 502.5.
    rack.guard.release_ms = 5.0f + 995.0f * unit(random);
    rack.guard.hold_ms = 100.0f * unit(random);
    rack.guard.auto_release_percent = 100.0f * unit(random);
    rack.guard.mode = random() % 2 ? fx::GuardMode::TruePeak : fx::GuardMode::Live;
    // This has to follow all the draws, so that the comparison after reading starts from a rack
    // that sanitizing has already settled.
    rack_sanitize(rack);
    return rack;
}

TEST(PresetDocument, RandomRacksSurviveTheTextRoundTrip) {
    // A fixed seed makes failures repeatable with the same standard library. Another library may
    // produce other racks, because std::shuffle and std::uniform_real_distribution don't prescribe
    // their exact results.
    constexpr std::uint32_t kSeed = 20240611;
    std::mt19937 random(kSeed);
    for (int i = 0; i < 200; ++i) {
        // The generator runs on from rack to rack, so reproducing rack 7 means drawing racks 0 to
        // 6 first.
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", rack " + std::to_string(i));
        const RackState rack = random_rack(random);
        const std::string text = text_of(preset_document_from_rack("Random", rack));
        const auto back = rack_of_text(text);
        ASSERT_TRUE(back.has_value()) << back.error();
        expect_same_rack(*back, rack);
        // Writing the rack read back gives the same bytes.
        EXPECT_EQ(text_of(preset_document_from_rack("Random", *back)), text);
    }
}

TEST(PresetDocument, TheDefaultChainWithAnUnusedOptionalKindStaysOmitted) {
    RackState rack = rack_default();
    // Moving one value off its default is enough to count as in use; the module is neither enabled
    // nor added to the chain.
    rack.modules[kind_index(ModuleKind::Expander)].values[0] += 1.0f;  // in use, outside the chain
    const PresetDocument document = preset_document_from_rack("X", rack);
    // The chain and the modules are decided separately: the chain is still the default one and is
    // left out, while the changed expander is written so that its setting isn't lost. The
    // untouched dynamic-eq is left out.
    EXPECT_FALSE(document.chain.has_value());
    EXPECT_TRUE(document.modules.contains("expander"));
    EXPECT_FALSE(document.modules.contains("dynamic-eq"));
}

}  // namespace
}  // namespace rack
