#include "sample_conversion.hpp"

#include <cstring>

namespace codec::detail {

namespace {

template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T, class Convert>
void convert(const SampleView& view, float* out, Convert to_float) {
    if (!view.planar) {
        const std::uint8_t* in = view.planes[0];
        const std::size_t count = view.frames * view.channels;
        for (std::size_t i = 0; i < count; ++i) out[i] = to_float(load<T>(in + i * sizeof(T)));
        return;
    }
    for (std::size_t c = 0; c < view.channels; ++c) {
        const std::uint8_t* in = view.planes[c];
        for (std::size_t f = 0; f < view.frames; ++f) out[f * view.channels + c] = to_float(load<T>(in + f * sizeof(T)));
    }
}

}  // namespace

void convert_to_float(const SampleView& view, float* out) {
    switch (view.format) {
    case SampleFormat::U8:
        convert<std::uint8_t>(view, out, [](std::uint8_t v) { return static_cast<float>(v) / 128.0f - 1.0f; });
        break;
    case SampleFormat::S16:
        convert<std::int16_t>(view, out, [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });
        break;
    case SampleFormat::S32:
        convert<std::int32_t>(view, out,
                              [](std::int32_t v) { return static_cast<float>(static_cast<double>(v) / 2147483648.0); });
        break;
    case SampleFormat::S64:
        convert<std::int64_t>(
            view, out, [](std::int64_t v) { return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0); });
        break;
    case SampleFormat::F32:
        convert<float>(view, out, [](float v) { return v; });
        break;
    case SampleFormat::F64:
        convert<double>(view, out, [](double v) { return static_cast<float>(v); });
        break;
    }
}

}  // namespace codec::detail
