/*
 * Runs HTTPS GET requests over one reused libcurl handle and streams each body to the caller's
 * reader. build_update_client makes the handle and fixes the options shared by its requests; get
 * resets the per-request fields, sets the options that vary and blocks until the transfer ends.
 * During the transfer libcurl calls back into State, which forwards the body, notes when data last
 * came and stops a stalled response. State carries what the callbacks learned back to get, so one
 * client can run one request at a time.
 */
#include "update/release/client.hpp"

#include <curl/curl.h>

#include <mutex>

namespace update {

namespace {

using Clock = std::chrono::steady_clock;

// Prefers the detailed text libcurl left in the buffer. A null or empty buffer falls back to the
// general text for the code.
Error curl_error(CURLcode code, const char* buffer) {
    return Error::http(buffer != nullptr && buffer[0] != '\0' ? std::string(buffer) : curl_easy_strerror(code));
}

}  // namespace

// Lives on the heap because libcurl keeps raw pointers to it and to error_buffer; moving an
// UpdateClient moves just the owning pointer, so those stay valid.
struct UpdateClient::State {
    CURL* handle = nullptr;
    std::chrono::milliseconds read_timeout{};
    char error_buffer[CURL_ERROR_SIZE] = {};

    // Per request.
    BodyReader* reader = nullptr;
    // Whether the reader was already given the response head. on_body and get both test it, so
    // begin runs once per request.
    bool begun = false;
    // The reader's own error, kept aside because libcurl would report a mere write error for it.
    std::optional<Error> reader_error;
    Clock::time_point last_data;
    bool stalled = false;

    ~State() {
        if (handle != nullptr) curl_easy_cleanup(handle);
    }

    std::expected<void, Error> begin() {
        begun = true;
        Response response;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        // libcurl reports -1 for an unknown length, in which case content_length stays empty.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            response.content_length = static_cast<std::uint64_t>(length);
        }
        return reader->begin(response);
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<State*>(user);
        const std::size_t bytes = size * count;
        self.last_data = Clock::now();
        std::expected<void, Error> result;
        // The head is handed over with the first piece of body, when the status and length are
        // known. A refusal here keeps chunk from being called.
        if (!self.begun) result = self.begin();
        if (result) result = self.reader->chunk(std::as_bytes(std::span(data, bytes)));
        if (!result) {
            self.reader_error = std::move(result.error());
            // Aborts the transfer; get then returns reader_error.
            return CURL_WRITEFUNC_ERROR;
        }
        return bytes;
    }

    static std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
        // Headers count as data too, so a slow body after prompt headers gets a full read_timeout.
        static_cast<State*>(user)->last_data = Clock::now();
        return size * count;
    }

    // The read time-out: no byte of the response for `read_timeout`.
    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& self = *static_cast<State*>(user);
        if (Clock::now() - self.last_data < self.read_timeout) return 0;
        self.stalled = true;
        // A non-zero result makes libcurl abort; `stalled` tells get that the cause was the
        // time-out.
        return 1;
    }
};

// The special members are defined here because unique_ptr needs the complete State to delete it.
UpdateClient::UpdateClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
UpdateClient::UpdateClient(UpdateClient&&) noexcept = default;
UpdateClient& UpdateClient::operator=(UpdateClient&&) noexcept = default;
UpdateClient::~UpdateClient() = default;

std::expected<UpdateClient, Error> build_update_client(const UpdateEndpoints& endpoints) {
    static std::once_flag global;
    static CURLcode global_result = CURLE_OK;
    // libcurl's global set-up runs once per process, whichever thread comes first. Its result is
    // kept, so a failure is returned to later callers without another try.
    std::call_once(global, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_result != CURLE_OK) return std::unexpected(curl_error(global_result, nullptr));

    auto state = std::make_unique<UpdateClient::State>();
    state->handle = curl_easy_init();
    if (state->handle == nullptr) return std::unexpected(curl_error(CURLE_FAILED_INIT, nullptr));
    state->read_timeout = endpoints.read_timeout;
    CURL* h = state->handle;
    const std::string ca = endpoints.ca_file ? endpoints.ca_file->string() : std::string();
    CURLcode rc = CURLE_OK;
    // The first failure sticks and the remaining options are skipped, so one check at the end
    // covers them all. Values must have the exact type libcurl reads from its variadic call, hence
    // the long literals and casts.
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_ERRORBUFFER, state->error_buffer);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (endpoints.ca_file) {
        // The given authorities replace the system's store.
        set(CURLOPT_CAINFO, ca.c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoints.connect_timeout.count()));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_WRITEFUNCTION, &UpdateClient::State::on_body);
    set(CURLOPT_WRITEDATA, state.get());
    set(CURLOPT_HEADERFUNCTION, &UpdateClient::State::on_header);
    set(CURLOPT_HEADERDATA, state.get());
    set(CURLOPT_XFERINFOFUNCTION, &UpdateClient::State::on_progress);
    set(CURLOPT_XFERINFODATA, state.get());
    if (rc != CURLE_OK) return std::unexpected(curl_error(rc, nullptr));
    return UpdateClient(std::move(state));
}

std::expected<void, Error> UpdateClient::get(const std::string& url,
                                             std::optional<std::chrono::milliseconds> request_timeout,
                                             StatusErrors status_errors, BodyReader& reader) {
    State& s = *state_;
    s.reader = &reader;
    // Clears what the previous request left in State; a stale `begun` would hide the new response
    // head from the reader.
    s.begun = false;
    s.reader_error.reset();
    s.stalled = false;
    s.error_buffer[0] = '\0';
    s.last_data = Clock::now();
    CURLcode rc = curl_easy_setopt(s.handle, CURLOPT_URL, url.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(s.handle, CURLOPT_HTTPGET, 1L);
    if (rc == CURLE_OK) {
        // Zero means no limit on the whole request. It is set each time because the handle would
        // otherwise keep the previous request's limit.
        rc = curl_easy_setopt(s.handle, CURLOPT_TIMEOUT_MS, request_timeout ? static_cast<long>(request_timeout->count()) : 0L);
    }
    if (rc == CURLE_OK) {
        // With Fail, libcurl turns statuses of 400 and above into an error before the body reaches
        // the reader. With Pass, the reader's begin judges the status.
        rc = curl_easy_setopt(s.handle, CURLOPT_FAILONERROR, status_errors == StatusErrors::Fail ? 1L : 0L);
    }
    if (rc != CURLE_OK) return std::unexpected(curl_error(rc, nullptr));

    rc = curl_easy_perform(s.handle);
    s.reader = nullptr;
    // The reader's error and the stall are tested before rc, which in both cases would say just
    // that a callback stopped the transfer.
    if (s.reader_error) return std::unexpected(std::move(*s.reader_error));
    // Our own read time-out is a time-out in the library's words.
    if (s.stalled) return std::unexpected(curl_error(CURLE_OPERATION_TIMEDOUT, nullptr));
    if (rc != CURLE_OK) return std::unexpected(curl_error(rc, s.error_buffer));
    // An empty body never triggers on_body, so the reader gets its look at the status and length
    // here.
    if (!s.begun) {
        s.reader = &reader;
        auto begun = s.begin();
        s.reader = nullptr;
        if (!begun) return begun;
    }
    return {};
}

}  // namespace update
