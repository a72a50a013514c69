#pragma once
// Three short effects of the kit's dialogs, each driven by one start time on
// the context's input clock kept in UI memory under a child of the widget's
// id: the copy feedback and its pulse ("dk-copy-t0") and the horizontal shake
// ("dk-shake"). An effect ends by time alone and asks for frames only while
// it runs; a missing start time means none is running.
//
// [UI thread]

#include <optional>

#include "kavri/kit_id.hpp"

namespace kavri {

class KitContext;

inline constexpr double kCopyFeedbackSeconds = 1.8;
inline constexpr double kCopyPulseSeconds = 0.46;
inline constexpr double kShakeSeconds = 0.32;

// Records the input time (0 when not finite) as the start and asks for a frame.
void trigger_copy_feedback(KitContext& context, KitId widget);
void trigger_shake(KitContext& context, KitId widget);
// The editor shell's name of the copy start.
inline void start_copy_feedback(KitContext& context, KitId widget) { trigger_copy_feedback(context, widget); }

// The stored start times, seconds; none when absent.
std::optional<double> read_copy_feedback_start(const KitContext& context, KitId widget);
std::optional<double> read_shake_start(const KitContext& context, KitId widget);

// True during 1.8 s after the last copy (reduced motion or not), asking for
// a frame meanwhile; a clock before the start ends it.
bool copy_feedback_active(KitContext& context, KitId widget);

// The pulse of the last copy: its progress 0..1 over 0.46 s; none under
// reduced motion, without a start, or outside that window.
std::optional<float> pulse_active(KitContext& context, KitId widget);

// The shake's offset in points: 7.5 sin(2π 4.5 t) e^(−8.5 t) for t (never
// negative) below 0.32 s, asking for a frame; 0 afterwards, without a start
// and under reduced motion.
float shake_offset(KitContext& context, KitId widget);

}  // namespace kavri
