// sung-voice-render <folder>: the high sung voice and the same melody an
// octave and a half lower, each rendered by both methods shifted by +200 and
// -300 cents, for checks by peer pitch trackers. Writes into the existing
// folder, per voice V ("high", "low"): V.raw (the source), V-M-S.raw for
// method M ("natural", "classic") and shift S ("+200", "-300"), all mono
// 32-bit float at 44100 Hz, and V.spans: the tracked epoch spans, one
// "start end" line in seconds each.

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo_take/demo_take.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/synthesis/synthesis_method.hpp"

namespace {

bool write_raw(const std::filesystem::path& path, const pcm::AudioBuffer& audio) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(audio.samples.data()),
              static_cast<std::streamsize>(audio.samples.size() * sizeof(float)));
    return static_cast<bool>(out);
}

int render_voice(const std::filesystem::path& folder, const std::string& name, const demo_take::VoiceSpec& spec) {
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pcm::AudioBuffer audio = demo_take::synthesize_voice(spec).audio;
    const auto track = pitch::detect_pitch_yin(audio, pitch::DetectionThresholds{}, token, {});
    if (!track) return fmt::print(stderr, "sung-voice-render: {}\n", track.error().message()), 1;
    const auto source = pitch::collect_pitch_points(*track);
    if (!source) return fmt::print(stderr, "sung-voice-render: {}\n", source.error().message()), 1;
    auto prepared =
        pitch::prepare_synthesis_source(pitch::borrow_synthesis_source(audio, *source), std::nullopt, token);
    if (!prepared) return fmt::print(stderr, "sung-voice-render: {}\n", prepared.error().message()), 1;

    if (!write_raw(folder / (name + ".raw"), audio)) return 1;
    std::ofstream spans(folder / (name + ".spans"));
    for (const pitch::EpochRegion& r : prepared->regions) {
        spans << fmt::format("{:.6f} {:.6f}\n", static_cast<double>(r.first_epoch) / audio.sample_rate,
                             static_cast<double>(r.last_epoch) / audio.sample_rate);
    }
    const struct {
        const char* name;
        std::shared_ptr<const pitch::SynthesisMethod> method;
    } methods[] = {{"natural", pitch::td_psola_method()}, {"classic", pitch::period_splice_method()}};
    for (const auto& [method_name, method] : methods) {
        for (const int cents : {200, -300}) {
            pitch::PitchCurve target = *source;
            for (pitch::PitchPoint& p : target.points) {
                if (p.pitch) *p.pitch = static_cast<float>(*p.pitch * std::exp2(cents / 1200.0));
            }
            const auto out = method->render_with_method(*prepared, target, std::nullopt, 0, token);
            if (!out) return fmt::print(stderr, "sung-voice-render: {}\n", out.error().message()), 1;
            if (!write_raw(folder / fmt::format("{}-{}-{:+}.raw", name, method_name, cents), out->pcm)) return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: sung-voice-render <folder>\n");
        return 2;
    }
    const demo_take::VoiceSpec high = demo_take::high_voice_spec();
    if (int failed = render_voice(argv[1], "high", high)) return failed;
    return render_voice(argv[1], "low", demo_take::transposed(high, -18));
}
