#pragma once
// What the component's table files share: the table field of each interface
// pointer and the slots that only find the object and hand over to the shared
// component functions. Entries run their bodies under `guarded`.

#include <cstddef>
#include <cstdint>

#include "sorvint/plugin/abi/entry_guard.hpp"
#include "sorvint/plugin/processor/component.hpp"

namespace sorvint::slots {

// The field of each table in ComponentTables.
inline constexpr std::size_t kBase = 0, kComponent = 1, kProcessor = 2, kController = 3, kUnits = 4, kPrograms = 5,
                             kContext = 6;

template <std::size_t Index>
ComponentObject& object(void* p) noexcept {
    return component_from(p, Index);
}

template <std::size_t Index>
vst3_tresult VST3_API query_interface(void* p, const vst3_tuid iid, void** out) noexcept {
    return component_query_interface(object<Index>(p), iid, out);
}
template <std::size_t Index>
std::uint32_t VST3_API add_ref(void* p) noexcept {
    return component_add_ref(object<Index>(p));
}
template <std::size_t Index>
std::uint32_t VST3_API release(void* p) noexcept {
    return component_release(object<Index>(p));
}
template <std::size_t Index>
vst3_tresult VST3_API initialize(void* p, Vst3FUnknown*) noexcept {
    return component_initialize(object<Index>(p));
}
template <std::size_t Index>
vst3_tresult VST3_API terminate(void* p) noexcept {
    return component_terminate(object<Index>(p));
}

}  // namespace sorvint::slots
