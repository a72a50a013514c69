#pragma once
// The module's factory: its constant records, its IPluginFactory2 table and
// the constructor behind GetPluginFactory. The factory holds nothing but
// its reference count; every object it creates is the component object.

#include <atomic>
#include <cstdint>

#include "vst3/factory.h"

namespace sorvint {

// "SorvintVoxEffect": on Linux the 16 ASCII bytes in order.
inline constexpr vst3::Tuid kClassId = VST3_UID(0x536F7276, 0x696E7456, 0x6F784566, 0x66656374);

inline constexpr const char* kVendor = "Quelor Software";
inline constexpr const char* kClassCategory = "Audio Module Class";
inline constexpr const char* kClassName = "Sorvint";
inline constexpr const char* kSubCategories = "Fx";
inline constexpr const char* kClassVersion = "0.1.1";
inline constexpr const char* kSdkVersion = "VST 3.8.1";

struct PluginFactory {
    const Vst3IPluginFactory2Vtbl* vtbl;
    std::atomic<std::uint64_t> refs{1};
};

// [any-thread] Runs plugin_startup, then a new factory with a count of 1;
// null when either fails.
Vst3IPluginFactory* plugin_factory_new() noexcept;

// The records the factory reports, filled as getFactoryInfo and
// getClassInfo2 fill them.
void fill_factory_info(Vst3PFactoryInfo& info) noexcept;
void fill_class_info2(Vst3PClassInfo2& info) noexcept;

}  // namespace sorvint
