#pragma once
// The product level meter (deck IN and OUT, master output): a three-zone bar
// of the levels it is given this frame, a peak bar behind it, an optional
// peak-hold line and a clip lamp. It keeps nothing between frames.
//
// [editor-thread, inside a pass] for level_meter_show; the builders are pure.

#include <optional>
#include <string>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

struct LevelMeterSpec {
    std::optional<float> hold;         // 0..1, a peak-hold line
    std::optional<std::string> label;  // "IN", "OUT", "Level" ...
    float body = 0.0f;                 // 0..1, at most `peak`
    float peak = 0.0f;                 // 0..1
    float width = 160.0f;              // bar length in points, at least 40
    float height = 12.0f;              // bar thickness in points, 6..28
    float label_width = 0.0f;          // least width of the label column, points
    bool clip = false;                 // the clip lamp lit
    bool vertical = false;             // bar upward, label underneath
};

// Normalised levels: a non-finite value reads as 0; the peak clamped to
// 0..1, the body to 0..peak; clip from a peak of 0.995 or more.
LevelMeterSpec level_meter_normalised_levels(LevelMeterSpec spec, float body, float peak);
// Levels in dBFS mapped from -60..0 onto 0..1 (-60 and below, or not finite:
// 0); clip while the finite peak is at least -0.05 dBFS.
LevelMeterSpec level_meter_levels(LevelMeterSpec spec, float body_dbfs, float peak_dbfs);
// Each ignores a non-finite value: width at least 40, height 6..28, label width at least 0.
LevelMeterSpec level_meter_width(LevelMeterSpec spec, float width);
LevelMeterSpec level_meter_height(LevelMeterSpec spec, float height);
LevelMeterSpec level_meter_label_width(LevelMeterSpec spec, float width);

// Allocates and paints the meter at the cursor and reports it to
// accessibility as a level meter with its label.
kavri::KitResponse level_meter_show(const LevelMeterSpec& spec, kavri::KitContext& kit);

}  // namespace sorvint
