/*
 * Loads the companion into tracks, opens its editors, chooses presets and builds the slot that is
 * saved with the project. A load sets up the new processor completely before it enters the
 * registry, and the other operations then find the entry by track. Two maps keep encoded states:
 * the last one seen and the one belonging to the chosen preset, whose difference marks a preset as
 * modified. Functions here take the registry lock themselves, so they must not be called while it
 * is held.
 */
#include "engine/plugins/track_insert_ops.hpp"

#include <utility>

#include "engine/plugins/companion_discovery.hpp"
#include "engine/session/session_results.hpp"
#include "vst3host/base64.hpp"
#include "vst3host/editor/open_editor.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace engine {

namespace {

// Start value of an insert's rate cell. It has to equal the rate the processor is created at,
// because a render at this rate skips the activation.
constexpr std::uint32_t kCreationRate = 48000;

LoadResult load_failure(TrackFxHost& host, TrackId track, std::string text) {
    // The text is kept as the track's note and also returned, hence the copy before the move.
    host.notes[track] = text;
    return std::unexpected(std::move(text));
}

std::string quoted_unavailable(std::string_view prefix, const std::string& name) {
    // The prefix "Sorvint preset " and the name Warm give: Sorvint preset “Warm” unavailable —
    // loaded default.
    return std::string(prefix) + "\u201C" + name + "\u201D unavailable \u2014 loaded default.";
}

// The current preset and its user flag as the load leaves them.
struct PresetChoice {
    std::optional<std::string> name;
    bool is_user = false;
    std::optional<std::string> notice;
};

void select_default(vst3host::HostedProcessor& processor) { (void)vst3host::select_factory_preset(processor, 0); }

// Selects `name` (ASCII case ignored); preset 0 and the notice when missing.
void select_by_name(vst3host::HostedProcessor& processor, const std::string& name, PresetChoice& choice,
                    std::string_view missing_prefix) {
    if (auto selected = vst3host::select_factory_preset_by_name(processor, name)) {
        // Keeps the plug-in's own spelling: a saved "warm" that matches "Warm" is stored as
        // "Warm".
        choice.name = selected->preset.name;
        choice.is_user = selected->preset.is_user;
        return;
    }
    select_default(processor);
    // choice.name is left alone: the load has already set it to the first preset, which is the one
    // now selected.
    choice.notice = quoted_unavailable(missing_prefix, name);
}

std::optional<std::vector<std::uint8_t>> decoded_state(const VocalPluginSlot& slot) {
    if (!slot.state_b64) return std::nullopt;
    auto bytes = vst3host::base64_decode(*slot.state_b64);
    // Missing, undecodable and empty states are all treated as no state, so apply_slot goes on to
    // the preset name.
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

// The saved slot's rules, first that applies.
void apply_slot(vst3host::HostedProcessor& processor, const VocalPluginSlot& slot, PresetChoice& choice) {
    // A user preset is looked up by name even when a state was saved, so the plug-in's present
    // version of that preset wins.
    if (slot.preset_is_user && slot.preset_name) {
        select_by_name(processor, *slot.preset_name, choice, "Custom Sorvint preset ");
        return;
    }
    if (decoded_state(slot)) {
        // Decoding only served as a test; the restore gets the saved text itself, under the class
        // id of the processor just created.
        const vst3host::StoredPluginState stored{processor.class_record.uid, *slot.state_b64, std::nullopt};
        if (vst3host::restore_running_state(processor, stored)) {
            if (slot.preset_name) choice.name = slot.preset_name;
        } else {
            // A state the plug-in refuses falls back to the default with a notice, and the load
            // still succeeds.
            select_default(processor);
            choice.notice = std::string(kInvalidStateNotice);
        }
        return;
    }
    // With neither a state nor a name, the plug-in stays as it was created.
    if (slot.preset_name) select_by_name(processor, *slot.preset_name, choice, "Sorvint preset ");
}

// The insert's state as the last one seen, and as its preset's when that one waits to be taken.
void remember_state_of(TrackFxHost& host, TrackId track) {
    auto slot = build_plugin_slot(host, track);
    if (!slot || !slot->state_b64) return;
    host.last_states[track] = *slot->state_b64;
    // Only a missing reference is filled in, so reopening an editor does not make a modified
    // preset look unmodified.
    if (auto& chosen = host.preset_states[track]; !chosen) chosen = *slot->state_b64;
}

// The entry of `track` dropped after the registry lock is released.
void drop_entry(TrackFxHost& host, TrackId track) {
    // Declared outside the locked block, so the entry is destroyed after the guard is gone.
    std::optional<TrackInsertEntry> taken;
    {
        auto entries = host.registry->lock();
        if (entries.poisoned()) return;
        auto node = entries->extract(track);
        if (!node.empty()) taken = std::move(node.mapped());
    }
}

}  // namespace

LoadResult load_companion_into_track(TrackFxHost& host, TrackId track, const std::optional<VocalPluginSlot>& slot) {
    if (!host.companion) return load_failure(host, track, std::string(kCompanionUnavailableText));
    const vst3host::ClassRecord record = *host.companion;
    // The old insert's editor closes before its processor can be replaced. If the load then fails,
    // the old insert stays registered, without an editor.
    close_track_editor(host, track);
    auto processor = create_companion_processor(host, record);
    if (!processor) {
        return load_failure(host, track, "Could not load " + record.name + ": " + processor.error().message());
    }
    vst3host::PluginObjects& plugin = *processor->plugin;
    std::vector<vst3host::PluginPresetInfo> presets =
        vst3host::list_insert_presets(plugin.component(), plugin.controller());
    PresetChoice choice;
    // The name to show when no slot chooses otherwise; an empty list leaves it unset.
    if (!presets.empty()) choice.name = presets.front().name;
    if (slot) apply_slot(*processor, *slot, choice);
    // Copied here because the list itself moves into the entry.
    host.presets = presets;

    // Built before the lock is taken, so no plug-in work happens under it. Without a slot the
    // insert starts active.
    TrackInsertEntry entry{record,
                           vst3host::new_hosted_insert(std::move(*processor)),
                           std::move(presets),
                           std::move(choice.name),
                           choice.is_user,
                           std::make_shared<std::atomic<bool>>(slot && slot->bypassed),
                           std::make_shared<vst3host::PoisonableMutex<std::uint32_t>>(kCreationRate)};
    // Receives the previous entry so that it is destroyed outside the lock, before the new
    // insert's state is read.
    std::optional<TrackInsertEntry> replaced;
    bool registered = false;
    {
        auto entries = host.registry->lock();
        if (!entries.poisoned()) {
            if (auto found = entries->find(track); found != entries->end()) {
                replaced = std::move(found->second);
                found->second = std::move(entry);
            } else {
                entries->emplace(track, std::move(entry));
            }
            registered = true;
        }
    }
    replaced.reset();
    // A registry that cannot take the entry is a failed load, not a silent one.
    if (!registered) return load_failure(host, track, std::string(kRegistryPoisonedText));
    host.notes.erase(track);
    host.detached.erase(track);
    // Erased so that remember_state_of takes the new insert's state as the reference for its
    // preset.
    host.preset_states.erase(track);
    remember_state_of(host, track);
    return std::move(choice.notice);
}

std::optional<VocalPluginSlot> build_plugin_slot(TrackFxHost& host, TrackId track) {
    auto entries = host.registry->lock();
    if (entries.poisoned()) return std::nullopt;
    const auto found = entries->find(track);
    if (found == entries->end()) return std::nullopt;
    const TrackInsertEntry& entry = found->second;
    VocalPluginSlot slot;
    slot.product_id = std::string(kCompanionProductId);
    slot.plugin_uid = entry.class_record.uid;
    slot.plugin_name = entry.class_record.name;
    slot.bypassed = entry.bypassed->load(std::memory_order_relaxed);
    slot.preset_name = entry.current_preset;
    slot.preset_is_user = entry.preset_is_user;
    // The plug-in is read while the registry lock is held, so code that holds a processor must not
    // wait for the registry.
    slot.state_b64 = encode_insert_state(entry.insert);
    return slot;
}

std::optional<std::string> encode_insert_state(const vst3host::HostedInsert& insert) {
    auto stored = vst3host::capture_insert_state(insert);
    // A failed capture and an empty state both mean no saved state; the rest of the slot is still
    // built.
    if (!stored || stored->component_state.empty()) return std::nullopt;
    return std::move(stored->component_state);
}

OpenEditorResult open_insert_editor(TrackFxHost& host, TrackId track, std::string_view track_name,
                                    float content_scale) {
    // An open editor is returned as it is; a native one gives an empty handle.
    if (auto open = embedded_editor_of_track(host, track)) return std::move(*open);
    auto cloned = clone_track_insert(*host.registry, track);
    if (!cloned) return std::unexpected(std::string(kAttachFirstText));
    // What is left of an editor the user closed goes before the new one
    // takes the processor's close hook.
    close_track_editor(host, track);
    auto opened = vst3host::open_editor(cloned->insert.processor, track_name, content_scale, host.redraw);
    if (!opened) return std::unexpected(opened.error().message());
    std::optional<EmbeddedEditorHandle> handle;
    // Copied before the line below moves the editor out of the result.
    if (auto* embedded = std::get_if<EmbeddedEditorHandle>(&*opened)) handle = *embedded;
    // emplace would keep an existing entry, so it relies on close_track_editor having freed the
    // key.
    host.editors.emplace(track, std::visit([](auto& editor) { return InsertEditor(std::move(editor)); }, *opened));
    host.notes.erase(track);
    // Recording the state now means that the next collection reports only what changed after the
    // editor opened.
    remember_state_of(host, track);
    return handle;
}

OpenEditorResult attach_and_open_editor(TrackFxHost& host, TrackId track, std::string_view track_name,
                                        float content_scale) {
    if (!clone_track_insert(*host.registry, track)) {
        if (auto loaded = load_companion_into_track(host, track, std::nullopt); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
    }
    auto opened = open_insert_editor(host, track, track_name, content_scale);
    // Only an embedded editor is raised; a native one has no handle here.
    if (opened && *opened) vst3host::send_embedded_raise(***opened);
    return opened;
}

void close_insert_editor(TrackFxHost& host, TrackId track) { close_track_editor(host, track); }

void remove_track_insert(TrackFxHost& host, TrackId track) {
    // The editor goes before the processor it shows is dropped.
    close_track_editor(host, track);
    drop_entry(host, track);
    host.preset_states.erase(track);
    host.notes.erase(track);
    // Keeps attach_saved_inserts from loading the insert again after a later search. A new load
    // lifts this mark.
    host.detached.insert(track);
}

std::expected<std::string, std::string> select_track_preset(TrackFxHost& host, TrackId track, std::uint64_t index) {
    // Done before the lock below, because loading takes the registry lock itself.
    if (!clone_track_insert(*host.registry, track)) {
        if (auto loaded = load_companion_into_track(host, track, std::nullopt); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
    }
    auto entries = host.registry->lock();
    if (entries.poisoned()) return std::unexpected(std::string(kRegistryPoisonedText));
    const auto found = entries->find(track);
    // Looked up again because the registry was not locked between the load and here.
    if (found == entries->end()) return std::unexpected(std::string(kNotAttachedText));
    TrackInsertEntry& entry = found->second;
    // Read again first, so the entry shows what the plug-in offers now, even if the selection
    // fails.
    entry.presets = vst3host::list_insert_presets(entry.insert);
    auto selected = vst3host::select_insert_preset(entry.insert, index);
    if (!selected) return std::unexpected(selected.error().message());
    // Set only after a successful selection; a failure leaves the earlier name and user flag in
    // place.
    entry.current_preset = selected->name;
    entry.preset_is_user = selected->is_user;
    host.presets = entry.presets;
    // The chosen preset's state is taken at the next look, once the plug-in settled.
    host.preset_states[track].reset();
    return std::move(selected->name);
}

void refresh_insert_presets(TrackFxHost& host, TrackId track) {
    {
        auto entries = host.registry->lock();
        if (!entries.poisoned()) {
            if (auto found = entries->find(track); found != entries->end()) {
                found->second.presets = vst3host::list_insert_presets(found->second.insert);
                host.presets = found->second.presets;
                return;
            }
        }
    }
    // Reached only when no entry answered, and after the lock above was released, since this call
    // locks the registry again.
    refresh_global_presets(host);
}

namespace {

// The host as the session layer reads slots.
class HostSlots final : public TrackPluginSlots {
public:
    explicit HostSlots(TrackFxHost& host) : host_(host) {}
    std::optional<VocalPluginSlot> read_track_plugin_slot(TrackId track) const override {
        return build_plugin_slot(host_, track);
    }

private:
    // A reference member, so the const read above can still pass a mutable host to
    // build_plugin_slot.
    TrackFxHost& host_;
};

}  // namespace

void store_track_plugin_slot(TrackFxHost& host, EditingSession& session, TrackId track) {
    // Calls the session layer's overload, not itself, because the first argument is a HostSlots.
    // The temporary lives until that call returns.
    store_track_plugin_slot(HostSlots(host), session, track);
}

}  // namespace engine
