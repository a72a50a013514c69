/*
 * Checks the rules that correction settings and edits must meet before use. Parameter tests turn a
 * patch into a full set and look at which field an error names. Layer tests start from empty
 * `CorrectionLayers`, change one thing and validate the result against the notes of `two_notes`,
 * whose ranges supply the boundary values. Rows that break two rules fix which error wins. The
 * last test covers interpolation of drawn offsets, which needs no validation.
 */
#include "pitch/correction/correction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace pitch {
namespace {

constexpr const char* kPrefix = "invalid correction setting or edit: ";

// Note 1 covers [0, 1000) and note 2 [2000, 3000) in a source of 10000 frames. The boundary cases
// below depend on these numbers, and id 9 is unknown because only 1 and 2 exist.
NoteSequence two_notes() {
    NoteSequence s{48000, 10000, {}, 3};
    for (auto [id, start, end] : {std::tuple{1u, 0u, 1000u}, std::tuple{2u, 2000u, 3000u}}) {
        Note n;
        n.id = NoteId{id};
        n.range = {start, end};
        n.center = 220.0f;
        n.confidence = 1.0f;
        s.notes.push_back(n);
    }
    return s;
}

// An edit that changes nothing and passes validation when its note exists, so a failing case fails
// through what it adds.
NoteEdit edit_of(std::uint64_t id) {
    NoteEdit edit;
    edit.id = NoteId{id};
    return edit;
}

TEST(CorrectionParams, DefaultsPassAndEmptyPatchGivesThem) {
    EXPECT_TRUE(validate_correction_params(CorrectionParams{}));
    const auto from_empty = correction_params_from_patch(ParameterPatch{});
    ASSERT_TRUE(from_empty);
    for (const CorrectionField& f : kCorrectionFields) EXPECT_EQ((*from_empty).*f.value, CorrectionParams{}.*f.value);
}

TEST(CorrectionParams, RangeChecksNameTheField) {
    // Limits are inclusive: 2000 passes and 2000.5 does not. With two bad fields the order of the
    // field table decides, not the order of setting, so `drift` is named although `limit_cents`
    // was set first. NaN compares false with both limits, so a test for "below minimum or above
    // maximum" alone would let it pass.
    const struct {
        const char* name;
        std::function<void(ParameterPatch&)> set;
        const char* failing;  // nullptr: valid
    } cases[] = {
        {"retune at its maximum", [](ParameterPatch& p) { p.retune_ms = 2000.0f; }, nullptr},
        {"retune above", [](ParameterPatch& p) { p.retune_ms = 2000.5f; }, "retune_ms"},
        {"NaN fine cents", [](ParameterPatch& p) { p.fine_cents = std::nanf(""); }, "fine_cents"},
        {"infinite tilt", [](ParameterPatch& p) { p.tilt_cents = INFINITY; }, "tilt_cents"},
        {"two bad fields name the earlier",
         [](ParameterPatch& p) { p.limit_cents = -1.0f; p.drift = 2.0f; }, "drift"},
        {"negative shift at its minimum", [](ParameterPatch& p) { p.shift_semitones = -36.0f; }, nullptr},
        {"leveling above 1", [](ParameterPatch& p) { p.leveling = 1.5f; }, "leveling"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterPatch patch;
        c.set(patch);
        const auto result = correction_params_from_patch(patch);
        if (c.failing == nullptr) {
            EXPECT_TRUE(result);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), std::string(kPrefix) + c.failing);
        }
    }
}

TEST(CorrectionParams, PatchKeepsUnsetBaseFieldsUnchecked) {
    CorrectionParams base;
    base.retune_ms = 99999.0f;  // out of range: the merge does not check
    ParameterPatch patch;
    patch.scale = 0.5f;
    // The merge only overlays the fields that are set; `correction_params_from_patch` is the call
    // that checks ranges as well.
    const CorrectionParams merged = apply_parameter_patch(base, patch);
    EXPECT_EQ(merged.scale, 0.5f);
    EXPECT_EQ(merged.retune_ms, 99999.0f);
    EXPECT_EQ(merged.limit_cents, 2400.0f);
}

TEST(CorrectionLayers, Validation) {
    // The rows fix the order of checks within an edit: its patch first, then whether the note
    // exists, then the remaining values. A bad `center` on note 9 is therefore reported as
    // `center`, but a bad gain on note 9 as an unknown note. Duplicate edits, cents, gain and
    // drawn points share one message.
    const struct {
        const char* name;
        std::function<void(CorrectionLayers&)> edit;
        const char* failing;  // after the prefix; nullptr: valid
    } cases[] = {
        {"plain edit", [](CorrectionLayers& l) { l.notes.push_back(edit_of(1)); }, nullptr},
        {"unknown note", [](CorrectionLayers& l) { l.notes.push_back(edit_of(9)); }, "unknown target note"},
        {"unknown note with a bad patch reports the patch",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(9);
             e.parameters.center = 2.0f;
             l.notes.push_back(e);
         },
         "center"},
        {"unknown note with a bad gain is still unknown",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(9);
             e.gain_db = 30.0f;
             l.notes.push_back(e);
         },
         "unknown target note"},
        {"duplicate edit", [](CorrectionLayers& l) { l.notes = {edit_of(1), edit_of(1)}; },
         "invalid, duplicate or unordered note edit"},
        {"manual cents too large",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(1);
             e.manual_cents = 4801.0f;
             l.notes.push_back(e);
         },
         "invalid, duplicate or unordered note edit"},
        {"NaN gain",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(1);
             e.gain_db = std::nanf("");
             l.notes.push_back(e);
         },
         "invalid, duplicate or unordered note edit"},
        {"drawn point at the note start",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(2);
             // 2000 is the first frame of note 2 and belongs to it; 3000, used in the next case,
             // is the first frame after it and does not.
             e.curve = {{2000, 10.0f}};
             l.notes.push_back(e);
         },
         nullptr},
        {"drawn point at the note end",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(2);
             e.curve = {{3000, 10.0f}};
             l.notes.push_back(e);
         },
         "invalid, duplicate or unordered note edit"},
        {"drawn points not rising",
         [](CorrectionLayers& l) {
             NoteEdit e = edit_of(2);
             // Positions must rise strictly. Two points at one position would leave a segment of
             // zero length to interpolate over.
             e.curve = {{2500, 1.0f}, {2500, 2.0f}};
             l.notes.push_back(e);
         },
         "invalid, duplicate or unordered note edit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionLayers layers;
        c.edit(layers);
        const auto result = validate_correction_layers(layers, two_notes());
        if (c.failing == nullptr) {
            EXPECT_TRUE(result);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), std::string(kPrefix) + c.failing);
        }
    }
}

TEST(CorrectionLayers, TuneTargetsMustBePositiveFinite) {
    // `Target::tune` accepts any float, so edits built in code depend on this check, while JSON
    // input is already refused on reading.
    for (float hz : {0.0f, -220.0f, std::nanf(""), INFINITY}) {
        SCOPED_TRACE(hz);
        CorrectionLayers layers;
        NoteEdit e = edit_of(1);
        e.target = Target::tune(hz);
        layers.notes.push_back(e);
        EXPECT_EQ(validate_correction_layers(layers, two_notes()).error().message(),
                  std::string(kPrefix) + "invalid, duplicate or unordered note edit");
    }
}

TEST(CorrectionLayers, SelectionsAndSequence) {
    CorrectionLayers layers;
    // The end of a range is exclusive, so 10000 reaches exactly to the end of the source and 10001
    // lies one frame beyond.
    layers.selections = {{{0, 10000}, {}}};
    EXPECT_TRUE(validate_correction_layers(layers, two_notes()));
    layers.selections = {{{0, 10001}, {}}};
    EXPECT_EQ(validate_correction_layers(layers, two_notes()).error().message(),
              std::string(kPrefix) + "selection has an invalid source range");
    // An empty selection is refused here, although the JSON reader accepts one.
    layers.selections = {{{5, 5}, {}}};
    EXPECT_FALSE(validate_correction_layers(layers, two_notes()));
    NoteSequence overlapping = two_notes();
    // Moves note 2 into note 1. The sequence is validated too, even with no edits, and its error
    // arrives without the correction prefix.
    overlapping.notes[1].range.start = 500;
    EXPECT_EQ(validate_correction_layers(CorrectionLayers{}, overlapping).error().message(), "vocal notes overlap");
}

TEST(DrawnOffset, HoldsAndInterpolates) {
    const DrawnPoint one[] = {{100, 30.0f}};
    // A single point applies everywhere, before its position as well as after it.
    EXPECT_EQ(drawn_offset_at(one, 0), 30.0);
    EXPECT_EQ(drawn_offset_at(one, 500), 30.0);
    const DrawnPoint two[] = {{100, 0.0f}, {200, 100.0f}};
    // A quarter of the way from 100 to 200 gives 0.25 * 100 = 25; past the last point its offset
    // is held, and no points at all mean 0.
    EXPECT_DOUBLE_EQ(drawn_offset_at(two, 125), 25.0);
    EXPECT_EQ(drawn_offset_at(two, 300), 100.0);
    EXPECT_EQ(drawn_offset_at({}, 5), 0.0);
}

}  // namespace
}  // namespace pitch
