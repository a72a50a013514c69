/*
 * Presents the host to a plug-in: its name, and which plug-in interfaces it calls. One
 * HostApplication carries two interface faces, and face_for picks the one that matches the
 * requested id; both share the object's reference count. The name is converted to UTF-16 and cut
 * to length in the constructor, so get_name just copies it. Requests to create objects are
 * declined.
 */
#include "vst3host/com/host_application.hpp"

#include <algorithm>
#include <array>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/midi_mapping.h"
#include "vst3/processor.h"
#include "vst3/units.h"
#include "vst3host/model/text_fields.hpp"

namespace vst3host {

namespace {

constexpr Vst3IHostApplicationVtbl kApplicationTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostApplication::get_name>::call,
    Entry<&HostApplication::create_instance>::call,
};

constexpr Vst3IPlugInterfaceSupportVtbl kSupportTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostApplication::is_plug_interface_supported>::call,
};

// The plug-in interfaces this host calls.
constexpr std::array<vst3::Tuid, 8> kSupportedInterfaces{
    vst3::kIidIComponent,   vst3::kIidIAudioProcessor,    vst3::kIidIEditController, vst3::kIidIConnectionPoint,
    vst3::kIidIUnitInfo,    vst3::kIidIProgramListData,   vst3::kIidIMidiMapping,    vst3::kIidIMidiMapping2,
};

// The 128 units that get_name fills, less one for the terminator.
constexpr std::size_t kNameUnits = 127;

}  // namespace

HostApplication::HostApplication(std::string_view host_name)
    : application_{&kApplicationTable, this},
      support_{&kSupportTable, this},
      host_name_(host_name),
      name_units_(utf16_from_text(host_name)) {
    if (name_units_.size() > kNameUnits) name_units_.resize(kNameUnits);
}

HostRef<HostApplication> HostApplication::create(std::string_view host_name) {
    return make_host_object<HostApplication>(host_name);
}

InterfaceFace* HostApplication::face_for(const void* iid) noexcept {
    if (InterfaceFace* face = face_if(iid, vst3::kIidIHostApplication, application_)) return face;
    return vst3::iid_equal(iid, vst3::kIidIPlugInterfaceSupport) ? &support_ : nullptr;
}

vst3_tresult HostApplication::get_name(vst3_char16* name) noexcept {
    if (name == nullptr) return VST3_INVALID_ARGUMENT;
    // Zeroes the full field, so the caller's buffer must hold 128 units. At most 127 are then
    // overwritten, which leaves the last as the terminator.
    std::fill_n(name, 128, u'\0');
    std::copy(name_units_.begin(), name_units_.end(), name);
    return VST3_RESULT_OK;
}

vst3_tresult HostApplication::create_instance(vst3_tuid, vst3_tuid, void** out) noexcept {
    // Cleared although the call fails, so a caller that ignores the result does not pick up an old
    // pointer.
    if (out != nullptr) *out = nullptr;
    return VST3_NOT_IMPLEMENTED;
}

vst3_tresult HostApplication::is_plug_interface_supported(const vst3_tuid iid) noexcept {
    if (iid == nullptr) return VST3_INVALID_ARGUMENT;
    // Answers for the interfaces the host calls, not those it implements, so asking about
    // IHostApplication gives VST3_RESULT_FALSE.
    const bool supported = std::any_of(kSupportedInterfaces.begin(), kSupportedInterfaces.end(),
                                       [&](const vst3::Tuid& id) { return vst3::iid_equal(iid, id); });
    return supported ? VST3_RESULT_TRUE : VST3_RESULT_FALSE;
}

}  // namespace vst3host
