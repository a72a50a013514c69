#pragma once
// The HTTP client of the release feed and of the installer download: HTTPS
// only, server certificates and host names always verified (TLS 1.2 at
// least), redirects handed back instead of followed, a connect time-out and
// a read time-out (no data for that long) from the endpoints. Blocking: each
// worker thread runs it on its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "update/endpoints.hpp"
#include "update/error.hpp"

namespace update {

class UpdateClient {
public:
    struct Response {
        long status = 0;
        std::optional<std::uint64_t> content_length;  // none when the response has no Content-Length
    };

    // Receives one response: begin() once before the first chunk (also for an
    // empty body), then the body's chunks in order. An error from either ends
    // the request and is its result.
    class BodyReader {
    public:
        virtual std::expected<void, Error> begin(const Response& response) = 0;
        virtual std::expected<void, Error> chunk(std::span<const std::byte> bytes) = 0;

    protected:
        ~BodyReader() = default;
    };

    enum class StatusErrors : bool {
        Pass,  // every status reaches the reader
        Fail,  // 400 to 599 end the request with the library's status error text
    };

    UpdateClient(UpdateClient&&) noexcept;
    UpdateClient& operator=(UpdateClient&&) noexcept;
    ~UpdateClient();

    // [one thread at a time] Sends a GET to `url`, which must be https, with
    // `request_timeout` for the whole request (none: no overall limit).
    // Errors: Http with the library's text (transport, TLS, time-outs, a
    // status error); the reader's own error.
    [[nodiscard]] std::expected<void, Error> get(const std::string& url,
                                                 std::optional<std::chrono::milliseconds> request_timeout,
                                                 StatusErrors status_errors, BodyReader& reader);

private:
    friend std::expected<UpdateClient, Error> build_update_client(const UpdateEndpoints& endpoints);
    struct State;
    explicit UpdateClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// [any-thread] The client for `endpoints` (its CA file and time-outs). Error:
// Http with the library's text.
[[nodiscard]] std::expected<UpdateClient, Error> build_update_client(const UpdateEndpoints& endpoints);

}  // namespace update
