#pragma once
// Showing the saved installer in the desktop's file manager (on Linux its
// folder opens: the opener cannot select a file).

#include <expected>
#include <filesystem>
#include <string>

namespace update {

struct RevealError {
    enum class Kind { NotFound, NotAFile, CannotResolve, CannotReveal };

    Kind kind = Kind::NotFound;
    std::filesystem::path path;  // as given; CannotReveal: the resolved path
    std::string error;           // CannotResolve, CannotReveal: the failure's text

    // "desktop delivery path does not exist: <path>" and the three others.
    std::string message() const;
};

// [UI thread, blocking briefly] Checks that `installer` is a regular file,
// resolves it to its canonical absolute form and asks the file manager to
// show it. Errors: the four kinds above.
[[nodiscard]] std::expected<void, RevealError> reveal_downloaded_installer(const std::filesystem::path& installer);

namespace detail {
// The same with another opener program (tests).
[[nodiscard]] std::expected<void, RevealError> reveal_downloaded_installer_with(
    const std::filesystem::path& opener, const std::filesystem::path& installer);
}  // namespace detail

}  // namespace update
