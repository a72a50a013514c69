/*
 * Checks how an Error becomes the text shown to a user. Kinds with a fixed sentence ignore the
 * detail they were built with, while Io, Json, Http and Os hand that detail back unchanged.
 */
#include "update/error.hpp"

#include <gtest/gtest.h>

namespace update {
namespace {

TEST(UpdateError, EveryKindHasItsText) {
    using K = Error::Kind;
    // The sentences are spelled out because other tests compare against several of them too; a new
    // wording has to be changed there as well.
    const std::pair<K, const char*> fixed[] = {
        {K::NoConfigDirectory, "No user configuration directory"},
        {K::NoCacheDirectory, "No user cache directory"},
        {K::InvalidSettingsDirectory, "Invalid update settings directory"},
        {K::FeedTooLarge, "Update information exceeds the size limit."},
        {K::InconsistentRelease, "The update service returned inconsistent release information."},
        {K::DownloadLocked, "Another instance is downloading this update."},
        {K::UnexpectedResponse, "The download server returned an unexpected response."},
        {K::UpdateTooLarge, "The update is larger than its release record."},
        {K::DigestMismatch, "The update does not match the published SHA-256."},
        {K::InstallerUnverified, "The saved installer failed verification."},
    };
    for (const auto& [kind, text] : fixed) {
        SCOPED_TRACE(text);
        // The detail "ignored" must not show up in the message.
        EXPECT_EQ((Error{kind, "ignored"}).message(), text);
    }
    for (const K kind : {K::Io, K::Json, K::Http, K::Os}) {
        EXPECT_EQ((Error{kind, "the library's own words"}).message(), "the library's own words");
    }
}

}  // namespace
}  // namespace update
