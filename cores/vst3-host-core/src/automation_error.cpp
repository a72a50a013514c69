/*
 * Turns an AutomationError into text in two forms: a sentence for people from message(), and a
 * compact struct-like form from debug_text(). Both switch on the error's kind and print only the
 * fields that belong to that kind, so the other fields need not hold anything meaningful. A new
 * kind needs a case in both functions, or it falls through to the queue text at the end.
 */
#include "vst3host/automation_error.hpp"

#include <fmt/format.h>

namespace vst3host {

std::string AutomationError::message() const {
    using K = Kind;
    // Without a default label, a compiler that checks enum switches can point out a kind that has
    // no case here.
    switch (kind) {
    case K::LaneLimit: return fmt::format("{} parameter lanes exceed the prepared limit of {}", lanes, maximum);
    case K::Allocation: return fmt::format("could not reserve {} VST3 automation lanes", lanes);
    case K::LaneOrder:
        return fmt::format("automation parameter {} must follow the preceding parameter ID", parameter_id);
    case K::MissingStart:
        return fmt::format("automation parameter {} needs an initial point at sample zero", parameter_id);
    case K::PointSlice:
        return fmt::format("automation parameter {} has a point range outside the supplied buffer", parameter_id);
    case K::Offset:
        return fmt::format("automation parameter {} has a point at sample {} outside its {}-frame block", parameter_id,
                           offset, frames);
    case K::PointOrder:
        return fmt::format("automation parameter {} repeats or reverses sample {}", parameter_id, offset);
    case K::Value:
        return fmt::format("automation parameter {} needs a finite normalized value at sample {}", parameter_id,
                           offset);
    case K::QueueUnavailable: return "the prepared VST3 parameter queue is unavailable";
    }
    // Reached only when kind holds a value outside the enumerators; every listed case has already
    // returned.
    return "the prepared VST3 parameter queue is unavailable";
}

std::string AutomationError::debug_text() const {
    using K = Kind;
    switch (kind) {
    // Doubled braces print as single ones: 5 lanes against a limit of 4 give "LaneLimit { lanes:
    // 5, maximum: 4 }".
    case K::LaneLimit: return fmt::format("LaneLimit {{ lanes: {}, maximum: {} }}", lanes, maximum);
    case K::Allocation: return fmt::format("Allocation {{ lanes: {} }}", lanes);
    case K::LaneOrder: return fmt::format("LaneOrder {{ id: {} }}", parameter_id);
    case K::MissingStart: return fmt::format("MissingStart {{ id: {} }}", parameter_id);
    case K::PointSlice: return fmt::format("PointSlice {{ id: {} }}", parameter_id);
    case K::Offset:
        return fmt::format("Offset {{ id: {}, offset: {}, frames: {} }}", parameter_id, offset, frames);
    case K::PointOrder: return fmt::format("PointOrder {{ id: {}, offset: {} }}", parameter_id, offset);
    case K::Value: return fmt::format("Value {{ id: {}, offset: {} }}", parameter_id, offset);
    case K::QueueUnavailable: return "QueueUnavailable";
    }
    // Same fallback as in message(), so the two forms agree even for an unlisted kind value.
    return "QueueUnavailable";
}

}  // namespace vst3host
