#pragma once
// The texts handed to ImGui's draw lists on this thread while a recorder
// lives, in drawing order: every painter text and every ImGui widget label.
// A target gets it by linking kavri-kit-drawn-texts, which wraps
// ImDrawList::AddText at link time.

#include <string>
#include <vector>

struct ImDrawList;

namespace kavri::testing {

class DrawnTextRecorder {
public:
    // Records this thread's texts until destroyed; a nested recorder takes
    // over and gives the outer one back when it ends.
    DrawnTextRecorder();
    ~DrawnTextRecorder();
    DrawnTextRecorder(const DrawnTextRecorder&) = delete;
    DrawnTextRecorder& operator=(const DrawnTextRecorder&) = delete;

    // Non-empty texts as drawn, a text drawn twice listed twice.
    const std::vector<std::string>& texts() const { return texts_; }
    void clear() { texts_.clear(); }

    // Adds a text drawn into `list` to this thread's recorder, if any; the
    // title of ImGui's fallback window, drawn but hidden, is left out.
    static void record(const ImDrawList* list, const char* begin, const char* end);

private:
    std::vector<std::string> texts_;
    DrawnTextRecorder* outer_ = nullptr;
};

}  // namespace kavri::testing
