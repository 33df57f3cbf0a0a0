#pragma once

#include <cstdint>

#include "base/surface.h"
#include "encoders/encoder_status.h"
#include "encoders/png_encoder.h"
#include "system/atomic_file.h"

namespace vistrel {

// Which deflate compresses the pieces.
enum class PieceDeflate { kZlib, kIsal };

struct PieceSettings {
    PieceDeflate deflate = PieceDeflate::kIsal;
    int level = 1;  // zlib 0-9 or ISA-L 0-3
    PngStrategy zlib_strategy = PngStrategy::kDefault;
    PngFilter filter = PngFilter::kNoneOrSub;  // kAdaptive: the smallest sum of absolute values
    int threads = 0;                           // 0: the machine's cores, from 2 to 8, fewer
                                               // for a picture of few pieces
};

// Rows of a picture `width` pixels wide that one piece holds.
int RowsPerPngPiece(int width);

// Number of worker threads `settings` asks for on this machine.
int PieceThreads(const PieceSettings& settings);

// Writes the rectangle (0, 0, width, height) of `source` as an 8-bit RGB PNG (alpha dropped)
// into `file`: the picture is cut into runs of rows, each filtered and compressed on its own
// worker thread into a raw deflate stream that starts from the 32 KiB before it as dictionary
// and ends on a byte boundary (sync flush), so the pieces written in order form one zlib
// stream. The caller's thread writes the pieces in order; only a few pieces per thread are in
// memory at once. Any failure (of a worker or of a write) stops all the work and answers the
// status; the caller then drops the file.
EncoderStatus WritePngInPieces(const Surface& source, int width, int height, AtomicFile& file,
                               const PieceSettings& settings);

}  // namespace vistrel
