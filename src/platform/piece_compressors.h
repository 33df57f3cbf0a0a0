#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/encoder_status.h"
#include "platform/parallel_deflate.h"

// The parallel PNG encoder's own parts, shared between its files.
namespace vistrel::detail {

// A growable run of bytes whose new bytes are not zeroed: every byte is written before it is
// read, and zeroing megabytes per piece would cost as much as filtering them.
class Bytes {
public:
    std::uint8_t* Data() { return data_.get(); }
    std::size_t Size() const { return size_; }
    // Keeps the first Size() bytes.
    void Resize(std::size_t size) {
        if (size > capacity_) {
            const std::size_t capacity = std::max(size, capacity_ + capacity_ / 2);
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = capacity;
        }
        size_ = size;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A failure of a worker, carried to the writer as the encoder's status.
struct PieceFailure {
    EncoderStatus status;
};

// Compresses one piece as raw deflate into `out` from `at`, growing it as needed; answers the
// end of the compressed bytes.
class PieceCompressor {
public:
    virtual ~PieceCompressor() = default;
    virtual std::size_t Compress(const std::uint8_t* dictionary, std::size_t dictionary_bytes,
                                 const std::uint8_t* data, std::size_t size, bool last, Bytes& out,
                                 std::size_t at) = 0;
};

// The deflate `settings` ask for; throws PieceFailure when it cannot start.
std::unique_ptr<PieceCompressor> MakeCompressor(const PieceSettings& settings);

// The Adler-32 of `size` bytes at `data`, computed by the library that deflates the pieces.
std::uint32_t Adler32Of(PieceDeflate deflate, const std::uint8_t* data, std::size_t size);

}  // namespace vistrel::detail
