/*
 * A small HTTPS server on the loopback address answers real clients from a script of prepared
 * responses. The constructor loads a certificate, opens the port and only then starts one thread,
 * which serves connections one after another. That thread appends to the request list while tests
 * read it, so both sides take the mutex. Certificates are made once per process with the openssl
 * command and shared by all servers.
 */
#include "support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace update::testing {

namespace fs = std::filesystem;

namespace {

void run_shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A key and a certificate for `san`, signed by the authority `ca` in `dir`.
void make_server_certificate(const fs::path& dir, const std::string& name, const std::string& ca,
                             const std::string& san) {
    const std::string d = dir.string() + "/";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before openssl reads it.
    std::ofstream(d + name + ".ext") << "subjectAltName=" << san
                                     << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    // The key is left unencrypted so that the server can load it without a passphrase.
    run_shell("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name + " -keyout " +
              d + name + ".key -out " + d + name + ".csr 2>/dev/null");
    // The alternative names enter the certificate only through the extension file; the request
    // does not carry them.
    run_shell("openssl x509 -req -days 2 -in " + d + name + ".csr -CA " + d + ca + ".pem -CAkey " + d + ca +
              ".key -CAcreateserial -extfile " + d + name + ".ext -out " + d + name + ".pem 2>/dev/null");
}

void make_authority(const fs::path& dir, const std::string& name) {
    const std::string d = dir.string() + "/";
    run_shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
              " test authority' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout " +
              d + name + ".key -out " + d + name + ".pem 2>/dev/null");
}

// The names must match the file names that test_certificates creates, since the constructor builds
// its paths from them.
std::string identity_name(ServerIdentity identity) {
    switch (identity) {
        case ServerIdentity::Trusted: return "trusted";
        case ServerIdentity::OtherCa: return "untrusted";
        case ServerIdentity::WrongName: return "misnamed";
    }
    return "trusted";
}

bool write_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
        // SSL_write takes an int length, so at most 1 MiB is offered per call; a body of 2.5 MiB
        // needs at least three calls.
        const int n = SSL_write(ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel choose a free one; getsockname then reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

const TestCertificates& test_certificates() {
    // A local static is built on the first call, and other threads wait for it. If building
    // throws, the next call tries again.
    static const TestCertificates made = [] {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "update-certs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        const fs::path dir = pattern;
        make_authority(dir, "ca");
        make_authority(dir, "other-ca");
        make_server_certificate(dir, "trusted", "ca", "IP:127.0.0.1,DNS:localhost");
        make_server_certificate(dir, "untrusted", "other-ca", "IP:127.0.0.1,DNS:localhost");
        // Each bad certificate has a single flaw: this one has the right authority but the wrong
        // name, the one above the right names but another authority.
        make_server_certificate(dir, "misnamed", "ca", "DNS:wrong.invalid");
        return TestCertificates{dir / "ca.pem", dir / "other-ca.pem", dir};
    }();
    return made;
}

TlsServer::TlsServer(std::vector<ScriptedResponse> script, ServerIdentity identity)
    : script_(std::move(script)), identity_(identity) {
    // A client that hangs up mid-write must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    const auto& certs = test_certificates();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    const std::string name = identity_name(identity_);
    if (context == nullptr ||
        SSL_CTX_use_certificate_file(context, (certs.folder / (name + ".pem")).c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, (certs.folder / (name + ".key")).c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot set up the TLS context");
    }
    context_ = context;
    // The port is listening before the thread starts, so a client that connects early waits in the
    // queue instead of being refused.
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
}

TlsServer::~TlsServer() {
    stop_ = true;
    // The thread uses the listener and the context, so it must end before they are released. A
    // response being sent is finished first, because the sending loop does not look at stop_.
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsServer::run() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ even when no client comes.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

void TlsServer::serve(int client) {
    // A client that stops talking cannot hold the server for long.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, client);
    std::string request;
    // After a failed handshake the request stays empty and the function returns below, so that
    // connection is neither recorded nor uses up a scripted response.
    if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The target lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
    // which gives "/a".
    const auto space = request.find(' ');
    const auto end = request.find(' ', space + 1);
    if (space == std::string::npos || end == std::string::npos) {
        SSL_free(ssl);
        return;
    }
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.substr(space + 1, end - space - 1));
        // When the script runs out, its last response repeats: with two entries, the third request
        // gets index min(2, 1) = 1. The script must hold at least one entry.
        index = std::min(requests_.size() - 1, script_.size() - 1);
    }
    const ScriptedResponse& r = script_[index];
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\nConnection: close\r\n";
    for (const auto& h : r.headers) head += h + "\r\n";
    if (r.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (r.content_length) {
        // The length is that of the full body even when sending will stop early, so the client can
        // tell that bytes are missing.
        head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    }
    head += "\r\n";
    bool ok = write_all(ssl, head);
    const std::size_t piece = r.chunk_bytes == 0 ? std::max<std::size_t>(r.body.size(), 1) : r.chunk_bytes;
    std::size_t sent = 0;
    // The earlier of the two cut-offs wins. With a body of 100 bytes, pieces of 40 and close_after
    // 70, the loop sends 40, then 30, and stops.
    const auto limit_bytes = std::min(r.stall_after.value_or(r.body.size()), r.close_after.value_or(r.body.size()));
    while (ok && sent < limit_bytes) {
        if (sent > 0) std::this_thread::sleep_for(r.chunk_delay);
        const std::size_t n = std::min(piece, limit_bytes - sent);
        const std::string_view bytes = std::string_view(r.body).substr(sent, n);
        if (r.chunked) {
            char size_line[32];
            // Chunk sizes are hexadecimal, so 40 bytes are announced as 28.
            std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
            ok = write_all(ssl, size_line) && write_all(ssl, bytes) && write_all(ssl, "\r\n");
        } else {
            ok = write_all(ssl, bytes);
        }
        sent += n;
    }
    if (ok && r.stall_after) {
        // Hold the connection until the client goes away or the server stops.
        while (!stop_) {
            pollfd peer{client, POLLIN, 0};
            if (::poll(&peer, 1, 20) > 0) break;
        }
    } else if (ok && !r.close_after) {
        // Only a complete response gets the final empty chunk and the TLS closing message. With
        // close_after both are left out, and the client sees the connection break off.
        if (r.chunked) ok = write_all(ssl, "0\r\n\r\n");
        if (ok) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

SilentListener::SilentListener() { fd_ = listen_on_loopback(port_); }
SilentListener::~SilentListener() { ::close(fd_); }

// The kernel completes connections without an accept, and a queued one makes the listener
// readable. The zero timeout makes this a check that does not wait.
bool SilentListener::was_contacted() const {
    pollfd waiting{fd_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

}  // namespace update::testing
