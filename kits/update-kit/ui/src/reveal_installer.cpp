/*
 * Shows a downloaded installer selected in the system's file manager, after checking that it
 * exists and is a regular file. Both public functions pass through reveal_checked and differ only
 * in the callable that does the showing, one of which takes an explicit opener program. Each
 * failure comes back as a RevealError, whose message() turns the kind, path and error text into a
 * sentence.
 */
#include "update/ui/reveal_installer.hpp"

#include <system_error>

#include "platform/reveal.hpp"

namespace update {

// The error text is used only by the last two kinds; the first two are created with it empty.
std::string RevealError::message() const {
    switch (kind) {
        case Kind::NotFound: return "desktop delivery path does not exist: " + path.string();
        case Kind::NotAFile: return "desktop delivery path is not a file: " + path.string();
        case Kind::CannotResolve: return "could not resolve desktop delivery path " + path.string() + ": " + error;
        case Kind::CannotReveal:
            return std::string("could not ") + "reveal" + " desktop delivery " + path.string() + ": " + error;
    }
    // Reached only if kind matches none of the cases above.
    return {};
}

namespace {

template <class Reveal>
std::expected<void, RevealError> reveal_checked(const std::filesystem::path& installer, Reveal&& reveal) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(installer, ec);
    // Other failures of status, such as a directory that may not be searched, are reported as
    // NotFound too.
    if (ec || !std::filesystem::exists(status)) {
        return std::unexpected(RevealError{RevealError::Kind::NotFound, installer, {}});
    }
    // status follows symbolic links, so a link to a regular file passes while a directory ends
    // here.
    if (!std::filesystem::is_regular_file(status)) {
        return std::unexpected(RevealError{RevealError::Kind::NotAFile, installer, {}});
    }
    // Gives an absolute path without links; it can still fail if the file disappears after the
    // check above.
    const std::filesystem::path resolved = std::filesystem::canonical(installer, ec);
    if (ec) {
        return std::unexpected(RevealError{RevealError::Kind::CannotResolve, installer, ec.message()});
    }
    if (auto shown = reveal(resolved); !shown) {
        // Carries the resolved path, the one handed to the file manager; the earlier errors carry
        // the path as given.
        return std::unexpected(RevealError{RevealError::Kind::CannotReveal, resolved, shown.error().message()});
    }
    return {};
}

}  // namespace

std::expected<void, RevealError> reveal_downloaded_installer(const std::filesystem::path& installer) {
    return reveal_checked(installer, [](const std::filesystem::path& resolved) {
        return platform::reveal_in_file_manager(resolved, platform::RevealMode::Select);
    });
}

namespace detail {
std::expected<void, RevealError> reveal_downloaded_installer_with(const std::filesystem::path& opener,
                                                                  const std::filesystem::path& installer) {
    return reveal_checked(installer, [&](const std::filesystem::path& resolved) {
        return platform::detail::reveal_in_file_manager_with(opener, resolved, platform::RevealMode::Select);
    });
}
}  // namespace detail

}  // namespace update
