#include "pitch/correction/target_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pitch {
namespace {

// 1000 Hz contour (1 frame = 1 ms) of 2000 frames, one point every 10 frames at
// 220 Hz; one note over [500, 1500) centred on 220 Hz.
constexpr std::uint32_t kRate = 1000;

PitchCurve flat_contour() {
    PitchCurve curve{kRate, 2000, {}};
    for (std::uint64_t p = 0; p < 2000; p += 10) curve.points.push_back({p, 220.0f});
    return curve;
}

NoteSequence one_note(const PitchCurve& contour) {
    Note note;
    note.id = NoteId{1};
    note.range = {500, 1500};
    note.center = 220.0f;
    note.confidence = 1.0f;
    for (const PitchPoint& p : contour.points) {
        if (p.position >= 500 && p.position < 1500) note.source_curve.push_back(p);
    }
    return NoteSequence{kRate, 2000, {note}, 2};
}

NoteEdit tune_edit(float hz) {
    NoteEdit edit;
    edit.id = NoteId{1};
    edit.target = Target::tune(hz);
    return edit;
}

double cents(float from, float to) { return 1200.0 * std::log2(static_cast<double>(to) / from); }

float pitch_at_position(const PitchCurve& curve, std::uint64_t position) { return *pitch_at(curve, position); }

const concurrency::CancelToken kToken = concurrency::new_cancel_token();

TEST(TargetCurve, DefaultsReturnTheContour) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    const auto curve = build_target_curve(contour, notes, std::nullopt, CorrectionLayers{}, kToken);
    ASSERT_TRUE(curve);
    EXPECT_TRUE(pitch_points_equal(curve->points, contour.points));
}

TEST(TargetCurve, StaticOffsetsOutsideNotesAndBypassInside) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    CorrectionLayers layers;
    layers.global.offset_cents = 100.0f;
    layers.global.fine_cents = 10.0f;
    layers.global.shift_semitones = 1.0f;
    NoteEdit bypass;
    bypass.id = NoteId{1};
    bypass.target = Target::bypass();
    layers.notes = {bypass};
    const auto curve = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    EXPECT_NEAR(cents(220.0f, pitch_at_position(curve, 100)), 210.0, 1e-3);  // float rounding of the pitch
    EXPECT_EQ(pitch_at_position(curve, 800), 220.0f);
}

TEST(TargetCurve, RetuneApproachesWithItsTimeConstant) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    const float target = static_cast<float>(220.0 * std::exp2(100.0 / 1200.0));
    CorrectionLayers layers;
    layers.global.center = 1.0f;
    layers.global.retune_ms = 100.0f;
    layers.notes = {tune_edit(target)};
    const auto curve = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    const double full = cents(220.0f, target);
    // 0.1 s after the note start the approach is 1 - e^-1 of the full move.
    EXPECT_NEAR(cents(220.0f, pitch_at_position(curve, 600)), full * (1.0 - std::exp(-1.0)), 1e-3);
    EXPECT_NEAR(cents(220.0f, pitch_at_position(curve, 500)), 0.0, 1e-9);

    layers.global.flex_cents = 120.0f;  // the target is within the flex tolerance
    const auto flexed = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    EXPECT_TRUE(pitch_points_equal(flexed.points, contour.points));
}

// A sung vibrato: 30 cents at 5.5 Hz that sets in 300 ms into the note and
// swells over 200 ms. The analysis reports its rate at whole contour frames
// (5.68 Hz), so one fitted sine would miss it by up to its depth; kept at
// 0, 0.5 and 1, the note keeps that share of its own vibrato as sung.
// Tolerance 5 cents: the period's mean of a swelling vibrato is not quite 0.
TEST(TargetCurve, KeptVibratoIsAShareOfTheVibratoAsSung) {
    auto sung = [](std::uint64_t p) {
        if (p < 500 || p >= 1500) return 0.0;
        const double t = static_cast<double>(p - 500) / kRate;
        const double swell = std::clamp((t - 0.3) / 0.2, 0.0, 1.0);
        return 30.0 * swell * std::sin(2.0 * std::numbers::pi * 5.5 * (t - 0.3));
    };
    PitchCurve contour = flat_contour();
    for (PitchPoint& p : contour.points) p.pitch = static_cast<float>(220.0 * std::exp2(sung(p.position) / 1200.0));
    NoteSequence notes = one_note(contour);
    notes.notes[0].expression.vibrato = Vibrato{800, 5.68f, 30.0f};
    for (const float kept : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(kept);
        CorrectionLayers layers;
        layers.global.vibrato_preserve = kept;
        const auto curve = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
        double worst = 0.0;
        for (const PitchPoint& p : curve.points) {
            if (p.position < 500 || p.position >= 1500) continue;
            worst = std::max(worst, std::abs(cents(220.0f, *p.pitch) - kept * sung(p.position)));
        }
        EXPECT_LE(worst, kept == 1.0f ? 1e-3 : 5.0);
    }
}

// A note sung with wandering intonation and no vibrato the analysis found:
// 40 cents at 3 Hz about 220 Hz, tuned a semitone up. The centre holds the
// wander on the target as it moves the note, less the flex tolerance, so at
// full strength the note is flat; drift and vibrato do not take part.
TEST(TargetCurve, CentreHoldsTheWanderOnTheTargetLessTheFlex) {
    auto wander = [](std::uint64_t p) {
        return 40.0 * std::sin(2.0 * std::numbers::pi * 3.0 * static_cast<double>(p) / kRate);
    };
    PitchCurve contour = flat_contour();
    for (PitchPoint& p : contour.points) p.pitch = static_cast<float>(220.0 * std::exp2(wander(p.position) / 1200.0));
    const NoteSequence notes = one_note(contour);
    const float target = static_cast<float>(220.0 * std::exp2(100.0 / 1200.0));
    struct Case {
        const char* name;
        float center;
        float flex_cents;
        double kept;  // share of the wander beyond the flex left
    };
    const Case cases[] = {{"full", 1.0f, 0.0f, 0.0}, {"half", 0.5f, 0.0f, 0.5}, {"flex", 1.0f, 10.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionLayers layers;
        layers.global.center = c.center;
        layers.global.flex_cents = c.flex_cents;
        layers.notes = {tune_edit(target)};
        const auto curve = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
        for (const PitchPoint& p : curve.points) {
            if (p.position < 500 || p.position >= 1500) continue;
            const double w = wander(p.position);
            const double beyond = std::copysign(std::max(std::abs(w) - c.flex_cents, 0.0), w);
            const double moved = c.center * (100.0 - c.flex_cents);
            // 1e-3 cents: the pitches' float rounding.
            ASSERT_NEAR(cents(220.0f, *p.pitch), moved + w - (1.0 - c.kept) * beyond, 1e-3) << p.position;
        }
    }
}

TEST(TargetCurve, LimitAndTransitionEdges) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    CorrectionLayers layers;
    layers.global.center = 1.0f;
    layers.global.limit_cents = 50.0f;
    layers.notes = {tune_edit(440.0f)};
    const auto limited = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    EXPECT_NEAR(cents(220.0f, pitch_at_position(limited, 1000)), 50.0, 1e-3);

    layers.global.limit_cents = 2400.0f;
    layers.global.transition_ms = 100.0f;
    layers.global.offset_cents = 5.0f;
    const auto faded = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    EXPECT_NEAR(cents(220.0f, pitch_at_position(faded, 500)), 5.0, 1e-3);  // only the static offset at the start
    EXPECT_NEAR(cents(220.0f, pitch_at_position(faded, 600)), 1205.0, 1e-3);  // full reshaping after 100 ms
    EXPECT_LT(cents(220.0f, pitch_at_position(faded, 550)), 1205.0);
}

TEST(TargetCurve, DrawnOffsetsAreAddedUnfaded) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    CorrectionLayers layers;
    layers.global.transition_ms = 500.0f;
    NoteEdit edit;
    edit.id = NoteId{1};
    edit.manual_cents = 20.0f;
    edit.curve = {{500, 30.0f}};
    layers.notes = {edit};
    const auto curve = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    EXPECT_NEAR(cents(220.0f, pitch_at_position(curve, 500)), 50.0, 1e-3);
}

TEST(TargetCurve, AutomaticTargetsAddEdgesOfEditedNotes) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    CorrectionLayers layers;
    NoteEdit edit;
    edit.id = NoteId{1};
    edit.manual_cents = 10.0f;
    layers.notes = {edit};
    const auto without = build_target_curve(contour, notes, std::nullopt, layers, kToken).value();
    const AutomaticTarget targets[] = {{NoteId{1}, Target::keep()}};
    const auto with = build_target_curve(contour, notes, std::span(targets), layers, kToken).value();
    auto has = [](const PitchCurve& c, std::uint64_t p) {
        return std::any_of(c.points.begin(), c.points.end(), [&](const PitchPoint& q) { return q.position == p; });
    };
    for (std::uint64_t edge : {499u, 1499u}) {
        EXPECT_FALSE(has(without, edge));
        EXPECT_TRUE(has(with, edge));
    }
}

TEST(TargetCurve, Errors) {
    const PitchCurve contour = flat_contour();
    const NoteSequence notes = one_note(contour);
    const std::string prefix = "invalid correction setting or edit: ";
    PitchCurve other = contour;
    other.rate = 44100;
    EXPECT_EQ(build_target_curve(other, notes, std::nullopt, {}, kToken).error().message(),
              prefix + "note sequence and contour have different sources");
    const AutomaticTarget twice[] = {{NoteId{1}, Target::keep()}, {NoteId{1}, Target::bypass()}};
    EXPECT_EQ(build_target_curve(contour, notes, std::span(twice), {}, kToken).error().message(),
              prefix + "duplicate or unknown automatic target note");
    const AutomaticTarget unknown[] = {{NoteId{7}, Target::keep()}};
    EXPECT_EQ(build_target_curve(contour, notes, std::span(unknown), {}, kToken).error().message(),
              prefix + "duplicate or unknown automatic target note");
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    EXPECT_EQ(build_target_curve(contour, notes, std::nullopt, {}, cancelled).error().message(), "correction cancelled");
}

}  // namespace
}  // namespace pitch
