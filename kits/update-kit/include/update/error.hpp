#pragma once
// The updater's failures: each is one message that the dialog shows
// unchanged, a fixed sentence of the kit or the text of the underlying file
// system, JSON reader, HTTP client or process error.

#include <string>
#include <string_view>

namespace update {

struct Error {
    enum class Kind {
        NoConfigDirectory,       // "No user configuration directory"
        NoCacheDirectory,        // "No user cache directory"
        InvalidSettingsDirectory,
        FeedTooLarge,
        InconsistentRelease,
        DownloadLocked,
        UnexpectedResponse,
        UpdateTooLarge,
        DigestMismatch,
        InstallerUnverified,
        Io,    // the file system's text
        Json,  // the JSON reader's text
        Http,  // the HTTP client library's text
        Os,    // the operating system's text (starting a process)
    };

    Kind kind = Kind::Io;
    std::string text;  // Io, Json, Http and Os only

    static Error fixed(Kind kind) { return Error{kind, {}}; }
    static Error io(std::string text) { return Error{Kind::Io, std::move(text)}; }
    static Error http(std::string text) { return Error{Kind::Http, std::move(text)}; }

    // The fixed sentence of the kind, or `text` for the four that carry one.
    std::string message() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace update
