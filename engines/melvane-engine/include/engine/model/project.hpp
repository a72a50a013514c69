#pragma once
// The project model: plain records with value semantics. A Project owns its
// assets and tracks, a Track its clips, a Clip its own records; records refer
// to each other only by identifier. Equality is field by field, floats by
// IEEE equality (a record holding a NaN is unequal to itself), paths
// component by component, lists in order. Clip, Track and Project define
// their copies, moves and comparisons once, in the engine's source, not in
// every file that copies one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/model/project_ids.hpp"
#include "fx/formant_shift_settings.hpp"
#include "harmony/scale_targets.hpp"
#include "json/uuid.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/correction/correction.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "resample/time_map.hpp"

namespace engine {

// The byte identity of a linked file.
struct AssetFingerprint {
    std::uint64_t encoded_bytes = 0;  // the file's size
    std::string sha256;               // 64 lower-case hexadecimal digits

    friend bool operator==(const AssetFingerprint&, const AssetFingerprint&) = default;
};

// A nonzero size and a digest of exactly 64 characters 0-9 or a-f.
bool is_immutable_fingerprint(const AssetFingerprint& fingerprint);

// A linked audio source; the only record that names the file.
struct AudioAsset {
    AssetId id;
    std::filesystem::path path;
    AssetFingerprint fingerprint;
    std::uint32_t sample_rate = 0;  // Hz of the decoded source
    std::uint8_t channels = 0;
    std::uint64_t source_frames = 0;

    friend bool operator==(const AudioAsset&, const AudioAsset&) = default;
};

struct TuningSettings {
    double concert_pitch_hz = 440.0;            // A4
    std::optional<harmony::TargetRules> rules;  // project-wide scale-target rules
    bool automatic = true;

    friend bool operator==(const TuningSettings&, const TuningSettings&) = default;
};

// A track's hosted plug-in insert as stored in the project.
struct VocalPluginSlot {
    std::string product_id;
    std::optional<std::string> plugin_uid;
    std::string plugin_name;
    bool bypassed = false;
    std::optional<std::string> preset_name;
    bool preset_is_user = false;
    std::optional<std::string> state_b64;  // the plug-in's saved state, Base64

    friend bool operator==(const VocalPluginSlot&, const VocalPluginSlot&) = default;
};

// Which attacks a time warp keeps: those of the corrected voice or of the raw take.
enum class WarpTransients : std::uint8_t { Corrected, Recording };

struct NoteFormant {
    pitch::NoteId note;
    fx::FormantSettings settings;

    friend bool operator==(const NoteFormant&, const NoteFormant&) = default;
};

// Where a clip's reference melody comes from: another asset of the project
// holding a sung take, or a track of a Standard MIDI File.
struct ReferenceSource {
    struct Vocal {
        AssetId asset;
        friend bool operator==(const Vocal&, const Vocal&) = default;
    };
    struct Midi {
        std::filesystem::path path;          // absolute
        std::optional<std::uint64_t> track;  // none: the melody track is chosen from the file
        AssetFingerprint fingerprint;        // of the file's bytes

        friend bool operator==(const Midi&, const Midi&) = default;
    };

    std::variant<Vocal, Midi> value;

    friend bool operator==(const ReferenceSource&, const ReferenceSource&) = default;
};

struct ReferenceTrack {
    ReferenceSource source;
    pitch::AlignmentConfig settings;
    std::vector<pitch::ManualMatch> manual;

    friend bool operator==(const ReferenceTrack&, const ReferenceTrack&) = default;
};

// One asset placed on a track, with every decision about that take.
struct Clip {
    ClipId id;
    AssetId asset;
    std::string name;
    std::uint64_t position = 0;                                  // start on the render clock, frames at the render rate
    resample::TimeMap time_map;                                  // asset source frames to clip render frames
    WarpTransients warp_transients = WarpTransients::Corrected;  // of the lead
    WarpTransients voice_warp_transients = WarpTransients::Corrected;  // of the harmony voices
    std::optional<pitch::NoteSequence> notes;                          // none: the asset's analysis applies
    std::vector<pitch::NoteEdit> note_edits;
    std::vector<pitch::SelectionEdit> selections;
    std::vector<NoteFormant> note_formants;
    std::vector<harmony::TargetRegion> target_regions;
    std::vector<pitch::VoiceSpec> voices;
    std::optional<ReferenceTrack> reference;
    std::optional<pitch::SavedAlignment> reference_alignment;

    Clip();
    Clip(const Clip&);
    Clip(Clip&&) noexcept;
    Clip& operator=(const Clip&);
    Clip& operator=(Clip&&) noexcept;
    ~Clip();

    friend bool operator==(const Clip&, const Clip&);
};

struct Track {
    TrackId id;
    std::string name;
    float gain_db = 0.0f;  // -120..=24
    float pan = 0.0f;      // -1 (left) ..= 1 (right)
    bool mute = false;
    bool solo = false;
    std::vector<Clip> clips;
    pitch::ParameterPatch correction;
    std::optional<VocalPluginSlot> vocal_plugin;

    Track();
    Track(const Track&);
    Track(Track&&) noexcept;
    Track& operator=(const Track&);
    Track& operator=(Track&&) noexcept;
    ~Track();

    friend bool operator==(const Track&, const Track&);
};

struct Project {
    json::Uuid id;
    std::string name;
    std::vector<AudioAsset> assets;  // identifiers unique
    std::vector<Track> tracks;       // display order, identifiers unique
    codec::RenderSettings render_settings;
    codec::ExportSettings export_settings;
    pitch::CorrectionParams correction;
    fx::FormantSettings formant;
    TuningSettings tuning;

    Project();
    Project(const Project&);
    Project(Project&&) noexcept;
    Project& operator=(const Project&);
    Project& operator=(Project&&) noexcept;
    ~Project();

    friend bool operator==(const Project&, const Project&);
};

// The saved analysis of one asset.
struct AnalysisResult {
    AssetId asset;
    AssetFingerprint fingerprint;  // of the analysed file
    pitch::PitchTrack pitch_track;
    pitch::NoteSequence notes;

    friend bool operator==(const AnalysisResult&, const AnalysisResult&) = default;
};

// One revision: a shared immutable project and at most one shared analysis
// per asset. Published states are never changed. No operator==: states are
// compared by the session's own rule (the project by value, each analysis by
// identity).
struct RevisionState {
    std::shared_ptr<const Project> project;
    std::map<AssetId, std::shared_ptr<const AnalysisResult>> analyses;
};

// A new clip of `asset`: a fresh id, the identity time map of the asset's
// frames ([(0, 0)] for none), both warp transients Recording, nothing else
// set. [any-thread]
Clip create_clip(const AudioAsset& asset, std::string name, std::uint64_t position);

}  // namespace engine
