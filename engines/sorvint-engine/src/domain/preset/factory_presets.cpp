// The factory preset table: one row per preset (name, category, switched-on
// modules, master level) and one flat list of the control values that differ
// from the catalogue defaults, keyed by the row's position.
//
// Sections: rows; control values; lookups.

#include "rack/domain/preset/factory_presets.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "rack/domain/rack/contract_failure.hpp"

namespace rack {

namespace {

using K = ModuleKind;

// Folds a list of kinds into one mask with a bit at each kind's index, so the order of the list
// and repeated kinds make no difference. kRows evaluates it at compile time, where a kind index
// too large for the 32-bit shift is rejected by the compiler. List base kinds only:
// factory_preset_rack reads just the bits below kBaseModuleCount.
constexpr std::uint32_t on(std::initializer_list<ModuleKind> kinds) {
    std::uint32_t mask = 0;
    // The unsigned 1u keeps the shift well defined up to bit 31. Kinds with the indices 0 and 2
    // give 1 | 4 = 5.
    for (ModuleKind kind : kinds) mask |= 1u << kind_index(kind);
    return mask;
}

// A row is identified by its position in kRows, and the entries of kSettings refer to that
// position. Inserting, removing or reordering rows therefore means renumbering the settings of the
// rows that moved. The row count must also agree with kFactoryPresetCount: too many rows fail to
// compile, while too few leave trailing rows with an empty name.
struct PresetRow {
    // The lookup key, matched exactly. It has to be unique, because row_named stops at the first
    // match and a second row of the same name could not be reached.
    std::string_view name;
    // Index into kCategoryTexts: 0 reads "Pop" and 4 reads "Choir". Adding a category means
    // extending that table too.
    std::uint8_t category;
    std::uint32_t enabled;  // bit per base kind
    // Becomes the rack's master level in place of the default one, so a row states it even when it
    // is 0.0f. Boom Bap Punch, for example, sets -1.2f.
    float master_db;
};

// ---- rows ----
constexpr std::array<PresetRow, kFactoryPresetCount> kRows{{
    {"Studio Lead", 0, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Reverb}), 0.0f},
    {"Modern Pop Gloss", 0,
     on({K::Gate, K::Pitch, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Delay, K::Reverb}), 0.0f},
    {"Chart Topper", 0,
     on({K::Deesser, K::Deharsh, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Doubler, K::Reverb, K::Limiter}), 0.0f},
    {"Hyperpop Snap", 0, on({K::Pitch, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Formant, K::Reverb}),
     0.0f},
    {"Acoustic Intimate", 0, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Reverb}), 0.0f},
    {"Indie Bedroom", 0, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Chorus, K::Delay, K::Reverb}), 0.0f},
    {"Velvet R&B", 1, on({K::Deesser, K::Deharsh, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Doubler, K::Reverb}), 0.0f},
    {"Trap Auto-Lead", 1,
     on({K::Gate, K::Pitch, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Delay, K::Reverb}), 0.0f},
    {"Boom Bap Punch", 1, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Delay, K::Limiter}), -1.2f},
    {"Neo-Soul Silk", 1, on({K::Deesser, K::Deharsh, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Chorus, K::Reverb}),
     0.0f},
    {"Ad-Lib Stereo", 1,
     on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Doubler, K::Radio, K::Delay, K::Reverb}), 0.0f},
    {"Arena Rock Lead", 2, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Delay, K::Reverb, K::Limiter}),
     0.0f},
    {"Grunge Grit", 2, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Doubler, K::Delay, K::Reverb}), 0.0f},
    {"Live Stage Monitor", 2,
     on({K::Gate, K::Deesser, K::Deharsh, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Reverb, K::Limiter}), 0.0f},
    {"Punk Megaphone", 2, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Radio, K::Limiter}), -1.5f},
    {"Podcast Broadcast", 3, on({K::Gate, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Limiter}), -1.8f},
    {"Trailer Voiceover", 3, on({K::Gate, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Formant, K::Limiter}),
     0.0f},
    {"ASMR Whisper", 3, on({K::Deesser, K::Deharsh, K::Comp, K::Eq, K::Exciter, K::Doubler, K::Reverb}), 0.0f},
    {"Radio Host FM", 3, on({K::Gate, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Limiter}), -2.2f},
    {"Third & Fifth Choir", 4,
     on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Harmonizer, K::Doubler, K::Reverb}), 0.0f},
    {"Octave Power Stack", 4,
     on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Harmonizer, K::Doubler, K::Reverb}), 0.0f},
    {"Angelic Shimmer", 4, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Harmonizer, K::Chorus, K::Reverb}),
     0.0f},
    {"Wide Gospel Stack", 4,
     on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Harmonizer, K::Doubler, K::Chorus, K::Reverb}), 0.0f},
    {"Dream Pop Ether", 5, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Chorus, K::Delay, K::Reverb}),
     0.0f},
    {"Vintage Telephone", 5, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Radio, K::Delay, K::Reverb}), 0.0f},
    {"Deep Demon Voice", 5, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Formant, K::Harmonizer, K::Reverb}), -3.2f},
    {"Cyber Android", 5,
     on({K::Pitch, K::Deesser, K::Comp, K::Preamp, K::Eq, K::Exciter, K::Formant, K::Chorus, K::Delay, K::Reverb}),
     1.8f},
    {"Lo-Fi Cassette", 5, on({K::Deesser, K::Comp, K::Preamp, K::Eq, K::Radio, K::Delay, K::Reverb}), 0.0f},
}};

// The names are gathered in an array of their own because a span of string views needs them side
// by side, while in kRows each one is separated from the next by the row's other fields. Deriving
// the array from kRows keeps both in the same order with no second list to maintain.
constexpr std::array<std::string_view, kFactoryPresetCount> kNames = [] {
    std::array<std::string_view, kFactoryPresetCount> names{};
    // Copies the view, not the characters: both arrays refer to the same string literals, which
    // live as long as the program.
    for (std::size_t i = 0; i < kRows.size(); ++i) names[i] = kRows[i].name;
    return names;
}();

// ---- control values ----
struct Setting {
    // Zero-based position in kRows: 1 is Modern Pop Gloss and 7 is Trap Auto-Lead. A number that
    // matches no row is never applied and raises no error, so check it against kRows when adding
    // entries.
    std::uint8_t row;
    // Selects both the module state to write to and the spec that resolves the control id. Setting
    // a value does not switch the module on; that depends on the row's enabled mask alone.
    ModuleKind kind;
    // Must be an id known to the spec of this kind. The compiler does not check it: a misspelt id
    // shows up when its preset is built, so building each preset once covers the whole table.
    std::string_view control;
    // The control decides how the number is read: 0.0f for Deharsh "mode" is an option index,
    // while Pitch "retune" takes plain values such as 1.5f.
    float value;  // plain value; a choice is its option index
};

// A sparse overlay on the default rack: a control that is not listed for a row keeps the value
// from rack_default, so changing a default also changes the presets that do not override it.
// Studio Lead, row 0, has no entries and differs from the defaults through its mask and master
// level alone. The grouping by preset is for readers, as the lookup filters by row number. If one
// control is listed twice for a row, the later entry is applied last.
constexpr Setting kSettings[] = {
    // Modern Pop Gloss
    {1, K::Gate, "threshold", -50.0f},
    {1, K::Pitch, "retune", 16.0f},
    {1, K::Pitch, "humanize", 0.35f},
    {1, K::Deesser, "threshold", -22.0f},
    {1, K::Deesser, "freq", 6800.0f},
    {1, K::Comp, "ratio", 4.5f},
    {1, K::Comp, "attack", 6.0f},
    {1, K::Comp, "style", 1.0f},
    {1, K::Eq, "hpf", 100.0f},
    {1, K::Eq, "mud", -3.0f},
    {1, K::Eq, "presence", 3.2f},
    {1, K::Eq, "air", 4.0f},
    {1, K::Exciter, "amount", 0.45f},
    {1, K::Exciter, "mode", 1.0f},
    {1, K::Delay, "time", 115.0f},
    {1, K::Delay, "mix", 0.16f},
    {1, K::Delay, "routing", 2.0f},
    {1, K::Reverb, "decay", 0.5f},
    // Chart Topper
    {2, K::Deharsh, "freq", 3100.0f},
    {2, K::Comp, "threshold", -21.0f},
    {2, K::Comp, "ratio", 5.0f},
    {2, K::Comp, "style", 3.0f},
    {2, K::Preamp, "gain", 4.5f},
    {2, K::Preamp, "voicing", 1.0f},
    {2, K::Eq, "presence", 3.0f},
    {2, K::Eq, "air", 3.5f},
    {2, K::Doubler, "width", 0.8f},
    {2, K::Doubler, "mix", 0.24f},
    {2, K::Reverb, "decay", 0.58f},
    {2, K::Reverb, "duck", 0.55f},
    {2, K::Reverb, "space", 1.0f},
    {2, K::Limiter, "style", 1.0f},
    // Hyperpop Snap
    {3, K::Pitch, "retune", 1.5f},
    {3, K::Pitch, "humanize", 0.04f},
    {3, K::Pitch, "scale", 1.0f},
    {3, K::Comp, "ratio", 6.5f},
    {3, K::Comp, "style", 1.0f},
    {3, K::Exciter, "amount", 0.65f},
    {3, K::Exciter, "shimmer", 0.78f},
    {3, K::Exciter, "mix", 0.48f},
    {3, K::Formant, "shift", 2.5f},
    {3, K::Formant, "bright", 0.45f},
    {3, K::Formant, "character", 2.0f},
    {3, K::Reverb, "shimmer", 0.68f},
    {3, K::Reverb, "mix", 0.28f},
    {3, K::Reverb, "space", 3.0f},
    // Acoustic Intimate
    {4, K::Deesser, "range", 6.0f},
    {4, K::Deesser, "mode", 2.0f},
    {4, K::Comp, "threshold", -18.0f},
    {4, K::Comp, "ratio", 2.6f},
    {4, K::Comp, "blend", 0.75f},
    {4, K::Preamp, "warmth", 0.56f},
    {4, K::Eq, "body", 2.4f},
    {4, K::Eq, "mud", -1.5f},
    {4, K::Eq, "presence", 1.0f},
    {4, K::Eq, "air", 1.8f},
    {4, K::Reverb, "decay", 0.36f},
    {4, K::Reverb, "mix", 0.16f},
    {4, K::Reverb, "space", 2.0f},
    // Indie Bedroom
    {5, K::Preamp, "gain", 6.0f},
    {5, K::Preamp, "warmth", 0.65f},
    {5, K::Preamp, "voicing", 2.0f},
    {5, K::Eq, "lpf", 12500.0f},
    {5, K::Eq, "curve", 1.0f},
    {5, K::Chorus, "rate", 0.42f},
    {5, K::Chorus, "mix", 0.32f},
    {5, K::Delay, "time", 340.0f},
    {5, K::Delay, "feedback", 0.42f},
    {5, K::Delay, "routing", 3.0f},
    {5, K::Reverb, "decay", 0.62f},
    {5, K::Reverb, "mix", 0.26f},
    {5, K::Reverb, "space", 1.0f},
    // Velvet R&B
    {6, K::Comp, "threshold", -22.0f},
    {6, K::Comp, "ratio", 3.4f},
    {6, K::Preamp, "warmth", 0.62f},
    {6, K::Eq, "body", 2.8f},
    {6, K::Eq, "mud", -2.2f},
    {6, K::Eq, "air", 3.2f},
    {6, K::Doubler, "mix", 0.3f},
    {6, K::Doubler, "mode", 1.0f},
    {6, K::Reverb, "decay", 0.55f},
    {6, K::Reverb, "predelay", 42.0f},
    {6, K::Reverb, "mix", 0.24f},
    // Trap Auto-Lead
    {7, K::Gate, "mode", 2.0f},
    {7, K::Pitch, "retune", 3.0f},
    {7, K::Pitch, "humanize", 0.08f},
    {7, K::Pitch, "scale", 2.0f},
    {7, K::Comp, "ratio", 5.5f},
    {7, K::Comp, "attack", 3.0f},
    {7, K::Comp, "style", 1.0f},
    {7, K::Eq, "hpf", 115.0f},
    {7, K::Eq, "presence", 3.4f},
    {7, K::Eq, "air", 3.0f},
    {7, K::Delay, "time", 375.0f},
    {7, K::Delay, "duck", 0.68f},
    {7, K::Delay, "tone", 0.35f},
    {7, K::Delay, "mix", 0.28f},
    {7, K::Reverb, "damping", 0.68f},
    {7, K::Reverb, "mix", 0.2f},
    // Boom Bap Punch
    {8, K::Comp, "threshold", -24.0f},
    {8, K::Comp, "ratio", 6.0f},
    {8, K::Comp, "attack", 2.5f},
    {8, K::Comp, "style", 1.0f},
    {8, K::Preamp, "gain", 6.5f},
    {8, K::Preamp, "bite", 0.55f},
    {8, K::Preamp, "voicing", 1.0f},
    {8, K::Eq, "hpf", 95.0f},
    {8, K::Eq, "body", 2.0f},
    {8, K::Eq, "presence", 3.2f},
    {8, K::Delay, "time", 78.0f},
    {8, K::Delay, "feedback", 0.14f},
    {8, K::Delay, "mix", 0.15f},
    {8, K::Delay, "routing", 2.0f},
    // Neo-Soul Silk
    {9, K::Deharsh, "mode", 0.0f},
    {9, K::Comp, "blend", 0.8f},
    {9, K::Preamp, "warmth", 0.7f},
    {9, K::Preamp, "voicing", 2.0f},
    {9, K::Chorus, "depth", 0.36f},
    {9, K::Chorus, "mix", 0.22f},
    {9, K::Chorus, "mode", 1.0f},
    {9, K::Reverb, "decay", 0.52f},
    {9, K::Reverb, "damping", 0.56f},
    {9, K::Reverb, "space", 1.0f},
    // Ad-Lib Stereo
    {10, K::Doubler, "width", 0.95f},
    {10, K::Doubler, "mix", 0.55f},
    {10, K::Doubler, "mode", 1.0f},
    {10, K::Radio, "focus", 1850.0f},
    {10, K::Radio, "mix", 0.62f},
    {10, K::Delay, "time", 420.0f},
    {10, K::Delay, "feedback", 0.52f},
    {10, K::Delay, "mix", 0.38f},
    {10, K::Reverb, "decay", 0.72f},
    {10, K::Reverb, "mix", 0.34f},
    {10, K::Reverb, "space", 1.0f},
    // Arena Rock Lead
    {11, K::Comp, "threshold", -23.0f},
    {11, K::Comp, "ratio", 5.5f},
    {11, K::Comp, "makeup", 5.5f},
    {11, K::Comp, "style", 1.0f},
    {11, K::Preamp, "gain", 9.5f},
    {11, K::Preamp, "bite", 0.62f},
    {11, K::Eq, "hpf", 110.0f},
    {11, K::Eq, "mud", -3.5f},
    {11, K::Eq, "presence", 4.2f},
    {11, K::Delay, "time", 125.0f},
    {11, K::Delay, "mix", 0.22f},
    {11, K::Delay, "routing", 2.0f},
    {11, K::Reverb, "decay", 0.64f},
    {11, K::Reverb, "mix", 0.25f},
    {11, K::Reverb, "space", 1.0f},
    // Grunge Grit
    {12, K::Preamp, "gain", 13.0f},
    {12, K::Preamp, "warmth", 0.65f},
    {12, K::Preamp, "bite", 0.72f},
    {12, K::Preamp, "voicing", 3.0f},
    {12, K::Eq, "body", 2.5f},
    {12, K::Eq, "mud", -4.0f},
    {12, K::Eq, "presence", 3.0f},
    {12, K::Doubler, "detune", 15.0f},
    {12, K::Doubler, "mix", 0.34f},
    {12, K::Delay, "time", 95.0f},
    {12, K::Delay, "mix", 0.2f},
    {12, K::Delay, "routing", 2.0f},
    {12, K::Reverb, "mix", 0.14f},
    {12, K::Reverb, "space", 2.0f},
    // Live Stage Monitor
    {13, K::Gate, "threshold", -44.0f},
    {13, K::Gate, "mode", 2.0f},
    {13, K::Deesser, "threshold", -22.0f},
    {13, K::Deharsh, "freq", 2600.0f},
    {13, K::Comp, "ratio", 4.0f},
    {13, K::Comp, "style", 2.0f},
    {13, K::Eq, "hpf", 135.0f},
    {13, K::Eq, "mud", -3.2f},
    {13, K::Eq, "presence", 2.5f},
    {13, K::Reverb, "decay", 0.32f},
    {13, K::Reverb, "mix", 0.12f},
    // Punk Megaphone
    {14, K::Comp, "ratio", 8.0f},
    {14, K::Comp, "style", 1.0f},
    {14, K::Radio, "crunch", 0.78f},
    {14, K::Radio, "focus", 1650.0f},
    {14, K::Radio, "mix", 0.94f},
    {14, K::Radio, "style", 1.0f},
    {14, K::Limiter, "style", 1.0f},
    // Podcast Broadcast
    {15, K::Gate, "threshold", -48.0f},
    {15, K::Gate, "range", -28.0f},
    {15, K::Deesser, "threshold", -23.0f},
    {15, K::Comp, "threshold", -21.0f},
    {15, K::Comp, "ratio", 3.4f},
    {15, K::Comp, "makeup", 2.2f},
    {15, K::Comp, "style", 2.0f},
    {15, K::Eq, "hpf", 75.0f},
    {15, K::Eq, "body", 2.6f},
    {15, K::Eq, "mud", -2.5f},
    {15, K::Eq, "presence", 2.2f},
    {15, K::Eq, "air", 1.8f},
    {15, K::Eq, "curve", 2.0f},
    {15, K::Limiter, "ceiling", -1.0f},
    {15, K::Limiter, "style", 2.0f},
    // Trailer Voiceover
    {16, K::Comp, "ratio", 5.0f},
    {16, K::Comp, "style", 1.0f},
    {16, K::Preamp, "gain", 5.5f},
    {16, K::Preamp, "warmth", 0.68f},
    {16, K::Preamp, "voicing", 1.0f},
    {16, K::Eq, "hpf", 55.0f},
    {16, K::Eq, "body", 4.5f},
    {16, K::Eq, "presence", 2.8f},
    {16, K::Formant, "shift", -2.0f},
    {16, K::Formant, "throat", -0.42f},
    {16, K::Formant, "mix", 0.65f},
    {16, K::Formant, "character", 1.0f},
    {16, K::Limiter, "style", 2.0f},
    // ASMR Whisper
    {17, K::Deesser, "mode", 2.0f},
    {17, K::Comp, "threshold", -26.0f},
    {17, K::Comp, "ratio", 2.4f},
    {17, K::Exciter, "amount", 0.42f},
    {17, K::Exciter, "freq", 9200.0f},
    {17, K::Exciter, "shimmer", 0.6f},
    {17, K::Exciter, "mix", 0.4f},
    {17, K::Doubler, "width", 0.55f},
    {17, K::Doubler, "detune", 4.0f},
    {17, K::Doubler, "mix", 0.16f},
    {17, K::Reverb, "decay", 0.25f},
    {17, K::Reverb, "mix", 0.1f},
    {17, K::Reverb, "space", 2.0f},
    // Radio Host FM
    {18, K::Comp, "threshold", -24.0f},
    {18, K::Comp, "ratio", 5.5f},
    {18, K::Comp, "makeup", 3.2f},
    {18, K::Comp, "style", 2.0f},
    {18, K::Preamp, "warmth", 0.52f},
    {18, K::Preamp, "voicing", 1.0f},
    {18, K::Eq, "body", 3.2f},
    {18, K::Eq, "mud", -3.0f},
    {18, K::Eq, "presence", 3.2f},
    {18, K::Eq, "lpf", 14000.0f},
    {18, K::Eq, "curve", 2.0f},
    {18, K::Limiter, "threshold", -8.0f},
    {18, K::Limiter, "style", 2.0f},
    // Third & Fifth Choir
    {19, K::Harmonizer, "detune", 8.0f},
    {19, K::Harmonizer, "spread", 0.88f},
    {19, K::Harmonizer, "mix", 0.48f},
    {19, K::Doubler, "mix", 0.36f},
    {19, K::Doubler, "mode", 2.0f},
    {19, K::Reverb, "decay", 0.68f},
    {19, K::Reverb, "mix", 0.3f},
    {19, K::Reverb, "space", 1.0f},
    // Octave Power Stack
    {20, K::Comp, "style", 3.0f},
    {20, K::Harmonizer, "voice1", 0.0f},
    {20, K::Harmonizer, "voice2", 6.0f},
    {20, K::Harmonizer, "spread", 0.9f},
    {20, K::Harmonizer, "mix", 0.46f},
    {20, K::Doubler, "mix", 0.4f},
    {20, K::Doubler, "mode", 1.0f},
    {20, K::Reverb, "mix", 0.24f},
    // Angelic Shimmer
    {21, K::Exciter, "shimmer", 0.85f},
    {21, K::Exciter, "mix", 0.45f},
    {21, K::Exciter, "mode", 1.0f},
    {21, K::Harmonizer, "voice1", 8.0f},
    {21, K::Harmonizer, "mix", 0.36f},
    {21, K::Chorus, "mix", 0.34f},
    {21, K::Chorus, "mode", 2.0f},
    {21, K::Reverb, "decay", 0.86f},
    {21, K::Reverb, "shimmer", 0.82f},
    {21, K::Reverb, "mix", 0.44f},
    {21, K::Reverb, "space", 3.0f},
    // Wide Gospel Stack
    {22, K::Preamp, "warmth", 0.58f},
    {22, K::Harmonizer, "voice1", 5.0f},
    {22, K::Harmonizer, "mix", 0.42f},
    {22, K::Doubler, "mix", 0.4f},
    {22, K::Doubler, "mode", 2.0f},
    {22, K::Chorus, "mix", 0.32f},
    {22, K::Chorus, "mode", 1.0f},
    {22, K::Reverb, "decay", 0.62f},
    {22, K::Reverb, "mix", 0.28f},
    {22, K::Reverb, "space", 2.0f},
    // Dream Pop Ether
    {23, K::Chorus, "rate", 0.35f},
    {23, K::Chorus, "depth", 0.65f},
    {23, K::Chorus, "mix", 0.42f},
    {23, K::Chorus, "mode", 2.0f},
    {23, K::Delay, "time", 440.0f},
    {23, K::Delay, "feedback", 0.54f},
    {23, K::Delay, "duck", 0.48f},
    {23, K::Delay, "mix", 0.34f},
    {23, K::Reverb, "decay", 0.88f},
    {23, K::Reverb, "shimmer", 0.72f},
    {23, K::Reverb, "mix", 0.48f},
    {23, K::Reverb, "space", 3.0f},
    // Vintage Telephone
    {24, K::Radio, "crunch", 0.52f},
    {24, K::Radio, "focus", 1400.0f},
    {24, K::Radio, "flutter", 0.18f},
    {24, K::Radio, "mix", 0.96f},
    {24, K::Delay, "time", 92.0f},
    {24, K::Delay, "mix", 0.16f},
    {24, K::Delay, "routing", 2.0f},
    {24, K::Reverb, "mix", 0.1f},
    // Deep Demon Voice
    {25, K::Preamp, "gain", 6.0f},
    {25, K::Preamp, "voicing", 3.0f},
    {25, K::Formant, "shift", -7.5f},
    {25, K::Formant, "throat", -0.82f},
    {25, K::Formant, "bright", -0.35f},
    {25, K::Formant, "mix", 0.92f},
    {25, K::Formant, "character", 1.0f},
    {25, K::Harmonizer, "voice1", 0.0f},
    {25, K::Harmonizer, "voice2", 2.0f},
    {25, K::Harmonizer, "mix", 0.44f},
    {25, K::Reverb, "decay", 0.74f},
    {25, K::Reverb, "damping", 0.75f},
    {25, K::Reverb, "mix", 0.34f},
    {25, K::Reverb, "space", 2.0f},
    // Cyber Android
    {26, K::Pitch, "retune", 0.0f},
    {26, K::Pitch, "humanize", 0.0f},
    {26, K::Formant, "throat", 0.4f},
    {26, K::Formant, "mix", 0.88f},
    {26, K::Formant, "character", 3.0f},
    {26, K::Chorus, "rate", 2.4f},
    {26, K::Chorus, "depth", 0.72f},
    {26, K::Chorus, "mix", 0.45f},
    {26, K::Chorus, "mode", 2.0f},
    {26, K::Delay, "time", 180.0f},
    {26, K::Delay, "feedback", 0.44f},
    {26, K::Delay, "mix", 0.28f},
    // Lo-Fi Cassette
    {27, K::Preamp, "gain", 7.5f},
    {27, K::Preamp, "warmth", 0.82f},
    {27, K::Preamp, "voicing", 2.0f},
    {27, K::Radio, "crunch", 0.38f},
    {27, K::Radio, "focus", 1900.0f},
    {27, K::Radio, "flutter", 0.62f},
    {27, K::Radio, "mix", 0.72f},
    {27, K::Radio, "style", 2.0f},
    {27, K::Delay, "time", 240.0f},
    {27, K::Delay, "tone", 0.25f},
    {27, K::Delay, "mix", 0.22f},
    {27, K::Delay, "routing", 3.0f},
    {27, K::Reverb, "damping", 0.72f},
    {27, K::Reverb, "mix", 0.2f},
    {27, K::Reverb, "space", 2.0f},
};

// The position is the category number stored in kRows, so reordering these texts would relabel
// presets. kFactoryCategoryFx has to stay a valid position here, because factory_category_text
// uses it as its fallback index without a further check.
constexpr std::array<std::string_view, 6> kCategoryTexts{"Pop", "R&B", "Rock", "Voice", "Choir", "FX"};

// ---- lookups ----
const PresetRow* row_named(std::string_view name) noexcept {
    // A linear scan over the small fixed table. The result points into kRows, which has static
    // storage, so it stays valid after the call. factory_preset_rack relies on it being a real
    // element of kRows when it computes the row's position by pointer subtraction.
    for (const PresetRow& row : kRows) {
        // The comparison is exact, including case, spaces and punctuation: "trap auto-lead" does
        // not find "Trap Auto-Lead".
        if (row.name == name) return &row;
    }
    // Each caller gives a miss its own meaning: factory_preset_rack returns no rack, and
    // factory_preset_category falls back to the FX category.
    return nullptr;
}

}  // namespace

// The span views static data, so callers may keep it. Its order is that of kRows, which makes
// entry i the name of row i, and each non-empty entry can be passed back to factory_preset_rack.
std::span<const std::string_view, kFactoryPresetCount> factory_preset_names() noexcept { return kNames; }

// Builds a complete rack from the default one in layers: module switches, then control overrides,
// then the master level, then a final sanitize. The result is returned by value, so edits to it do
// not reach the tables. An unknown name is an ordinary outcome and gives nullopt, whereas a table
// entry naming an unknown control is a programming error and ends in an exception, which is why
// this lookup is not noexcept.
std::optional<RackState> factory_preset_rack(std::string_view name) {
    const PresetRow* row = row_named(name);
    if (row == nullptr) return std::nullopt;
    // The distance from the first row recovers the number that kSettings uses: for Chart Topper it
    // is 2. The narrowing to the type of Setting::row loses nothing as long as the table has at
    // most 256 rows.
    const auto position = static_cast<std::uint8_t>(row - kRows.data());
    // The default rack has to come first, since kSettings holds only the differences. It also
    // supplies what a row does not mention, such as the module chain, the master switch and the
    // guard.
    RackState rack = rack_default();
    // Each base flag is overwritten, on or off, so the default rack's own switches do not show
    // through. With a mask of 5, binary 101, modules 0 and 2 are on and module 1 is off. Kinds
    // from kBaseModuleCount up are not covered by the mask and keep their default state.
    for (std::size_t k = 0; k < kBaseModuleCount; ++k) rack.modules[k].enabled = (row->enabled >> k) & 1u;
    // The scan runs over the whole list instead of stopping after the row's group, so a row's
    // entries need not be adjacent.
    for (const Setting& s : kSettings) {
        if (s.row != position) continue;
        // For {1, K::Comp, "ratio", 4.5f} this looks up "ratio" in the Comp spec and writes to the
        // Comp values of the new rack. A false result means the id was not found; the call below
        // is then made for its exception alone, hence the discarded result.
        if (!module_set_control(rack.modules[kind_index(s.kind)].values, module_spec_of(s.kind), s.control, s.value)) {
            (void)rack_control_slot_expect(rack, s.kind, s.control);  // throws, naming the control
        }
    }
    // The level is the one master field a preset sets. It is assigned before the sanitize step so
    // that it passes through it as well.
    rack.master_level_db = row->master_db;
    // Has to stay last, so that the switches, control values and master level taken from the
    // tables all go through the same step. rack_from_preset_document ends in the same way, which
    // gives factory presets and loaded documents a common final treatment.
    rack_sanitize(rack);
    return rack;
}

// Does not fail on an unknown name but reports the FX category, so the result cannot tell an
// unknown preset from a real FX one. Use factory_preset_rack, which returns nullopt, where that
// difference matters.
std::uint8_t factory_preset_category(std::string_view name) noexcept {
    const PresetRow* row = row_named(name);
    // The null test must come before the row is read, because row_named reports a miss as nullptr.
    return row != nullptr ? row->category : kFactoryCategoryFx;
}

// Accepts any number: one beyond the table reads as the FX text, in line with the fallback of
// factory_preset_category. The view refers to a string literal and does not expire.
std::string_view factory_category_text(std::uint8_t category) noexcept {
    // The bound is taken from the table's own size, so it follows when a category is added. With
    // six texts, 5 is used as it stands and 6 falls back.
    return kCategoryTexts[category < kCategoryTexts.size() ? category : kFactoryCategoryFx];
}

}  // namespace rack
