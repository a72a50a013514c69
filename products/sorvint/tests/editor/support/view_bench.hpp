/*
 * Builds a component, a view over it and the view's content-scale table, then wraps the raw vtable
 * calls so tests read as plain method calls. The public fakes stand for the host: a test attaches
 * the surface, sets the frame or sets the handler when it needs them. The destructor releases the
 * view, if the test has not done so, and then the component.
 */
#pragma once
// A component and one view over it with the counting editor, the view's two
// tables, and a fake host frame and frame surface to attach to.

#include <cstdint>

#include "editor/support/counting_app.hpp"
#include "editor/support/fake_plug_frame.hpp"
#include "editor/support/fake_surface.hpp"
#include "plugin/state/fake_handler.hpp"
#include "sorvint/plugin/processor/component.hpp"
#include "sorvint/shell/editor/editor_view.hpp"

namespace sorvint::testing {

class ViewBench {
public:
    ViewBench() : component_(component_new()) {
        // The counting log is shared by all benches, so it is cleared before the view exists;
        // settings a test makes in it must come after this.
        reset_counting_log();
        view_ = create_editor_view(*component_, make_counting_app);
        void* scale = nullptr;
        view_->vtbl->query_interface(view_, vst3::kIidIPlugViewContentScaleSupport.data(), &scale);
        scale_ = static_cast<Vst3IPlugViewContentScaleSupport*>(scale);
        // Gives back the reference the query added: scale_ is borrowed and valid only while view_
        // holds its own.
        scale_->vtbl->release(scale_);
    }
    ~ViewBench() {
        if (view_ != nullptr) release_view();
        component_release(*component_);
    }
    ViewBench(const ViewBench&) = delete;
    ViewBench& operator=(const ViewBench&) = delete;

    ComponentObject& component() { return *component_; }
    Vst3IPlugView* view() { return view_; }
    const Vst3IPlugViewVtbl& v() { return *view_->vtbl; }
    EditorView& record() { return editor_view_from(view_); }
    std::uint64_t attach_count() { return record().host->attach_counter.load(); }

    vst3_tresult attach_surface() {
        // Kept in a member, as the view receives a pointer to it that must not dangle once this
        // call returns.
        descriptor_ = surface.descriptor();
        return v().attached(view_, &descriptor_, VST3_PLATFORM_TYPE_FRAME_SURFACE);
    }
    vst3_tresult attach_descriptor(FrameSurfaceDescriptor descriptor) {
        descriptor_ = descriptor;
        return v().attached(view_, &descriptor_, VST3_PLATFORM_TYPE_FRAME_SURFACE);
    }
    vst3_tresult set_frame() { return v().set_frame(view_, frame.ptr()); }
    vst3_tresult removed() { return v().removed(view_); }
    vst3_tresult set_scale(float factor) { return scale_->vtbl->set_content_scale_factor(scale_, factor); }
    Vst3ViewRect size() {
        Vst3ViewRect rect{};
        v().get_size(view_, &rect);
        return rect;
    }
    vst3_tresult on_size(std::int32_t width, std::int32_t height) {
        Vst3ViewRect rect{0, 0, width, height};
        return v().on_size(view_, &rect);
    }
    void release_view() {
        v().release(view_);
        // Null stops the destructor from releasing twice; v(), size() and the other wrappers must
        // not be used after this.
        view_ = nullptr;
    }
    void set_handler() { set_component_handler(*component_->link, handler.ptr()); }

    FakeSurface surface;
    FakePlugFrame frame;
    FakeHandler handler;

private:
    ComponentObject* component_;
    Vst3IPlugView* view_ = nullptr;
    Vst3IPlugViewContentScaleSupport* scale_ = nullptr;
    FrameSurfaceDescriptor descriptor_{};
};

}  // namespace sorvint::testing
