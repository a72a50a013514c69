/*
 * Validates one event on its way into an output list and moves the memory it points at into
 * storage the host owns. check_added_event picks the rules by event type: note, pressure,
 * expression value and controller events are range checked, while data, expression text, chord and
 * scale events have their payload copied into the EventPayloadStore and their pointer redirected
 * to the copy. Both copiers take the next unused stretch of a fixed buffer and advance its used
 * counter, so later copies do not disturb earlier ones. A refused payload leaves the counters as
 * they were.
 */
#include "vst3host/com/event_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vst3host {

namespace {

bool unit_range(double value) { return value >= 0.0 && value <= 1.0; }  // NaN fails
bool channel_of(std::int32_t channel, std::int32_t bus_channels) { return channel >= 0 && channel < bus_channels; }
bool note_pitch(std::int16_t pitch) { return pitch >= 0 && pitch <= 127; }

vst3_tresult copy_bytes(Vst3DataEvent& data, EventPayloadStore& store) {
    if (data.size > 0 && data.bytes == nullptr) return VST3_INVALID_ARGUMENT;
    // Comparing with the room left avoids a sum that could wrap: with 100 bytes of which 90 are
    // used, a size of 10 fits and 11 is refused.
    if (data.size > store.bytes.size() - store.bytes_used) return VST3_OUT_OF_MEMORY;
    std::uint8_t* copy = store.bytes.data() + store.bytes_used;
    if (data.size > 0) std::memcpy(copy, data.bytes, data.size);
    store.bytes_used += data.size;
    data.bytes = copy;
    return VST3_RESULT_OK;
}

// Copies `length` units and a terminating zero.
template <class Length>
vst3_tresult copy_text(const vst3_char16*& text, Length length, EventPayloadStore& store) {
    // With length 0 the source is not read, so a null or misaligned pointer is accepted and the
    // copy is a lone terminator.
    if (length > 0 && (text == nullptr || reinterpret_cast<std::uintptr_t>(text) % alignof(vst3_char16) != 0)) {
        return VST3_INVALID_ARGUMENT;
    }
    // The terminator needs room too, so 5 units of text use 6. Widening the length first keeps the
    // + 1 out of the narrower type.
    if (std::size_t{length} + 1 > store.text.size() - store.text_used) return VST3_OUT_OF_MEMORY;
    char16_t* copy = store.text.data() + store.text_used;
    if (length > 0) std::memcpy(copy, text, std::size_t{length} * sizeof(char16_t));
    copy[length] = u'\0';
    store.text_used += std::size_t{length} + 1;
    text = copy;
    return VST3_RESULT_OK;
}

vst3_tresult check(bool valid) { return valid ? VST3_RESULT_OK : VST3_INVALID_ARGUMENT; }

}  // namespace

// Edits event in place (payload pointers, the second controller value), so add_checked passes its
// own copy and stores it after VST3_RESULT_OK.
vst3_tresult check_added_event(Vst3Event& event, std::int32_t bus_channels, EventPayloadStore& store) {
    if (!std::isfinite(event.ppq_position)) return VST3_INVALID_ARGUMENT;
    auto& p = event.payload;
    switch (event.type) {
        case VST3_EVENT_NOTE_ON:
            return check(channel_of(p.note_on.channel, bus_channels) && note_pitch(p.note_on.pitch) &&
                         std::isfinite(p.note_on.tuning) && unit_range(p.note_on.velocity) && p.note_on.length >= 0);
        case VST3_EVENT_NOTE_OFF:
            return check(channel_of(p.note_off.channel, bus_channels) && note_pitch(p.note_off.pitch) &&
                         std::isfinite(p.note_off.tuning) && unit_range(p.note_off.velocity));
        case VST3_EVENT_DATA:
            return copy_bytes(p.data, store);
        case VST3_EVENT_POLY_PRESSURE:
            return check(channel_of(p.poly_pressure.channel, bus_channels) && note_pitch(p.poly_pressure.pitch) &&
                         unit_range(p.poly_pressure.pressure));
        case VST3_EVENT_NOTE_EXPRESSION_VALUE:
            return check(unit_range(p.note_expression_value.value));
        case VST3_EVENT_NOTE_EXPRESSION_TEXT:
            return copy_text(p.note_expression_text.text, p.note_expression_text.text_len, store);
        case VST3_EVENT_CHORD:
            return copy_text(p.chord.text, p.chord.text_len, store);
        case VST3_EVENT_SCALE:
            return copy_text(p.scale.text, p.scale.text_len, store);
        case VST3_EVENT_NOTE_EXPRESSION_INT:
            return VST3_RESULT_OK;
        case VST3_EVENT_LEGACY_MIDI_CC_OUT: {
            auto& cc = p.midi_cc_out;
            // Two limits apply to the channel: a bus with 4 channels takes 0 to 3, and one with 32
            // still stops at 15.
            if (!(cc.channel >= 0 && cc.channel <= 15 && cc.channel < bus_channels && cc.value >= 0)) {
                return VST3_INVALID_ARGUMENT;
            }
            // Only pitch bend and poly pressure carry a second value.
            if (cc.control_number == VST3_CTRL_PITCH_BEND || cc.control_number == VST3_CTRL_POLY_PRESSURE) {
                return check(cc.value2 >= 0);
            }
            // Zeroed rather than refused, so a leftover value in the unused field does not reach
            // readers of the stored event.
            cc.value2 = 0;
            return VST3_RESULT_OK;
        }
        default:
            return VST3_NOT_IMPLEMENTED;
    }
}

}  // namespace vst3host
