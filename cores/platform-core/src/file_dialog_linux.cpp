/*
 * Shows a file dialog by running the zenity program and reading the chosen path from its output.
 * run() builds the arguments, starts the child on a pipe, reads until the pipe ends, waits for the
 * exit status and only then judges the answer. Cancelling is a normal result, an empty optional,
 * not an error.
 */
#include <chrono>
#include <thread>
#include <utility>

#include "platform/file_dialog.hpp"
#include "platform/piped_child.hpp"
#include "platform/readiness.hpp"

namespace platform {

namespace {

// A path longer than this is no answer of a file dialog.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
constexpr int kCancelStatus = 1;

class ZenityDialogRunner final : public FileDialogRunner {
public:
    explicit ZenityDialogRunner(std::filesystem::path program) : program_(std::move(program)) {}

    std::expected<std::optional<std::filesystem::path>, IoError> run(const FileDialogRequest& request) override {
        auto pipe = OutputPipe::create();
        if (!pipe) return std::unexpected(std::move(pipe.error()));
        const std::vector<OsString> arguments = zenity_dialog_arguments(request);
        auto child = PipedChild::start(program_, arguments, std::move(*pipe));
        if (!child) return std::unexpected(std::move(child.error()));
        auto answer = read_answer(*child);
        if (!answer) {
            // The dialog may still be open when reading fails or the answer grows too long, so it
            // is ended here and not left behind.
            child->kill_and_reap();
            return std::unexpected(std::move(answer.error()));
        }
        auto status = wait_for_exit(*child);
        if (!status) return std::unexpected(std::move(status.error()));
        return interpret(*status, std::move(*answer));
    }

private:
    static std::expected<std::string, IoError> read_answer(PipedChild& child) {
        std::string out;
        char buffer[4096];
        for (;;) {
            auto read = child.read_available(buffer);
            if (!read) return std::unexpected(std::move(read.error()));
            // The end of the pipe is the only successful way out; an answer may arrive in several
            // pieces.
            if (read->ended) return out;
            out.append(buffer, read->bytes);
            if (out.size() > kMaxAnswerBytes) return std::unexpected(IoError::other("the dialog answered too much"));
            // Nothing to read yet: sleep until the pipe is readable, at most 250 ms, and try
            // again. Without the wait the loop would spin for as long as the dialog is open.
            if (read->bytes == 0) {
                const int fd = child.output_descriptor();
                (void)wait_readable(std::span<const int>(&fd, 1), std::chrono::milliseconds(250));
            }
        }
    }

    // The pipe has ended, so the child is ending: wait for it without a limit.
    static std::expected<int, IoError> wait_for_exit(PipedChild& child) {
        for (;;) {
            auto code = child.try_wait();
            if (!code) return std::unexpected(std::move(code.error()));
            if (*code) return **code;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The status decides first, so the output of a cancelled dialog is ignored. "/tmp/a.wav\n"
    // with status 0 gives /tmp/a.wav: one final newline is dropped, and an answer with another
    // newline in it is refused.
    static std::expected<std::optional<std::filesystem::path>, IoError> interpret(int status, std::string answer) {
        if (status == kCancelStatus) return std::nullopt;
        if (status != 0)
            return std::unexpected(IoError::other("the dialog ended with status " + std::to_string(status)));
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        if (answer.find('\n') != std::string::npos || answer.empty() || answer.front() != '/')
            return std::unexpected(IoError::other("the dialog answered no absolute path"));
        return std::filesystem::path(std::move(answer));
    }

    std::filesystem::path program_;
};

}  // namespace

std::vector<OsString> zenity_dialog_arguments(const FileDialogRequest& request) {
    std::vector<OsString> arguments{"--file-selection"};
    if (request.mode == FileDialogMode::Save) {
        arguments.emplace_back("--save");
        arguments.emplace_back("--confirm-overwrite");
    } else if (request.mode == FileDialogMode::Folder) {
        arguments.emplace_back("--directory");
    }
    if (!request.title.empty()) arguments.push_back("--title=" + request.title);
    if (!request.start_folder.empty()) {
        std::string folder = request.start_folder.string();
        // The slash separates folder and name: "/music" and "a.wav" give "/music/a.wav". With no
        // name, "/music/" stands for the folder itself and not for an entry called "music".
        if (folder.back() != '/') folder += '/';
        arguments.push_back("--filename=" + folder + request.file_name);
    } else if (!request.file_name.empty()) {
        arguments.push_back("--filename=" + request.file_name);
    }
    for (const FileDialogFilter& filter : request.filters) {
        // A filter "Audio" with wav and flac becomes "--file-filter=Audio | *.wav *.flac"; the
        // extensions are given without their dot.
        std::string argument = "--file-filter=" + filter.name + " |";
        for (const std::string& extension : filter.extensions) argument += " *." + extension;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::unique_ptr<FileDialogRunner> new_zenity_dialog_runner(std::filesystem::path program) {
    return std::make_unique<ZenityDialogRunner>(std::move(program));
}

}  // namespace platform
