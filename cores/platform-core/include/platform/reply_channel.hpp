#pragma once
// A child process's standard output taken over as its private reply channel,
// so that nothing else the process prints (libraries it loads, say) is mixed
// into the reply.

#include <expected>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

class ReplyChannel {
public:
    // [main-thread, before loading anything] Duplicates standard output to a
    // private close-on-exec descriptor, which must be a pipe, then points
    // standard output at standard error. Errors: Other "standard output is
    // not a pipe" (the duplicate closed, nothing changed); Os "taking over
    // standard output".
    [[nodiscard]] static std::expected<ReplyChannel, IoError> take_standard_output();

    ReplyChannel(ReplyChannel&& other) noexcept;
    ReplyChannel& operator=(ReplyChannel&& other) noexcept;
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    ~ReplyChannel();  // closes the channel

    // Writes every byte, repeating interrupted writes. Errors: Os "writing
    // the reply"; Other "the reply channel accepted nothing".
    [[nodiscard]] std::expected<void, IoError> write_all(std::string_view bytes);

private:
    explicit ReplyChannel(int fd) noexcept : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
