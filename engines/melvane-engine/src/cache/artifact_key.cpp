#include "engine/cache/artifact_key.hpp"

#include <utility>

#include "pitch/analysis/pitch_track_json.hpp"
#include "pitch/notes/note_sequence_json.hpp"

namespace engine {
namespace {

// Hands every byte to the digest and, when asked, to a second sink.
class TeeSink final : public json::Sink {
public:
    TeeSink(json::Sha256Sink& digest, json::Sink* echo) : digest_(digest), echo_(echo) {}
    void append(std::string_view bytes) override {
        digest_.append(bytes);
        if (echo_ != nullptr) echo_->append(bytes);
    }

private:
    json::Sha256Sink& digest_;
    json::Sink* echo_;
};

std::expected<json::Sha256Digest, EngineFault> digest_written(const std::function<void(json::Writer&)>& write,
                                                              json::Sink* echo) {
    json::Sha256Sink digest;
    TeeSink sink(digest, echo);
    json::Writer writer(sink, json::Style::Compact);
    write(writer);
    if (auto status = writer.status(); !status) return std::unexpected(to_engine_fault(std::move(status.error())));
    return digest.finish();
}

}  // namespace

void write_digest(json::Writer& writer, const json::Sha256Digest& digest) {
    writer.begin_array();
    for (const std::uint8_t byte : digest) writer.value(byte);
    writer.end_array();
}

void write_digest(json::Writer& writer, const ArtifactKey& key) { write_digest(writer, key.bytes); }

void write_engine_quality(json::Writer& writer, codec::RenderEngine engine, codec::RenderQuality quality) {
    writer.begin_array();
    codec::write_render_engine(writer, engine);
    codec::write_render_quality(writer, quality);
    writer.end_array();
}

std::expected<ArtifactKey, EngineFault> digest_key(std::string_view tag,
                                                   const std::function<void(json::Writer&)>& elements,
                                                   json::Sink* echo) {
    auto digest = digest_written(
        [&](json::Writer& writer) {
            writer.begin_array();
            writer.value(tag);
            elements(writer);
            writer.end_array();
        },
        echo);
    if (!digest) return std::unexpected(std::move(digest.error()));
    return ArtifactKey{*digest};
}

std::expected<ArtifactKey, EngineFault> digest_spectrum_key(const ArtifactKey& pitch_key, json::Sink* echo) {
    return digest_key(kSpectrumKeyTag, [&](json::Writer& w) { write_digest(w, pitch_key); }, echo);
}

std::expected<ArtifactKey, EngineFault> digest_notes_key(const ArtifactKey& pitch_key,
                                                         const pitch::NoteSegmentation& segmentation,
                                                         json::Sink* echo) {
    return digest_key(
        kNotesKeyTag,
        [&](json::Writer& w) {
            write_digest(w, pitch_key);
            pitch::write_note_segmentation(w, segmentation);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_attacks_key(const ArtifactKey& voice_input_key, bool warped,
                                                                 json::Sink* echo) {
    return digest_key(
        kVoiceAttacksKeyTag,
        [&](json::Writer& w) {
            write_digest(w, voice_input_key);
            w.value(warped);
        },
        echo);
}

std::expected<ContentDigest, EngineFault> digest_pitch_track(const pitch::PitchTrack& track, json::Sink* echo) {
    return digest_written([&](json::Writer& w) { pitch::write_pitch_track(w, track); }, echo);
}

std::expected<ContentDigest, EngineFault> digest_serialized_notes(const pitch::NoteSequence& notes,
                                                                  json::Sink* echo) {
    return digest_written([&](json::Writer& w) { pitch::write_note_sequence(w, notes); }, echo);
}

}  // namespace engine
