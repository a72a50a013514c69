// Renders a corrected take (48 kHz mono, warped, every note retuned, two
// harmony voices) through the project render's lead ranges and voice spans:
// cold, again unchanged, and after a one-note edit; then the same three
// through render_project with its mixdown and statistics, on an engine of
// its own; then through the window's road, a kept preview brought up to date
// (LiveRender), on a third; and the edited mix from nothing on a fourth,
// which must give the bytes of both edited mixes. Every timing stops before
// its checksum. Every configuration (1, 2 and min(available, 6) workers; the
// default cache budget and 1 GiB) runs in a child process of its own; the
// parent checks that all give the same bytes and times Rubber Band's offline
// pitch shifter on the same take.
//
//   project-render-bench [seconds...]     (default 180 600)
//
// Sections: the take and its project; one render; a child's configuration;
// the peer; the parent.

#include <rubberband/rubberband-c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../common/digest.hpp"
#include "../common/resident_memory.hpp"
#include "codec/export_progress.hpp"
#include "codec/memory_byte_sink.hpp"
#include "codec/wav_writer.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/preview/live_render.hpp"
#include "engine/project/source_link.hpp"
#include "engine/render/lead_profile.hpp"
#include "engine/render/project_render.hpp"
#include "engine/render/render_blocks_parallel.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/session_snapshot.hpp"
#include "platform/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
// 24000 frames, half a second, of which the first 4800 (0.1 s) are the silent gap.
constexpr std::uint64_t kNoteFrames = kRate / 2;
constexpr std::uint64_t kGapFrames = 4800;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Sung-like notes of half a second with a short gap before each, a light vibrato.
pcm::AudioBuffer make_take(std::uint64_t frames) {
    pcm::AudioBuffer take{pcm::ChannelLayout::mono(), std::vector<float>(frames), kRate, false};
    // The phase is summed frame by frame instead of computed from the frame number, so a change of
    // pitch or the vibrato bends the wave without a jump in phase.
    double phase = 0.0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t note = i / kNoteFrames;
        // Since 7 and 12 share no factor, twelve successive notes visit twelve different semitones
        // (0, 7, 2, 9 and so on) above 57. The sine term detunes each note by up to 0.3 semitone.
        // Note 0 is exactly 57, which gives 440 * 2^-1 = 220 Hz.
        const double midi = 57.0 + static_cast<double>((note * 7) % 12) + 0.3 * std::sin(note * 1.7);
        // The vibrato moves the frequency by 0.4%, about 7 cents, each way at 5.5 Hz.
        const double hz = 440.0 * std::exp2((midi - 69.0) / 12.0) *
                          (1.0 + 0.004 * std::sin(2.0 * std::numbers::pi * 5.5 * i / kRate));
        // Only the level drops in the gap; the phase runs on. The harmonic weights add up to 0.95,
        // so no sample exceeds 0.475.
        const double level = i % kNoteFrames < kGapFrames ? 0.0 : 0.5;
        take.samples[i] = static_cast<float>(
            level * (0.6 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
        phase += 2.0 * std::numbers::pi * hz / kRate;
    }
    return take;
}

bool write_take(const fs::path& path, const pcm::AudioBuffer& take) {
    // Encodes into memory first and then writes the file in one go. Float samples without dither
    // spare the take a rounding to integers.
    codec::MemoryByteSink sink;
    const auto token = concurrency::new_cancel_token();
    const codec::ExportProgress quiet;
    codec::ExportProgressHook hook(token, quiet);
    if (!codec::write_wav(sink, take, codec::WavSampleFormat::Float32, codec::NoDither{}, hook)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sink.bytes().data()), static_cast<std::streamsize>(sink.bytes().size()));
    return static_cast<bool>(out);
}

// What run_child gets from linking, decoding and analysing the take. The project here holds only
// the asset; corrected() copies it and adds the track, so the session serves every engine in the
// child.
struct Session {
    engine::Project project;
    std::shared_ptr<const pcm::AudioBuffer> decoded;
    std::shared_ptr<const engine::AnalysisResult> analysis;
};

engine::Project corrected(const Session& s) {
    engine::Project project = s.project;
    project.render_settings.sample_rate = kRate;
    engine::Track track = engine::create_track("lead");
    engine::Clip clip = engine::create_clip(project.assets[0], "take", 0);
    const auto& notes = s.analysis->notes.notes;
    const std::uint64_t frames = s.decoded->frame_count();
    // Stretches the second detected note. With fewer than two notes it takes the stretch from a
    // third to a half of the take, so there is a warp in any case.
    const pitch::FrameRange second = notes.size() > 1 ? notes[1].range : pitch::FrameRange{frames / 3, frames / 2};
    const std::uint64_t extra = (second.end - second.start) / 4;
    // Pairs of source and output position. Up to the note nothing moves, the note itself becomes a
    // quarter longer, and what follows shifts by that amount: a note of 19200 frames gains 4800,
    // and the whole output ends 4800 frames later.
    clip.time_map = *resample::time_map_from_markers(
        {{0, 0}, {second.start, second.start}, {second.end, second.end + extra}, {frames, frames + extra}});
    clip.warp_transients = engine::WarpTransients::Corrected;
    clip.voice_warp_transients = engine::WarpTransients::Corrected;
    // One edit per detected note, in the same order, so an index into the notes is also an index
    // into note_edits; run_child relies on this to pick its edited note. The target lies 2% above
    // the detected centre, about 34 cents.
    for (const pitch::Note& note : notes) {
        pitch::NoteEdit edit;
        edit.id = note.id;
        edit.target = pitch::Target::tune(note.center * 1.02f);
        edit.parameters.center = 1.0f;
        clip.note_edits.push_back(edit);
    }
    pitch::VoiceSpec diatonic;
    diatonic.id = 1;
    diatonic.asset = project.assets[0].id.uuid;
    diatonic.mode.value = pitch::VoiceMode::Diatonic{{harmony::Note::C, {harmony::ScaleKind::Tag::Major, 0}}, 2};
    pitch::VoiceSpec loose;
    loose.id = 2;
    loose.asset = diatonic.asset;
    loose.mode.value = pitch::VoiceMode::Fixed{-5};
    // Up to 900 frames is 18.75 ms at 48 kHz. The seed is fixed because the digests of repeated
    // renders and of different child processes are compared.
    loose.settings.timing_jitter_frames = 900;
    loose.settings.seed = 9;
    clip.voices = {diatonic, loose};
    track.clips = {clip};
    project.tracks = {track};
    return project;
}

// A default Outcome stands for failure. Callers check ok before they use the seconds or the
// digest.
struct Outcome {
    double seconds = 0.0;
    std::uint64_t digest = 0;
    bool ok = false;
};

// The digest parameter is the value the checksum continues from. Two renders can be compared only
// if they start from the same one; passing an earlier digest makes the result cover both renders.
Outcome render(const engine::EngineService& engine, const Session& s, const engine::Project& project,
               std::uint64_t digest) {
    const engine::RenderRequest request;
    auto target = engine::resolve_render_target(project, request);
    if (!target) return {};
    std::vector<engine::ClipRenderContext> contexts;
    // The range and span requests below keep pointers to elements of this vector. Without the
    // reserve, a later push_back could move the contexts and leave those pointers dangling.
    contexts.reserve(target->clips.size());
    engine::ClipRangesRequest ranges{&engine, target->range, {}};
    std::vector<engine::VoiceSpanJob> spans;
    // Building the contexts and choosing the voice extents is part of the measured time; resolving
    // the target is not.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < target->clips.size(); ++i) {
        const engine::TargetClip& clip = target->clips[i];
        auto context = engine::make_clip_render_context(engine, project, request, clip, s.decoded, s.analysis);
        if (!context) return {};
        contexts.push_back(std::move(*context));
        ranges.clips.push_back({&contexts.back(), &clip.asset.get(), clip.placement, {}});
        auto extent = engine::select_voice_extent(clip, request, target->range.start, target->range.end, kRate,
                                                  target->with_harmonies);
        if (!extent) return {};
        for (const engine::VoiceSpan& span : *extent) {
            // The clip's index goes along with each span, so that a voice can be traced back to
            // its clip although the spans of all clips share one list.
            spans.push_back({i, &contexts.back(), &clip.asset.get(), span, {}});
        }
    }
    engine::RetainedPcm retained(engine.config().pcm_import_limit_bytes);
    auto stems = engine::render_blocks_parallel(engine.render_pool(), ranges, spans, retained, false,
                                                concurrency::new_cancel_token());
    Outcome out{seconds_since(start), digest, stems.has_value()};
    if (!stems) {
        std::printf("render failed: %s\n", stems.error().message().c_str());
        return out;
    }
    // Leads first, then voices, each in list order: the checksum depends on the order of the
    // bytes, so it must be the same in each run.
    for (const auto* list : {&stems->leads, &stems->voices}) {
        for (const engine::ClipStem& stem : *list) {
            out.digest =
                bench::digest_bytes(std::as_bytes(std::span<const float>(stem.stem.audio->samples)), out.digest);
        }
    }
    return out;
}

// The application's road: render_project with its mixdown and statistics;
// the stopwatch stops before the checksum of the mix. `playing` holds the
// last mix until the next one replaces it, as a player does.
Outcome render_mix(const engine::EngineService& engine, const Session& s, const engine::Project& project,
                   std::uint64_t digest, std::shared_ptr<const pcm::AudioBuffer>& playing) {
    engine::SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const engine::Project>(project);
    // Only the analysis is handed over, under the asset's id. The decoded audio is not part of the
    // snapshot, which is why run_child decodes the take on each engine before it calls this.
    snapshot.analyses.emplace(project.assets[0].id, s.analysis);
    const auto start = Clock::now();
    auto output =
        engine::render_project(engine, snapshot, {}, std::nullopt, std::nullopt, concurrency::new_cancel_token());
    Outcome out{seconds_since(start), digest, output.has_value()};
    if (!output) {
        std::printf("project render failed: %s\n", output.error().message().c_str());
        return out;
    }
    out.digest = bench::digest_bytes(std::as_bytes(std::span<const float>(output->mix->samples)), out.digest);
    // The earlier mix is let go only here, after the new one is complete, so both are in memory
    // during a second or later render. On failure the earlier mix stays in place.
    playing = std::move(output->mix);
    return out;
}

// The window's road: a kept preview, and the live render it came from.
Outcome render_live(const engine::EngineService& engine, const Session& s, const engine::Project& project,
                    std::uint64_t digest, std::uint64_t revision, std::optional<engine::LiveRender>& live) {
    engine::SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const engine::Project>(project);
    snapshot.analyses.emplace(project.assets[0].id, s.analysis);
    snapshot.revision = revision;
    const auto token = concurrency::new_cancel_token();
    const auto start = Clock::now();
    // The first call finds live empty and renders from nothing; later calls update the kept render
    // to the new snapshot.
    auto next = live ? live->update(engine, snapshot, std::nullopt, token)
                     : engine::LiveRender::render(engine, snapshot, {}, std::nullopt, token);
    // No checksum is taken on this road, so the digest comes back as it was given. The result is
    // checked with preview_is_mix instead.
    Outcome out{seconds_since(start), digest, next.has_value()};
    if (!next) {
        std::printf("live render failed: %s\n", next.error().message().c_str());
        return out;
    }
    live = *std::move(next);
    return out;
}

// The preview's channels against a stereo mix, frame by frame.
bool preview_is_mix(const playback::PreviewChannels& preview, const pcm::AudioBuffer& mix) {
    // The mix is interleaved, left sample first, so frame f sits at 2f and 2f + 1.
    const std::uint64_t frames = mix.samples.size() / 2;
    if (preview.frame_count() != frames) return false;
    // A preview that is not split has one channel for both sides. It then matches only a mix whose
    // left and right samples are equal.
    const pcm::PagedChannel& right = preview.split() ? *preview.right : *preview.left;
    for (std::uint64_t f = 0; f < frames; ++f) {
        // Exact comparison without a tolerance; a NaN on either side counts as a difference.
        if (preview.left->at(f) != mix.samples[2 * f] || right.at(f) != mix.samples[2 * f + 1]) return false;
    }
    return true;
}

// The end of a range is exclusive: 100 to 250 counts 150 frames.
std::uint64_t frames_in(const std::vector<pcm::FrameRange>& ranges) {
    std::uint64_t total = 0;
    for (const pcm::FrameRange& r : ranges) total += r.end - r.start;
    return total;
}

// The order must match kCaches below, since the printing functions pair the two by index. The
// figures are copies, so they remain usable after the engine is gone.
std::vector<engine::CacheStats> counts(const engine::EngineService& e) {
    const auto& c = e.caches();
    return {c.rendered_audio.stats(), c.prepared_sources.stats(), c.lead_attacks.stats(), c.voice_attacks.stats(),
            c.voice_origins.stats(),  c.attacks.stats(),          c.voice_inputs.stats(), c.decoded_audio.stats()};
}
constexpr const char* kCaches[] = {"rendered_audio", "prepared_sources", "lead_attacks", "voice_attacks",
                                   "voice_origins",  "attacks",          "voice_inputs", "decoded_audio"};

void print_used(const std::vector<engine::CacheStats>& now) {
    std::printf("  cache use (MB, refused):");
    for (std::size_t i = 0; i < now.size(); ++i) {
        std::printf(" %s %.1f %llu", kCaches[i], static_cast<double>(now[i].used_bytes) / 1e6,
                    static_cast<unsigned long long>(now[i].refused));
    }
    std::printf("\n");
}

// The statistics are running totals, so a phase is the difference of two snapshots: lookups from
// 40 to 50 and hits from 10 to 18 print 80%. A cache without lookups in the phase prints a dash,
// which also avoids dividing by zero.
void print_hits(const char* phase, const std::vector<engine::CacheStats>& before,
                const std::vector<engine::CacheStats>& after) {
    std::printf("  %-6s hit rates:", phase);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto lookups = after[i].lookups - before[i].lookups;
        const auto hits = after[i].hits - before[i].hits;
        if (lookups == 0) {
            std::printf(" %s -", kCaches[i]);
        } else {
            std::printf(" %s %.0f%%", kCaches[i], 100.0 * static_cast<double>(hits) / static_cast<double>(lookups));
        }
    }
    std::printf("\n");
}

// Returns 2 when the setup fails, 1 when a render fails and 0 once the digest file is written.
// Differing bytes also end with 0, but then zeros are written, which the parent takes as failure.
int run_child(std::uint64_t workers, std::uint64_t cache_bytes, std::uint64_t seconds, const fs::path& digest_file) {
    const fs::path folder = digest_file.parent_path();
    const fs::path wav = folder / "take.wav";
    const std::uint64_t frames = seconds * kRate;
    // The children of one length share the folder and run one after another, so the first writes
    // the take and the others reuse it.
    if (!fs::exists(wav) && !write_take(wav, make_take(frames))) return 2;
    engine::EngineConfig config = engine::default_engine_config();
    config.artifact_cache_bytes = cache_bytes;
    auto built = engine::build_engine(config, engine::default_asset_importer(), workers);
    if (!built) return 2;
    const engine::EngineService& engine = **built;
    const auto token = concurrency::new_cancel_token();
    Session s;
    auto asset =
        engine::link_audio_asset(wav, engine::import_decode_limits(config), config.packet_frame_capacity, token);
    if (!asset) return 2;
    s.project.assets = {*asset};
    auto decoded = engine::decode_asset_cached(engine, s.project, *asset, token);
    engine::PitchAnalysisSettings yin;
    yin.use_yin = 1;
    auto analysis =
        engine::analyze_asset_pitch_cached(engine, s.project, asset->id, yin, pitch::kImportedTakeSegmentation, token);
    if (!decoded || !analysis) return 2;
    s.decoded = *decoded;
    s.analysis = std::make_shared<const engine::AnalysisResult>(*std::move(analysis));

    const engine::Project base = corrected(s);
    const double audio_seconds = static_cast<double>(frames) / kRate;
    // Taken after the decode and the analysis, so their lookups do not count towards the cold
    // phase.
    const auto c0 = counts(engine);
    constexpr std::uint64_t kSeed = 0xcbf29ce484222325ULL;
    const Outcome cold = render(engine, s, base, kSeed);
    const auto c1 = counts(engine);
    // Starts from the same seed as the cold render, so equal audio gives equal digests.
    const Outcome warm = render(engine, s, base, kSeed);
    const auto c2 = counts(engine);

    engine::Project edited = base;
    // The middle note of the take: of 360 notes, the one with index 180.
    auto& edit = edited.tracks[0].clips[0].note_edits[s.analysis->notes.notes.size() / 2];
    // Comes on top of the 2% already applied, so this note ends at 1.02 * 1.03 = 1.0506 times its
    // detected centre.
    edit.target->frequency_hz *= 1.03f;
    // The lead window's update alone, then the render it leaves warm.
    const auto edit_start = Clock::now();
    engine::LeadWindowStats stats;
    std::uint64_t all_pages = 0;
    {
        // Each step runs only if the one before it succeeded. The cancelled fault merely fills the
        // other branch of each choice; after a failure the statistics keep their initial values.
        auto target = engine::resolve_render_target(edited, {});
        auto context =
            target ? engine::make_clip_render_context(engine, edited, {}, target->clips[0], s.decoded, s.analysis)
                   : std::unexpected(engine::EngineFault::cancelled());
        auto plan =
            context ? engine::apply_gain_edits(*context, token) : std::unexpected(engine::EngineFault::cancelled());
        auto digests = engine::memoize_content_digests(engine.caches(), s.analysis);
        // Covers the whole warped clip, from 0 to the end of its time map. The audio is discarded:
        // what counts is the time, the statistics and what remains in the caches.
        if (plan && digests) {
            (void)engine::render_clip_lead(*plan, 0, resample::time_map_render_end(plan->context.clip.time_map), *asset,
                                           digests->pitch, engine, token, &stats);
            // 256 ms, or 12288 frames at 48 kHz. The page count is rounded up: a take of 180 s has
            // 8640000 frames, 703.125 pages, hence 704.
            const std::uint64_t page = 256 * (kRate / 1000);
            all_pages = (frames + page - 1) / page;
        }
    }
    const double update_seconds = seconds_since(edit_start);
    // Continues from the cold digest, so the value reported to the parent covers the unedited and
    // the edited stems together.
    Outcome after = render(engine, s, edited, cold.digest);
    // The update above has already done part of the work for this edit, so its time belongs to the
    // edit's total.
    after.seconds += update_seconds;
    const auto c3 = counts(engine);
    if (!cold.ok || !warm.ok || !after.ok) return 1;

    // The application's road on an engine of its own, its source decoded
    // and analysed first as above; the first engine is dropped.
    built = std::unexpected(engine::EngineFault::cancelled());
    auto app_built = engine::build_engine(config, engine::default_asset_importer(), workers);
    if (!app_built) return 2;
    // From here on the reference named engine no longer points to a live object. The session's
    // audio and analysis survive because they are held by shared pointers.
    const engine::EngineService& app = **app_built;
    if (!engine::decode_asset_cached(app, s.project, *asset, token) ||
        !engine::analyze_asset_pitch_cached(app, s.project, asset->id, yin, pitch::kImportedTakeSegmentation, token)) {
        return 2;
    }
    std::shared_ptr<const pcm::AudioBuffer> playing;
    const Outcome mix_cold = render_mix(app, s, base, kSeed, playing);
    const Outcome mix_warm = render_mix(app, s, base, kSeed, playing);
    // Starts from the cold mix's digest, as the render on the fourth engine does later, so those
    // two digests are directly comparable.
    const Outcome mix_edit = render_mix(app, s, edited, mix_cold.digest, playing);
    // Releases the last mix so that it does not stay in memory while the next engine works.
    playing = nullptr;
    if (!mix_cold.ok || !mix_warm.ok || !mix_edit.ok) return 1;
    // The window's road on an engine of its own.
    app_built = std::unexpected(engine::EngineFault::cancelled());
    auto live_built = engine::build_engine(config, engine::default_asset_importer(), workers);
    if (!live_built || !engine::decode_asset_cached(**live_built, s.project, *asset, token) ||
        !engine::analyze_asset_pitch_cached(**live_built, s.project, asset->id, yin, pitch::kImportedTakeSegmentation,
                                            token)) {
        return 2;
    }
    std::optional<engine::LiveRender> live;
    const Outcome live_cold = render_live(**live_built, s, base, kSeed, 1, live);
    const Outcome live_warm = render_live(**live_built, s, base, kSeed, 2, live);
    // Read before the edit replaces live. An update with an unchanged project should leave no
    // rendered ranges, and any that remain make the run count as not repeatable.
    const bool warm_rendered_nothing = live && live->rendered().empty();
    const Outcome live_edit = render_live(**live_built, s, edited, kSeed, 3, live);
    if (!live_cold.ok || !live_warm.ok || !live_edit.ok) return 1;
    const std::uint64_t live_frames = frames_in(live->rendered());
    const bool live_whole = live->whole();
    // The edited mix from nothing, on a fourth engine, against the one spliced over the last render.
    auto fresh_built = engine::build_engine(config, engine::default_asset_importer(), workers);
    if (!fresh_built || !engine::decode_asset_cached(**fresh_built, s.project, *asset, token) ||
        !engine::analyze_asset_pitch_cached(**fresh_built, s.project, asset->id, yin, pitch::kImportedTakeSegmentation,
                                            token)) {
        return 2;
    }
    const Outcome mix_fresh = render_mix(**fresh_built, s, edited, mix_cold.digest, playing);
    if (!mix_fresh.ok) return 1;
    // At this point playing holds the mix just made from nothing on the fourth engine, so the
    // spliced preview is compared with a render that had nothing to reuse.
    const bool live_is_fresh = playing != nullptr && preview_is_mix(live->preview(), *playing);
    live.reset();
    playing = nullptr;

    std::printf("workers %llu, cache budget %llu MiB, %.0f s take, %zu notes, warped %d\n",
                static_cast<unsigned long long>(workers), static_cast<unsigned long long>(cache_bytes >> 20),
                audio_seconds, s.analysis->notes.notes.size(),
                !resample::time_map_is_identity(base.tracks[0].clips[0].time_map));
    // Seconds of audio per second of work, so higher is faster: 180 s rendered in 6 s gives 30.
    std::printf("  real-time factor: cold %.2f, unchanged %.1f, one-note edit %.2f\n", audio_seconds / cold.seconds,
                audio_seconds / warm.seconds, audio_seconds / after.seconds);
    std::printf("  render_project (mix and statistics): cold %.3f s, unchanged %.3f s, one-note edit %.3f s\n",
                mix_cold.seconds, mix_warm.seconds, mix_edit.seconds);
    std::printf("  the edited mix against a render from nothing: %s\n",
                mix_fresh.digest == mix_edit.digest ? "identical bytes" : "DIFFERENT");
    std::printf(
        "  kept preview (the window's road): cold %.3f s, unchanged %.3f s%s, one-note edit %.3f s (%.2f s of %.0f "
        "rendered%s)\n",
        live_cold.seconds, live_warm.seconds, warm_rendered_nothing ? "" : " (RENDERED AGAIN)", live_edit.seconds,
        static_cast<double>(live_frames) / kRate, audio_seconds, live_whole ? ", whole" : "");
    std::printf("  the edited preview against a render from nothing: %s\n",
                live_is_fresh ? "identical bytes" : "DIFFERENT");
    print_hits("cold", c0, c1);
    print_hits("warm", c1, c2);
    // Spans the separate lead update and the full render after it, since no snapshot was taken
    // between them.
    print_hits("edit", c2, c3);
    print_used(c3);
    std::printf("  lead profile pages rebuilt after the edit: %llu of %llu%s\n",
                static_cast<unsigned long long>(stats.rebuilt_pages), static_cast<unsigned long long>(all_pages),
                stats.full_profile ? " (computed whole: the profile was not cached)" : "");
    // A peak for the whole life of the process, across its four engines. It can be attributed to
    // one configuration only because each runs in its own child.
    std::printf("  peak resident memory: %llu MiB\n", static_cast<unsigned long long>(bench::peak_resident_kib() >> 10));
    std::fflush(stdout);
    // Gathers the checks within this child: unchanged renders repeat their bytes, the edited mix
    // and preview equal a render from nothing, and the unchanged preview rendered nothing.
    const bool repeatable = warm.digest == cold.digest && mix_warm.digest == mix_cold.digest &&
                            mix_fresh.digest == mix_edit.digest && live_is_fresh && warm_rendered_nothing;
    std::ofstream(digest_file) << (repeatable ? after.digest : 0) << " " << (repeatable ? mix_edit.digest : 0) << "\n";
    return 0;
}

void time_rubber_band(std::uint64_t seconds) {
    const pcm::AudioBuffer take = make_take(seconds * kRate);
    const auto start = Clock::now();
    // Keeps the duration (time ratio 1.0) and raises the pitch by one semitone, a factor of
    // 2^(1/12).
    RubberBandState rb = rubberband_new(kRate, 1, RubberBandOptionProcessOffline, 1.0, std::exp2(1.0 / 12.0));
    const std::size_t frames = take.samples.size();
    rubberband_set_expected_input_duration(rb, static_cast<unsigned>(frames));
    constexpr std::size_t kChunk = 4096;
    // Offline mode studies the whole input before any of it is processed, so the take is passed
    // through twice. The last argument marks the final block: 180 s make 2110 blocks, the last
    // with 1536 frames.
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const float* in = take.samples.data() + at;
        rubberband_study(rb, &in, static_cast<unsigned>(std::min(kChunk, frames - at)), at + kChunk >= frames);
    }
    std::vector<float> out(kChunk);
    std::size_t produced = 0;
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const float* in = take.samples.data() + at;
        rubberband_process(rb, &in, static_cast<unsigned>(std::min(kChunk, frames - at)), at + kChunk >= frames);
        // Empties the output after each block, at most 4096 frames at a time, as that is the size
        // of the buffer. The count is 0 when nothing is ready and -1 once all output has been
        // read; both end the loop.
        for (int n; (n = rubberband_available(rb)) > 0;) {
            float* o = out.data();
            produced += rubberband_retrieve(rb, &o, static_cast<unsigned>(std::min<int>(n, kChunk)));
        }
    }
    for (int n; (n = rubberband_available(rb)) > 0;) {
        float* o = out.data();
        produced += rubberband_retrieve(rb, &o, static_cast<unsigned>(std::min<int>(n, kChunk)));
    }
    rubberband_delete(rb);
    // Includes the study pass and the clean-up, but not the making of the take, which precedes the
    // start.
    const double elapsed = seconds_since(start);
    std::printf("peer: Rubber Band offline pitch shift of the same take (%zu frames out): real-time factor %.2f\n",
                produced, static_cast<double>(seconds) / elapsed);
}

bool run_length(const fs::path& self, std::uint64_t seconds) {
    // The clock value in the name keeps this run's files apart from those of other runs; the
    // folder is removed at the end.
    const fs::path folder =
        fs::temp_directory_path() / ("project-render-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    std::printf("== %llu s take\n", static_cast<unsigned long long>(seconds));
    // The children print to the same output. Without the flush, buffered text of the parent could
    // appear after theirs.
    std::fflush(stdout);
    // hardware_concurrency may return 0 when the number is unknown, which becomes 1 here. Eight
    // hardware threads give the worker counts 1, 2 and 6.
    const std::uint64_t all = std::min<std::uint64_t>(std::max(1u, std::thread::hardware_concurrency()), 6);
    const std::uint64_t budgets[] = {engine::default_engine_config().artifact_cache_bytes, 1ull << 30};
    std::vector<std::string> digests;
    bool failed = false;
    for (const std::uint64_t budget : budgets) {
        for (const std::uint64_t workers : {std::uint64_t{1}, std::uint64_t{2}, all}) {
            const fs::path digest_file = folder / ("digest-" + std::to_string(budget) + "-" + std::to_string(workers));
            // The order must match what main reads in child mode: five arguments after the program
            // name, hence its test for argc == 6.
            const std::vector<platform::OsString> args{"--child", std::to_string(workers), std::to_string(budget),
                                                       std::to_string(seconds), digest_file.string()};
            auto child = platform::ChildProcess::start(self, args);
            // Waits for each child before the next one starts, so the configurations do not
            // compete for the processor while they are timed.
            auto code = child ? child->wait() : std::unexpected(child.error());
            // Stay 0 if the file is missing or unreadable. The child also writes 0 when its
            // renders do not repeat, so one test below catches both cases.
            std::uint64_t stems_digest = 0;
            std::uint64_t mix_digest = 0;
            std::ifstream(digest_file) >> stems_digest >> mix_digest;
            if (!code || *code != 0 || stems_digest == 0 || mix_digest == 0) {
                std::printf("configuration of %llu workers failed\n", static_cast<unsigned long long>(workers));
                failed = true;
                continue;
            }
            digests.push_back(std::to_string(stems_digest) + " " + std::to_string(mix_digest));
        }
    }
    // The test for an empty list is needed because all_of is true for an empty range. Failed
    // configurations are absent from the list and are reported through failed.
    const bool same = !digests.empty() && std::all_of(digests.begin(), digests.end(),
                                                      [&](const std::string& d) { return d == digests.front(); });
    std::printf("stems and mixes of every configuration: %s\n", same ? "identical bytes" : "DIFFERENT");
    time_rubber_band(seconds);
    fs::remove_all(folder);
    return !failed && same;
}

}  // namespace

int main(int argc, char** argv) {
    // Tested first, so that the child's arguments are not taken for take lengths.
    if (argc == 6 && std::string(argv[1]) == "--child") {
        return run_child(std::stoull(argv[2]), std::stoull(argv[3]), std::stoull(argv[4]), argv[5]);
    }
    std::vector<std::uint64_t> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::stoull(argv[i]));
    if (lengths.empty()) lengths = {180, 600};
    // The parent starts this same executable again for each configuration.
    const fs::path self = fs::absolute(argv[0]);
    bool failed = false;
    // The call stands to the left of the ||, so the remaining lengths still run after one has
    // failed.
    for (const std::uint64_t seconds : lengths) failed = !run_length(self, seconds) || failed;
    return failed ? 1 : 0;
}

