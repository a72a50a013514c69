#pragma once
// What the fixture's process does to the signal, by compile definitions
// (without any of them the main input passes unchanged):
//   FIXTURE_DELAY_OUTPUT       the output is the input FIXTURE_LATENCY samples late
//   FIXTURE_ECHO=<n>           output = input + 0.5 x the input n samples earlier; getTailSamples answers n
//   FIXTURE_INFINITE_TAIL      getTailSamples answers kInfiniteTail
//   FIXTURE_LATENCY_IN_TAIL    the first silent block after sound raises the latency by 1
//   FIXTURE_NAN_OUTPUT         every fourth output sample (0, 4, ...) is not a number
//   FIXTURE_SILENT_OUTPUT      the output is silent
//   FIXTURE_APPLY_GAIN         the output is scaled by the gain of the component state ("FG", version, f32)
//   FIXTURE_DEFAULT_GAIN=<g>   the gain of the default state (1.0)
// Delay and echo memories are cleared by setProcessing(1).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef FIXTURE_LATENCY
#define FIXTURE_LATENCY 0
#endif
#ifndef FIXTURE_ECHO
#define FIXTURE_ECHO 0
#endif
#ifndef FIXTURE_DEFAULT_GAIN
#define FIXTURE_DEFAULT_GAIN 1.0f
#endif

namespace fixture {

// The component state's bytes for `gain`: "FG", version 1, the f32.
inline std::vector<std::uint8_t> gain_state(float gain) {
    std::vector<std::uint8_t> bytes{'F', 'G', 1, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 4, &gain, sizeof gain);
    return bytes;
}

// A fixed delay of one channel; length 0 passes the input.
class DelayLine {
public:
    explicit DelayLine(std::size_t length) : memory_(length, 0.0f) {}
    float push(float x) {
        if (memory_.empty()) return x;
        const float out = memory_[position_];
        memory_[position_] = x;
        position_ = (position_ + 1) % memory_.size();
        return out;
    }
    void clear() {
        std::fill(memory_.begin(), memory_.end(), 0.0f);
        position_ = 0;
    }

private:
    std::vector<float> memory_;
    std::size_t position_ = 0;
};

// The signal state of one component, two channels at most.
struct SignalShaper {
    DelayLine delays[2]{DelayLine(FIXTURE_LATENCY), DelayLine(FIXTURE_LATENCY)};
    DelayLine echoes[2]{DelayLine(FIXTURE_ECHO), DelayLine(FIXTURE_ECHO)};
    bool heard_sound = false;

    void clear() {
        for (DelayLine& line : delays) line.clear();
        for (DelayLine& line : echoes) line.clear();
        heard_sound = false;
    }

    // One sample of channel `c` (0 or 1) at block index `i`.
    float shape(int c, std::int32_t i, float x, [[maybe_unused]] const std::vector<std::uint8_t>& state) {
        float y = x;
#ifdef FIXTURE_DELAY_OUTPUT
        y = delays[c].push(y);
#endif
#if FIXTURE_ECHO > 0
        y = y + 0.5f * echoes[c].push(x);
#endif
#ifdef FIXTURE_APPLY_GAIN
        float gain = 1.0f;
        if (state.size() >= 8) std::memcpy(&gain, state.data() + 4, sizeof gain);
        y *= gain;
#endif
#ifdef FIXTURE_SILENT_OUTPUT
        y = 0.0f;
#endif
#ifdef FIXTURE_NAN_OUTPUT
        if (i % 4 == 0) y = std::nanf("");
#endif
        (void)c, (void)i;
        return y;
    }

    // Called with whether the block's input held any sound; the latency after it.
    std::uint32_t after_block(bool sound, std::uint32_t latency) {
#ifdef FIXTURE_LATENCY_IN_TAIL
        if (!sound && heard_sound) {
            heard_sound = false;
            return latency + 1;
        }
#endif
        heard_sound = heard_sound || sound;
        return latency;
    }
};

inline std::uint32_t tail_samples() {
#ifdef FIXTURE_INFINITE_TAIL
    return 0xFFFFFFFFu;
#else
    return FIXTURE_ECHO;
#endif
}

}  // namespace fixture
