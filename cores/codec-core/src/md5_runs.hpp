#pragma once
// A streaming MD5 whose runs of bytes are hashed in order on a helper thread,
// so that the hash does not stand in series with the work that makes the
// bytes; inline when no thread can be started.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace codec::detail {

// Runs handed over at a time should be large: each costs a hand-over.
inline constexpr std::size_t kMd5RunBytes = std::size_t{1} << 18;

class Md5Runs {
public:
    Md5Runs();
    Md5Runs(Md5Runs&&) noexcept;
    Md5Runs& operator=(Md5Runs&&) noexcept;
    ~Md5Runs();

    // False when the hash could not be set up.
    bool ok() const;

    // Takes the bytes of `run`, which is left empty (with spare capacity);
    // waits while too many runs are waiting.
    void take(std::vector<std::uint8_t>& run);

    // After the last run: the digest, or std::nullopt when hashing failed.
    std::optional<std::array<std::uint8_t, 16>> digest();

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace codec::detail
