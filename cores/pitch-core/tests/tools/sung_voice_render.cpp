// sung-voice-render <folder>: the sung voices of the synthesis checks, each
// rendered by both methods with the hard correction and shifted by +200 and
// -300 cents, for checks by peer pitch trackers. Writes into the existing
// folder, per voice V ("high", "low"): V.raw (the source), V-M-C.raw for
// method M ("natural", "classic") and correction C ("hard", "+200", "-300"),
// all mono 32-bit float at 44100 Hz; V.spans: the tracked epoch spans, one
// "start end" line in seconds each; V.notes: the notes the hard correction
// flattens, one "start end hz" line each (seconds, the note's pitch).

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pitch/synthesis/synthesis_method.hpp"
#include "support/sung_voice_fixture.hpp"

namespace {

namespace sung_voice = pitch::sung_voice;

bool write_raw(const std::filesystem::path& path, const pcm::AudioBuffer& audio) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(audio.samples.data()),
              static_cast<std::streamsize>(audio.samples.size() * sizeof(float)));
    return static_cast<bool>(out);
}

int render_voice(const std::filesystem::path& folder, const sung_voice::SungVoice& voice) {
    const std::string& name = voice.name;
    const double rate = voice.audio.sample_rate;
    if (!write_raw(folder / (name + ".raw"), voice.audio)) return 1;
    std::ofstream spans(folder / (name + ".spans"));
    for (const pitch::EpochRegion& r : voice.prepared.regions) {
        spans << fmt::format("{:.6f} {:.6f}\n", static_cast<double>(r.first_epoch) / rate,
                             static_cast<double>(r.last_epoch) / rate);
    }
    std::ofstream notes(folder / (name + ".notes"));
    for (std::size_t i = 0; i < voice.notes.notes.size(); ++i) {
        const pitch::Note& n = voice.notes.notes[i];
        if (!sung_voice::flattened(voice, n.range.start)) continue;
        notes << fmt::format("{:.6f} {:.6f} {:.6f}\n", static_cast<double>(n.range.start) / rate,
                             static_cast<double>(n.range.end) / rate, voice.note_hz[i]);
    }
    const struct {
        const char* name;
        std::shared_ptr<const pitch::SynthesisMethod> method;
    } methods[] = {{"natural", pitch::td_psola_method()}, {"classic", pitch::period_splice_method()}};
    const auto token = concurrency::new_cancel_token();
    for (const auto& [method_name, method] : methods) {
        for (const sung_voice::Correction& correction : sung_voice::kCorrections) {
            const auto target = sung_voice::corrected_target(voice, correction);
            if (!target) return fmt::print(stderr, "sung-voice-render: {}\n", target.error()), 1;
            const auto out = method->render_with_method(voice.prepared, *target, std::nullopt, 0, token);
            if (!out) return fmt::print(stderr, "sung-voice-render: {}\n", out.error().message()), 1;
            if (!write_raw(folder / fmt::format("{}-{}-{}.raw", name, method_name, correction.name), out->pcm)) return 1;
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
    const auto voices = sung_voice::demo_sung_voices();
    if (!voices) return fmt::print(stderr, "sung-voice-render: {}\n", voices.error()), 1;
    for (const sung_voice::SungVoice& voice : *voices) {
        if (int failed = render_voice(argv[1], voice)) return failed;
    }
    return 0;
}
