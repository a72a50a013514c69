// The release feed. Sections: the reply table and the record kept; the request
// URL; requests against the local TLS server (the reply, the size limit,
// redirects, transport failures).
#include "update/release/feed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/tls_server.hpp"

namespace update {
namespace {

using testing::ScriptedResponse;
using testing::ServerIdentity;
using testing::SilentListener;
using testing::TlsServer;

// Sixty-four lower-case hex digits, the only form the reply table accepts: 63 or 65 digits, upper
// case and 'g' are all refused there. It is the digest of no real file, as these tests look only
// at the record.
const std::string kSha(64, 'a');

// Names under .test are reserved and belong to no real host. A record's url has to start with one
// of the two bases below, so these strings must agree with the urls written out in ReplyText and
// in the table.
UpdateEndpoints test_endpoints() {
    UpdateEndpoints e;
    e.service_origin = "https://updates.test";
    e.downloads_base = "https://dl.test/downloads";
    e.repairs_base = "https://dl.test/repairs";
    return e;
}

// A reply that every check accepts for melvane 0.1.0 on row 0, with fields to spoil.
struct ReplyText {
    // Each field holds raw JSON, quotes included, so that a case can also supply a value of the
    // wrong type: size set to "\"1000\"" becomes a string and available set to "\"false\"" is no
    // longer a boolean.
    std::string product = "\"melvane\"";
    std::string current = "\"0.1.0\"";
    std::string latest = "\"1.2.0\"";
    std::string channel = "\"stable\"";
    std::string available = "true";
    // This has three forms: unset puts in record(), an empty string leaves the key out altogether,
    // and other text is inserted as it stands, such as null or a complete record of another
    // platform.
    std::optional<std::string> download;  // none: the standard record
    std::string version = "\"1.2.0\"";
    std::string file_name = "\"melvane-1.2.0-linux-x64.AppImage\"";
    std::string size = "1000";
    std::string sha = "\"" + kSha + "\"";
    std::string url = "\"https://dl.test/downloads/melvane/melvane-1.2.0-linux-x64.AppImage\"";
    std::string platform = "\"linux-x64\"";
    std::string arch = "\"x86_64\"";
    std::string kind = "\"appimage\"";
    // The text goes in directly before the closing brace and so has to bring its own leading
    // comma. With ",\"size\":1000" the record holds the key size twice.
    std::string extra_download;  // members appended to the record
    std::string extra_reply;     // members appended to the reply

    std::string record() const {
        return "{\"version\":" + version + ",\"fileName\":" + file_name + ",\"size\":" + size + ",\"sha256\":" + sha +
               ",\"url\":" + url + ",\"platform\":" + platform + ",\"arch\":" + arch + ",\"kind\":" + kind +
               extra_download + "}";
    }
    // The JSON is joined by hand instead of through a library, which lets a case produce what a
    // JSON writer would normally avoid, such as duplicated keys or numbers beyond 64 bits.
    std::string text() const {
        return "{\"product\":" + product + ",\"currentVersion\":" + current + ",\"latestVersion\":" + latest +
               ",\"channel\":" + channel + ",\"updateAvailable\":" + available +
               (download && download->empty() ? std::string() : ",\"download\":" + download.value_or(record())) +
               extra_reply + "}";
    }
};

ReplyText up_to_date() {
    ReplyText r;
    r.latest = "\"0.1.0\"";
    r.available = "false";
    r.download = "null";
    return r;
}

// The three results of parse_release_reply: a success holding no record, a success holding one,
// and an error.
enum class Outcome { UpToDate, Update, Inconsistent };

// Runs whole reply bodies through parse_release_reply without a server. Most rows spoil a single
// field of a good reply, so a refusal can be traced to that one check.
TEST(ReleaseReply, ValidationTable) {
    struct Case {
        const char* name;
        std::string body;
        Outcome outcome;
        // This is the version the caller says it runs, whereas ReplyText::current is the version
        // the reply echoes. The two must match, so a row about another installed version sets
        // both; "1.2.0-beta.1" therefore appears twice in its row.
        std::string current = "0.1.0";
        PlatformRow row = PlatformRow::LinuxX64;
        std::string product = "melvane";
    };
    // Starts from a reply that offers 1.2.0 to a client on 0.1.0.
    const auto with = [](auto change) {
        ReplyText r;
        change(r);
        return r.text();
    };
    // Starts from the reply without an update, for rows in which nothing newer is on offer.
    const auto quiet = [](auto change) {
        ReplyText r = up_to_date();
        change(r);
        return r.text();
    };
    // A repair url carries the version and the digest as folders. The digest in the path must
    // equal the record's own: the row that changes sha to 64 times 'b' but keeps this path is
    // refused.
    const std::string repair_url = "\"https://dl.test/repairs/melvane/1.2.0/" + kSha + "/melvane-1.2.0-linux-x64.AppImage\"";
    // Written out in full because the file name, url, platform and kind all differ from the Linux
    // defaults at once.
    const std::string windows_record =
        "{\"version\":\"1.2.0\",\"fileName\":\"melvane-1.2.0-windows-x64-setup.exe\",\"size\":5,\"sha256\":\"" + kSha +
        "\",\"url\":\"https://dl.test/downloads/melvane/melvane-1.2.0-windows-x64-setup.exe\",\"platform\":"
        "\"windows-x64\",\"arch\":\"x86_64\",\"kind\":\"nsis\"}";
    // Build metadata does not count when versions are ordered, so 0.1.0+build.5 is up to date with
    // 0.1.0, yet the echoed version must match to the letter, so 0.1.0+1 is refused for 0.1.0. The
    // latest version itself must be a plain release. Sizes run from 1 to 4294967296 (2^32)
    // inclusive, and 18446744073709551616 is 2^64, one more than 64 bits can hold. An object may
    // omit download, but the array form must have all six values.
    const Case cases[] = {
        {"a valid update", ReplyText().text(), Outcome::Update},
        {"equal, no record", up_to_date().text(), Outcome::UpToDate},
        {"equal, download absent", quiet([](ReplyText& r) { r.download = ""; }), Outcome::UpToDate},
        {"service behind", quiet([](ReplyText& r) { r.latest = "\"0.0.9\""; }), Outcome::UpToDate},
        {"newer but not available", with([](ReplyText& r) { r.available = "false"; }), Outcome::Inconsistent},
        {"equal but available", quiet([](ReplyText& r) { r.available = "true"; }), Outcome::Inconsistent},
        {"equal with a record", quiet([](ReplyText& r) { r.download.reset(); r.version = "\"0.1.0\""; }),
         Outcome::Inconsistent},
        {"newer without record", with([](ReplyText& r) { r.download = "null"; }), Outcome::Inconsistent},
        {"pre-release current, release latest", with([](ReplyText& r) { r.current = "\"1.2.0-beta.1\""; }),
         Outcome::Update, "1.2.0-beta.1"},
        {"build current, same latest", quiet([](ReplyText& r) { r.current = "\"0.1.0+build.5\""; }), Outcome::UpToDate,
         "0.1.0+build.5"},
        {"latest is a release candidate", with([](ReplyText& r) { r.latest = "\"1.3.0-rc.1\""; r.version = r.latest; }),
         Outcome::Inconsistent},
        {"latest has build metadata", with([](ReplyText& r) { r.latest = "\"1.2.0+5\""; r.version = r.latest; }),
         Outcome::Inconsistent},
        {"latest no version", with([](ReplyText& r) { r.latest = "\"v1.2.0\""; }), Outcome::Inconsistent},
        {"current no version", ReplyText().text(), Outcome::Inconsistent, "0.1"},
        {"echo differs by build metadata", with([](ReplyText& r) { r.current = "\"0.1.0+1\""; }), Outcome::Inconsistent},
        {"other product", with([](ReplyText& r) { r.product = "\"sorvint\""; }), Outcome::Inconsistent},
        {"upper-case product id", with([](ReplyText& r) { r.product = "\"Melvane\""; }), Outcome::Inconsistent,
         "0.1.0", PlatformRow::LinuxX64, "Melvane"},
        {"empty product id", with([](ReplyText& r) { r.product = "\"\""; }), Outcome::Inconsistent, "0.1.0",
         PlatformRow::LinuxX64, ""},
        {"beta channel", with([](ReplyText& r) { r.channel = "\"beta\""; }), Outcome::Inconsistent},
        {"record version differs", with([](ReplyText& r) { r.version = "\"1.2.1\""; }), Outcome::Inconsistent},
        {"file name differs", with([](ReplyText& r) { r.file_name = "\"melvane-1.2.0.AppImage\""; }),
         Outcome::Inconsistent},
        {"url on another host", with([](ReplyText& r) { r.url = "\"https://evil.test/downloads/melvane/melvane-1.2.0-linux-x64.AppImage\""; }),
         Outcome::Inconsistent},
        {"repair url on row 0", with([&](ReplyText& r) { r.url = repair_url; }), Outcome::Update},
        {"repair url with another digest", with([&](ReplyText& r) { r.sha = "\"" + std::string(64, 'b') + "\""; r.url = repair_url; }),
         Outcome::Inconsistent},
        {"repair url on row 1",
         with([&](ReplyText& r) {
             r.download = std::string(windows_record).replace(windows_record.find("https://dl.test/downloads/melvane/"),
                                                              34, "https://dl.test/repairs/melvane/1.2.0/" + kSha + "/");
         }),
         Outcome::Inconsistent, "0.1.0", PlatformRow::WindowsX64},
        {"standard url on row 1", with([&](ReplyText& r) { r.download = windows_record; }), Outcome::Update, "0.1.0",
         PlatformRow::WindowsX64},
        {"row 0 record on row 1", ReplyText().text(), Outcome::Inconsistent, "0.1.0", PlatformRow::WindowsX64},
        {"other platform", with([](ReplyText& r) { r.platform = "\"linux-arm64\""; }), Outcome::Inconsistent},
        {"other kind", with([](ReplyText& r) { r.kind = "\"deb\""; }), Outcome::Inconsistent},
        {"other arch", with([](ReplyText& r) { r.arch = "\"aarch64\""; }), Outcome::Inconsistent},
        {"size 0", with([](ReplyText& r) { r.size = "0"; }), Outcome::Inconsistent},
        {"size 1", with([](ReplyText& r) { r.size = "1"; }), Outcome::Update},
        {"size 2^32", with([](ReplyText& r) { r.size = "4294967296"; }), Outcome::Update},
        {"size 2^32 + 1", with([](ReplyText& r) { r.size = "4294967297"; }), Outcome::Inconsistent},
        {"size negative", with([](ReplyText& r) { r.size = "-5"; }), Outcome::Inconsistent},
        {"size fractional", with([](ReplyText& r) { r.size = "1000.5"; }), Outcome::Inconsistent},
        {"size above 64 bits", with([](ReplyText& r) { r.size = "18446744073709551616"; }), Outcome::Inconsistent},
        {"size as text", with([](ReplyText& r) { r.size = "\"1000\""; }), Outcome::Inconsistent},
        {"sha256 upper case", with([](ReplyText& r) { r.sha = "\"" + std::string(64, 'A') + "\""; }),
         Outcome::Inconsistent},
        {"sha256 of 63", with([](ReplyText& r) { r.sha = "\"" + std::string(63, 'a') + "\""; }), Outcome::Inconsistent},
        {"sha256 of 65", with([](ReplyText& r) { r.sha = "\"" + std::string(65, 'a') + "\""; }), Outcome::Inconsistent},
        {"sha256 not hex", with([](ReplyText& r) { r.sha = "\"" + std::string(64, 'g') + "\""; }), Outcome::Inconsistent},
        {"unknown keys in both", with([](ReplyText& r) { r.extra_reply = ",\"note\":{\"a\":1}"; r.extra_download = ",\"mirror\":null"; }),
         Outcome::Update},
        {"duplicated reply key", with([](ReplyText& r) { r.extra_reply = ",\"channel\":\"stable\""; }),
         Outcome::Inconsistent},
        {"duplicated record key", with([](ReplyText& r) { r.extra_download = ",\"size\":1000"; }),
         Outcome::Inconsistent},
        {"missing required key", R"({"product":"melvane","currentVersion":"0.1.0","latestVersion":"0.1.0","channel":"stable"})",
         Outcome::Inconsistent},
        {"wrong JSON type", quiet([](ReplyText& r) { r.available = "\"false\""; }), Outcome::Inconsistent},
        {"array form", "[\"melvane\",\"0.1.0\",\"0.1.0\",\"stable\",false,null]", Outcome::UpToDate},
        {"array form without download", "[\"melvane\",\"0.1.0\",\"0.1.0\",\"stable\",false]", Outcome::Inconsistent},
        {"white space around", " \n\t" + up_to_date().text() + " \r\n", Outcome::UpToDate},
        {"trailing text", up_to_date().text() + "x", Outcome::Inconsistent},
        {"two values", up_to_date().text() + up_to_date().text(), Outcome::Inconsistent},
        {"empty body", "", Outcome::Inconsistent},
        {"an HTML page", "<html><body>Moved</body></html>", Outcome::Inconsistent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Product, version and row come from the case as the caller's side of the comparison; the
        // body is the service's side.
        const ReleaseCheck result = parse_release_reply(c.product, c.current, c.row, c.body, test_endpoints());
        switch (c.outcome) {
            case Outcome::UpToDate:
                ASSERT_TRUE(result) << result.error().message();
                // The outer result is a success and the inner optional is empty: the check worked
                // and found nothing newer.
                EXPECT_FALSE(result->has_value());
                break;
            case Outcome::Update:
                ASSERT_TRUE(result) << result.error().message();
                ASSERT_TRUE(result->has_value());
                // Every row that expects an update offers 1.2.0, whatever else it changes, so one
                // fixed version is enough here.
                EXPECT_EQ((*result)->version, "1.2.0");
                break;
            case Outcome::Inconsistent:
                ASSERT_FALSE(result);
                // All refusals share this text whichever check failed, so the traced case name is
                // what tells them apart.
                EXPECT_EQ(result.error().message(), "The update service returned inconsistent release information.");
                break;
        }
    }
}

TEST(ReleaseReply, KeepsTheRecordAsGiven) {
    const auto result = parse_release_reply("melvane", "0.1.0", PlatformRow::LinuxX64, ReplyText().text(), test_endpoints());
    // Both levels must hold before the double dereference below: no error, and a record inside.
    ASSERT_TRUE(result && *result);
    // The values are given by position, in the order in which record() writes them: version, file
    // name, size, digest, url, platform, arch and kind.
    const Download expected{"1.2.0", "melvane-1.2.0-linux-x64.AppImage", 1000, kSha,
                            "https://dl.test/downloads/melvane/melvane-1.2.0-linux-x64.AppImage", "linux-x64", "x86_64",
                            "appimage"};
    EXPECT_EQ(**result, expected);
}

TEST(ReleaseFeed, RequestUrl) {
    // In a query a bare '+' stands for a space, so the one before the build metadata must travel
    // as %2B, while the space itself becomes '+': "+b 2" turns into "%2Bb+2". The text is no valid
    // version, which shows that the url is built by encoding what it is given, without judging it.
    EXPECT_EQ(detail::release_feed_url("melvane", "1.0.0-rc.1+b 2", PlatformRow::WindowsX64, test_endpoints()),
              "https://updates.test/api/products/melvane/updates/latest?currentVersion=1.0.0-rc.1%2Bb+2"
              "&platform=windows-x64&arch=x86_64&channel=stable");
}

// Against the local server: endpoints that trust its authority, with short time-outs.
UpdateEndpoints local_endpoints(const std::string& origin) {
    // Only the service moves to the local server. The download and repair bases stay as they were,
    // so the urls in ReplyText still pass validation, and nothing is fetched from them here.
    UpdateEndpoints e = test_endpoints();
    e.service_origin = origin;
    e.ca_file = testing::test_certificates().ca;
    e.connect_timeout = std::chrono::milliseconds(2000);
    // The read time-out is well below the one for the whole request, so a stalled reply ends after
    // about one second and not after five.
    e.read_timeout = std::chrono::milliseconds(1000);
    e.request_timeout = std::chrono::milliseconds(5000);
    return e;
}

// Everything but the body keeps the defaults of ScriptedResponse; tests that need another status
// or a stall set it afterwards.
ScriptedResponse reply_with(std::string body) {
    ScriptedResponse r;
    r.body = std::move(body);
    return r;
}

// The whole way once: the request goes out over TLS, and the body that comes back passes the same
// validation as in the table above.
TEST(ReleaseFeed, AsksTheServiceAndValidatesItsReply) {
    TlsServer server({reply_with(ReplyText().text())});
    const auto result = fetch_release_feed("melvane", "0.1.0", PlatformRow::LinuxX64, local_endpoints(server.origin()));
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->file_name, "melvane-1.2.0-linux-x64.AppImage");
    // An assertion and not an expectation, because the next check reads element 0.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "/api/products/melvane/updates/latest?currentVersion=0.1.0&platform=linux-x64&arch=x86_64&channel=stable");
}

TEST(ReleaseFeed, BodySizeLimit) {
    std::string exact = up_to_date().text();
    // Spaces after the JSON value are allowed, so a reply padded to exactly the limit still reads
    // as up to date. The byte added for the other rows is a space too, which leaves the size as
    // the only reason to refuse them.
    exact.resize(kMaxReplyBytes, ' ');
    struct Case {
        const char* name;
        std::string body;
        bool chunked;
        std::optional<std::string> error;  // none: up to date
    };
    const Case cases[] = {
        {"exactly the limit", exact, false, std::nullopt},
        {"exactly the limit, chunked", exact, true, std::nullopt},
        {"one byte more", exact + " ", false, "Update information exceeds the size limit."},
        {"one byte more, chunked", exact + " ", true, "Update information exceeds the size limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedResponse response = reply_with(c.body);
        // A chunked reply announces no total length, so the limit has to hold while the bytes are
        // being counted and not only against a header.
        response.chunked = c.chunked;
        response.chunk_bytes = 16'384;
        TlsServer server({response});
        const auto result = fetch_release_feed("melvane", "0.1.0", PlatformRow::LinuxX64, local_endpoints(server.origin()));
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), *c.error);
        } else {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_FALSE(result->has_value());
        }
    }
}

TEST(ReleaseFeed, ARedirectIsHandedBackNotFollowed) {
    // It listens on the address the redirect points to and records a contact, so a client that
    // followed the redirect would be noticed.
    SilentListener plain;
    const std::string target = "http://127.0.0.1:" + std::to_string(plain.port()) + "/latest";
    for (const int status : {301, 302, 307}) {
        SCOPED_TRACE(status);
        ScriptedResponse moved = reply_with("<html>moved</html>");
        moved.status = status;
        moved.reason = "Moved";
        moved.headers = {"Location: " + target};
        // The second reply is a valid update. Should the client ask this server again, it would
        // get a good answer and the checks below would fail.
        TlsServer server({moved, reply_with(ReplyText().text())});
        const auto result = fetch_release_feed("melvane", "0.1.0", PlatformRow::LinuxX64, local_endpoints(server.origin()));
        ASSERT_FALSE(result);
        // The redirect's own body is judged like any other reply, and its HTML is no release
        // information. This is not the transport error that 404 and 503 give.
        EXPECT_EQ(result.error().message(), "The update service returned inconsistent release information.");
        EXPECT_EQ(server.requests().size(), 1u);
    }
    // Checked after the loop, so it covers all three statuses.
    EXPECT_FALSE(plain.was_contacted());
}

// Failures below the level of the reply keep the kind Http and carry libcurl's words. Only a part
// of each message is compared, as the rest may hold details that vary.
TEST(ReleaseFeed, TransportFailuresGiveTheLibrarysText) {
    struct Case {
        const char* name;
        ServerIdentity identity;
        ScriptedResponse response;
        bool plain_http;
        std::string text;  // a part of libcurl's message
    };
    ScriptedResponse stall = reply_with(up_to_date().text());
    // The server stops before the body is complete, so the client can end only through a time-out.
    stall.stall_after = 10;
    ScriptedResponse missing = reply_with("not here");
    missing.status = 404;
    missing.reason = "Not Found";
    ScriptedResponse failing = reply_with("broken");
    failing.status = 503;
    failing.reason = "Unavailable";
    const Case cases[] = {
        {"certificate of another authority", ServerIdentity::OtherCa, reply_with(up_to_date().text()), false,
         "SSL certificate problem"},
        {"certificate for another name", ServerIdentity::WrongName, reply_with(up_to_date().text()), false,
         "no alternative certificate subject name matches"},
        {"an http origin", ServerIdentity::Trusted, reply_with(up_to_date().text()), true, "not supported"},
        {"a stall beyond the read time-out", ServerIdentity::Trusted, stall, false, "Timeout was reached"},
        {"status 404", ServerIdentity::Trusted, missing, false, "The requested URL returned error: 404"},
        {"status 503", ServerIdentity::Trusted, failing, false, "The requested URL returned error: 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server({c.response}, c.identity);
        std::string origin = server.origin();
        // The first five characters, "https", become "http", while host and port stay the same.
        // The origin then asks for plain HTTP from a server that speaks TLS.
        if (c.plain_http) origin.replace(0, 5, "http");
        const auto start = std::chrono::steady_clock::now();
        const auto result = fetch_release_feed("melvane", "0.1.0", PlatformRow::LinuxX64, local_endpoints(origin));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Error::Kind::Http);
        EXPECT_NE(result.error().message().find(c.text), std::string::npos) << result.error().message();
        // Four seconds lie between the read time-out of one second and the request time-out of
        // five, so a stall that ended only through the latter would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        if (c.plain_http) {
            // The scheme is refused before anything is asked of the server, so the product and
            // version do not go out in plain text.
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

}  // namespace
}  // namespace update
