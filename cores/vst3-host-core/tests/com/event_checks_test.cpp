/*
 * Checks the validation that an event passes before it is added to an event list. The small
 * builders make one event of each kind, and the tests hand it to the check with a bus width in
 * channels and a payload store. The check may rewrite the event: it clears an unused value, and it
 * redirects data and text pointers to copies in the store. The store has a fixed capacity, so the
 * later tests choose sizes that fill it step by step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vst3host/com/event_checks.hpp"

namespace vst3host {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

Vst3Event note_on(std::int16_t channel, std::int16_t pitch, float tuning, float velocity, std::int32_t length) {
    Vst3Event e{};
    e.type = VST3_EVENT_NOTE_ON;
    e.payload.note_on = {channel, pitch, tuning, velocity, length, 1};
    return e;
}
Vst3Event note_off(std::int16_t channel, std::int16_t pitch, float velocity) {
    Vst3Event e{};
    e.type = VST3_EVENT_NOTE_OFF;
    e.payload.note_off = {channel, pitch, velocity, 1, 0.0f};
    return e;
}
Vst3Event poly_pressure(std::int16_t channel, float pressure) {
    Vst3Event e{};
    e.type = VST3_EVENT_POLY_PRESSURE;
    e.payload.poly_pressure = {channel, 60, pressure, 1};
    return e;
}
Vst3Event expression(double value) {
    Vst3Event e{};
    e.type = VST3_EVENT_NOTE_EXPRESSION_VALUE;
    e.payload.note_expression_value = {0, 1, value};
    return e;
}
Vst3Event cc(std::uint8_t number, std::int8_t channel, std::int8_t value, std::int8_t value2) {
    Vst3Event e{};
    e.type = VST3_EVENT_LEGACY_MIDI_CC_OUT;
    e.payload.midi_cc_out = {number, channel, value, value2};
    return e;
}
// The payload stays zeroed; callers fill it in afterwards where the check needs one.
Vst3Event of_type(std::uint16_t type) {
    Vst3Event e{};
    e.type = type;
    return e;
}
// Takes the event by value, so a row of the table can wrap a builder call and change just the
// position.
Vst3Event with_ppq(Vst3Event e, double ppq) {
    e.ppq_position = ppq;
    return e;
}

TEST(CheckAddedEvent, ValidatesEachTypeForItsBus) {
    struct Case {
        const char* name;
        Vst3Event event;
        vst3_tresult expected;
    };
    // The bus is two channels wide, so channels 0 and 1 pass and 2 is refused. The rows sit at the
    // edges of the ranges: pitch 127 passes and 128 fails, a velocity of 1.0 passes and 1.01
    // fails, and a length of 0 passes and -1 fails.
    const Case cases[] = {
        {"note on", note_on(1, 60, 0.0f, 0.5f, 0), VST3_RESULT_OK},
        {"note on channel at the bus width", note_on(2, 60, 0.0f, 0.5f, 0), VST3_INVALID_ARGUMENT},
        {"note on negative channel", note_on(-1, 60, 0.0f, 0.5f, 0), VST3_INVALID_ARGUMENT},
        {"note on pitch 128", note_on(0, 128, 0.0f, 0.5f, 0), VST3_INVALID_ARGUMENT},
        {"note on infinite tuning", note_on(0, 60, INFINITY, 0.5f, 0), VST3_INVALID_ARGUMENT},
        {"note on NaN velocity", note_on(0, 60, 0.0f, kNan, 0), VST3_INVALID_ARGUMENT},
        {"note on velocity above 1", note_on(0, 60, 0.0f, 1.01f, 0), VST3_INVALID_ARGUMENT},
        {"note on negative length", note_on(0, 60, 0.0f, 0.5f, -1), VST3_INVALID_ARGUMENT},
        {"note on NaN position", with_ppq(note_on(0, 60, 0.0f, 0.5f, 0), std::nan("")), VST3_INVALID_ARGUMENT},
        {"note off", note_off(0, 127, 1.0f), VST3_RESULT_OK},
        {"note off channel", note_off(5, 60, 1.0f), VST3_INVALID_ARGUMENT},
        {"note off velocity", note_off(0, 60, -0.1f), VST3_INVALID_ARGUMENT},
        {"poly pressure", poly_pressure(0, 0.3f), VST3_RESULT_OK},
        {"poly pressure above 1", poly_pressure(0, 2.0f), VST3_INVALID_ARGUMENT},
        {"poly pressure channel", poly_pressure(3, 0.3f), VST3_INVALID_ARGUMENT},
        {"expression value", expression(1.0), VST3_RESULT_OK},
        {"expression value NaN", expression(std::nan("")), VST3_INVALID_ARGUMENT},
        {"legacy CC", cc(7, 1, 127, 0), VST3_RESULT_OK},
        {"legacy CC channel past the bus", cc(7, 2, 10, 0), VST3_INVALID_ARGUMENT},
        {"legacy CC negative value", cc(7, 0, -1, 0), VST3_INVALID_ARGUMENT},
        {"pitch bend negative second value", cc(VST3_CTRL_PITCH_BEND, 0, 0, -5), VST3_INVALID_ARGUMENT},
        {"note expression int", of_type(VST3_EVENT_NOTE_EXPRESSION_INT), VST3_RESULT_OK},
        {"unknown type", of_type(9), VST3_NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No room at all, which shows that these event types need nothing from the store.
        EventPayloadStore store(0, 0);
        // A copy, because the check takes the event for changing and the table is const.
        Vst3Event event = c.event;
        EXPECT_EQ(check_added_event(event, 2, store), c.expected);
    }
}

TEST(CheckAddedEvent, LegacyCcKeepsTheSecondValueOnlyForPitchBendAndPolyPressure) {
    EventPayloadStore store(0, 0);
    const std::uint8_t numbers[] = {7, VST3_CTRL_PITCH_BEND, VST3_CTRL_POLY_PRESSURE, 130};
    // Matches `numbers` by index. The second value is set to zero for the other controllers, and
    // the event is still accepted.
    const std::int8_t kept[] = {0, 99, 99, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(numbers[i]);
        Vst3Event event = cc(numbers[i], 0, 1, 99);
        ASSERT_EQ(check_added_event(event, 16, store), VST3_RESULT_OK);
        EXPECT_EQ(event.payload.midi_cc_out.value2, kept[i]);
    }
    // Channel 16 lies within the 32 channels of this bus and is refused all the same: a legacy CC
    // is held to sixteen channels, 0 to 15, as well as to the bus width.
    Vst3Event sixteenth = cc(7, 16, 1, 0);
    EXPECT_EQ(check_added_event(sixteenth, 32, store), VST3_INVALID_ARGUMENT);
}

TEST(CheckAddedEvent, DataIsCopiedIntoTheStoreWhileThereIsRoom) {
    // Room for five bytes: the first three fit, and the second three would need six.
    EventPayloadStore store(5, 0);
    const std::uint8_t sysex[3] = {0xF0, 0x01, 0xF7};
    Vst3Event event = of_type(VST3_EVENT_DATA);
    event.payload.data = {3, 0, sysex};
    ASSERT_EQ(check_added_event(event, 1, store), VST3_RESULT_OK);
    // The event now points into the store, so it no longer depends on the caller's buffer, but the
    // store must outlive it.
    EXPECT_EQ(event.payload.data.bytes, store.bytes.data());
    EXPECT_EQ(event.payload.data.bytes[2], 0xF7);
    Vst3Event again = of_type(VST3_EVENT_DATA);
    again.payload.data = {3, 0, sysex};
    EXPECT_EQ(check_added_event(again, 1, store), VST3_OUT_OF_MEMORY);
    // A refused event takes up no room.
    EXPECT_EQ(store.bytes_used, 3u);
    Vst3Event null_bytes = of_type(VST3_EVENT_DATA);
    null_bytes.payload.data = {1, 0, nullptr};
    EXPECT_EQ(check_added_event(null_bytes, 1, store), VST3_INVALID_ARGUMENT);
}

TEST(CheckAddedEvent, TextsAreCopiedWithTheirTerminatingZero) {
    // Eight units in all. "Cmaj" and its zero take five, which leaves three, and the next text
    // needs three units and a zero, so it is refused.
    EventPayloadStore store(0, 8);
    const char16_t text[] = u"Cmaj";
    Vst3Event chord = of_type(VST3_EVENT_CHORD);
    chord.payload.chord = {0, 0, 0x91, 4, text};
    ASSERT_EQ(check_added_event(chord, 1, store), VST3_RESULT_OK);
    EXPECT_EQ(chord.payload.chord.text, store.text.data());
    EXPECT_EQ(std::u16string(chord.payload.chord.text), u"Cmaj");
    EXPECT_EQ(store.text_used, 5u);

    Vst3Event expression_text = of_type(VST3_EVENT_NOTE_EXPRESSION_TEXT);
    expression_text.payload.note_expression_text = {0, 1, 3, text};
    EXPECT_EQ(check_added_event(expression_text, 1, store), VST3_OUT_OF_MEMORY);  // 4 units left of 8 needed
    Vst3Event scale = of_type(VST3_EVENT_SCALE);
    scale.payload.scale = {0, 0, 2, nullptr};
    EXPECT_EQ(check_added_event(scale, 1, store), VST3_INVALID_ARGUMENT);
    // One byte past an aligned address, so it cannot be a properly aligned 16-bit character
    // pointer. The check has to refuse it before reading through it.
    const auto* odd = reinterpret_cast<const vst3_char16*>(reinterpret_cast<const char*>(text) + 1);
    scale.payload.scale = {0, 0, 1, odd};
    EXPECT_EQ(check_added_event(scale, 1, store), VST3_INVALID_ARGUMENT);
    // Two units and a zero take exactly the three units left, so the refused events before this
    // used none. The source goes on with "aj", so reading back just "Cm" proves that a zero was
    // written after the copy.
    scale.payload.scale = {0, 0, 2, text};
    ASSERT_EQ(check_added_event(scale, 1, store), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(scale.payload.scale.text), u"Cm");
}

}  // namespace
}  // namespace vst3host
