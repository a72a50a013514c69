/*
 * Builds the whole module catalogue at compile time, so there is no start-up work and no order of
 * initialisation to respect. The helpers continuous() and choice() make the control rows, each
 * control array is viewed by one row of kModules, and the check functions then walk kModules from
 * there. A choice row also views one of the option lists, which must be declared before it. Adding
 * a kind means touching the control array, the record, the expected count and the totals
 * kModuleCount and kControlCount together.
 */
#pragma once
// The catalogue as constant data: every control of every module kind and the
// module records. The static_asserts at the end make a mistyped row fail the
// build.
//
// Sections: construction helpers; option lists; control lists per kind;
// module records; compile-time checks.

#include <array>
#include <cstdint>
#include <string_view>

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/param_spec.hpp"

namespace rack::detail {

// Each flag is its own bit, so they combine: Logarithmic with OffAtDefault is 1 | 4 = 5. A new
// flag needs the next free bit, 8.
enum class Flags : std::uint8_t { None = 0, Logarithmic = 1, Centred = 2, OffAtDefault = 4 };
// A scoped enum has no built-in bitwise operators, so both sides go through the underlying byte.
constexpr Flags operator|(Flags a, Flags b) {
    return static_cast<Flags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// True when the two sets share a bit. For a set of 5, asking for Centred gives 5 & 2 = 0, so
// false. Asking for None is false for every set.
constexpr bool has(Flags set, Flags flag) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(flag)) != 0;
}

// Makes a control that moves over a range. It leaves options untouched, and control_valid() later
// insists that they are empty for this kind. Minimum, maximum and default are three floats in a
// row, so a swapped pair compiles here and is caught only if the default then falls outside the
// range.
constexpr ParamSpec continuous(std::string_view id, std::string_view label, Unit unit, float min, float max,
                               float default_value, Flags flags = Flags::None) {
    ParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.value_kind = ValueKind::Continuous;
    spec.unit = unit;
    // The flags are unpacked into separate booleans, so code that reads a ParamSpec need not know
    // the Flags type.
    spec.logarithmic = has(flags, Flags::Logarithmic);
    spec.centred = has(flags, Flags::Centred);
    spec.min = min;
    spec.max = max;
    spec.default_value = default_value;
    spec.off_at_default = has(flags, Flags::OffAtDefault);
    return spec;
}

// Makes a control that picks from a list. Unit, range and the three flags keep the initial values
// of ParamSpec, and the valid range follows from the length of options instead. Only a view of the
// list is kept, so the list must outlive the control; the constant arrays below do.
constexpr ParamSpec choice(std::string_view id, std::string_view label, std::span<const std::string_view> options,
                           float default_index) {
    ParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.value_kind = ValueKind::Choice;
    spec.options = options;
    // The index is kept as a float because both kinds of control share default_value.
    // control_valid() makes sure that it is a whole number inside the list.
    spec.default_value = default_index;
    return spec;
}

// ---- Option lists ----

inline constexpr std::array<std::string_view, 2> kOffOnOptions{"Off", "On"};
// A label's position is its value, since defaults are given as indices. The gate's default 0 means
// Breath; a label inserted in front would turn the same 0 into that new label and still pass the
// checks. Revisit the defaults whenever a list is reordered.
inline constexpr std::array<std::string_view, 3> kGateModeOptions{"Breath", "Smooth", "Tight"};
// Semitone order from C, so the index is the distance above C: E♭ is 3 and A is 9. Keep that
// order. The accidentals are not ASCII, so size() of such a label is larger than its number of
// visible characters.
inline constexpr std::array<std::string_view, 12> kPitchKeyOptions{"C",  "C♯", "D",  "E♭", "E",  "F",
                                                                   "F♯", "G",  "A♭", "A",  "B♭", "B"};
inline constexpr std::array<std::string_view, 4> kPitchScaleOptions{"Chromatic", "Major", "Minor", "Pentatonic"};
inline constexpr std::array<std::string_view, 3> kDeesserModeOptions{"Split", "Wide", "Silk"};
inline constexpr std::array<std::string_view, 3> kDeharshModeOptions{"Warm", "Silk", "Crisp"};
inline constexpr std::array<std::string_view, 4> kCompStyleOptions{"Opto", "FET", "VCA", "Modern"};
inline constexpr std::array<std::string_view, 2> kCompChannelsOptions{"Mono", "Stereo"};
inline constexpr std::array<std::string_view, 4> kPreampVoicingOptions{"Tube 610", "Ostel 73", "Tape", "Lo-Fi"};
inline constexpr std::array<std::string_view, 3> kEqCurveOptions{"Clean", "Analog", "Broadcast"};
inline constexpr std::array<std::string_view, 3> kExciterModeOptions{"Silk", "Sparkle", "Vintage"};
inline constexpr std::array<std::string_view, 4> kFormantCharacterOptions{"Natural", "Deep", "Bright", "Robot"};
// Intervals as text, falling ones first. The value is the index and not the number shown: +3 is
// index 4. This list has no Off entry.
inline constexpr std::array<std::string_view, 9> kHarmonizerVoice1Options{"-12", "-7", "-5", "-3", "+3",
                                                                          "+4",  "+5", "+7", "+12"};
// Not the same list as for voice 1: it starts with Off and lacks -7, -3 and +4. An index cannot be
// carried over, as +3 is index 3 here and 4 there.
inline constexpr std::array<std::string_view, 7> kHarmonizerVoice2Options{"Off", "-12", "-5", "+3", "+5", "+7", "+12"};
inline constexpr std::array<std::string_view, 3> kDoublerModeOptions{"ADT", "Wide", "Choir"};
inline constexpr std::array<std::string_view, 3> kChorusModeOptions{"Dimension", "Ensemble", "Tri-Chorus"};
inline constexpr std::array<std::string_view, 2> kChorusEngineOptions{"Classic", "Studio"};
inline constexpr std::array<std::string_view, 4> kRadioStyleOptions{"Telephone", "Megaphone", "Vinyl", "Intercom"};
inline constexpr std::array<std::string_view, 4> kDelayRoutingOptions{"Stereo", "Ping-Pong", "Slapback", "Tape"};
inline constexpr std::array<std::string_view, 4> kReverbSpaceOptions{"Plate", "Hall", "Chamber", "Shimmer"};
inline constexpr std::array<std::string_view, 3> kLimiterStyleOptions{"Transparent", "Loud", "Broadcast"};
inline constexpr std::array<std::string_view, 2> kStereoDetuneVoiceInputOptions{"Left / Right", "Center Sum"};

// ---- Control lists per kind ----

inline constexpr std::array<ParamSpec, 5> kGateControls{{
    continuous("threshold", "Threshold", Unit::Db, -80.0f, -18.0f, -52.0f),
    continuous("range", "Floor", Unit::Db, -60.0f, 0.0f, -24.0f),
    continuous("attack", "Attack", Unit::Ms, 0.5f, 40.0f, 4.0f),
    continuous("release", "Release", Unit::Ms, 20.0f, 500.0f, 130.0f),
    choice("mode", "Mode", kGateModeOptions, 0),
}};

// Percent controls hold fractions, so 0.3 is written and not 30; a default of 30 would lie above
// the maximum of 1 and stop the build. Key and scale start at index 0, which is C and Chromatic.
inline constexpr std::array<ParamSpec, 6> kPitchControls{{
    continuous("retune", "Retune", Unit::Ms, 0.0f, 100.0f, 18.0f),
    continuous("humanize", "Humanize", Unit::Percent, 0.0f, 1.0f, 0.3f),
    continuous("shift", "Transpose", Unit::Semitones, -12.0f, 12.0f, 0.0f, Flags::Centred),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 1.0f),
    choice("key", "Key", kPitchKeyOptions, 0),
    choice("scale", "Scale", kPitchScaleOptions, 0),
}};

// Range is a positive amount here, 0 to 20 dB, while the gate's control with the same id runs from
// -60 to 0. An id has meaning only together with its module.
inline constexpr std::array<ParamSpec, 5> kDeesserControls{{
    continuous("threshold", "Threshold", Unit::Db, -50.0f, 0.0f, -24.0f),
    continuous("freq", "Frequency", Unit::Hz, 2500.0f, 12000.0f, 6200.0f, Flags::Logarithmic),
    continuous("range", "Range", Unit::Db, 0.0f, 20.0f, 9.0f),
    continuous("width", "Focus Q", Unit::None, 0.5f, 4.0f, 1.4f),
    choice("mode", "Mode", kDeesserModeOptions, 0),
}};

// The mode default is index 1, Silk, and not the first entry. In the de-esser's list Silk is index
// 2, so the two mode lists are not interchangeable.
inline constexpr std::array<ParamSpec, 5> kDeharshControls{{
    continuous("threshold", "Threshold", Unit::Db, -48.0f, 0.0f, -22.0f),
    continuous("freq", "Focus", Unit::Hz, 1400.0f, 5500.0f, 2900.0f, Flags::Logarithmic),
    continuous("depth", "Depth", Unit::Db, 0.0f, 15.0f, 6.5f),
    continuous("speed", "Speed", Unit::Ms, 5.0f, 120.0f, 28.0f),
    choice("mode", "Mode", kDeharshModeOptions, 1),
}};

// The three OffAtDefault controls rest at an end of their range: key_hp at its minimum of 20,
// key_lp at its maximum of 20000 and range at its maximum of 48. If such a limit moves, move the
// default with it. An on/off switch such as listen is a choice between two labels, so its value is
// 0 or 1.
inline constexpr std::array<ParamSpec, 18> kCompControls{{
    continuous("threshold", "Threshold", Unit::Db, -42.0f, 0.0f, -19.0f),
    continuous("ratio", "Ratio", Unit::Ratio, 1.0f, 12.0f, 3.8f),
    continuous("attack", "Attack", Unit::Ms, 0.5f, 80.0f, 12.0f),
    continuous("release", "Release", Unit::Ms, 20.0f, 1000.0f, 160.0f),
    continuous("blend", "Blend", Unit::Percent, 0.0f, 1.0f, 0.9f),
    continuous("makeup", "Makeup", Unit::Db, 0.0f, 24.0f, 3.5f),
    choice("style", "Circuit", kCompStyleOptions, 0),
    continuous("key_hp", "Key Low Cut", Unit::Hz, 20.0f, 3000.0f, 20.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("key_lp", "Key High Cut", Unit::Hz, 220.0f, 20000.0f, 20000.0f,
               Flags::Logarithmic | Flags::OffAtDefault),
    continuous("rms_mix", "RMS Blend", Unit::Percent, 0.0f, 1.0f, 0.0f),
    continuous("rms_time", "RMS Avg", Unit::Ms, 1.0f, 80.0f, 12.0f),
    choice("listen", "Key Listen", kOffOnOptions, 0),
    continuous("knee_scale", "Knee Scale", Unit::Percent, 0.0f, 4.0f, 1.0f),
    continuous("range", "Range", Unit::Db, 0.1f, 48.0f, 48.0f, Flags::OffAtDefault),
    continuous("hold", "Hold", Unit::Ms, 0.0f, 500.0f, 0.0f),
    continuous("program", "Auto Release", Unit::Percent, 0.0f, 1.0f, 0.0f),
    choice("channels", "Channels", kCompChannelsOptions, 0),
    continuous("stereo_link", "Link", Unit::Percent, 0.0f, 1.0f, 1.0f),
}};

// Centred does not promise a symmetric range: gain runs from -12 to 20, whose middle is 4, and its
// default is 3. No check ties the flag to the limits.
inline constexpr std::array<ParamSpec, 6> kPreampControls{{
    continuous("gain", "Drive", Unit::Db, -12.0f, 20.0f, 3.0f, Flags::Centred),
    continuous("warmth", "Warmth", Unit::Percent, 0.0f, 1.0f, 0.38f),
    continuous("bite", "Presence", Unit::Percent, 0.0f, 1.0f, 0.22f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.85f),
    continuous("level", "Output", Unit::Db, -12.0f, 12.0f, 0.0f, Flags::Centred),
    choice("voicing", "Console", kPreampVoicingOptions, 0),
}};

// The band gains are centred but start away from zero, for example mud at -2, so the default and
// the centre are separate things. Both filters start inside their ranges, at 85 and 18000, and
// carry no OffAtDefault flag.
inline constexpr std::array<ParamSpec, 7> kEqControls{{
    continuous("hpf", "HPF", Unit::Hz, 20.0f, 300.0f, 85.0f, Flags::Logarithmic),
    continuous("body", "Body 180", Unit::Db, -12.0f, 12.0f, 1.5f, Flags::Centred),
    continuous("mud", "Mud 380", Unit::Db, -12.0f, 12.0f, -2.0f, Flags::Centred),
    continuous("presence", "Presence 3k", Unit::Db, -12.0f, 12.0f, 2.0f, Flags::Centred),
    continuous("air", "Air 11k", Unit::Db, -12.0f, 12.0f, 2.5f, Flags::Centred),
    continuous("lpf", "LPF", Unit::Hz, 5000.0f, 20000.0f, 18000.0f, Flags::Logarithmic),
    choice("curve", "Curve", kEqCurveOptions, 0),
}};

// Labels can differ from ids: amount is shown as Drive and mode as Voicing. Only ids are checked
// for repeats, so look a control up by its id.
inline constexpr std::array<ParamSpec, 5> kExciterControls{{
    continuous("amount", "Drive", Unit::Percent, 0.0f, 1.0f, 0.34f),
    continuous("freq", "Air Band", Unit::Hz, 3000.0f, 14000.0f, 7500.0f, Flags::Logarithmic),
    continuous("shimmer", "Sheen", Unit::Percent, 0.0f, 1.0f, 0.45f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.32f),
    choice("mode", "Voicing", kExciterModeOptions, 0),
}};

// The three centred controls all start at 0, the exact middle of their ranges. Throat and bright
// have no unit and run from -1 to 1.
inline constexpr std::array<ParamSpec, 5> kFormantControls{{
    continuous("shift", "Shift", Unit::Semitones, -12.0f, 12.0f, 0.0f, Flags::Centred),
    continuous("throat", "Throat", Unit::None, -1.0f, 1.0f, 0.0f, Flags::Centred),
    continuous("bright", "Brightness", Unit::None, -1.0f, 1.0f, 0.0f, Flags::Centred),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.75f),
    choice("character", "Character", kFormantCharacterOptions, 0),
}};

// The defaults are indices into two different lists: 4 in the first is +3, and 5 in the second is
// +7. Changing either list means working these out again.
inline constexpr std::array<ParamSpec, 5> kHarmonizerControls{{
    choice("voice1", "Voice 1", kHarmonizerVoice1Options, 4),
    choice("voice2", "Voice 2", kHarmonizerVoice2Options, 5),
    continuous("detune", "Detune", Unit::None, 0.0f, 30.0f, 6.0f),
    continuous("spread", "Spread", Unit::Percent, 0.0f, 1.0f, 0.78f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.38f),
}};

// Detune has Unit::None here, whereas the stereo detune module gives its detune controls
// Unit::Cents. The delay starts at 5 ms, so zero is not in its range.
inline constexpr std::array<ParamSpec, 6> kDoublerControls{{
    continuous("width", "Width", Unit::Percent, 0.0f, 1.0f, 0.75f),
    continuous("detune", "Detune", Unit::None, 0.0f, 25.0f, 9.0f),
    continuous("delay", "Haas Delay", Unit::Ms, 5.0f, 45.0f, 18.0f),
    continuous("depth", "Motion", Unit::Percent, 0.0f, 1.0f, 0.4f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.35f),
    choice("mode", "Mode", kDoublerModeOptions, 0),
}};

// Both cut controls begin at 0 Hz and so must stay linear: adding Logarithmic would fail
// control_valid(), which demands a minimum above zero. Width goes up to 2, so a Percent control is
// not bound to the range 0 to 1.
inline constexpr std::array<ParamSpec, 17> kChorusControls{{
    continuous("rate", "Rate", Unit::Hz, 0.05f, 5.0f, 0.55f),
    continuous("depth", "Depth", Unit::Percent, 0.0f, 1.0f, 0.45f),
    continuous("spread", "Spread", Unit::Percent, 0.0f, 1.0f, 0.75f),
    continuous("tone", "Tone", Unit::Percent, 0.0f, 1.0f, 0.65f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.28f),
    choice("mode", "Mode", kChorusModeOptions, 0),
    choice("engine", "Chorus Engine", kChorusEngineOptions, 0),
    continuous("base", "Base Delay", Unit::Ms, 2.0f, 48.0f, 9.0f),
    continuous("tap_spread", "Tap Spread", Unit::Ms, 0.0f, 18.0f, 7.0f),
    continuous("excursion", "Excursion", Unit::Ms, 0.0f, 12.0f, 6.0f),
    continuous("phase", "Stereo Phase", Unit::Degrees, 0.0f, 180.0f, 110.0f),
    continuous("wave", "Sine/Triangle", Unit::Percent, 0.0f, 1.0f, 0.0f),
    continuous("drift", "Drift", Unit::Percent, 0.0f, 1.0f, 0.18f),
    continuous("lowcut", "Low Cut", Unit::Hz, 0.0f, 2400.0f, 130.0f),
    continuous("highcut", "High Cut", Unit::Hz, 0.0f, 20000.0f, 9600.0f),
    continuous("width", "Wet Width", Unit::Percent, 0.0f, 2.0f, 1.0f),
    continuous("wet_gain", "Wet Gain", Unit::Db, -18.0f, 12.0f, 0.0f, Flags::Centred),
}};

// On the logarithmic focus control the default of 1550 lies close to the geometric middle of 600
// and 3800, about 1510, although the arithmetic middle is 2200.
inline constexpr std::array<ParamSpec, 5> kRadioControls{{
    continuous("crunch", "Crunch", Unit::Percent, 0.0f, 1.0f, 0.45f),
    continuous("focus", "Band", Unit::Hz, 600.0f, 3800.0f, 1550.0f, Flags::Logarithmic),
    continuous("flutter", "Flutter", Unit::Percent, 0.0f, 1.0f, 0.25f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.85f),
    choice("style", "Style", kRadioStyleOptions, 0),
}};

// Feedback stops at 0.88, below the gain of 1 at which a plain feedback loop would no longer die
// away. Routing starts at index 1, Ping-Pong. The two cut filters start at the outer ends of their
// ranges, 20 and 20000, and are flagged as off there.
inline constexpr std::array<ParamSpec, 11> kDelayControls{{
    continuous("time", "Time", Unit::Ms, 40.0f, 1200.0f, 280.0f),
    continuous("feedback", "Feedback", Unit::Percent, 0.0f, 0.88f, 0.32f),
    continuous("duck", "Ducking", Unit::Percent, 0.0f, 1.0f, 0.45f),
    continuous("tone", "Tone", Unit::Percent, 0.0f, 1.0f, 0.55f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.24f),
    choice("routing", "Routing", kDelayRoutingOptions, 1),
    continuous("offset", "L/R Offset", Unit::Ms, -100.0f, 100.0f, 0.0f, Flags::Centred),
    continuous("width", "Wet Width", Unit::Percent, 0.0f, 2.0f, 1.0f),
    continuous("lowcut", "Low Cut", Unit::Hz, 20.0f, 2400.0f, 20.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("highcut", "High Cut", Unit::Hz, 300.0f, 20000.0f, 20000.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("duck_release", "Duck Release", Unit::Ms, 40.0f, 1200.0f, 220.0f),
}};

// Decay is a fraction from 0 to 1, not a time; the acoustic room's mid_decay, by contrast, is in
// seconds. The low and high cuts use the same limits, defaults and flags as those of the delay.
inline constexpr std::array<ParamSpec, 12> kReverbControls{{
    continuous("decay", "Decay", Unit::Percent, 0.0f, 1.0f, 0.48f),
    continuous("predelay", "Pre-delay", Unit::Ms, 0.0f, 160.0f, 32.0f),
    continuous("damping", "Damping", Unit::Percent, 0.0f, 1.0f, 0.48f),
    continuous("shimmer", "Shimmer", Unit::Percent, 0.0f, 1.0f, 0.0f),
    continuous("duck", "Ducking", Unit::Percent, 0.0f, 1.0f, 0.3f),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.22f),
    choice("space", "Space", kReverbSpaceOptions, 0),
    continuous("diffusion", "Input Diff.", Unit::Percent, 0.0f, 1.0f, 1.0f),
    continuous("density", "Tank Diff.", Unit::Percent, 0.0f, 1.0f, 1.0f),
    continuous("lowcut", "Low Cut", Unit::Hz, 20.0f, 2400.0f, 20.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("highcut", "High Cut", Unit::Hz, 300.0f, 20000.0f, 20000.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("width", "Wet Width", Unit::Percent, 0.0f, 2.0f, 1.0f),
}};

// Ceiling and threshold both end at 0 dB, and the default threshold of -6 lies below the default
// ceiling of -0.5. Each is checked against its own range only.
inline constexpr std::array<ParamSpec, 5> kLimiterControls{{
    continuous("ceiling", "Ceiling", Unit::Db, -12.0f, 0.0f, -0.5f),
    continuous("threshold", "Threshold", Unit::Db, -24.0f, 0.0f, -6.0f),
    continuous("release", "Release", Unit::Ms, 15.0f, 400.0f, 80.0f),
    continuous("punch", "Punch", Unit::Percent, 0.0f, 1.0f, 0.25f),
    choice("style", "Style", kLimiterStyleOptions, 0),
}};

// Range is signed, from -18 to 18 dB, so its default of -6 is a direction as well as an amount.
// Attack starts at 0.1 ms and not at 0, which is what allows it to be logarithmic.
inline constexpr std::array<ParamSpec, 13> kDynamicEqControls{{
    continuous("freq", "Frequency", Unit::Hz, 20.0f, 20000.0f, 2800.0f, Flags::Logarithmic),
    continuous("q", "Q", Unit::None, 0.35f, 24.0f, 2.0f, Flags::Logarithmic),
    continuous("gain", "Static Gain", Unit::Db, -18.0f, 18.0f, 0.0f, Flags::Centred),
    continuous("range", "Range", Unit::Db, -18.0f, 18.0f, -6.0f, Flags::Centred),
    continuous("threshold", "Threshold", Unit::Db, -84.0f, 0.0f, -24.0f),
    continuous("ratio", "Ratio", Unit::Ratio, 1.0f, 20.0f, 2.5f),
    continuous("knee", "Knee", Unit::Db, 0.0f, 24.0f, 6.0f),
    continuous("attack", "Attack", Unit::Ms, 0.1f, 200.0f, 8.0f, Flags::Logarithmic),
    continuous("release", "Release", Unit::Ms, 5.0f, 2000.0f, 110.0f, Flags::Logarithmic),
    continuous("rms_mix", "RMS Blend", Unit::Percent, 0.0f, 1.0f, 1.0f),
    continuous("rms_time", "RMS Avg", Unit::Ms, 0.5f, 100.0f, 12.0f, Flags::Logarithmic),
    continuous("stereo_link", "Link", Unit::Percent, 0.0f, 1.0f, 1.0f),
    choice("listen", "Key Listen", kOffOnOptions, 0),
}};

// Attack and hold can reach 0 ms and are therefore linear, while release starts at 5 ms and can be
// logarithmic. The two key filters rest at opposite ends, 20 and 20000, where they count as off.
inline constexpr std::array<ParamSpec, 16> kExpanderControls{{
    continuous("threshold", "Threshold", Unit::Db, -96.0f, 0.0f, -40.0f),
    continuous("ratio", "Expansion Ratio", Unit::Ratio, 1.0f, 20.0f, 3.0f, Flags::Logarithmic),
    continuous("knee", "Knee", Unit::Db, 0.0f, 24.0f, 6.0f),
    continuous("range", "Max Attenuation", Unit::Db, 0.0f, 96.0f, 30.0f),
    continuous("hysteresis", "Hysteresis", Unit::Db, 0.0f, 24.0f, 4.0f),
    continuous("attack", "Attack", Unit::Ms, 0.0f, 120.0f, 0.8f),
    continuous("hold", "Hold", Unit::Ms, 0.0f, 1000.0f, 25.0f),
    continuous("release", "Release", Unit::Ms, 5.0f, 2000.0f, 90.0f, Flags::Logarithmic),
    continuous("peak_decay", "Peak Decay", Unit::Ms, 0.5f, 180.0f, 12.0f, Flags::Logarithmic),
    continuous("rms_mix", "RMS Blend", Unit::Percent, 0.0f, 1.0f, 0.25f),
    continuous("rms_time", "RMS Avg", Unit::Ms, 0.5f, 150.0f, 10.0f, Flags::Logarithmic),
    continuous("key_hp", "Key Low Cut", Unit::Hz, 20.0f, 18000.0f, 20.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("key_lp", "Key High Cut", Unit::Hz, 20.0f, 20000.0f, 20000.0f, Flags::Logarithmic | Flags::OffAtDefault),
    continuous("stereo_link", "Link", Unit::Percent, 0.0f, 1.0f, 1.0f),
    choice("listen", "Key Listen", kOffOnOptions, 0),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 1.0f),
}};

// The crossover ranges do not meet: bass_x ends at 700 Hz and treble_x begins at 1100 Hz, so
// values within range always keep the bass split below the treble split. Preserve that gap when
// changing a limit. The decay ratios are factors from 0.2 to 2, with 1 in between, although their
// unit is Percent.
inline constexpr std::array<ParamSpec, 18> kAcousticRoomControls{{
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 0.25f),
    continuous("mid_decay", "Mid Decay", Unit::S, 0.15f, 16.0f, 1.5f, Flags::Logarithmic),
    continuous("predelay", "Pre-Delay", Unit::Ms, 0.0f, 250.0f, 18.0f),
    continuous("size", "Room Size", Unit::Percent, 0.5f, 2.0f, 0.92f),
    continuous("early_width", "Reflection Width", Unit::Percent, 0.0f, 2.0f, 0.72f),
    continuous("balance", "Early / Late", Unit::Percent, 0.0f, 1.0f, 0.68f),
    continuous("diffusion", "Diffusion", Unit::Percent, 0.0f, 1.0f, 0.75f),
    continuous("tail_width", "Tail Width", Unit::Percent, 0.0f, 2.0f, 1.18f),
    continuous("mod_rate", "Mod Rate", Unit::Hz, 0.02f, 4.0f, 0.46f, Flags::Logarithmic),
    continuous("mod_depth", "Mod Depth", Unit::Ms, 0.0f, 2.0f, 0.2f),
    continuous("bass_ratio", "Bass Decay Ratio", Unit::Percent, 0.2f, 2.0f, 0.82f),
    continuous("bass_x", "Bass Crossover", Unit::Hz, 60.0f, 700.0f, 225.0f, Flags::Logarithmic),
    continuous("treble_ratio", "Treble Decay Ratio", Unit::Percent, 0.2f, 2.0f, 0.55f),
    continuous("treble_x", "Treble Crossover", Unit::Hz, 1100.0f, 14000.0f, 4100.0f, Flags::Logarithmic),
    continuous("lowcut", "Low Cut", Unit::Hz, 0.0f, 1800.0f, 95.0f),
    continuous("highcut", "High Cut", Unit::Hz, 900.0f, 20000.0f, 9800.0f, Flags::Logarithmic),
    continuous("duck_db", "Ducking Depth", Unit::Db, 0.0f, 24.0f, 4.0f),
    continuous("duck_release", "Ducking Recovery", Unit::Ms, 30.0f, 1800.0f, 230.0f, Flags::Logarithmic),
}};

// The focus ranges overlap from 300 to 10000 Hz, so a low edge above the high edge can occur with
// both values in range. The defaults, 1400 and 5800, are in order. The checks look at one control
// at a time and do not compare the pair.
inline constexpr std::array<ParamSpec, 11> kResonanceSuppressorControls{{
    continuous("focus_low", "Focus Low", Unit::Hz, 90.0f, 10000.0f, 1400.0f, Flags::Logarithmic),
    continuous("focus_high", "Focus High", Unit::Hz, 300.0f, 12500.0f, 5800.0f, Flags::Logarithmic),
    continuous("max_cut", "Max Cut", Unit::Db, 0.0f, 18.0f, 10.0f),
    continuous("prominence", "Prominence", Unit::Db, 3.0f, 30.0f, 9.0f),
    continuous("floor", "Level Floor", Unit::Db, -75.0f, -12.0f, -48.0f),
    continuous("q", "Notch Q", Unit::None, 3.0f, 26.0f, 14.0f, Flags::Logarithmic),
    continuous("persistence", "Persistence", Unit::Ms, 0.0f, 100.0f, 18.0f),
    continuous("attack", "Attack", Unit::Ms, 1.0f, 120.0f, 7.0f, Flags::Logarithmic),
    continuous("release", "Release", Unit::Ms, 8.0f, 1200.0f, 100.0f, Flags::Logarithmic),
    continuous("mix", "Mix", Unit::Percent, 0.0f, 1.0f, 1.0f),
    choice("difference", "Difference Listen", kOffOnOptions, 0),
}};

// Voices A and B have matching ranges but different defaults: detune -9 against 12 cents, delay 17
// against 28 ms, pan -0.84 against 0.84. Change a limit on both sides. The filter ids are low_cut
// and high_cut here, while other modules write lowcut and highcut.
inline constexpr std::array<ParamSpec, 17> kStereoDetuneControls{{
    continuous("dry", "Dry", Unit::Percent, 0.0f, 1.5f, 1.0f),
    continuous("wet", "Wet Level", Unit::Percent, 0.0f, 1.5f, 1.0f),
    continuous("detune_a", "A Detune", Unit::Cents, -50.0f, 50.0f, -9.0f, Flags::Centred),
    continuous("detune_b", "B Detune", Unit::Cents, -50.0f, 50.0f, 12.0f, Flags::Centred),
    continuous("delay_a", "A Delay", Unit::Ms, 6.0f, 120.0f, 17.0f),
    continuous("level_a", "A Level", Unit::Percent, 0.0f, 1.0f, 0.28f),
    continuous("pan_a", "A Pan", Unit::Percent, -1.0f, 1.0f, -0.84f, Flags::Centred),
    continuous("delay_b", "B Delay", Unit::Ms, 6.0f, 120.0f, 28.0f),
    continuous("level_b", "B Level", Unit::Percent, 0.0f, 1.0f, 0.28f),
    continuous("pan_b", "B Pan", Unit::Percent, -1.0f, 1.0f, 0.84f, Flags::Centred),
    continuous("low_cut", "Low Cut", Unit::Hz, 0.0f, 900.0f, 130.0f),
    continuous("high_cut", "High Cut", Unit::Hz, 1200.0f, 18000.0f, 8800.0f, Flags::Logarithmic),
    continuous("drift", "Drift Depth", Unit::Cents, 0.0f, 12.0f, 1.5f),
    continuous("drift_rate", "Drift Rate", Unit::Hz, 0.05f, 2.5f, 0.31f, Flags::Logarithmic),
    continuous("protect", "Onset Protect", Unit::Percent, 0.0f, 1.0f, 0.45f),
    continuous("recovery", "Recovery", Unit::Ms, 12.0f, 240.0f, 68.0f, Flags::Logarithmic),
    choice("voice_input", "Voice Input", kStereoDetuneVoiceInputOptions, 0),
}};
// ---- Module records ----

constexpr ModuleSpec module(std::string_view id, std::string_view name, std::string_view description,
                            std::string_view colour, std::span<const ParamSpec> controls, ModuleKind kind,
                            std::uint8_t group, std::uint8_t default_enabled) {
    // The fields are filled by position, so the arguments must follow the member order of
    // ModuleSpec. Text and controls are views of literals and of the arrays above; nothing is
    // owned.
    return ModuleSpec{id, name, description, colour, controls, kind, group, default_enabled};
}

// A record's position must equal its kind_index(), so a kind can be used directly as an index.
// Groups are not contiguous: dynamic-eq has group 1 but stands after limiter in group 3, so read
// the group field and do not infer it from position. The last two numbers in a row are the group,
// 0 to 3, and the initial switch, 1 for on. Six modules start on: deesser, comp, preamp, eq,
// exciter and reverb.
inline constexpr std::array<ModuleSpec, kModuleCount> kModules{{
    module("gate", "Breath Gate", "Room floor and heavy breath control", "#38bdf8", kGateControls, ModuleKind::Gate, 0,
           0),
    module("pitch", "Pitch Tune", "Real-time vocal pitch lock and transpose", "#a855f7", kPitchControls,
           ModuleKind::Pitch, 0, 0),
    module("deesser", "De-Esser", "Split-band vocal sibilance tamer", "#fb7185", kDeesserControls, ModuleKind::Deesser,
           0, 1),
    module("deharsh", "De-Harsh", "Dynamic nasal glare and resonance smoother", "#f43f5e", kDeharshControls,
           ModuleKind::Deharsh, 0, 0),
    module("comp", "Opto Comp", "Optical, FET and parallel vocal compression", "#f59e0b", kCompControls,
           ModuleKind::Comp, 1, 1),
    module("preamp", "Tube Pre", "Analog console preamp and harmonic saturation", "#fb923c", kPreampControls,
           ModuleKind::Preamp, 1, 1),
    module("eq", "Vocal EQ", "Five-band studio vocal sculpting with HPF/LPF", "#34d399", kEqControls, ModuleKind::Eq, 1,
           1),
    module("exciter", "Air Exciter", "Oversampled silky high-end vocal harmonic sheen", "#22d3ee", kExciterControls,
           ModuleKind::Exciter, 1, 1),
    module("formant", "Formant", "Vocal tract throat and timbre transformer", "#c084fc", kFormantControls,
           ModuleKind::Formant, 2, 0),
    module("harmonizer", "Harmonizer", "Dual-voice stereo musical vocal harmony", "#e879f9", kHarmonizerControls,
           ModuleKind::Harmonizer, 2, 0),
    module("doubler", "Doubler", "Studio ADT stereo vocal thickener", "#ec4899", kDoublerControls, ModuleKind::Doubler,
           2, 0),
    module("chorus", "Dimension", "Multi-voice stereo vocal ensemble chorus", "#60a5fa", kChorusControls,
           ModuleKind::Chorus, 2, 0),
    module("radio", "Radio FX", "Telephone, megaphone and lo-fi cassette coloration", "#f97316", kRadioControls,
           ModuleKind::Radio, 3, 0),
    module("delay", "Vocal Delay", "Auto-ducking stereo ping-pong, slap and tape echo", "#3b82f6", kDelayControls,
           ModuleKind::Delay, 3, 0),
    module("reverb", "Vocal Space", "Studio plate, hall, chamber and shimmer ambience", "#818cf8", kReverbControls,
           ModuleKind::Reverb, 3, 1),
    module("limiter", "Peak Limiter", "Zero-latency vocal sample-peak limiter", "#fb7185", kLimiterControls,
           ModuleKind::Limiter, 3, 0),
    module("dynamic-eq", "Dynamic EQ", "Level-sensitive resonance shaping", "#2dd4bf", kDynamicEqControls,
           ModuleKind::DynamicEq, 1, 0),
    module("expander", "Stereo Expander", "Reduces low-level noise and bleed", "#38bdf8", kExpanderControls,
           ModuleKind::Expander, 0, 0),
    module("acoustic-room", "Acoustic Room", "Stereo room with three-band decay and input ducking", "#38bdf8",
           kAcousticRoomControls, ModuleKind::AcousticRoom, 3, 0),
    module("resonance-suppressor", "Resonance Suppressor", "Tracks and reduces persistent spectral peaks", "#a78bfa",
           kResonanceSuppressorControls, ModuleKind::ResonanceSuppressor, 0, 0),
    module("stereo-detune", "Stereo Detune", "Two independent pitch voices", "#dd89bb", kStereoDetuneControls,
           ModuleKind::StereoDetune, 2, 0),
}};

// ---- Compile-time checks ----

inline constexpr std::array<std::size_t, kModuleCount> kExpectedControlCounts{5,  6, 5,  5,  18, 6,  7,  5,  5,  5, 6,
                                                                              17, 5, 11, 12, 5,  13, 16, 18, 11, 17};

// Compares the table with a second, hand-written list of counts, so changing the size of a control
// array fails until the list is changed too. The counts add up to 198, which kControlCount must
// equal.
constexpr bool control_counts_match() {
    std::size_t total = 0;
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        if (kModules[k].controls.size() != kExpectedControlCounts[k]) return false;
        // The largest modules, comp and acoustic-room, have 18 controls, so kMaxControls cannot be
        // lower than that.
        if (kModules[k].controls.size() > kMaxControls) return false;
        total += kModules[k].controls.size();
    }
    return total == kControlCount;
}

// Guards indexing by kind: were gate and pitch swapped, position 0 would hold a record whose
// kind_index() is not 0, and the build would stop.
constexpr bool records_in_kind_order() {
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        if (kind_index(kModules[k].kind) != k || kModules[k].group > 3 || kModules[k].default_enabled > 1) return false;
    }
    return true;
}

// Capital A to F are left out on purpose of the format: colours have one spelling, in lower case.
constexpr bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Checks form only. Colours may repeat, as #38bdf8 does for gate, expander and acoustic-room.
constexpr bool colours_well_formed() {
    for (const ModuleSpec& m : kModules) {
        // The length is tested first, so an empty colour is turned down before its first character
        // is read. Seven characters are the hash and six digits.
        if (m.colour.size() != 7 || m.colour[0] != '#') return false;
        for (char c : m.colour.substr(1)) {
            if (!is_hex_digit(c)) return false;
        }
    }
    return true;
}

// Compares controls only inside one module, so ids such as mix and threshold can recur across
// modules. Module ids are not compared.
constexpr bool ids_unique_within_kinds() {
    for (const ModuleSpec& m : kModules) {
        for (std::size_t i = 0; i < m.controls.size(); ++i) {
            // Starting at i + 1 visits each pair once and keeps a control from being compared with
            // itself.
            for (std::size_t j = i + 1; j < m.controls.size(); ++j) {
                if (m.controls[i].id == m.controls[j].id) return false;
            }
        }
    }
    return true;
}

// Applies separate rules to the two kinds of control. For a choice, min and max are not looked at;
// the list length sets the bounds.
constexpr bool control_valid(const ParamSpec& c) {
    if (c.value_kind == ValueKind::Choice) {
        const float d = c.default_value;
        // The order matters: the bounds are tested before the cast, because converting a negative
        // or too large float to size_t is undefined. The cast drops any fraction, so 2.5 becomes 2
        // and differs, while 4 in a list of nine passes.
        return !c.options.empty() && d >= 0.0f && d < static_cast<float>(c.options.size()) &&
               d == static_cast<float>(static_cast<std::size_t>(d));
    }
    // A default equal to either limit passes. Writing the test as a negated pair of comparisons
    // also rejects NaN, which compares false with everything, and a minimum above the maximum,
    // which no default can satisfy.
    if (!c.options.empty() || !(c.min <= c.default_value && c.default_value <= c.max)) return false;
    // The logarithm of zero or of a negative number does not exist, so a logarithmic range must
    // start above zero.
    return !c.logarithmic || c.min > 0.0f;
}

// Reaches the controls through kModules, so a control array that no record refers to is not
// checked.
constexpr bool controls_valid() {
    for (const ModuleSpec& m : kModules) {
        for (const ParamSpec& c : m.controls) {
            if (!control_valid(c)) return false;
        }
    }
    return true;
}

// These run in every source file that includes this header. Each one reports a whole group of
// rules, so a failure names the rule but not the row.
static_assert(control_counts_match(), "a module kind has the wrong number of controls");
static_assert(records_in_kind_order(), "module records must stand in kind order with a valid group and switch");
static_assert(colours_well_formed(), "a module colour is not #rrggbb in lower case");
static_assert(ids_unique_within_kinds(), "a control id repeats within its module");
static_assert(controls_valid(),
              "a control has a default outside its range, a non-positive log minimum "
              "or an invalid choice default");

}  // namespace rack::detail
