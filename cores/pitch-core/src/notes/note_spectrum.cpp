/*
 * Measures, for each frame of a pitch track, how much the audio spectrum's shape changed since the
 * frame before. The track is validated first, then the audio is matched against it, and a window
 * of decimated mono samples around each pitched frame is transformed into magnitudes. These are
 * scaled to sum to 1 and compared with the previous frame's, giving a flux between 0 and 1. Frames
 * without a pitch yield 0 and clear the remembered spectrum. The result holds flux and voiced
 * flags in track order, one of each per frame.
 */
#include "pitch/notes/note_spectrum.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fft/stft_plan.hpp"
#include "notes/note_spectrum_grid.hpp"

namespace pitch {

namespace detail {

bool note_track_is_valid(const PitchTrack& track) {
    if (track.analysis_hop == 0 || track.source_frames == 0 || track.frames.empty()) return false;
    auto positive_finite = [](double v) { return std::isfinite(v) && v > 0.0; };
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        const PitchFrame& frame = track.frames[i];
        // Frame i must sit at exactly i * hop, so a hop of 160 requires 0, 160, 320 and so on. The
        // 128-bit product keeps a huge hop from wrapping round to a matching position.
        const unsigned __int128 expected = static_cast<unsigned __int128>(i) * track.analysis_hop;
        if (expected > std::numeric_limits<std::uint64_t>::max() || frame.analysis_position != expected) return false;
        // The stored source position must equal the one recomputed from the analysis position, and
        // a conversion that yields no value rejects the track.
        const auto source = analysis_to_source_position(frame.analysis_position, track.source_rate, track.analysis_rate);
        if (!source || frame.source_position != *source || frame.source_position >= track.source_frames) return false;
        if (!(frame.confidence >= 0.0f && frame.confidence <= 1.0f)) return false;
        if (!(frame.raw_confidence >= 0.0f && frame.raw_confidence <= 1.0f)) return false;
        if (!std::isfinite(frame.level_dbfs)) return false;
        if (frame.raw_pitch_hz && !positive_finite(*frame.raw_pitch_hz)) return false;
        // Accepted pitches feed logarithms and sorts downstream.
        if (frame.pitch && !positive_finite(*frame.pitch)) return false;
    }
    return true;
}

NoteSpectrumGeometry note_spectrum_geometry(std::uint32_t source_rate) {
    NoteSpectrumGeometry g;
    // Rounds source_rate / 48000 up, with a minimum of 1 so that a rate of 0 does not divide by
    // zero below. 44100 gives 1, 96000 gives 2, and 50000 also gives 2, for an effective rate of
    // 25000.
    g.decimation = std::max<std::uint32_t>(1, source_rate / 48000 + (source_rate % 48000 != 0 ? 1 : 0));
    g.effective_rate = source_rate / g.decimation;
    if (g.effective_rate >= 90) {
        const std::uint64_t wanted = g.effective_rate / 45;
        // An effective rate of 44100 wants 980 samples and gets 1024; 48000 wants 1066 and gets
        // 2048. Both clamp limits are powers of two, so the size remains one. Below a rate of 90
        // the struct's initial frame_size is kept.
        g.frame_size = std::clamp<std::uint64_t>(std::bit_ceil(wanted), 256, 2048);
    }
    return g;
}

}  // namespace detail

namespace {

// Smallest divisor used when normalising, so a silent window stays all zeros instead of becoming
// NaN.
constexpr float kF32Epsilon = 1.1920929e-7f;

NoteAnalysisError spectrum_error(const fft::SpectrumError& error) {
    return {NoteAnalysisError::Kind::Spectrum, error.message()};
}

// Mono mix of the take at source frame q: the sum over channels of sample / c.
class MonoReader {
public:
    // Keeps a reference to the buffer, which must outlive the reader.
    explicit MonoReader(const pcm::AudioBuffer& audio)
        : audio_(audio), channels_(audio.layout.channel_count()), frames_(audio.frame_count()) {}

    float at(std::int64_t q) const {
        // Positions before or after the take read as silence, so windows near either end need no
        // special handling.
        if (q < 0 || static_cast<std::uint64_t>(q) >= frames_) return 0.0f;
        const auto frame = static_cast<std::uint64_t>(q);
        const float c = static_cast<float>(channels_);
        float sum = 0.0f;
        for (std::uint64_t ch = 0; ch < channels_; ++ch) {
            // With 2 channels of 100 frames, frame 5 is at indices 5 and 105 when planar, and at
            // 10 and 11 when interleaved. The index is not compared with the sample count, so the
            // buffer must have passed validate_pcm.
            const std::uint64_t index = audio_.planar ? ch * frames_ + frame : frame * channels_ + ch;
            sum += audio_.samples[index] / c;
        }
        return sum;
    }

private:
    const pcm::AudioBuffer& audio_;
    std::uint64_t channels_;
    std::uint64_t frames_;
};

}  // namespace

// Mean rise per bin, with falls counted as 0: from {0.2, 0.5} to {0.4, 0.1} gives 0.2 / 2 = 0.1.
// Spans of unequal length are compared over the shorter one, and an empty one gives 0.
float spectral_flux(std::span<const float> previous, std::span<const float> current) {
    const std::size_t m = std::min(previous.size(), current.size());
    if (m == 0) return 0.0f;
    float sum = 0.0f;
    for (std::size_t k = 0; k < m; ++k) sum += std::max(current[k] - previous[k], 0.0f);
    return sum / static_cast<float>(m);
}

std::expected<std::vector<float>, NoteAnalysisError> compute_note_flux(const PitchTrack& track,
                                                                      const pcm::AudioBuffer& audio,
                                                                      std::span<const PitchFrame> frames,
                                                                      const concurrency::CancelToken& cancel) {
    if (!pcm::validate_pcm(audio)) {
        return std::unexpected(NoteAnalysisError::invalid_input("invalid PCM for note spectrum"));
    }
    // Frame positions index straight into this audio, so both the rate and the length must match
    // those the track was made from.
    if (audio.sample_rate != track.source_rate || audio.frame_count() != track.source_frames) {
        return std::unexpected(NoteAnalysisError::invalid_input("note spectrum source differs from pitch analysis"));
    }
    const detail::NoteSpectrumGeometry geometry = detail::note_spectrum_geometry(track.source_rate);
    const std::uint64_t n = geometry.frame_size;
    const std::int64_t d = geometry.decimation;
    auto plan = fft::new_stft_plan(n);
    if (!plan) return std::unexpected(spectrum_error(plan.error()));

    const std::size_t bins = static_cast<std::size_t>(n / 2 + 1);
    const MonoReader reader(audio);
    std::vector<float> window(static_cast<std::size_t>(n));
    std::vector<float> previous(bins, 0.0f);
    std::vector<float> values;
    values.reserve(frames.size());
    for (const PitchFrame& frame : frames) {
        if (cancel.is_cancelled()) return std::unexpected(NoteAnalysisError::of(NoteAnalysisError::Kind::Cancelled));
        if (!frame.pitch) {
            values.push_back(0.0f);
            // Clearing the spectrum makes the next pitched frame count as entirely new: all its
            // normalised energy is a rise, so its flux is about 1 unless it is silent. The first
            // frame starts from the same zeros.
            std::fill(previous.begin(), previous.end(), 0.0f);
            continue;
        }
        // Every d-th source frame, centred on the frame's position; zero outside the take.
        const std::int64_t first =
            static_cast<std::int64_t>(frame.source_position) - static_cast<std::int64_t>(n / 2) * d;
        // Slot n / 2 lands exactly on the frame. With n = 1024, d = 1 and position 300, first is
        // -212, so slots 0 to 211 are zero and slot 512 reads frame 300.
        for (std::size_t k = 0; k < window.size(); ++k) {
            window[k] = reader.at(first + static_cast<std::int64_t>(k) * d);
        }
        auto current = fft::stft_magnitude_spectrum(*plan, window, n);
        if (!current) return std::unexpected(spectrum_error(current.error()));
        float total = 0.0f;
        for (float m : *current) total += m;
        const float scale = std::max(total, kF32Epsilon);
        // Dividing by the sum removes loudness: the same spectrum at twice the level gives almost
        // no flux, so only a change of shape registers.
        for (float& m : *current) m /= scale;
        // The increases of a sum-normalised spectrum add up to at most 1; rounding may not.
        values.push_back(std::min(spectral_flux(previous, *current) * static_cast<float>(bins), 1.0f));
        // Must follow the flux computation, which still needs the older spectrum; current is left
        // moved-from.
        previous = std::move(*current);
    }
    return values;
}

std::expected<NoteSpectrum, NoteAnalysisError> analyze_note_spectrum(const PitchTrack& track,
                                                                    const pcm::AudioBuffer& audio,
                                                                    const concurrency::CancelToken& cancel) {
    // Runs before the flux step because compute_note_flux checks the audio but uses frame
    // positions as given.
    if (!detail::note_track_is_valid(track)) {
        return std::unexpected(NoteAnalysisError::invalid_input("invalid pitch track for spectrum"));
    }
    auto flux = compute_note_flux(track, audio, track.frames, cancel);
    if (!flux) return std::unexpected(std::move(flux.error()));
    NoteSpectrum spectrum;
    spectrum.voiced.reserve(track.frames.size());
    // Tests the same pitch field that gates the flux, so an entry marked unvoiced has flux 0.
    for (const PitchFrame& frame : track.frames) spectrum.voiced.push_back(frame.pitch.has_value());
    spectrum.flux = std::move(*flux);
    spectrum.source_frames = track.source_frames;
    spectrum.source_rate = track.source_rate;
    spectrum.analysis_rate = track.analysis_rate;
    spectrum.analysis_hop = track.analysis_hop;
    return spectrum;
}

}  // namespace pitch
