/*
 * Converts between the live rack and the preset document in both directions. Saving writes the
 * modules in use and adds a chain only when it departs from the default. Loading starts from the
 * default rack, applies modules, then the chain, then the master section, and stops at the first
 * unknown schema, module or control without returning a partial rack.
 */
#include <array>
#include <cstddef>

#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace rack {

namespace {

// Default means exactly the base kinds, each at the slot equal to its index; one missing, extra or
// moved module makes the chain custom.
bool is_default_chain(const RackState& rack) {
    const auto slots = rack_chain_slots(rack);
    if (slots.size() != kBaseModuleCount) return false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (kind_index(slots[i]) != i) return false;
    }
    return true;
}

PresetError unknown_module(const std::string& id) { return PresetError{PresetError::UnknownModule{id}}; }

}  // namespace

PresetDocument preset_document_from_rack(std::string_view name, const RackState& rack) {
    PresetDocument document;
    document.schema_version = kPresetSchemaVersion;
    document.name = std::string(name);
    for (const ModuleSpec& spec : module_catalogue()) {
        if (!rack_module_in_use(rack, spec.kind)) continue;
        const ModuleState& module = rack.modules[kind_index(spec.kind)];
        ModuleWire wire;
        wire.enabled = module.enabled != 0;
        for (std::size_t i = 0; i < spec.controls.size(); ++i) wire.controls[std::string(spec.controls[i].id)] = module.values[i];
        document.modules.emplace(std::string(spec.id), std::move(wire));
    }
    // Leaving the chain out is how a document says "default order"; the loader then keeps the
    // chain of rack_default.
    if (!is_default_chain(rack)) {
        std::vector<std::string> chain;
        for (const ModuleKind kind : rack_chain_slots(rack)) {
            if (is_valid_kind(kind)) chain.emplace_back(module_id_text(kind));
        }
        document.chain = std::move(chain);
    }
    document.master.level_db = rack.master_level_db;
    document.master.limiter = rack.master_switch != 0;
    document.master.guard = rack.guard;
    return document;
}

std::expected<RackState, PresetError> rack_from_preset_document(const PresetDocument& document) {
    if (document.schema_version != kPresetSchemaVersion) {
        return std::unexpected(
            PresetError{PresetError::UnsupportedPresetSchema{document.schema_version, kPresetSchemaVersion}});
    }
    RackState rack = rack_default();

    for (const auto& [module_id, wire] : document.modules) {
        const ModuleSpec* spec = module_spec_by_id(module_id);
        if (spec == nullptr) return std::unexpected(unknown_module(module_id));
        ModuleState& module = rack.modules[kind_index(spec->kind)];
        for (const auto& [control_id, value] : wire.controls) {
            if (!module_set_control(module.values, *spec, control_id, value)) {
                return std::unexpected(PresetError{PresetError::UnknownControl{module_id, control_id}});
            }
        }
        module.enabled = wire.enabled ? 1 : 0;
    }

    // Runs after the modules because it can clear the enabled flags they set. A chain that is
    // present but empty differs from an absent one: it gives length 0 and switches all modules
    // off.
    if (document.chain) {
        std::array<bool, kModuleCount> seen{};
        std::size_t length = 0;
        for (const std::string& id : *document.chain) {
            const ModuleSpec* spec = module_spec_by_id(id);
            if (spec == nullptr) return std::unexpected(unknown_module(id));
            const std::size_t k = kind_index(spec->kind);
            // A repeated id is skipped and its first position counts: A, B, A gives a chain of
            // length 2.
            if (seen[k] || length >= kModuleCount) continue;
            seen[k] = true;
            rack.chain[length++] = spec->kind;
        }
        rack.chain_len = static_cast<std::uint8_t>(length);
        for (std::size_t k = 0; k < kModuleCount; ++k) {
            // A module outside the chain is switched off even if its document entry enables it,
            // though its control values are kept.
            if (!seen[k]) rack.modules[k].enabled = 0;
        }
    }

    rack.master_level_db = document.master.level_db;
    rack.master_switch = document.master.limiter ? 1 : 0;
    rack.guard = document.master.guard;
    rack_sanitize(rack);
    return rack;
}

}  // namespace rack
