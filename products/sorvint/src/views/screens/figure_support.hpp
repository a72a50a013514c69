#pragma once
// What the screen figures share: control reads by id, traces of equal
// steps, and alphas that differ lit and unlit.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "kavri/color.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/views/screens/screen_figures.hpp"

namespace sorvint::detail {

inline constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
inline constexpr float kPi = std::numbers::pi_v<float>;

// The control `id` of `kind` in the record, or `fallback` when the kind has none.
inline float control(const ScreenPaintInput& in, rack::ModuleKind kind, std::string_view id, float fallback = 0.0f) {
    const auto position = rack::spec_control_position(rack::module_spec_of(kind), id);
    return position ? in.values[*position] : fallback;
}

// NaN-safe clamp: a NaN reads as `low`.
inline float clampf(float v, float low, float high) { return std::isnan(v) ? low : std::clamp(v, low, high); }

inline float lit_alpha(const ScreenPaintInput& in, float lit, float unlit) { return in.lit ? lit : unlit; }

// The fractional part: v - floor(v).
inline float fraction(float v) { return v - std::floor(v); }

inline float middle(const kavri::Rect& r) { return 0.5f * (r.top + r.bottom); }
inline float centre_x(const kavri::Rect& r) { return 0.5f * (r.left + r.right); }

inline kavri::Color white_alpha(int level) {
    const auto v = static_cast<std::uint8_t>(level);
    return kavri::Color{v, v, v, v};
}

// `n` points with x = left + t × width for t = 0 .. 1 in equal steps and y = y_of(t, index).
template <class YOf>
std::vector<kavri::Point> trace(const kavri::Rect& r, int n, YOf&& y_of) {
    std::vector<kavri::Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        points.push_back({r.left + t * r.width(), y_of(t, i)});
    }
    return points;
}

// A filled rectangle from `top` to `bottom` centred on `x`, `width` wide.
inline void bar(const ScreenPaintInput& in, float x, float width, float top, float bottom, kavri::Color colour) {
    in.painter.fill_rect({x - 0.5f * width, top, x + 0.5f * width, bottom}, kavri::CornerRadius::same(2), colour);
}

}  // namespace sorvint::detail
