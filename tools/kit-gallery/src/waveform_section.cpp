/*
 * Draws one generated take as three stacked strips that share a selection and a playhead. The
 * playhead is not stored: each frame derives it from the kit's clock and `g_origin`, and a seek on
 * one strip shifts that origin, so the three stay in step. The take is built on the first call and
 * reused afterwards. While a kit is current, each draw asks for the next repaint, which keeps the
 * sweep running without input.
 */
#include "waveform_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_studio/waveform_preview.hpp"

namespace gallery {

namespace {

constexpr float kStripWidth = 900.0f;
constexpr std::size_t kBins = 480;

// A sung phrase's overview: syllables with attacks and decays, a breath
// between two phrases, the RMS below the peaks.
struct Overview {
    std::vector<float> peaks;
    std::vector<float> rms;
};
const Overview& generated_take() {
    static const Overview take = [] {
        Overview o;
        for (std::size_t i = 0; i < kBins; ++i) {
            const double t = static_cast<double>(i) / kBins;
            // Position within one of 14 syllables, from 0 up to 1; each spans about 34 of the 480
            // bins.
            const double syllable = std::fmod(t * 14.0, 1.0);
            // The attack reaches full level an eighth into the syllable, where the decay has
            // already fallen to about 0.54, so that is the loudest point.
            const double envelope = std::min(syllable * 8.0, 1.0) * std::exp(-5.0 * syllable);
            // The breath covers bins 221 to 254; around it the level swells from 0.35 at the start
            // to about 0.94 just before the breath.
            const double phrase = t > 0.46 && t < 0.53 ? 0.04 : 0.35 + 0.6 * std::sin(std::numbers::pi * t);
            const double grain = 0.85 + 0.15 * std::sin(static_cast<double>(i) * 1.7);
            const auto peak = static_cast<float>(std::clamp(envelope * phrase * grain, 0.0, 1.0));
            o.peaks.push_back(peak);
            // Since a peak is at most 1, this stays at or below half of it: a peak of 0.5 gives
            // 0.125.
            o.rms.push_back(peak * peak * 0.5f);
        }
        return o;
    }();
    return take;
}

// Where the playhead started, in seconds of the frame clock; a seek moves it.
double g_origin = 0.0;
constexpr double kSweepSeconds = 12.0;

}  // namespace

float draw_waveform_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Bars, envelope, accent envelope; click or drag to seek");
    kavri::KitContext* kit = kavri::current_kit_context();
    const double now = kit != nullptr ? kit->now() : 0.0;
    // With the origin at 0, a clock of 15 s gives 3 s into the second sweep, so 0.25.
    const auto fraction = static_cast<float>(std::fmod((now - g_origin) / kSweepSeconds, 1.0));
    const Overview& take = generated_take();

    struct Strip {
        const char* id;
        kavri_studio::WaveformStyle style;
        float height;
    };
    static constexpr Strip kStrips[] = {
        {"gallery-wave-bars", kavri_studio::WaveformStyle::Bars, 64.0f},
        {"gallery-wave-envelope", kavri_studio::WaveformStyle::Envelope, 110.0f},
        {"gallery-wave-accent", kavri_studio::WaveformStyle::AccentEnvelope, 110.0f},
    };
    float y = origin.y + 22.0f;
    for (const Strip& strip : kStrips) {
        ImGui::SetCursorScreenPos({origin.x, y});
        kavri_studio::WaveformPreview preview{.id_salt = strip.id, .peaks = take.peaks, .rms = take.rms,
                                              .inset_left = 12.0f, .inset_right = 12.0f, .style = strip.style};
        preview = kavri_studio::waveform_preview_with_height(preview, strip.height);
        preview = kavri_studio::waveform_preview_with_fraction(preview, fraction);
        preview = kavri_studio::waveform_preview_with_range(preview, {0.18f, 0.34f});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        ImGui::BeginChild(strip.id, {kStripWidth, strip.height}, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
        // Popped as soon as the child has begun, so the zero padding does not carry over to
        // windows opened later.
        ImGui::PopStyleVar();
        const kavri_studio::WaveformPreviewOutput out = kavri_studio::show_waveform_preview(preview);
        // ImGui needs this call whatever BeginChild returned, which is why that result is not
        // tested.
        ImGui::EndChild();
        if (out.seek) {
            // Solves the fraction formula for the origin: a seek to 0.25 at 20 s gives 17 s, and 3
            // of 12 seconds is 0.25 again. `fraction` was computed before the loop, so the strips
            // show the jump from the next frame.
            g_origin = now - static_cast<double>(*out.seek) * kSweepSeconds;
        }
        y += strip.height + 14.0f;
    }
    if (kit != nullptr) {
        kit->request_repaint_after(1.0 / 30.0);  // the playhead moves
    }
    // The strips and their gaps make this 22 + 78 + 124 + 124 = 348 points, including the gap
    // after the last one.
    return y - origin.y;
}

}  // namespace gallery
