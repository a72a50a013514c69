/*
 * Computes an MD5 over runs of bytes, normally on a helper thread fed through a bounded queue. The
 * producer swaps each filled buffer for an already hashed one, so storage circulates between the
 * two threads. One mutex guards the queue, the spare buffers and the stop flag, while the hash
 * context belongs to the helper until it is joined. Md5Runs forwards to the worker and must not be
 * used after being moved from.
 */
#include "md5_runs.hpp"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace codec::detail {

namespace {

// The most runs waiting at once.
constexpr std::size_t kMostWaiting = 4;

}  // namespace

// Hashes runs of bytes in order on its own thread, or inline when no thread
// can be started.
class Md5Runs::Worker {
public:
    Worker() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_md5(), nullptr) == 1;
        if (!ok_) return;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Hashed inline by take().
        }
    }

    ~Worker() {
        // The helper uses the context, so it has to be joined before the context is freed.
        stop();
        EVP_MD_CTX_free(context_);
    }

    bool ok() const { return ok_; }

    // Takes `run` (left empty, with capacity for the next run).
    void take(std::vector<std::uint8_t>& run) {
        if (!thread_.joinable()) {
            EVP_DigestUpdate(context_, run.data(), run.size());
            run.clear();
            return;
        }
        std::unique_lock lock(mutex_);
        // Blocks the producer while four runs wait, which bounds the memory held. The run being
        // hashed has already left the queue and does not count.
        room_.wait(lock, [&] { return waiting_.size() < kMostWaiting; });
        waiting_.push_back(std::move(run));
        if (!spare_.empty()) {
            run = std::move(spare_.back());
            spare_.pop_back();
        }
        // Covers both cases: a reused buffer still holds old bytes, and a moved-from vector has no
        // guaranteed content.
        run.clear();
        lock.unlock();
        work_.notify_one();
    }

    // After the last run: the digest, or std::nullopt when hashing failed.
    std::optional<std::array<std::uint8_t, 16>> digest() {
        // Joining first ensures that every queued run is hashed and that this thread alone uses
        // the context.
        stop();
        std::array<std::uint8_t, 16> digest{};
        unsigned length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size()) {
            return std::nullopt;
        }
        return digest;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
            // Leaves only when the queue is empty, so runs still waiting when the stop flag is set
            // are hashed first.
            if (waiting_.empty()) return;
            std::vector<std::uint8_t> bytes = std::move(waiting_.front());
            waiting_.pop_front();
            // Hashing without the lock lets the producer queue more runs meanwhile.
            lock.unlock();
            EVP_DigestUpdate(context_, bytes.data(), bytes.size());
            lock.lock();
            spare_.push_back(std::move(bytes));
            room_.notify_one();
        }
    }

    // Hashes what is waiting and ends the thread.
    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex so that the helper cannot miss it between testing its condition
            // and going to sleep.
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
    }

    EVP_MD_CTX* context_;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::vector<std::uint8_t>> waiting_;
    std::vector<std::vector<std::uint8_t>> spare_;
    bool stopping_ = false;
    std::thread thread_;
};

Md5Runs::Md5Runs() : worker_(std::make_unique<Worker>()) {}
Md5Runs::Md5Runs(Md5Runs&&) noexcept = default;
Md5Runs& Md5Runs::operator=(Md5Runs&&) noexcept = default;
// Defined here because destroying the unique_ptr needs the complete Worker type.
Md5Runs::~Md5Runs() = default;

bool Md5Runs::ok() const { return worker_->ok(); }

void Md5Runs::take(std::vector<std::uint8_t>& run) { worker_->take(run); }

std::optional<std::array<std::uint8_t, 16>> Md5Runs::digest() { return worker_->digest(); }

}  // namespace codec::detail
