#pragma once
// A scripted HTTPS server on 127.0.0.1 for the updater's tests: one thread,
// an ephemeral port, certificates made by openssl(1) at test time under a
// throwaway certificate authority. Each connection gets the next scripted
// response (the last one repeats); the server stops with its object.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace update::testing {

struct TestCertificates {
    std::filesystem::path ca;          // the authority the tests trust
    std::filesystem::path other_ca;    // an authority they do not
    std::filesystem::path folder;
};

// Made once per test process in a temporary folder.
const TestCertificates& test_certificates();

enum class ServerIdentity {
    Trusted,    // signed by the trusted authority for 127.0.0.1
    OtherCa,    // right name, untrusted authority
    WrongName,  // trusted authority, name "wrong.invalid"
};

struct ScriptedResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    bool content_length = true;  // send Content-Length (else the body ends with the connection)
    bool chunked = false;        // Transfer-Encoding: chunked instead
    std::size_t chunk_bytes = 0;  // body written in pieces of this size (0: one piece)
    std::chrono::milliseconds chunk_delay{0};  // pause before each piece after the first
    // After this many body bytes: stop sending and hold the connection open
    // until the client gives up or the server stops.
    std::optional<std::size_t> stall_after;
    // After this many body bytes: close the connection.
    std::optional<std::size_t> close_after;
};

class TlsServer {
public:
    explicit TlsServer(std::vector<ScriptedResponse> script, ServerIdentity identity = ServerIdentity::Trusted);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // "https://127.0.0.1:<port>"
    std::string origin() const;
    // The request targets received so far ("/path?query").
    std::vector<std::string> requests() const;

private:
    void run();
    void serve(int client);

    std::vector<ScriptedResponse> script_;
    ServerIdentity identity_;
    int listener_ = -1;
    int port_ = 0;
    void* context_ = nullptr;  // SSL_CTX
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A plain TCP listener on 127.0.0.1 that accepts nothing: whether anyone
// tried to connect tells whether a redirect to it was followed.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    bool was_contacted() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace update::testing
