// A small VST3 module for the host's tests. Its behaviour is chosen by compile
// definitions (the variants the tests' CMake builds into bundles):
//   FIXTURE_ENTRY_REFUSES      ModuleEntry returns false
//   FIXTURE_NO_MODULE_ENTRY    neither ModuleEntry nor ModuleExit is exported
//   FIXTURE_NO_FACTORY_EXPORT  GetPluginFactory is not exported
//   FIXTURE_NULL_FACTORY       GetPluginFactory returns null
//   FIXTURE_CALL_LOG           ModuleEntry, ModuleExit and every call of a
//                              component or controller append a line to the
//                              file named by $FIXTURE_CALL_LOG
//   FIXTURE_CLASS_COUNT=<n>    countClasses reports n
//   FIXTURE_UNICODE_FACTORY    IPluginFactory3 answers; getClassInfo2 then
//                              answers only the classes it refuses
//   FIXTURE_BASIC_FACTORY      only IPluginFactory answers (no getClassInfo2)
//   FIXTURE_CRASH_IN_FACTORY   GetPluginFactory ends the process with SIGSEGV
//   FIXTURE_CRASH_IN_CREATE    createInstance ends the process with SIGSEGV
//   FIXTURE_HANG_IN_ENTRY      ModuleEntry never returns
//   FIXTURE_PRINTS             ModuleEntry and createInstance print to standard
//                              output, through printf and write(1, ...)
// and by those of fixture_classes.hpp and fixture_component.hpp.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>

#include <unistd.h>

#include "fixture_classes.hpp"
#include "fixture_component.hpp"
#include "fixture_log.hpp"
#include "vst3/factory.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fixture {
namespace {

template <std::size_t N>
void copy_text(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

template <std::size_t N>
void copy_text(vst3_char16 (&field)[N], const char* text) {
    std::memset(field, 0, sizeof field);
    for (std::size_t i = 0; i < N && text[i] != '\0'; ++i) field[i] = static_cast<unsigned char>(text[i]);
}

void copy_uid(vst3_tuid& cid, const FixtureClass& c) {
    std::memcpy(cid, c.uid_text, 16);
    cid[15] = FIXTURE_UID_TAG;
}

bool valid_index(std::int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < classes().size(); }

struct Factory {
    const Vst3IPluginFactory3Vtbl* vtbl;
    std::atomic<std::uint32_t> references{1};
};

vst3_tresult VST3_API query_interface(void* self, const vst3_tuid iid, void** out) {
    if (iid == nullptr || out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    bool answers = vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPluginFactory);
#ifndef FIXTURE_BASIC_FACTORY
    answers = answers || vst3::iid_equal(iid, vst3::kIidIPluginFactory2);
#endif
#ifdef FIXTURE_UNICODE_FACTORY
    answers = answers || vst3::iid_equal(iid, vst3::kIidIPluginFactory3);
#endif
    if (!answers) return VST3_NO_INTERFACE;
    static_cast<Factory*>(self)->references.fetch_add(1);
    *out = self;
    return VST3_RESULT_OK;
}

uint32_t VST3_API add_ref(void* self) { return static_cast<Factory*>(self)->references.fetch_add(1) + 1; }

uint32_t VST3_API release(void* self) {
    auto* factory = static_cast<Factory*>(self);
    const std::uint32_t left = factory->references.fetch_sub(1) - 1;
    if (left == 0) delete factory;
    return left;
}

vst3_tresult VST3_API get_factory_info(void*, Vst3PFactoryInfo* info) {
    if (info == nullptr) return VST3_INVALID_ARGUMENT;
    std::memset(info, 0, sizeof *info);
    copy_text(info->vendor, kFactoryVendor);
    info->flags = VST3_FACTORY_UNICODE;
    return VST3_RESULT_OK;
}

int32_t VST3_API count_classes(void*) {
#ifdef FIXTURE_CLASS_COUNT
    return FIXTURE_CLASS_COUNT;
#else
    return static_cast<int32_t>(classes().size());
#endif
}

vst3_tresult VST3_API get_class_info(void*, int32_t index, Vst3PClassInfo* info) {
    if (info == nullptr || !valid_index(index)) return VST3_INVALID_ARGUMENT;
    const FixtureClass& c = classes()[static_cast<std::size_t>(index)];
    std::memset(info, 0, sizeof *info);
    copy_uid(info->cid, c);
    info->cardinality = VST3_MANY_INSTANCES;
    copy_text(info->category, c.category);
    copy_text(info->name, c.name);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API create_instance(void*, const char* cid, const char* iid, void** out) {
#ifdef FIXTURE_CRASH_IN_CREATE
    std::raise(SIGSEGV);
#endif
    return create_fixture_instance(cid, iid, out);
}

// PClassInfo2 and PClassInfoW: the same fields, in 8-bit or 16-bit texts.
template <class Info>
void fill_extended(Info* info, const FixtureClass& c) {
    std::memset(info, 0, sizeof *info);
    copy_uid(info->cid, c);
    info->cardinality = VST3_MANY_INSTANCES;
    copy_text(info->category, c.category);
    copy_text(info->name, c.name);
    copy_text(info->sub_categories, c.sub_categories);
    copy_text(info->vendor, c.vendor);
    copy_text(info->version, c.version);
    copy_text(info->sdk_version, "VST 3.7");
}

vst3_tresult VST3_API get_class_info2(void*, int32_t index, Vst3PClassInfo2* info) {
    if (info == nullptr || !valid_index(index)) return VST3_INVALID_ARGUMENT;
    const FixtureClass& c = classes()[static_cast<std::size_t>(index)];
#ifdef FIXTURE_UNICODE_FACTORY
    if (!c.unicode_refused) return VST3_NOT_IMPLEMENTED;
#endif
    fill_extended(info, c);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API get_class_info_unicode(void*, int32_t index, Vst3PClassInfoW* info) {
    if (info == nullptr || !valid_index(index)) return VST3_INVALID_ARGUMENT;
    const FixtureClass& c = classes()[static_cast<std::size_t>(index)];
    if (c.unicode_refused) return VST3_NOT_IMPLEMENTED;
    fill_extended(info, c);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API set_host_context(void*, Vst3FUnknown*) { return VST3_RESULT_OK; }

constexpr Vst3IPluginFactory3Vtbl kFactoryVtbl{
    query_interface, add_ref,         release,         get_factory_info,       count_classes,
    get_class_info,  create_instance, get_class_info2, get_class_info_unicode, set_host_context,
};

#ifdef FIXTURE_CALL_LOG
// Loads since this copy of the library was mapped: stays 1 when every exit
// unloads it.
int entries_in_this_copy = 0;
#endif

}  // namespace
}  // namespace fixture

#ifndef FIXTURE_NO_MODULE_ENTRY
FIXTURE_EXPORT bool ModuleEntry(void*) {
#ifdef FIXTURE_CALL_LOG
    fixture::log_call("entry %d", ++fixture::entries_in_this_copy);
#endif
#ifdef FIXTURE_HANG_IN_ENTRY
    for (;;) ::pause();
#endif
#ifdef FIXTURE_PRINTS
    std::printf("fixture: module entry\n");
    (void)::write(1, "fixture: written at entry\n", 26);
#endif
#ifdef FIXTURE_ENTRY_REFUSES
    return false;
#else
    return true;
#endif
}

FIXTURE_EXPORT bool ModuleExit() {
#ifdef FIXTURE_CALL_LOG
    fixture::log_call("exit");
#endif
    return true;
}
#endif

#ifndef FIXTURE_NO_FACTORY_EXPORT
FIXTURE_EXPORT Vst3IPluginFactory* GetPluginFactory() {
#ifdef FIXTURE_CRASH_IN_FACTORY
    // The default action, even where a sanitizer's runtime catches SIGSEGV.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#endif
#ifdef FIXTURE_NULL_FACTORY
    return nullptr;
#else
    auto* factory = new fixture::Factory{&fixture::kFactoryVtbl};
    return reinterpret_cast<Vst3IPluginFactory*>(factory);
#endif
}
#endif
