/*
 * Fills a voice take's project with one clip that brings together a time warp, note edits, a
 * selection edit and two harmony voices, so that one render passes through all of them. The other
 * functions turn results into values that tests can compare: stems into plain samples and mix
 * settings, and an engine's caches into a list of counts. Parts that need a certain note are left
 * out, or use a stand-by range, when the take has too few notes.
 */
#include "render/project_render_fixtures.hpp"

namespace engine::testing {

Project corrected_project(const VoiceTake& take) {
    Project project = take.project;
    // Rendering at the take's own rate keeps take frames and project frames on one scale.
    project.render_settings.sample_rate = take.decoded->sample_rate;
    Track track = create_track("lead");
    Clip clip = create_clip(take.asset, "take", 0);
    const auto& notes = take.analysis->notes.notes;
    const std::uint64_t frames = take.frames();
    // The second note stretched by a quarter, the rest straight.
    const pitch::FrameRange second = notes.size() > 1 ? notes[1].range : pitch::FrameRange{frames / 3, frames / 2};
    // For a second note from frame 1000 to 1800 the extra is 200: its end moves to 2000, and all
    // that follows plays 200 frames later at its old speed.
    const std::uint64_t extra = (second.end - second.start) / 4;
    clip.time_map =
        warp_of({{0, 0}, {second.start, second.start}, {second.end, second.end + extra}, {frames, frames + extra}});
    clip.warp_transients = WarpTransients::Corrected;
    clip.voice_warp_transients = WarpTransients::Corrected;
    if (!notes.empty()) {
        pitch::NoteEdit tune;
        tune.id = notes[0].id;
        tune.target = pitch::Target::tune(notes[0].center * 1.03f);
        tune.parameters.center = 1.0f;
        clip.note_edits.push_back(tune);
    }
    if (notes.size() > 2) {
        pitch::NoteEdit louder;
        louder.id = notes[2].id;
        louder.gain_db = 3.0f;
        clip.note_edits.push_back(louder);
        clip.note_formants = {{notes[2].id, {1.5f, 0.5f, 0.0f}}};
    }
    pitch::SelectionEdit selection;
    // An eighth of the take from its middle: frames 4000 to 5000 of 8000.
    selection.range = {frames / 2, frames / 2 + frames / 8};
    selection.parameters.vibrato_depth_cents = 15.0f;
    clip.selections = {selection};

    pitch::VoiceSpec diatonic;
    diatonic.id = 11;
    diatonic.asset = take.asset.id.uuid;
    diatonic.mode.value = pitch::VoiceMode::Diatonic{{harmony::Note::C, {harmony::ScaleKind::Tag::Major, 0}}, 2};
    diatonic.settings.mix.gain = 0.7f;
    diatonic.settings.mix.pan = -0.4f;
    pitch::VoiceSpec loose = third_above(take, 3, 600, 0.0f);
    loose.id = 12;
    loose.settings.offset_frames = 441;
    clip.voices = {diatonic, loose};
    track.clips = {clip};
    project.tracks = {track};
    return project;
}

Clip& the_clip(Project& project) { return project.tracks[0].clips[0]; }

std::vector<StemBytes> bytes_of(const std::vector<ClipStem>& stems) {
    std::vector<StemBytes> out;
    for (const ClipStem& s : stems) {
        // A stem without audio becomes one with no samples but keeps its place in the list, so
        // positions still match between two renders.
        out.push_back({s.stem.audio != nullptr ? s.stem.audio->samples : std::vector<float>{}, s.stem.offset_frames,
                       s.stem.fader, s.stem.pan});
    }
    return out;
}

std::vector<CacheStats> cache_counts(const EngineService& engine) {
    const ArtifactCacheSet& c = engine.caches();
    // The order is that of kCacheNames, by which a count gets its name; change both together.
    return {c.rendered_audio.stats(), c.prepared_sources.stats(), c.lead_attacks.stats(), c.voice_attacks.stats(),
            c.voice_origins.stats(),  c.attacks.stats(),          c.voice_inputs.stats()};
}

}  // namespace engine::testing
