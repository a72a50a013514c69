/*
 * Collects the texts passed to ImDrawList::AddText into the innermost live recorder of the calling
 * thread. The linker sends calls of both overloads to the __wrap_ functions at the end, which give
 * the text to record() and then draw through the matching __real_ symbol. Live recorders form a
 * stack linked through outer_, with its top in a thread-local pointer, so threads do not see each
 * other's texts.
 */
#include "kavri/testing/drawn_texts.hpp"

#include <imgui.h>

#include <cstring>

namespace kavri::testing {

namespace {

thread_local DrawnTextRecorder* current = nullptr;

// ImGui begins its fallback window in every frame and draws its title, but
// shows the window only when something is drawn outside any other.
bool is_fallback_window(const ImDrawList* list) {
    // strcmp needs a non-null string, so a list without an owner name is ruled out first and its
    // texts are recorded.
    return list->_OwnerName != nullptr && std::strcmp(list->_OwnerName, "Debug##Default") == 0;
}

}  // namespace

// outer_ saves the previous top before current moves on. Recorders must therefore end in reverse
// order of their start: if the outer one ended first, the inner one would put back a pointer to a
// destroyed recorder.
DrawnTextRecorder::DrawnTextRecorder() : outer_(current) { current = this; }

DrawnTextRecorder::~DrawnTextRecorder() { current = outer_; }

void DrawnTextRecorder::record(const ImDrawList* list, const char* begin, const char* end) {
    if (current == nullptr || begin == nullptr || is_fallback_window(list)) return;
    // AddText accepts a null end for a zero-terminated text, so the length is measured here.
    if (end == nullptr) end = begin + std::strlen(begin);
    if (end > begin) current->texts_.emplace_back(begin, end);
}

}  // namespace kavri::testing

// The linker's --wrap of the two ImDrawList::AddText overloads (their
// mangled names): each call is recorded, then passed on unchanged.
extern "C" {

void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap_width, const ImVec4* clip);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& pos, ImU32 col, const char* begin,
                                                     const char* end);

void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap_width, const ImVec4* clip) {
    kavri::testing::DrawnTextRecorder::record(list, begin, end);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(list, font, size, pos, col, begin, end,
                                                                        wrap_width, clip);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& pos, ImU32 col, const char* begin,
                                                     const char* end) {
    kavri::testing::DrawnTextRecorder::record(list, begin, end);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, col, begin, end);
}

}  // extern "C"
