/*
 * Turns an error's kind into the sentence the dialog shows: the fixed kinds return a literal and
 * ignore `text`, the other four return `text` as stored.
 */
#include "update/error.hpp"

namespace update {

std::string Error::message() const {
    switch (kind) {
        case Kind::NoConfigDirectory: return "No user configuration directory";
        case Kind::NoCacheDirectory: return "No user cache directory";
        case Kind::InvalidSettingsDirectory: return "Invalid update settings directory";
        case Kind::FeedTooLarge: return "Update information exceeds the size limit.";
        case Kind::InconsistentRelease: return "The update service returned inconsistent release information.";
        case Kind::DownloadLocked: return "Another instance is downloading this update.";
        case Kind::UnexpectedResponse: return "The download server returned an unexpected response.";
        case Kind::UpdateTooLarge: return "The update is larger than its release record.";
        case Kind::DigestMismatch: return "The update does not match the published SHA-256.";
        case Kind::InstallerUnverified: return "The saved installer failed verification.";
        case Kind::Io:
        case Kind::Json:
        case Kind::Http:
        case Kind::Os: return text;
    }
    // Reached only when `kind` holds a value outside the enumeration. The switch has no default,
    // so compilers that warn about unhandled enumerators can report a newly added kind.
    return text;
}

}  // namespace update
