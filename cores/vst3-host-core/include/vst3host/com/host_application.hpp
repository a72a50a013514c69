#pragma once
// HostApplication: the context a plug-in's initialize receives, answering
// IHostApplication and IPlugInterfaceSupport on one count.

#include <string>
#include <string_view>

#include "vst3/host.h"
#include "vst3host/com/host_object.hpp"

namespace vst3host {

class HostApplication final : public HostObject {
public:
    // The name plug-ins see, as UTF-8. Empty when memory runs out; the caller
    // reports that as the ABI-call error of "HostApplication::new".
    static HostRef<HostApplication> create(std::string_view host_name);

    Vst3IHostApplication* host_application() { return reinterpret_cast<Vst3IHostApplication*>(&application_); }
    Vst3IPlugInterfaceSupport* interface_support() {
        return reinterpret_cast<Vst3IPlugInterfaceSupport*>(&support_);
    }
    const std::string& host_name() const { return host_name_; }

    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_tresult get_name(vst3_char16* name) noexcept;
    vst3_tresult create_instance(vst3_tuid cid, vst3_tuid iid, void** out) noexcept;
    vst3_tresult is_plug_interface_supported(const vst3_tuid iid) noexcept;

    explicit HostApplication(std::string_view host_name);  // through create

private:
    InterfaceFace application_;
    InterfaceFace support_;
    std::string host_name_;
    std::u16string name_units_;  // at most 127 units, ready for getName
};

}  // namespace vst3host
