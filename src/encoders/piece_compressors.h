#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "encoders/encoder_status.h"
#include "encoders/ordered_pieces.h"
#include "encoders/parallel_deflate.h"

// The parallel PNG encoder's own parts, shared between its files.
namespace vistrel::detail {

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
