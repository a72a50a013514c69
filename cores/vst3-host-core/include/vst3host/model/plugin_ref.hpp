#pragma once
// One owned reference to an interface of a plug-in object, released through
// the interface's own table when dropped.

#include <utility>

#include "vst3/base.h"

namespace vst3host {

template <class Interface>
class PluginRef {
public:
    PluginRef() = default;
    // Takes over the reference `adopted` carries (null gives an empty ref).
    explicit PluginRef(Interface* adopted) : interface_(adopted) {}
    PluginRef(const PluginRef&) = delete;
    PluginRef& operator=(const PluginRef&) = delete;
    PluginRef(PluginRef&& other) noexcept : interface_(std::exchange(other.interface_, nullptr)) {}
    PluginRef& operator=(PluginRef&& other) noexcept {
        if (this != &other) {
            PluginRef dropped(std::move(*this));
            interface_ = std::exchange(other.interface_, nullptr);
        }
        return *this;
    }
    ~PluginRef() {
        if (interface_ != nullptr) interface_->vtbl->release(interface_);
    }

    Interface* get() const { return interface_; }
    Interface* operator->() const { return interface_; }
    explicit operator bool() const { return interface_ != nullptr; }

private:
    Interface* interface_ = nullptr;
};

// The interface `iid` of `object` (any interface of a plug-in object), or an
// empty ref when it does not answer or `object` is null.
template <class Interface, class Object>
PluginRef<Interface> query_plugin_interface(Object* object, const vst3::Tuid& iid) {
    if (object == nullptr) return {};
    void* out = nullptr;
    if (object->vtbl->query_interface(object, iid.data(), &out) != VST3_RESULT_OK || out == nullptr) return {};
    return PluginRef<Interface>(static_cast<Interface*>(out));
}

}  // namespace vst3host
