#pragma once
// The release feed: asking the update service for the latest stable release
// of a product on a platform, and accepting the answer only when every field
// of it agrees with the question.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/endpoints.hpp"
#include "update/error.hpp"
#include "update/release/platform.hpp"

namespace update {

// The release record of the feed ("version", "fileName", "size", "sha256",
// "url", "platform", "arch", "kind").
struct Download {
    std::string version;
    std::string file_name;
    std::uint64_t size = 0;  // bytes
    std::string sha256;      // 64 lower-case hexadecimal digits
    std::string url;
    std::string platform;
    std::string arch;
    std::string kind;

    friend bool operator==(const Download&, const Download&) = default;
};

// Up to date (none), an update (the record that passed every check), or the
// message for the user.
using ReleaseCheck = std::expected<std::optional<Download>, Error>;

// Largest reply body accepted, in bytes.
inline constexpr std::size_t kMaxReplyBytes = 131'072;

// [any-thread, blocking] GET of the service origin, "/api/products/",
// `product`, "/updates/latest" with the query "currentVersion", "platform",
// "arch" and "channel" ("stable"), within the endpoints' request time-out,
// then parse_release_reply. Errors: Http with the client library's text
// (transport, TLS, time-outs, status 400 to 599); FeedTooLarge; those of
// parse_release_reply.
[[nodiscard]] ReleaseCheck fetch_release_feed(std::string_view product, std::string_view current_version,
                                              PlatformRow row, const UpdateEndpoints& endpoints);

// [any-thread] Validates a reply body. Error: InconsistentRelease for an
// unreadable body and for every field that disagrees with the question.
[[nodiscard]] ReleaseCheck parse_release_reply(std::string_view product, std::string_view current_version,
                                               PlatformRow row, std::string_view body,
                                               const UpdateEndpoints& endpoints);

namespace detail {
// The request URL of fetch_release_feed.
std::string release_feed_url(std::string_view product, std::string_view current_version, PlatformRow row,
                             const UpdateEndpoints& endpoints);
}  // namespace detail

}  // namespace update
