#pragma once

#include <string>

#include "base/surface.h"
#include "encoders/encoder_status.h"

namespace vistrel {

// How rows are prepared for compression (PNG's per-row filters). kAdaptive is libpng's own
// choice among all five for every row (its default, and slow); kNoneOrSub chooses per row by
// a quick look: no filter for rows made mostly of runs of one colour (page background, text),
// whose repeats zlib finds as they are, and Sub for the others (photographs, gradients).
enum class PngFilter { kNone, kSub, kUp, kAverage, kPaeth, kAdaptive, kNoneOrSub };

// How zlib looks for repeats.
enum class PngStrategy { kDefault, kFiltered, kRle, kHuffmanOnly };

// Who compresses: libpng on the caller's thread, or pieces of rows on worker threads
// compressed by zlib or by ISA-L's deflate (encoders/parallel_deflate.h).
enum class PngDeflate { kLibpng, kZlibPieces, kIsalPieces };

// The defaults are chosen for screenshots of web pages (measured in bench/bench_encoders.cpp,
// --pieces): ISA-L's deflate at its level 1 in pieces on all cores, with the per-row choice
// between no filter and Sub. On engine-drawn 1200 x 16,000 pages that is 0.02-0.03 x the time
// of libpng's defaults on 16 cores (0.08-0.10 x on one), with a file 0.95 x their size for text
// and 1.05 x for photographs; zlib's level 1 in the same pieces gives files up to 14 % smaller
// on text but takes 2 to 3 times as long.
struct PngSettings {
    int zlib_level = 1;
    PngStrategy strategy = PngStrategy::kDefault;
    PngFilter filter = PngFilter::kNoneOrSub;
    PngDeflate deflate = PngDeflate::kIsalPieces;
    int isal_level = 1;
    int threads = 0;  // pieces only; 0: as PieceSettings chooses
};

// Encodes the rectangle (0, 0, width, height) of `source` as an 8-bit RGB PNG (alpha dropped)
// and writes it to `path` as a whole: a failure leaves no file and an existing file untouched.
// Reads the surface's rows as they are, holding no copy of the picture (in pieces, a few
// pieces of about half a megabyte per thread).
EncodeResult SavePng(const Surface& source, int width, int height, const FileTarget& path,
                     const PngSettings& settings = {});

}  // namespace vistrel
