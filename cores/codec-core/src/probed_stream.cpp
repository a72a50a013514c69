/*
 * Opens an audio source, settles what it declares, and then turns it into interleaved floats one
 * decoded frame at a time. probe_audio_stream picks the stream, compares the declared figures with
 * the limits and opens the decoder, leaving it in the Media that ProbedStream owns.
 * decode_audio_snapshot is then called until it yields false, measuring each frame against the
 * limits again, as headers may leave figures out or be wrong. finish_integrity_check comes last
 * and uses up the MD5 state.
 */
#include "codec/probed_stream.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "media.hpp"

namespace codec {

namespace detail {
void MediaDeleter::operator()(Media* media) const { delete media; }
}  // namespace detail

namespace {

using U128 = unsigned __int128;

// The library reports an unknown figure as 0, which becomes nullopt here, so that later checks can
// skip it.
std::optional<std::uint32_t> positive_u32(int value) {
    if (value <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

AudioError rate_outside(std::uint32_t rate, const DecodeLimits& limits) {
    return AudioError::invalid_input("decoded sample rate " + std::to_string(rate) + " Hz is outside " +
                                     std::to_string(limits.min_rate) + "..=" + std::to_string(limits.max_rate) + " Hz");
}

std::map<std::string, std::string> gather_tags(const AVFormatContext& format, const AVStream& stream) {
    std::map<std::string, std::string> tags;
    // Stream tags are read second, so they win over container tags with the same key.
    for (const AVDictionary* dictionary : {format.metadata, stream.metadata}) {
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            tags.insert_or_assign(entry->key, entry->value);
        }
    }
    return tags;
}

}  // namespace

std::expected<ProbedStream, AudioError> probe_audio_stream(std::unique_ptr<ByteSource> source,
                                                          std::optional<std::string> extension,
                                                          const DecodeLimits& limits, bool verify, EncoderDelay delay) {
    auto opened = detail::Media::open(std::move(source), extension);
    if (!opened) return std::unexpected(std::move(opened.error()));
    ProbedStream probed;
    probed.media = std::move(*opened);
    detail::Media& media = *probed.media;
    AVFormatContext* format = media.format;

    // The header's own durations, before the library adds its estimates.
    std::vector<std::pair<std::int64_t, AVRational>> header_durations;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        header_durations.emplace_back(format->streams[i]->duration, format->streams[i]->time_base);
    }
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        return std::unexpected(AudioError::decode("Probe failed: " + detail::library_error_text(found)));
    }
    // The first audio stream is chosen; packets of the others are dropped by the demultiplexer.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (media.stream_index < 0 && format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            media.stream_index = static_cast<int>(i);
        } else {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (media.stream_index < 0) return std::unexpected(AudioError::decode("No default track"));
    AVStream* stream = format->streams[media.stream_index];
    const AVCodecParameters* parameters = stream->codecpar;

    probed.sample_rate = positive_u32(parameters->sample_rate);
    if (parameters->ch_layout.nb_channels > 0) probed.channel_count = static_cast<std::uint64_t>(parameters->ch_layout.nb_channels);
    probed.bits_per_sample = positive_u32(parameters->bits_per_raw_sample);
    // Not every codec fills in the raw sample depth. The coded depth is the fallback, and when
    // both are 0 the depth stays unknown.
    if (!probed.bits_per_sample) probed.bits_per_sample = positive_u32(parameters->bits_per_coded_sample);
    probed.track_id = static_cast<std::uint32_t>(media.stream_index);
    // avformat_find_stream_info can add streams that the header did not list; those have no entry
    // in header_durations.
    if (static_cast<std::size_t>(media.stream_index) < header_durations.size()) {
        const auto [duration, time_base] = header_durations[media.stream_index];
        if (duration != AV_NOPTS_VALUE && duration >= 0 && probed.sample_rate && time_base.num > 0 && time_base.den > 0) {
            // Turns the duration into sample frames: 2500 units of 1/1000 s at 44100 Hz become
            // 110250 frames.
            const AVRational frame_base{1, static_cast<int>(std::min<std::uint32_t>(*probed.sample_rate, INT32_MAX))};
            probed.declared_frames = static_cast<std::uint64_t>(av_rescale_q(duration, time_base, frame_base));
        }
    }

    // Declared figures are held to the limits before a decoder is allocated. A missing figure
    // passes here and is left to the checks on decoded frames.
    if (probed.sample_rate && (*probed.sample_rate < limits.min_rate || *probed.sample_rate > limits.max_rate)) {
        return std::unexpected(rate_outside(*probed.sample_rate, limits));
    }
    if (probed.channel_count && *probed.channel_count > limits.max_channels) {
        return std::unexpected(AudioError::limit("decoded channel count", *probed.channel_count, limits.max_channels));
    }
    if (probed.declared_frames) {
        if (auto ok = check_frame_count(limits, *probed.declared_frames, probed.sample_rate, probed.channel_count); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
    }
    // frame_size is 0 for codecs without a fixed packet length, which skips this check.
    if (const auto packet_frames = positive_u32(parameters->frame_size)) {
        if (auto ok = check_frame_count(limits, *packet_frames, probed.sample_rate, probed.channel_count); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
    }

    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    probed.codec_name = descriptor ? descriptor->name : "unknown";

    const auto creation_failed = [](int code) {
        return AudioError::decode("Decoder creation failed: " + detail::library_error_text(code));
    };
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return std::unexpected(creation_failed(AVERROR_DECODER_NOT_FOUND));
    media.codec = avcodec_alloc_context3(decoder);
    if (!media.codec) return std::unexpected(creation_failed(AVERROR(ENOMEM)));
    if (const int copied = avcodec_parameters_to_context(media.codec, parameters); copied < 0) {
        return std::unexpected(creation_failed(copied));
    }
    // The settings from here on must be in place before avcodec_open2, which sets the decoder up
    // from them.
    media.codec->pkt_timebase = stream->time_base;
    media.codec->thread_count = 1;
    // Kept: skip side data is left on the frames and ignored, so priming and
    // padding are decoded frames. Trimmed: the library drops them.
    if (delay == EncoderDelay::Kept) media.codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    // Checksum mismatches are detected and turned into decode errors instead of being passed over.
    if (verify) media.codec->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
    if (const int ready = avcodec_open2(media.codec, decoder, nullptr); ready < 0) {
        return std::unexpected(creation_failed(ready));
    }

    if (verify) {
        probed.tags = gather_tags(*format, *stream);
        if (parameters->codec_id == AV_CODEC_ID_FLAC) {
            // For FLAC the extradata holds the STREAMINFO block with the MD5 of the original
            // samples. The max() keeps a negative size from becoming a huge size_t.
            media.md5 = detail::FlacMd5::from_stream_info({parameters->extradata, static_cast<std::size_t>(std::max(parameters->extradata_size, 0))});
        }
    }
    return probed;
}

// Grows by doubling so that repeated calls reallocate seldom, yet asks for no more than maximum:
// capacity 4096, required 5000 and maximum 6000 give min(6000, max(8192, 5000)) = 6000. The result
// covers required, because a smaller maximum was refused first. The size stays as it is; the
// caller resizes.
std::expected<void, AudioError> check_decoded_capacity(std::vector<float>& samples, std::uint64_t required,
                                                       std::uint64_t maximum) {
    if (maximum < required) return std::unexpected(AudioError::limit("decoded sample capacity", required, maximum));
    if (samples.capacity() >= required) return {};
    const std::uint64_t doubled = samples.capacity() > UINT64_MAX / 2 ? UINT64_MAX : 2 * std::uint64_t{samples.capacity()};
    const std::uint64_t capacity = std::min(maximum, std::max(doubled, required));
    try {
        // Guards the narrowing to size_t below and shares the catch with a failed reservation.
        if (capacity > samples.max_size()) throw std::length_error("decoded samples");
        samples.reserve(static_cast<std::size_t>(capacity));
    } catch (const std::exception&) {
        return std::unexpected(AudioError::allocation("decoded audio samples", U128{capacity} * 4));
    }
    return {};
}

// Returns true with one frame's samples in packet, or false once the stream is drained.
// frame_total moves only on success, so after an error it still counts the frames delivered
// before; packet may already be empty by then.
std::expected<bool, AudioError> decode_audio_snapshot(ProbedStream& stream, std::uint32_t expected_rate,
                                                      std::uint64_t expected_channels, const DecodeLimits& limits,
                                                      std::uint64_t packet_frame_limit, std::vector<float>& packet,
                                                      std::uint64_t& frame_total, bool strict) {
    const auto next = stream.media->next_frame(strict);
    if (!next) return std::unexpected(next.error());
    const AVFrame* frame = *next;
    if (!frame) return false;

    if (static_cast<std::uint64_t>(std::max(frame->sample_rate, 0)) != expected_rate ||
        static_cast<std::uint64_t>(std::max(frame->ch_layout.nb_channels, 0)) != expected_channels) {
        return std::unexpected(
            AudioError::decode("decoded stream changed sample rate or channel count between packets"));
    }
    const std::uint64_t frames = static_cast<std::uint64_t>(std::max(frame->nb_samples, 0));
    // Added in 128 bits, so a huge total reaches the check as it is rather than wrapping past it.
    const U128 new_total = U128{frame_total} + frames;
    if (auto ok = check_frame_count(limits, new_total, expected_rate, expected_channels); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    // A decoded frame holds exactly its samples: its capacity is its length.
    const std::uint64_t packet_bound = std::min(limits.max_frames, packet_frame_limit);
    if (frames > packet_bound) return std::unexpected(AudioError::limit("packet frame capacity", frames, packet_bound));
    // With max_frames 1000000, a packet limit of 8192 and 2 channels, the bound is 8192 * 2 =
    // 16384 samples, or max_samples if that is lower.
    const U128 bound_samples = U128{packet_bound} * expected_channels;
    const std::uint64_t sample_bound =
        static_cast<std::uint64_t>(std::min<U128>(limits.max_samples, std::min<U128>(bound_samples, UINT64_MAX)));
    const std::uint64_t samples = frames * expected_channels;  // bounded by max_samples above

    // Cleared first, so a reallocation has no old samples to copy.
    packet.clear();
    if (auto room = check_decoded_capacity(packet, samples, sample_bound); !room) {
        return std::unexpected(std::move(room.error()));
    }
    const auto view = detail::sample_view(*frame);
    if (!view) return std::unexpected(view.error());
    // Fits the capacity secured above, so it does not reallocate. The full size must be in place
    // because convert_to_float writes through a raw pointer.
    packet.resize(samples);
    detail::convert_to_float(*view, packet.data());
    frame_total = static_cast<std::uint64_t>(new_total);
    return true;
}

// Without a sum to compare, the verdict is NotChecked. The state is dropped after use, so a second
// call also gives NotChecked.
IntegrityVerdict finish_integrity_check(ProbedStream& stream) {
    auto& md5 = stream.media->md5;
    if (!md5) return IntegrityVerdict::NotChecked;
    const IntegrityVerdict verdict = md5->finish();
    md5.reset();
    return verdict;
}

}  // namespace codec
