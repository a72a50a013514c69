/*
 * Checks how a rack is saved to bytes and loaded again, from the blob layout up to the framed host
 * stream. Writer tests compare encoded racks with golden files and with offsets worked out by
 * hand; reader tests feed hand-made blobs of versions 0 to 9 and expect either a fixed error or a
 * rack completed from a base rack. Round trips then join both sides over random racks, and the
 * last tests cover the voice record behind the values and the length prefix. Base racks are often
 * given odd values so that anything taken from them shows.
 */
#include "build_paths.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "plugin/state/memory_stream.hpp"
#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace sorvint {
namespace {

using Bytes = std::vector<std::uint8_t>;
using rack::ModuleKind;
using rack::RackState;
using testing::MemoryStream;

// Binary mode keeps line-end bytes untranslated. A file that can't be opened gives an empty
// vector, not an error, so a caller sees it as a mismatch or has to test for it.
Bytes read_golden(const std::string& name) {
    std::ifstream in(std::string(build_paths::kGoldenDir) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares floats exactly, so it suits racks that both came out of the decoder. A rack compared
// with its own first decode needs a tolerance instead, because values pass through their
// normalized form.
bool same_rack(const RackState& a, const RackState& b) {
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        if (a.modules[k].values != b.modules[k].values || a.modules[k].enabled != b.modules[k].enabled) return false;
    }
    return a.master_level_db == b.master_level_db && a.master_switch == b.master_switch && a.guard == b.guard &&
           rack::rack_chain_equal(a, b);
}

// Low byte first: 513 is 0x0201 and becomes 01 02.
void put_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_float(Bytes& b, float v) {
    // Shifting the bit pattern, not copying memory, gives the same low-byte-first order on any
    // host.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(bits >> s));
}

// A hand-made blob: tag, version, then the chain (versions 2..8), the guard
// byte when given, and `values` copies of `value`.
Bytes blob(std::uint16_t version, const std::vector<std::uint8_t>& chain, int guard, std::size_t values,
           float value = 0.5f) {
    Bytes b{'Z', 'Q', '0', '1'};
    put_u16(b, version);
    // Versions 0 and 1 get no chain here, not even a length byte, so the values follow the version
    // directly. An empty chain in version 2 or later still writes a zero length.
    if (version >= 2) {
        b.push_back(static_cast<std::uint8_t>(chain.size()));
        b.insert(b.end(), chain.begin(), chain.end());
    }
    // Written whatever the version and whatever its value, so a test can leave the byte out of
    // version 3 or put an unsupported 2 there.
    if (guard >= 0) b.push_back(static_cast<std::uint8_t>(guard));
    for (std::size_t i = 0; i < values; ++i) put_float(b, value);
    return b;
}

// These are ModuleKind numbers. With version 2, no guard byte and 145 values the blob has 4 + 2 +
// 1 + 16 + 580 = 603 bytes.
const std::vector<std::uint8_t> kDefaultChain{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// ---- writer ----
TEST(PluginStateEncode, GoldenBlobs) {
    struct Case {
        const char* file;
        std::function<RackState()> build;
        std::uint16_t version;
        std::size_t chain_length;
        int guard;  // -1: no guard byte
        std::size_t values;
    } const cases[] = {
        {"default-rack.state", [] { return rack::rack_default(); }, 2, 16, -1, 145},
        {"true-peak-rack.state",
         [] {
             // Only the guard mode changes, yet that is enough to move the blob from version 2 to
             // 3: version 2 has no guard byte. The number of values stays 145.
             RackState r = rack::rack_default();
             r.guard.mode = fx::GuardMode::TruePeak;
             return r;
         },
         3, 16, 1, 145},
        {"stereo-detune-rack.state",
         [] {
             // Adding one optional module lengthens the chain to 17 and raises the version to 8,
             // whose value block covers 225 parameters. The guard stays live and is written as 0.
             RackState r = rack::rack_default();
             rack::rack_chain_add(r, ModuleKind::StereoDetune);
             return r;
         },
         8, 17, 0, 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RackState rack = c.build();
        const Bytes bytes = plugin_state_encode(rack);
        EXPECT_EQ(bytes, read_golden(c.file));
        // The 7 is tag, version and chain length. The stereo detune rack gives 7 + 17 + 1 + 900 =
        // 925. This has to be an ASSERT, since the checks below index into bytes by these sizes.
        ASSERT_EQ(bytes.size(), 7 + c.chain_length + (c.guard >= 0 ? 1 : 0) + 4 * c.values);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'Z', 'Q', '0', '1'}));
        EXPECT_EQ(bytes[4] | (bytes[5] << 8), c.version);
        EXPECT_EQ(bytes[6], c.chain_length);
        const auto chain = rack::rack_chain_slots(rack);
        for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(bytes[7 + i], static_cast<std::uint8_t>(chain[i]));
        // Steps past the chain, and past the guard byte if there is one, so that value i lies at
        // this offset plus 4 * i.
        std::size_t at = 7 + c.chain_length;
        if (c.guard >= 0) {
            EXPECT_EQ(bytes[at++], c.guard);
        }
        for (std::uint32_t i = 0; i < c.values; ++i, at += 4) {
            float v = 0.0f;
            // Copied, not cast, because a value may start at an unaligned offset: 23 in the
            // default rack.
            std::memcpy(&v, &bytes[at], 4);
            ASSERT_EQ(v, rack::param_get_normalized(i, rack)) << "parameter " << i;
        }
    }
    // A literal size, independent of both the encoder and the case table, so an empty or
    // regenerated file of another length is noticed.
    EXPECT_EQ(read_golden("default-rack.state").size(), 603u);
}

// The writer picks the lowest version able to hold the rack, so older readers can load as many
// saves as possible. The cases show what counts: a module's state raises the version even outside
// the chain, and of several needs the highest wins.
TEST(PluginStateEncode, OldestVersionThatHoldsTheRack) {
    struct Case {
        const char* name;
        std::function<void(RackState&)> change;
        std::uint16_t version;
    } const cases[] = {
        {"dynamic-eq switched on outside the chain",
         [](RackState& r) { r.modules[rack::kind_index(ModuleKind::DynamicEq)].enabled = 1; }, 4},
        {"an expander control moved",
         [](RackState& r) { r.modules[rack::kind_index(ModuleKind::Expander)].values[0] += 1.0f; }, 5},
        {"acoustic room in the chain, true peak",
         [](RackState& r) {
             // True peak alone would need version 3, but the acoustic room needs 6. The guard byte
             // is present in both.
             rack::rack_chain_add(r, ModuleKind::AcousticRoom);
             r.guard.mode = fx::GuardMode::TruePeak;
         },
         6},
        {"resonance suppressor and dynamic-eq",
         [](RackState& r) {
             // Dynamic-eq needs version 4 and the resonance suppressor 7, so the blob is version
             // 7, with dynamic-eq's values inside its 207.
             rack::rack_chain_add(r, ModuleKind::ResonanceSuppressor);
             rack::rack_chain_add(r, ModuleKind::DynamicEq);
         },
         7},
        {"classic chain reordered", [](RackState& r) { rack::rack_chain_move_to(r, ModuleKind::Reverb, 0); }, 2},
        {"a classic module left out", [](RackState& r) { rack::rack_chain_remove(r, ModuleKind::Gate); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState r = rack::rack_default();
        c.change(r);
        const Bytes bytes = plugin_state_encode(r);
        EXPECT_EQ(bytes[4] | (bytes[5] << 8), c.version);
        // For the acoustic room case this is 7 + 17 + 1 + 4 * 195 = 805 bytes. A removed module
        // shortens the chain but not the values, which keep their fixed count per version.
        EXPECT_EQ(bytes.size(), 7 + rack::rack_chain_length(r) + (c.version >= 3 ? 1 : 0) +
                                    4 * param_count_for_state_version(c.version));
    }
}

TEST(PluginStateVersions, ParameterCounts) {
    // Indexed by version; entry 0 only fills the place, since the loop starts at 1. Counts never
    // shrink, because a newer version appends its parameters after the older ones.
    const std::size_t expected[] = {145, 145, 145, 145, 159, 176, 195, 207, 225};
    for (std::uint16_t v = 1; v <= 8; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(param_count_for_state_version(v), expected[v]);
    }
    // A version past the newest gets the newest count; refusing such a blob is left to the
    // decoder.
    EXPECT_EQ(param_count_for_state_version(9), 225u);
}

// ---- reader ----
TEST(PluginStateDecode, RefusesWithItsFixedTexts) {
    using K = PluginStateErrorKind;
    const Bytes short_chain{'Z', 'Q', '0', '1', 2, 0, 3, 0, 1};  // three slots declared, two follow
    // An empty version 2 chain is a single zero length byte; taking it off leaves six bytes,
    // enough for tag and version but not for the chain header.
    Bytes only_header = blob(2, {}, -1, 0);
    only_header.pop_back();  // nothing after the version
    struct Case {
        const char* name;
        Bytes bytes;
        K kind;
        const char* text;
    } const cases[] = {
        {"five bytes", Bytes{'Z', 'Q', '0', '1', 2}, K::TooShort, "state is too short to be a Sorvint rack"},
        {"wrong tag", Bytes{'Z', 'Q', '0', '2', 2, 0, 0}, K::WrongTag, "state does not start with the Sorvint tag"},
        {"version 0", blob(0, {}, -1, 145), K::VersionZero, "state format 0 is not supported"},
        {"version 9", blob(9, kDefaultChain, 1, 225), K::VersionTooNew,
         "state format 9 is newer than this build supports"},
        {"version 513", blob(513, kDefaultChain, 1, 225), K::VersionTooNew,
         "state format 513 is newer than this build supports"},
        {"no chain header", only_header, K::NoChainHeader, "state is truncated before the rack chain header"},
        {"22 slots", blob(2, std::vector<std::uint8_t>(22, 0), -1, 145), K::TooManySlots,
         "state declares 22 rack slots, more than this build supports"},
        {"chain cut short", short_chain, K::ChainTruncated, "state is truncated inside the rack chain"},
        {"slot 21", blob(2, {0, 21}, -1, 145), K::UnknownSlot, "state references unknown rack module slot 21"},
        {"comp twice", blob(2, {4, 0, 4}, -1, 145), K::RepeatedModule, "state repeats rack module comp in the chain"},
        {"version 3 without a guard byte", blob(3, kDefaultChain, -1, 0), K::BadGuardMode,
         "state has a missing or unsupported master guard mode"},
        {"version 3 with guard 0", blob(3, kDefaultChain, 0, 145), K::BadGuardMode,
         "state has a missing or unsupported master guard mode"},
        {"version 3 with guard 2", blob(3, kDefaultChain, 2, 145), K::BadGuardMode,
         "state has a missing or unsupported master guard mode"},
        {"version 4 with guard 2", blob(4, kDefaultChain, 2, 159), K::BadGuardMode,
         "state has a missing or unsupported master guard mode"},
        {"version 8 with guard 2", blob(8, kDefaultChain, 2, 225), K::BadGuardMode,
         "state has a missing or unsupported master guard mode"},
        {"version 3 with 100 values", blob(3, kDefaultChain, 1, 100), K::ParametersTruncated,
         "state format 3 is truncated inside its parameters"},
        {"version 8 with 224 values", blob(8, kDefaultChain, 0, 224), K::ParametersTruncated,
         "state format 8 is truncated inside its parameters"},
        {"expander in a version 2 chain", blob(2, {0, 17, 4}, -1, 145), K::MissingPayload,
         "state requires a Stereo Expander payload for that module"},
        {"stereo detune in a version 7 chain", blob(7, {20}, 0, 207), K::MissingPayload,
         "state requires a Stereo Detune payload for that module"},
    };
    // Several blobs break more than one rule and so pin the order of checks: 22 zero slots also
    // repeat a module, but the count is reported first. Version 513 has low byte 1, which would
    // pass as version 1 if the high byte were dropped. The missing payload cases have complete
    // values for their version, but that version is older than the module in the chain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = plugin_state_decode(c.bytes, rack::rack_default());
        // Stops the case here, because error() may only be read when there is no value.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().kind, c.kind);
        EXPECT_EQ(decoded.error().message(), c.text);
    }
}

TEST(PluginStateDecode, GuardByteAndOlderVersions) {
    // The base has a true peak guard and a moved reverb, unlike a default rack, so a guard mode or
    // chain order leaking from it into the decoded rack would fail the checks below.
    RackState base = rack::rack_default();
    base.guard.mode = fx::GuardMode::TruePeak;
    rack::rack_chain_move_to(base, ModuleKind::Reverb, 0);

    // Guard byte 0 means live and is accepted from version 4, while version 3 refuses it: that
    // version is only written for true peak.
    const auto live4 = plugin_state_decode(blob(4, kDefaultChain, 0, 159), base);
    ASSERT_TRUE(live4.has_value());
    EXPECT_EQ(live4->guard.mode, fx::GuardMode::Live);

    // A chain may list fewer modules than the default. The two slots here must come back as a
    // chain of length 2, not be filled up to 16.
    const auto peak3 = plugin_state_decode(blob(3, {6, 4}, 1, 145), rack::rack_default());
    ASSERT_TRUE(peak3.has_value());
    EXPECT_EQ(peak3->guard.mode, fx::GuardMode::TruePeak);
    EXPECT_EQ(rack::rack_chain_length(*peak3), 2u);

    // Version 1: no chain in the blob, the classic order, live guard.
    const Bytes v1 = blob(1, {}, -1, 145);
    // Six bytes of tag and version, then 580 bytes of values: 586 in all, with no length byte
    // between them.
    ASSERT_EQ(v1.size(), 6u + 4 * 145);
    const auto old = plugin_state_decode(v1, base);
    ASSERT_TRUE(old.has_value());
    EXPECT_TRUE(rack::rack_chain_equal(*old, rack::rack_default()));
    EXPECT_EQ(old->guard.mode, fx::GuardMode::Live);

    // Extra bytes after the values are ignored.
    Bytes longer = plugin_state_encode(rack::rack_default());
    // One stray byte is too short to be a voice record, so it must neither fail the load nor
    // change what is saved next.
    longer.push_back(0xAB);
    const auto extra = plugin_state_decode(longer, base);
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(plugin_state_encode(*extra), plugin_state_encode(rack::rack_default()));
}

// A rack whose parameters below `limit` differ from the default rack's.
RackState moved_rack(float normalized, std::uint32_t limit = rack::kParamCount) {
    RackState r = rack::rack_default();
    for (std::uint32_t i = 0; i < limit; ++i) rack::param_set_normalized(i, r, normalized);
    return r;
}

TEST(PluginStateDecode, ShortVersionTwoBlobKeepsWhatItDoesNotCarry) {
    // The limit of 145 leaves the later parameters at their defaults, so the writer still chooses
    // version 2. Moving all parameters would force a newer version, which refuses a truncated
    // value block.
    const RackState source = moved_rack(0.9f, 145);
    Bytes full = plugin_state_encode(source);
    ASSERT_EQ(full[4], 2);
    // Header, 16 slots and the first 100 values: 423 bytes, ending on a value boundary. Parameters
    // 100 to 144 are missing.
    const Bytes cut(full.begin(), full.begin() + 7 + 16 + 4 * 100);
    // Moved to 0.2 against the source's 0.9, so each decoded value shows whether it came from the
    // blob or the base.
    const RackState base = moved_rack(0.2f);
    const auto decoded = plugin_state_decode(cut, base);
    ASSERT_TRUE(decoded.has_value());
    for (std::uint32_t i = 0; i < 145; ++i) {
        SCOPED_TRACE(i);
        const float got = rack::param_get_normalized(i, *decoded);
        // Three origins: carried values come from the blob, within rounding of the normalized
        // form; missing extended ones return to their defaults; other missing ones keep the base
        // value, compared exactly because nothing should have written to them.
        if (i < 100) {
            EXPECT_NEAR(got, rack::param_get_normalized(i, source), 1e-6f);
        } else if (rack::param_is_extended(i)) {
            EXPECT_NEAR(got, rack::param_default_normalized(i), 1e-6f);
        } else {
            EXPECT_EQ(got, rack::param_get_normalized(i, base));
        }
    }
    // The same cut in version 3 is refused.
    Bytes cut3 = blob(3, kDefaultChain, 1, 100);
    EXPECT_FALSE(plugin_state_decode(cut3, base).has_value());
}

TEST(PluginStateDecode, OlderBlobResetsNewerOptionalModules) {
    RackState source = rack::rack_default();
    rack::rack_chain_add(source, ModuleKind::Expander);
    // Moved away from its default, so the check at the end can tell a restored threshold from a
    // reset one.
    rack::rack_control_slot_expect(source, ModuleKind::Expander, "threshold") -= 3.0f;
    const Bytes v5 = plugin_state_encode(source);
    ASSERT_EQ(v5[4], 5);

    // The base holds what must not survive: values at 0.7 and three modules newer than version 5
    // in its chain. The blob carries 176 of the 225 parameters, and the 49 beyond it have to be
    // reset, not inherited.
    RackState base = moved_rack(0.7f);
    for (ModuleKind kind : {ModuleKind::AcousticRoom, ModuleKind::ResonanceSuppressor, ModuleKind::StereoDetune}) {
        rack::rack_chain_add(base, kind);
    }
    const auto decoded = plugin_state_decode(v5, base);
    ASSERT_TRUE(decoded.has_value());
    for (ModuleKind kind : {ModuleKind::AcousticRoom, ModuleKind::ResonanceSuppressor, ModuleKind::StereoDetune}) {
        SCOPED_TRACE(rack::module_id_text(kind));
        const rack::ModuleState expected = rack::module_default_values(kind);
        EXPECT_EQ(decoded->modules[rack::kind_index(kind)].values, expected.values);
        EXPECT_EQ(decoded->modules[rack::kind_index(kind)].enabled, expected.enabled);
        EXPECT_FALSE(rack::rack_chain_contains(*decoded, kind));
    }
    EXPECT_TRUE(rack::rack_chain_contains(*decoded, ModuleKind::Expander));
    RackState restored = *decoded;
    EXPECT_NEAR(rack::rack_control_slot_expect(restored, ModuleKind::Expander, "threshold"),
                rack::rack_control_slot_expect(source, ModuleKind::Expander, "threshold"), 1e-3f);
    // Controls of a newer optional module sent at their defaults keep their plain defaults exactly.
    EXPECT_EQ(decoded->modules[rack::kind_index(ModuleKind::DynamicEq)].values,
              rack::module_default_values(ModuleKind::DynamicEq).values);
}

// ---- round trips ----
RackState random_rack(std::mt19937& random) {
    // The order of draws is part of the result: adding, removing or moving one changes each value
    // after it, and with it the racks that a given seed produces.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RackState r = rack::rack_default();
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        const auto kind = static_cast<ModuleKind>(k);
        const auto controls = rack::module_spec_of(kind).controls;
        for (std::size_t c = 0; c < controls.size(); ++c) {
            const rack::ParamSpec& spec = controls[c];
            // A choice holds a whole option index, so the draw is floored: 0.6 with 4 options
            // gives 2. Other controls are spread over their own range from min to max.
            r.modules[k].values[c] = spec.value_kind == rack::ValueKind::Choice
                                         ? std::floor(unit(random) * static_cast<float>(spec.options.size()))
                                         : spec.min + unit(random) * (spec.max - spec.min);
        }
        // Drawn apart from chain membership, so modules that are switched on but outside the chain
        // occur too. The next line draws only for optional kinds.
        r.modules[k].enabled = unit(random) < 0.5f ? 1 : 0;
        if (rack::is_optional_kind(kind) && unit(random) < 0.4f) rack::rack_chain_add(r, kind);
    }
    for (int moves = 0; moves < 6; ++moves) {
        const auto slots = rack::rack_chain_slots(r);
        // The remainder keeps the index in range should the float product round up to the size
        // itself: 16 becomes 0.
        const ModuleKind kind = slots[static_cast<std::size_t>(unit(random) * slots.size()) % slots.size()];
        // The target is drawn from about 21 places whatever the chain's length, so a move beyond
        // the end of a shorter chain is also tried.
        rack::rack_chain_move_to(r, kind, static_cast<std::size_t>(unit(random) * 21.0f));
    }
    if (unit(random) < 0.2f) rack::rack_chain_remove(r, ModuleKind::Chorus);
    r.master_level_db = -24.0f + 36.0f * unit(random);
    r.master_switch = unit(random) < 0.5f ? 1 : 0;
    r.guard.mode = unit(random) < 0.5f ? fx::GuardMode::TruePeak : fx::GuardMode::Live;
    r.guard.ceiling_db = -18.0f * unit(random);
    r.guard.release_ms = 5.0f + 995.0f * unit(random);
    r.guard.hold_ms = 100.0f * unit(random);
    r.guard.auto_release_percent = 100.0f * unit(random);
    // Runs last, after all fields are set, so the rack compared with its decoded copy already
    // holds the values the sanitizer lets through.
    rack::rack_sanitize(r);
    return r;
}

// The first save may round values, hence the tolerance of 1e-5 against the original. From then on
// nothing may drift: decoding the second save gives an equal rack, and encoding that gives the
// same bytes.
TEST(PluginStateRoundTrip, SecondSaveIsStable) {
    const unsigned seed = 20240611u;
    std::mt19937 random(seed);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
        const RackState original = random_rack(random);
        const Bytes first = plugin_state_encode(original);
        const auto restored = plugin_state_decode(first, rack::rack_default());
        ASSERT_TRUE(restored.has_value()) << restored.error().message();
        EXPECT_TRUE(rack::rack_chain_equal(*restored, original));
        EXPECT_EQ(restored->guard.mode, original.guard.mode);
        for (std::uint32_t i = 0; i < rack::kParamCount; ++i) {
            ASSERT_NEAR(rack::param_get_normalized(i, *restored), rack::param_get_normalized(i, original), 1e-5f)
                << "parameter " << i;
        }
        const Bytes second = plugin_state_encode(*restored);
        // A different base from the first decode: had any state been missing from the blob, the
        // 0.3 values would show up in the exact comparison below.
        const auto again = plugin_state_decode(second, moved_rack(0.3f));
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(same_rack(*again, *restored));
        EXPECT_EQ(plugin_state_encode(*again), second);
    }
}

// ---- stream framing ----
TEST(PluginStateVoice, TheRecordFollowsTheValuesWhichOlderReadersSkip) {
    // The racks save as versions 2, 3 and 8, because the record's offset depends on the version's
    // chain, guard byte and value count. Two names hold non-ASCII text, whose length in bytes
    // differs from its length in characters.
    RackState detune = rack::rack_default();
    rack::rack_chain_add(detune, ModuleKind::StereoDetune);
    RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    struct Case {
        const char* name;
        RackState rack;
        StateVoice voice;
    } const cases[] = {
        {"factory voice", rack::rack_default(), {"Hyperpop Snap", false, false}},
        {"edited user voice, version 3", true_peak, {"Mein Gesang ä", true, true}},
        {"version 8", detune, {"主唱", true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = plugin_state_encode(c.rack);
        // The voice is passed by pointer and is optional; without one no record is written.
        const Bytes with_voice = plugin_state_encode(c.rack, &c.voice);
        // The blob of this build is the blob of older builds and the record.
        ASSERT_GT(with_voice.size(), plain.size());
        // The size check above must come first, since this form of std::equal reads as many bytes
        // from the second range as the first one has.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), with_voice.begin()));
        EXPECT_EQ(plugin_state_voice(with_voice), c.voice);
        EXPECT_FALSE(plugin_state_voice(plain));
        const auto a = plugin_state_decode(plain, rack::rack_default());
        const auto b = plugin_state_decode(with_voice, rack::rack_default());
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(same_rack(*a, *b));
    }
    // The blobs saved before the record existed carry no voice and still load.
    for (const char* golden : {"default-rack.state", "true-peak-rack.state", "stereo-detune-rack.state"}) {
        SCOPED_TRACE(golden);
        const Bytes saved = read_golden(golden);
        // A golden file that failed to open would read as empty, and an empty blob has no voice
        // either, so the last check alone would prove nothing.
        ASSERT_FALSE(saved.empty());
        EXPECT_TRUE(plugin_state_decode(saved, rack::rack_default()));
        EXPECT_FALSE(plugin_state_voice(saved));
    }
    // A version 1 blob has its record after its 145 values too.
    Bytes v1 = blob(1, {}, -1, 145);
    // Tag, flags byte 1, name length 2 with the low byte first, then the two name bytes. Flag bit
    // 0 comes back as the first of the two booleans.
    const Bytes record{'Z', 'Q', 'V', 'N', 1, 2, 0, 'M', 'y'};
    v1.insert(v1.end(), record.begin(), record.end());
    EXPECT_EQ(plugin_state_voice(v1), (StateVoice{"My", true, false}));
}

TEST(PluginStateVoice, AMalformedRecordLeavesTheRackWithoutAVoice) {
    const StateVoice voice{"Studio Lead", false, false};
    const Bytes good = plugin_state_encode(rack::rack_default(), &voice);
    // The 7 bytes are tag, flags and a two-byte name length. The name has 11 bytes, so the record
    // takes the last 18 of 621 and begins at 603.
    const std::size_t at = good.size() - 7 - voice.name.size();  // the record's first byte
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } const cases[] = {
        {"other tag", [&](Bytes& b) { b[at + 3] = 'X'; }},
        {"unknown flag", [&](Bytes& b) { b[at + 4] = 4; }},
        {"empty name", [&](Bytes& b) { b[at + 5] = 0; }},
        {"name longer than the blob", [&](Bytes& b) { b[at + 5] = 12; }},
        {"name over 1024 bytes", [&](Bytes& b) { b[at + 6] = 4; }},
        {"invalid UTF-8", [&](Bytes& b) { b[at + 7] = 0xC3; }},
        {"record cut short", [&](Bytes& b) { b.resize(at + 5); }},
    };
    // Each change breaks one part of the record. Length 12 is one more than the 11 name bytes
    // present; 4 in the high byte makes 0x040B, or 1035; and 0xC3 opens a two-byte character that
    // the following letter can't complete. In each case only the voice is lost and the rack still
    // loads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes spoiled = good;
        c.spoil(spoiled);
        EXPECT_FALSE(plugin_state_voice(spoiled));
        EXPECT_TRUE(plugin_state_decode(spoiled, rack::rack_default()));
    }
    // One byte over the limit of 1024. The writer then leaves the whole record out and does not
    // shorten the name.
    const StateVoice too_long{std::string(1025, 'a'), true, false};
    EXPECT_EQ(plugin_state_encode(rack::rack_default(), &too_long), plugin_state_encode(rack::rack_default()));
}

TEST(StateStream, WritesTheLengthThenTheBlobInPieces) {
    const Bytes blob_bytes = plugin_state_encode(rack::rack_default());
    MemoryStream out;
    // Smaller than the blob, so the writer has to go on after each short count until all 607 bytes
    // are out: 4 for the length and 603 for the blob.
    out.piece = 100;
    ASSERT_EQ(write_state_stream(out.ptr(), blob_bytes), VST3_RESULT_OK);
    ASSERT_EQ(out.bytes.size(), 607u);
    EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.begin() + 4), (Bytes{0x5B, 0x02, 0, 0}));
    EXPECT_EQ(out.blob(), blob_bytes);

    MemoryStream in(out.bytes);
    // The length fits into one piece but the blob does not, and the stream answers a short read
    // with VST3_RESULT_FALSE. The reader must keep what it got and ask again.
    in.piece = 7;
    const auto read = read_state_stream(in.ptr());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, blob_bytes);
}

TEST(StateStream, FailuresAndLimits) {
    MemoryStream refusing;
    refusing.refuse = true;
    EXPECT_EQ(write_state_stream(refusing.ptr(), Bytes(10, 1)), VST3_RESULT_FALSE);
    EXPECT_EQ(write_state_stream(nullptr, Bytes(10, 1)), VST3_INVALID_ARGUMENT);
    MemoryStream big;
    EXPECT_EQ(write_state_stream(big.ptr(), Bytes(65537, 1)), VST3_INVALID_ARGUMENT);
    // The size limit is checked before the stream is touched, so a blob that is too large leaves
    // no half-written state. Exactly 65536 bytes still pass, both here and on the way back.
    EXPECT_EQ(big.calls, 0);
    EXPECT_EQ(write_state_stream(big.ptr(), Bytes(65536, 1)), VST3_RESULT_OK);
    // The temporary stream lives until the end of the full expression, long enough for the read to
    // use its pointer.
    EXPECT_TRUE(read_state_stream(MemoryStream(big.bytes).ptr()).has_value());

    EXPECT_FALSE(read_state_stream(nullptr).has_value());
    EXPECT_FALSE(read_state_stream(refusing.ptr()).has_value());

    // 70000 = 0x11170: refused after the four length bytes, before any blob byte.
    MemoryStream oversized(Bytes{0x70, 0x11, 0x01, 0x00, 'Z', 'Q', '0', '1'});
    EXPECT_FALSE(read_state_stream(oversized.ptr()).has_value());
    // Position shows how far the reader went: it judged the length alone and asked for nothing
    // more.
    EXPECT_EQ(oversized.position, 4u);

    MemoryStream truncated = MemoryStream::framed(Bytes(20, 7));
    // The length still promises 20 bytes but only 10 follow it, so the stream runs dry inside the
    // blob. The next check ends even earlier, after two of the four length bytes.
    truncated.bytes.resize(14);
    EXPECT_FALSE(read_state_stream(truncated.ptr()).has_value());
    EXPECT_FALSE(read_state_stream(MemoryStream(Bytes{5, 0}).ptr()).has_value());
}

}  // namespace
}  // namespace sorvint
