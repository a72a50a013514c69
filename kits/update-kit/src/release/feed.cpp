/*
 * Asks the release service for a product's latest stable version and decides whether it is an
 * update. fetch_release_feed builds the URL, collects the reply in memory up to a limit and passes
 * it to parse_release_reply. That function compares the versions itself and checks the reply
 * against values derived from the product, platform and endpoints. The result is a Download, an
 * empty optional when there is nothing newer, or an error.
 */
#include "update/release/feed.hpp"

#include <algorithm>
#include <tuple>

#include "json/json.hpp"
#include "update/release/client.hpp"
#include "update/semver.hpp"

namespace update {

namespace {

// The reply as read, before its fields are checked against each other. Versions stay text because
// the check compares them literally as well as parsed.
struct Reply {
    std::string product;
    std::string current_version;
    std::string latest_version;
    std::string channel;
    bool update_available = false;
    std::optional<Download> download;
};

constexpr auto kDownloadRecord = json::record<Download>(
    "Download", json::Extra::Skip, json::required("version", &Download::version),
    json::required("fileName", &Download::file_name), json::required("size", &Download::size),
    json::required("sha256", &Download::sha256), json::required("url", &Download::url),
    json::required("platform", &Download::platform), json::required("arch", &Download::arch),
    json::required("kind", &Download::kind));

constexpr auto kReplyRecord = json::record<Reply>(
    "Reply", json::Extra::Skip, json::required("product", &Reply::product),
    json::required("currentVersion", &Reply::current_version),
    json::required("latestVersion", &Reply::latest_version), json::required("channel", &Reply::channel),
    json::required("updateAvailable", &Reply::update_available),
    json::nullable("download", &Reply::download, kDownloadRecord));

// 2 to the power of 32, or 4294967296 bytes; a size of exactly that is still accepted.
constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 32;

// An id that passes holds no slash, dot or percent sign, so parse_release_reply can join it into
// paths and file names unescaped. The empty test is needed because all_of is true for empty text.
bool is_product_id(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Upper-case digits are refused: the digest is later compared as text, where case matters.
bool is_sha256_text(std::string_view s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "latest" (no pre-release, no build) is newer than "current".
bool is_newer(const Version& latest, const Version& current) {
    const auto l = std::tie(latest.major, latest.minor, latest.patch);
    const auto c = std::tie(current.major, current.minor, current.patch);
    // For latest 1.2.0, a current 1.2.0-rc.1 is older and gets the update, while 1.2.0+5 counts as
    // equal because build identifiers are ignored.
    return l > c || (l == c && !current.pre_release.empty());
}

// application/x-www-form-urlencoded.
std::string form_encoded(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // char may be signed; without the cast a byte above 127 could turn negative and index
        // outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: '+' is 0x2B and becomes "%2B". So 1.2.0+5 is sent as 1.2.0%2B5,
            // where a bare plus would be read as a space.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Collects a reply body up to kMaxReplyBytes.
class ReplyBody final : public UpdateClient::BodyReader {
public:
    // Accepts any head, because get is called with Fail for this reader and the content is checked
    // after the transfer.
    std::expected<void, Error> begin(const UpdateClient::Response&) override { return {}; }
    std::expected<void, Error> chunk(std::span<const std::byte> bytes) override {
        // text never grows past kMaxReplyBytes, so the subtraction cannot wrap. The reply is
        // refused before the excess is stored.
        if (bytes.size() > kMaxReplyBytes - text.size()) return std::unexpected(Error::fixed(Error::Kind::FeedTooLarge));
        text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
    }
    std::string text;
};

}  // namespace

namespace detail {

// The product goes into the path as given, while the query values are encoded. The service must
// echo current_version exactly, as parse_release_reply compares the raw text.
std::string release_feed_url(std::string_view product, std::string_view current_version, PlatformRow row,
                             const UpdateEndpoints& endpoints) {
    const ReleasePlatform& p = release_platform(row);
    std::string url = endpoints.service_origin;
    url += "/api/products/";
    url += product;
    url += "/updates/latest?currentVersion=" + form_encoded(current_version);
    url += "&platform=" + form_encoded(p.platform);
    url += "&arch=" + form_encoded(p.arch);
    url += "&channel=stable";
    return url;
}

}  // namespace detail

ReleaseCheck parse_release_reply(std::string_view product, std::string_view current_version, PlatformRow row,
                                 std::string_view body, const UpdateEndpoints& endpoints) {
    const auto inconsistent = std::unexpected(Error::fixed(Error::Kind::InconsistentRelease));
    auto reply = json::read_text(body, [](json::Value v) { return kReplyRecord.read(v); });
    if (!reply) return inconsistent;
    const auto latest = parse_version(reply->latest_version);
    const auto current = parse_version(current_version);
    // The reply must answer this very question: same product, same current version text, stable
    // channel. A latest version with pre-release or build identifiers is refused, which is_newer
    // relies on.
    if (!latest || !current || !is_product_id(product) || reply->product != product || reply->channel != "stable" ||
        reply->current_version != current_version || !latest->pre_release.empty() || !latest->build.empty()) {
        return inconsistent;
    }
    // The service's own flag has to agree with the comparison made here. If latest is equal or
    // older, a reply that still announces or carries a download is inconsistent.
    if (!is_newer(*latest, *current)) {
        if (reply->update_available || reply->download) return inconsistent;
        // An empty optional is a success that means "up to date", unlike the error returned for a
        // bad reply.
        return std::optional<Download>();
    }
    if (!reply->download) return inconsistent;
    const Download& d = *reply->download;
    const ReleasePlatform& p = release_platform(row);
    // The expected name is built here rather than taken from the reply, so the name that
    // download_update appends to its folder is known beforehand.
    const std::string file_name = installer_file_name(product, core_version_text(*latest), p);
    const std::string standard_url = endpoints.downloads_base + "/" + std::string(product) + "/" + file_name;
    // Two locations are accepted: the standard one for all platforms and, for LinuxX64, one under
    // repairs_base whose path also holds the version and the digest.
    const bool url_ok = d.url == standard_url ||
                        (row == PlatformRow::LinuxX64 &&
                         d.url == endpoints.repairs_base + "/" + std::string(product) + "/" + reply->latest_version +
                                      "/" + d.sha256 + "/" + file_name);
    if (!reply->update_available || d.version != reply->latest_version || d.file_name != file_name || !url_ok ||
        d.platform != p.platform || d.kind != p.kind || d.arch != p.arch || d.size < 1 || d.size > kMaxInstallerBytes ||
        !is_sha256_text(d.sha256)) {
        return inconsistent;
    }
    // Returns a copy, since d refers into the local reply.
    return std::optional<Download>(d);
}

ReleaseCheck fetch_release_feed(std::string_view product, std::string_view current_version, PlatformRow row,
                                const UpdateEndpoints& endpoints) {
    auto client = build_update_client(endpoints);
    if (!client) return std::unexpected(std::move(client.error()));
    ReplyBody body;
    // request_timeout bounds the whole exchange here, and an error status ends it before any
    // parsing.
    if (auto got = client->get(detail::release_feed_url(product, current_version, row, endpoints),
                               endpoints.request_timeout, UpdateClient::StatusErrors::Fail, body);
        !got) {
        return std::unexpected(std::move(got.error()));
    }
    return parse_release_reply(product, current_version, row, body.text, endpoints);
}

}  // namespace update
