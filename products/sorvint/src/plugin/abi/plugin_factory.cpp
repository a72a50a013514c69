/*
 * Implements the plug-in factory as a reference-counted object that the host calls through a table
 * of functions. plugin_factory_new runs the start-up and hands out the object; the host then reads
 * the factory and class records and passes the class id to create_instance to get a component. The
 * two fill functions are the single source of those records, and the factory offers exactly one
 * class, at index 0.
 */
#include "sorvint/plugin/abi/plugin_factory.hpp"

#include <cstring>
#include <limits>
#include <new>

#include "sorvint/plugin/abi/entry_guard.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/plugin/abi/text_fields.hpp"
#include "sorvint/plugin/processor/component.hpp"

#ifndef SORVINT_VENDOR_URL
#define SORVINT_VENDOR_URL "https://quelor.software"
#endif

namespace sorvint {

namespace {

// The host's interface pointer is the address of the PluginFactory itself, so each table function
// can cast it straight back.
PluginFactory& self(void* p) noexcept { return *static_cast<PluginFactory*>(p); }

// All three accepted ids get the same pointer, since the one table serves them all. `*out` is
// cleared before the id is checked, so a refused request leaves null there.
vst3_tresult VST3_API query_interface(void* p, const vst3_tuid iid, void** out) noexcept {
    if (out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    if (iid == nullptr) return VST3_INVALID_ARGUMENT;
    if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPluginFactory) ||
        vst3::iid_equal(iid, vst3::kIidIPluginFactory2)) {
        // The caller already holds a reference, so the count needs no ordering here; release does
        // the synchronising.
        self(p).refs.fetch_add(1, std::memory_order_relaxed);
        *out = p;
        return VST3_RESULT_OK;
    }
    return VST3_NO_INTERFACE;
}

std::uint32_t VST3_API add_ref(void* p) noexcept { return counted_add_ref(self(p).refs); }

std::uint32_t VST3_API release(void* p) noexcept {
    // fetch_sub returns the count before the decrement, so 1 gives 0 and deletes the object. The
    // result is kept in `left` because the object may be gone by the return.
    const std::uint64_t left = self(p).refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete &self(p);
    return static_cast<std::uint32_t>(left);
}

vst3_tresult VST3_API get_factory_info(void*, Vst3PFactoryInfo* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (info == nullptr) return VST3_INVALID_ARGUMENT;
        fill_factory_info(*info);
        return VST3_RESULT_OK;
    });
}

std::int32_t VST3_API count_classes(void*) noexcept { return 1; }

vst3_tresult VST3_API get_class_info(void*, std::int32_t index, Vst3PClassInfo* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (info == nullptr || index != 0) return VST3_INVALID_ARGUMENT;
        // The older, shorter record is copied out of the full one, so both queries report the same
        // id, category and name.
        Vst3PClassInfo2 full;
        fill_class_info2(full);
        std::memcpy(info->cid, full.cid, sizeof info->cid);
        info->cardinality = full.cardinality;
        std::memcpy(info->category, full.category, sizeof info->category);
        std::memcpy(info->name, full.name, sizeof info->name);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_class_info2(void*, std::int32_t index, Vst3PClassInfo2* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (info == nullptr || index != 0) return VST3_INVALID_ARGUMENT;
        fill_class_info2(*info);
        return VST3_RESULT_OK;
    });
}

// Has its own handlers instead of `guarded` so that running out of memory gets a result code of
// its own.
vst3_tresult VST3_API create_instance(void*, const char* cid, const char* iid, void** out) noexcept {
    try {
        if (cid == nullptr || iid == nullptr || out == nullptr) return VST3_INVALID_ARGUMENT;
        *out = nullptr;
        if (!vst3::iid_equal(cid, kClassId)) return VST3_NO_INTERFACE;
        ComponentObject* object = component_new();
        // The query gives the host its own reference, and the release after it drops the one held
        // here. Releasing before the query could destroy the object too early; skipping the
        // release would leak it, also when the interface is refused.
        const vst3_tresult result =
            object->tables.base->query_interface(&object->tables.base, reinterpret_cast<const std::uint8_t*>(iid), out);
        object->tables.base->release(&object->tables.base);
        return result;
    } catch (const std::bad_alloc&) {
        return VST3_OUT_OF_MEMORY;
    } catch (...) {
        return VST3_RESULT_FALSE;
    }
}

// The entries must stay in the interface's order, because the host calls them by position;
// get_class_info2 comes last as the second version's addition.
constexpr Vst3IPluginFactory2Vtbl kTable{query_interface, add_ref,         release,        get_factory_info,
                                         count_classes,   get_class_info,  create_instance, get_class_info2};

}  // namespace

void fill_factory_info(Vst3PFactoryInfo& info) noexcept {
    copy_to_char8_field(kVendor, info.vendor);
    copy_to_char8_field(SORVINT_VENDOR_URL, info.url);
    copy_to_char8_field("", info.email);
    info.flags = VST3_FACTORY_UNICODE;
}

void fill_class_info2(Vst3PClassInfo2& info) noexcept {
    // This is the id create_instance compares against, so the host can pass back what it read
    // here.
    std::memcpy(info.cid, kClassId.data(), kClassId.size());
    info.cardinality = VST3_MANY_INSTANCES;
    copy_to_char8_field(kClassCategory, info.category);
    copy_to_char8_field(kClassName, info.name);
    info.class_flags = 0;
    copy_to_char8_field(kSubCategories, info.sub_categories);
    copy_to_char8_field(kVendor, info.vendor);
    copy_to_char8_field(kClassVersion, info.version);
    copy_to_char8_field(kSdkVersion, info.sdk_version);
}

Vst3IPluginFactory* plugin_factory_new() noexcept {
    return guarded(static_cast<Vst3IPluginFactory*>(nullptr), [] {
        // Start-up comes before the allocation and runs on every call, so it has to tolerate
        // repeated factory requests.
        plugin_startup();
        auto* factory = new PluginFactory{&kTable};
        return reinterpret_cast<Vst3IPluginFactory*>(factory);
    });
}

}  // namespace sorvint
