/*
 * Compares two lists of canvas events and prints both when they differ. events_match checks the
 * lengths, then visits each pair with Same, which compares ids, counts and flags exactly and times
 * and pitches within a tolerance. On a mismatch, describe() writes both lists into the failure
 * through Describe. A new event type needs an overload in both visitors: without one Describe does
 * not compile, while Same falls through to its catch-all and calls even equal events different.
 */
#include "support/event_matchers.hpp"

#include <fmt/format.h>

#include <cmath>

namespace kavri_pitch::testing {

namespace {

// The text is empty only before the first id, so commas stand between ids: 1 and 3 give [1,3], and
// an empty list gives [].
std::string ids_text(const std::vector<NoteId>& ids) {
    std::string text;
    for (const NoteId id : ids) {
        text += fmt::format("{}{}", text.empty() ? "" : ",", id);
    }
    return "[" + text + "]";
}

// Serves the failure message only; nothing here decides whether two events match.
struct Describe {
    std::string operator()(const SelectNotes& e) const { return "SelectNotes " + ids_text(e.ids); }
    std::string operator()(const Seek& e) const { return fmt::format("Seek {}", e.time); }
    std::string operator()(const GridDoubleClicked& e) const { return fmt::format("GridDoubleClicked {}", e.time); }
    std::string operator()(const SetLoopRange& e) const {
        return fmt::format("SetLoopRange {} {} {}", static_cast<int>(e.command), e.start, e.end);
    }
    std::string operator()(const SetPitches& e) const {
        std::string text = "SetPitches";
        for (const NotePitch& p : e.pitches) {
            // Notes 1 and 2 at 74.5 and 76.5 in an uncommitted event read "SetPitches 1:74.5
            // 2:76.5 preview".
            text += fmt::format(" {}:{}", p.id, p.pitch);
        }
        return text + (e.commit ? " commit" : " preview");
    }
    std::string operator()(const SetLaneValues& e) const {
        std::string text = fmt::format("SetLaneValues lane {}", static_cast<int>(e.lane));
        for (const NoteValue& v : e.values) {
            text += fmt::format(" {}:{}", v.id, v.value);
        }
        return text + (e.commit ? " commit" : " preview");
    }
    std::string operator()(const CopySettings&) const { return "CopySettings"; }
    std::string operator()(const PasteSettings&) const { return "PasteSettings"; }
    std::string operator()(const SnapToScale& e) const { return "SnapToScale " + ids_text(e.ids); }
    std::string operator()(const ResetPitchEdit& e) const { return "ResetPitchEdit " + ids_text(e.ids); }
    std::string operator()(const DeleteNotes& e) const { return "DeleteNotes " + ids_text(e.ids); }
    std::string operator()(const SplitNote& e) const { return fmt::format("SplitNote {} at {}", e.id, e.time); }
    std::string operator()(const MergeWithNext& e) const { return fmt::format("MergeWithNext {} {}", e.id, e.next); }
    std::string operator()(const DrawCurve& e) const {
        std::string text = fmt::format("DrawCurve {}", e.id);
        for (const PitchPoint& p : e.points) {
            text += fmt::format(" ({}, {})", p.time, p.pitch);
        }
        return text + (e.commit ? " commit" : " preview");
    }
    std::string operator()(const Retime& e) const {
        // Neighbours are printed only when the event carries them, ahead of the note itself.
        // Moving the seam between notes 1 and 2 to 1.25 could read "Retime next 2 1.25..1.5 note 1
        // 0.5..1.25 commit".
        std::string text = "Retime";
        if (e.previous) {
            text += fmt::format(" prev {} {}..{}", e.previous->id, e.previous->start, e.previous->new_end);
        }
        if (e.next) {
            text += fmt::format(" next {} {}..{}", e.next->id, e.next->new_start, e.next->end);
        }
        text += fmt::format(" note {} {}..{}", e.id, e.new_start, e.new_end);
        return text + (e.ripple ? " ripple" : "") + (e.commit ? " commit" : " preview");
    }
    std::string operator()(const MoveHandle& e) const {
        // Shows the first element of the key, whereas Same compares the whole key.
        return fmt::format("MoveHandle {} {}{}", e.key[0], e.time, e.commit ? " commit" : " preview");
    }
    std::string operator()(const ReanalyzeRegion& e) const { return fmt::format("ReanalyzeRegion {}", e.id); }
    std::string operator()(const AuditionPitch& e) const { return fmt::format("AuditionPitch {}", e.pitch); }
};

struct Same {
    EventTolerance tol;

    // The argument type picks the tolerance: floats use the pitch tolerance and doubles the time
    // tolerance, so changing a field's type also changes how strictly it is compared. A difference
    // equal to the tolerance still matches, and NaN matches nothing, not even itself.
    bool near(float a, float b) const { return std::abs(a - b) <= tol.pitch; }
    bool near(double a, double b) const { return std::abs(a - b) <= tol.time; }

    // The order of the ids counts: [1,2] does not match [2,1].
    bool operator()(const SelectNotes& a, const SelectNotes& b) const { return a.ids == b.ids; }
    bool operator()(const Seek& a, const Seek& b) const { return near(a.time, b.time); }
    bool operator()(const GridDoubleClicked& a, const GridDoubleClicked& b) const { return near(a.time, b.time); }
    bool operator()(const SetLoopRange& a, const SetLoopRange& b) const {
        return a.command == b.command && near(a.start, b.start) && near(a.end, b.end);
    }
    bool operator()(const SetPitches& a, const SetPitches& b) const {
        // The sizes must agree before the loop, which indexes both lists by the length of the
        // first. Entries are paired by position, so the same notes in another order do not match.
        if (a.commit != b.commit || a.pitches.size() != b.pitches.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.pitches.size(); ++i) {
            if (a.pitches[i].id != b.pitches[i].id || !near(a.pitches[i].pitch, b.pitches[i].pitch)) {
                return false;
            }
        }
        return true;
    }
    bool operator()(const SetLaneValues& a, const SetLaneValues& b) const {
        // The lane has to agree as well, so equal values meant for another lane do not match.
        if (a.commit != b.commit || a.lane != b.lane || a.values.size() != b.values.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            if (a.values[i].id != b.values[i].id || !near(a.values[i].value, b.values[i].value)) {
                return false;
            }
        }
        return true;
    }
    // Nothing inside these two is compared; having the same type is enough.
    bool operator()(const CopySettings&, const CopySettings&) const { return true; }
    bool operator()(const PasteSettings&, const PasteSettings&) const { return true; }
    bool operator()(const SnapToScale& a, const SnapToScale& b) const { return a.ids == b.ids; }
    bool operator()(const ResetPitchEdit& a, const ResetPitchEdit& b) const { return a.ids == b.ids; }
    bool operator()(const DeleteNotes& a, const DeleteNotes& b) const { return a.ids == b.ids; }
    bool operator()(const SplitNote& a, const SplitNote& b) const { return a.id == b.id && near(a.time, b.time); }
    bool operator()(const MergeWithNext& a, const MergeWithNext& b) const { return a.id == b.id && a.next == b.next; }
    bool operator()(const DrawCurve& a, const DrawCurve& b) const {
        // A curve of the same form but with another number of points does not match, as points are
        // compared one to one.
        if (a.id != b.id || a.commit != b.commit || a.points.size() != b.points.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            if (!near(a.points[i].time, b.points[i].time) || !near(a.points[i].pitch, b.points[i].pitch)) {
                return false;
            }
        }
        return true;
    }
    bool operator()(const Retime& a, const Retime& b) const {
        // Both events must carry the same neighbours. Once that holds, checking a's optional below
        // is enough to dereference b's too.
        if (a.previous.has_value() != b.previous.has_value() || a.next.has_value() != b.next.has_value()) {
            return false;
        }
        if (a.previous && (a.previous->id != b.previous->id || !near(a.previous->start, b.previous->start) ||
                           !near(a.previous->new_end, b.previous->new_end))) {
            return false;
        }
        if (a.next && (a.next->id != b.next->id || !near(a.next->new_start, b.next->new_start) ||
                       !near(a.next->end, b.next->end))) {
            return false;
        }
        // Both flags are exact, so a preview does not match a commit with the same times.
        return a.id == b.id && near(a.new_start, b.new_start) && near(a.new_end, b.new_end) && a.ripple == b.ripple &&
               a.commit == b.commit;
    }
    bool operator()(const MoveHandle& a, const MoveHandle& b) const {
        return a.key == b.key && near(a.time, b.time) && a.commit == b.commit;
    }
    bool operator()(const ReanalyzeRegion& a, const ReanalyzeRegion& b) const { return a.id == b.id; }
    bool operator()(const AuditionPitch& a, const AuditionPitch& b) const { return near(a.pitch, b.pitch); }
    template <class A, class B>
    bool operator()(const A&, const B&) const {
        // Pairs of different event types end up here, because the overloads above win for the
        // pairs they name. std::visit needs a callable for every combination, so this has to
        // exist.
        return false;
    }
};

}  // namespace

// An empty list reads "(none)", so that a failure message shows plainly that no event came.
std::string describe(const CanvasEventList& events) {
    std::string text;
    for (const CanvasEvent& event : events) {
        text += "  " + std::visit(Describe{}, event) + "\n";
    }
    return text.empty() ? "  (none)\n" : text;
}

::testing::AssertionResult events_match(const CanvasEventList& got, const CanvasEventList& want,
                                        EventTolerance tolerance) {
    // The loop tests this flag before it indexes, so lists of unequal length are never read, and
    // it stops at the first pair that differs.
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = std::visit(Same{tolerance}, got[i], want[i]);
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    // Both lists are printed whole, although the comparison stopped at the first difference.
    return ::testing::AssertionFailure() << "events\n" << describe(got) << "expected\n" << describe(want);
}

}  // namespace kavri_pitch::testing
