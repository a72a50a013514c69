/*
 * Runs the product's audio chain once from end to end without a window and records what came out.
 * It prepares the output folder, imports the demo vocal into a new session, corrects and edits it,
 * and saves and reopens the bundle. The reopened session is what gets rendered and exported as a
 * WAV and a MIDI file. Each step returns its failure as an EngineFault, and the first one ends the
 * run. The report is deleted at the start and written after the exports, so the order of the steps
 * in run_acceptance_smoke_with carries meaning.
 */
#include "app/acceptance_smoke.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "codec/audio_export.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/demo/demo_vocal.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/export/delivery.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/render/project_render.hpp"
#include "engine/session/session_file.hpp"
#include "harmony/scale_targets.hpp"
#include "json/record.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folder.hpp"

namespace app {

namespace {

// Both report styles are written through this one table, so the compact file and the returned
// pretty text have the same keys. The key strings are the report's outward format: renaming a
// struct member leaves them alone, while editing a string changes what readers of the file must
// look for.
constexpr auto kSmokeReport = json::record<AcceptanceReport>(
    "AcceptanceReport", json::Extra::Refuse, json::required("schema", &AcceptanceReport::schema),
    json::required("product", &AcceptanceReport::product), json::required("version", &AcceptanceReport::version),
    json::required("detector", &AcceptanceReport::detector),
    json::required("noteCount", &AcceptanceReport::note_count),
    json::required("renderedFrames", &AcceptanceReport::rendered_frames),
    json::required("sampleRateHz", &AcceptanceReport::sample_rate_hz),
    json::required("outputs", &AcceptanceReport::outputs));

constexpr std::string_view kProjectName = "Melvane Acceptance Take";
// Used for the new session and for both export requests, so the exports ask for the rate the
// project was created with.
constexpr std::uint32_t kProjectRate = 44100;
constexpr std::string_view kTrackName = "Lead Vocal";
constexpr std::string_view kClipName = "Vuvizavir Take";

// A failure of the run's own checks: the message alone.
engine::EngineFault run_failure(std::string message) {
    return engine::to_engine_fault(platform::IoError::other(std::move(message)));
}

// The settings are written out, zeros included, so that for these fields the run does not depend
// on the defaults of CorrectionParams. A change here alters the detected notes' correction and
// with it the rendered audio.
pitch::CorrectionParams acceptance_correction() {
    pitch::CorrectionParams params;
    params.center = 0.8f;
    params.modulation = 1.0f;
    params.drift = 0.3f;
    params.shift_semitones = 0.0f;
    params.fine_cents = 0.0f;
    params.retune_ms = 22.0f;
    params.humanize = 0.3f;
    params.flex_cents = 8.0f;
    params.vibrato_depth_cents = 0.0f;
    params.vibrato_rate_hz = 0.0f;
    params.vibrato_preserve = 1.0f;
    params.vibrato_onset_ms = 0.0f;
    params.transition_ms = 14.0f;
    params.tilt_cents = 0.0f;
    params.offset_cents = 0.0f;
    params.scale = 1.0f;
    params.limit_cents = 2400.0f;
    params.leveling = 0.0f;
    return params;
}

engine::TuningSettings acceptance_tuning() {
    engine::TuningSettings tuning;
    tuning.concert_pitch_hz = 440.0;
    // No scale chosen: the chromatic rules, MIDI 0..=127, at most 3 semitones of shift.
    tuning.rules = harmony::target_rules_for_scale(harmony::Scale{});
    tuning.automatic = true;
    return tuning;
}

// The first note follows the global target, with 15 manual cents and less of its vibrato kept.
pitch::NoteEdit acceptance_note_edit(std::uint64_t note_id) {
    pitch::NoteEdit edit;
    edit.id = pitch::NoteId{note_id};
    edit.target = std::nullopt;
    edit.parameters.vibrato_preserve = 0.8f;
    edit.manual_cents = 15.0f;
    return edit;
}

// One diatonic voice a third above in C major.
pitch::VoiceSpec acceptance_voice(const engine::AssetId& asset) {
    pitch::VoiceSpec voice;
    voice.id = 1;
    voice.asset = asset.uuid;
    voice.mode.value = pitch::VoiceMode::Diatonic{
        harmony::Scale{harmony::Note::C, harmony::ScaleKind{harmony::ScaleKind::Tag::Major, 0}}, 2};
    voice.settings.fine_cents = -6.0f;
    voice.settings.offset_frames = 749;
    voice.settings.pitch_jitter_cents = 5.0f;
    voice.settings.timing_jitter_frames = 396;
    // Both jitter settings above are non-zero; the constant seed gives them the same starting
    // point in every run.
    voice.settings.seed = 7;
    voice.settings.formant_semitones = 0.3f;
    voice.settings.mix = pitch::StemMix{.gain = 0.72f, .pan = 0.25f, .mute = false, .solo = false};
    return voice;
}

// Submits the edits as one batch, in the order of the vector, and turns a refusal into an
// EngineFault. The order matters to callers: AddTrack has to come before the AddClip that names
// its track.
std::expected<void, engine::EngineFault> apply_edits(engine::EditingSession& session,
                                                     std::vector<engine::EditOp> edits) {
    engine::EditBatch batch;
    batch.edits = std::move(edits);
    auto applied = engine::apply_edit_batch(session, std::move(batch));
    if (!applied) return std::unexpected(engine::to_engine_fault(std::move(applied.error())));
    return {};
}

// Removes a file at `path`; nothing there is no failure.
std::expected<void, engine::EngineFault> remove_if_present(const std::filesystem::path& path) {
    // Only ENOENT is let through. Any other cause, such as a missing permission, is returned,
    // because the old file may then still be there.
    if (auto removed = platform::remove_file(path); !removed && removed.error().os_code != ENOENT)
        return std::unexpected(engine::to_engine_fault(std::move(removed.error())));
    return {};
}

}  // namespace

// The measured render and both exports take their request from here, so the frame count in the
// report and the delivered files come from the same render options.
engine::RenderRequest acceptance_render_request() {
    engine::RenderRequest request;
    request.corrected = true;
    request.lead_only = false;
    request.quality = std::nullopt;
    return request;
}

// Builds the two deliverables in a fixed order, audio first and melody second, both with the
// shared render request.
std::vector<engine::ExportRequest> acceptance_export_requests(const std::filesystem::path& output_dir) {
    engine::ExportRequest audio;
    audio.render = acceptance_render_request();
    audio.settings = codec::ExportSettings{
        .sample_rate = kProjectRate, .format = codec::ExportFormat::audio(codec::AudioEncoding::Wav24),
        .dither = codec::NoDither{}};
    audio.path = output_dir / kCorrectedAudioName;

    engine::ExportRequest melody;
    melody.render = acceptance_render_request();
    melody.settings = codec::ExportSettings{
        .sample_rate = kProjectRate, .format = codec::ExportFormat::midi(), .dither = codec::NoDither{}};
    melody.path = output_dir / kMelodyMidiName;
    // Half a million microseconds per quarter note is 120 beats per minute. With 960 ticks to the
    // quarter, one second of audio spans two quarters, or 1920 ticks.
    melody.tempo_us_per_quarter = 500000;
    melody.ticks_per_quarter = 960;
    return {std::move(audio), std::move(melody)};
}

// Any kind other than SwiftF0 reads "yin", so a new detector kind needs its own case here or the
// report will name it wrongly.
std::string_view smoke_detector_text(pitch::PitchDetectorKind kind) {
    return kind == pitch::PitchDetectorKind::SwiftF0 ? "swift-f0" : "yin";
}

// Gives five file names without their folder: the demo file first, then the bundle, the WAV, the
// MIDI file and the report itself. The names are listed, not looked up on disk, so the caller has
// to have produced the files.
std::vector<std::string> smoke_report_outputs(const std::filesystem::path& demo_file) {
    const std::string name = demo_file.filename().string();
    std::vector<std::string> outputs;
    // JSON text has to be valid UTF-8, while a file name on Linux may hold any bytes. A name that
    // is empty or not UTF-8 is replaced by the fixed fallback, so it cannot spoil the report.
    outputs.push_back(!name.empty() && json::is_valid_utf8(name) ? name : std::string(kFallbackDemoFileName));
    for (std::string_view file : {kAcceptanceBundleName, kCorrectedAudioName, kMelodyMidiName, kReportName})
        outputs.emplace_back(file);
    return outputs;
}

// Samples count every channel separately: 88200 samples in 2 channels are 44100 frames. Zero
// channels give 0 instead of a division by zero, and an incomplete last frame is dropped by the
// integer division.
std::uint64_t rendered_frame_count(std::uint64_t samples, std::uint32_t channels) {
    return channels == 0 ? 0 : samples / channels;
}

void write_smoke_report(json::Writer& writer, const AcceptanceReport& report) { kSmokeReport.write(writer, report); }

std::expected<std::string, json::Error> serialize_smoke_report(const AcceptanceReport& report) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write_smoke_report(w, report); });
}

std::expected<std::string, json::Error> pretty_smoke_report(const AcceptanceReport& report) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_smoke_report(w, report); });
}

// Checks for cancellation first and serializes in full before touching the file, so neither a
// cancelled run nor a serialization error gets as far as writing. The file receives the compact
// form; the pretty form is only returned to the caller of the run.
std::expected<void, engine::EngineFault> write_acceptance_report(const concurrency::CancelToken& token,
                                                                 const std::filesystem::path& path,
                                                                 const AcceptanceReport& report) {
    if (token.is_cancelled()) return std::unexpected(engine::EngineFault::cancelled());
    auto compact = serialize_smoke_report(report);
    if (!compact) return std::unexpected(engine::to_engine_fault(std::move(compact.error())));
    if (auto written = codec::write_report_file(path, *compact, true, token); !written)
        return std::unexpected(engine::to_engine_fault(std::move(written.error())));
    return {};
}

// Works in two rounds of edits, since the note edit needs a note id that exists only once the clip
// has been analysed. The result mixes two stages: the session is the one read back from the
// bundle, while the detector and the correction date from before the save, and the correction also
// from before the note edit and the voice.
std::expected<AcceptanceProject, engine::EngineFault> build_acceptance_project(
    const engine::EngineService& engine, const std::filesystem::path& output_dir,
    const concurrency::CancelToken& token) {
    using engine::to_engine_fault;

    auto demo_file = engine::ensure_demo_vocal_file(output_dir);
    if (!demo_file) return std::unexpected(std::move(demo_file.error()));

    auto session = engine::create_project_session(std::string(kProjectName), kProjectRate);
    if (!session) return std::unexpected(to_engine_fault(std::move(session.error())));

    auto imported = engine::import_audio_clip(*session, *demo_file, engine.config(), token);
    if (!imported) return std::unexpected(to_engine_fault(std::move(imported.error())));

    // The import returns only ids here, so the asset itself is looked up in a snapshot. The
    // iterator points into that snapshot's list, which must therefore outlive its last use below.
    const engine::SessionSnapshot imported_snapshot = engine::snapshot_editing_session(*session);
    const auto& assets = imported_snapshot.project->assets;
    const auto asset = std::ranges::find(assets, imported->asset, &engine::AudioAsset::id);
    if (asset == assets.end()) return std::unexpected(run_failure("imported demo asset missing"));

    engine::Track track = engine::create_track(std::string(kTrackName));
    engine::Clip clip = engine::create_clip(*asset, std::string(kClipName), 0);
    // The ids are copied out now because the track and the clip are moved into the edits next, and
    // later steps still need to name them.
    const engine::TrackId track_id = track.id;
    const engine::ClipId clip_id = clip.id;
    const engine::AssetId asset_id = asset->id;

    std::vector<engine::EditOp> setup;
    setup.emplace_back(engine::edit::AddTrack{std::move(track)});
    setup.emplace_back(engine::edit::AddClip{std::move(clip), track_id});
    setup.emplace_back(engine::edit::SetProjectCorrection{acceptance_correction()});
    setup.emplace_back(engine::edit::SetTuning{acceptance_tuning()});
    if (auto applied = apply_edits(*session, std::move(setup)); !applied) return std::unexpected(applied.error());

    auto analysed = engine::analyze_asset(engine, *session, asset_id, token);
    if (!analysed) return std::unexpected(std::move(analysed.error()));

    // Takes a fresh snapshot: the earlier one predates the track, the clip, the correction
    // settings and the analysis.
    auto correction = engine::prepare_clip_correction(engine, engine::snapshot_project_session(*session), clip_id,
                                                      nullptr, token);
    if (!correction) return std::unexpected(std::move(correction.error()));
    // Guards the front() call below, which is undefined on an empty list, and makes a take without
    // detected notes a failed run.
    if (correction->notes.empty())
        return std::unexpected(run_failure("acceptance smoke detected zero vocal notes"));

    std::vector<engine::EditOp> corrections;
    corrections.emplace_back(engine::edit::SetNoteEdit{acceptance_note_edit(correction->notes.front().id), clip_id});
    corrections.emplace_back(engine::edit::SetVoices{{acceptance_voice(asset_id)}, clip_id});
    if (auto applied = apply_edits(*session, std::move(corrections)); !applied)
        return std::unexpected(applied.error());

    // The run owns this name in its folder: an earlier run's bundle is replaced.
    const std::filesystem::path bundle = output_dir / kAcceptanceBundleName;
    if (auto saved = engine::save_session_project(*session, bundle, true); !saved)
        return std::unexpected(to_engine_fault(std::move(saved.error())));

    // Reading the bundle back makes the later render and exports depend on what was really saved,
    // so an edit lost in the file shows up in the output instead of being hidden by the session in
    // memory.
    auto reopened = engine::reopen_project_session(bundle);
    if (!reopened) return std::unexpected(to_engine_fault(std::move(reopened.error())));

    return AcceptanceProject{
        .session = std::move(*reopened),
        .demo_file = std::move(*demo_file),
        .detector = analysed->detector,
        .correction = std::move(*correction),
        .clip = clip_id,
    };
}

// The folder must exist before anything is placed in it, and the old report goes before the first
// step that can fail for long. Returns the pretty report text on success.
std::expected<std::string, engine::EngineFault> run_acceptance_smoke_with(const std::filesystem::path& output_dir,
                                                                          const engine::EngineConfig& config) {
    if (auto created = platform::create_folders(output_dir); !created)
        return std::unexpected(engine::to_engine_fault(std::move(created.error())));
    // A report in the folder always belongs to a run that succeeded.
    if (auto removed = remove_if_present(output_dir / kReportName); !removed)
        return std::unexpected(removed.error());

    // One token serves every step; nothing in this function cancels it, so the run stops early
    // only through a fault.
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    auto engine = engine::create_engine(config);
    if (!engine) return std::unexpected(std::move(engine.error()));

    auto project = build_acceptance_project(**engine, output_dir, token);
    if (!project) return std::unexpected(std::move(project.error()));
    // Taken once and shared, so the render that is measured and the files that are exported see
    // the same project state.
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(project->session);

    const engine::RenderRequest request = acceptance_render_request();
    auto rendered = engine::render_project(**engine, snapshot, request, std::nullopt, std::nullopt, token);
    if (!rendered) return std::unexpected(std::move(rendered.error()));

    // The run owns these names in its folder: earlier files are replaced.
    const std::vector<engine::ExportRequest> deliverables = acceptance_export_requests(output_dir);
    if (auto exported = engine::export_deliverables(**engine, snapshot, deliverables, nullptr, true, token);
        !exported) {
        return std::unexpected(std::move(exported.error()));
    }

    // The schema, product and version fields are not assigned here and keep the values
    // AcceptanceReport starts with. The frame count and the rate are read from the rendered mix,
    // not from the requested settings.
    AcceptanceReport report;
    report.detector = std::string(smoke_detector_text(project->detector));
    report.note_count = project->correction.notes.size();
    report.rendered_frames = rendered_frame_count(rendered->mix->samples.size(), rendered->mix->layout.channel_count());
    report.sample_rate_hz = rendered->mix->sample_rate;
    report.outputs = smoke_report_outputs(project->demo_file);
    if (auto written = write_acceptance_report(token, output_dir / kReportName, report); !written)
        return std::unexpected(std::move(written.error()));

    auto pretty = pretty_smoke_report(report);
    if (!pretty) return std::unexpected(engine::to_engine_fault(std::move(pretty.error())));
    return std::move(*pretty);
}

std::expected<std::string, engine::EngineFault> run_acceptance_smoke(const std::filesystem::path& output_dir) {
    return run_acceptance_smoke_with(output_dir, engine::default_engine_config());
}

}  // namespace app
