#pragma once
// A file dialog runner that answers from a script, for tests and the window
// road's driver. Test code only.

#include "platform/file_dialog.hpp"

#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace app::testing {

// Answers each dialog with the next scripted path (none: cancelled) and
// records what it was asked.
class ScriptedDialogs final : public platform::FileDialogRunner {
public:
    struct Script {
        std::deque<std::expected<std::optional<std::filesystem::path>, platform::IoError>> answers;
        std::vector<platform::FileDialogRequest> asked;
    };
    explicit ScriptedDialogs(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    std::expected<std::optional<std::filesystem::path>, platform::IoError> run(
        const platform::FileDialogRequest& r) override {
        script_->asked.push_back(r);
        if (script_->answers.empty()) return std::nullopt;
        auto answer = std::move(script_->answers.front());
        script_->answers.pop_front();
        return answer;
    }

private:
    std::shared_ptr<Script> script_;
};

}  // namespace app::testing
