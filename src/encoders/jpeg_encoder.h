#pragma once

#include <string>

#include "base/surface.h"
#include "encoders/encoder_status.h"

namespace vistrel {

struct JpegSettings {
    // Full-resolution colour (4:4:4) keeps coloured text and thin coloured lines crisp; halving
    // the colour resolution both ways (4:2:0) makes smaller, blurrier-edged files.
    bool full_chroma = true;
    // The fast integer DCT is less exact and, with SIMD, hardly faster than the accurate one.
    bool fast_dct = false;
    // Threads that encode the picture in horizontal strips: 0 chooses by its size (one thread
    // for a small picture, where threads do not pay), 1 encodes it on the caller's thread.
    int threads = 0;
    // A restart marker after every row of MCUs, which strips always carry (files 0.1-0.2 %
    // larger); asked of one thread, it writes the same bytes as the strips do.
    bool restart_every_row = false;
};

// Rows of a picture `width` pixels wide that one strip holds: a multiple of 8 rows of MCUs, so
// that the restart markers' numbers, which count modulo 8, run on where strips meet.
int RowsPerJpegStrip(int width, bool full_chroma);

// Encodes the rectangle (0, 0, width, height) of `source` as a baseline JPEG of the given
// quality (passed to libjpeg as it stands: it takes 1 to 100 and brings other values to the
// nearer end) and writes it to `path` as a whole: a failure leaves no file and an existing file
// untouched. Reads the surface's rows as they are, holding no copy of the picture. In strips,
// each is encoded on a worker thread by a compressor of its own into memory, and the caller's
// thread writes their entropy-coded data in order under the first strip's headers; only a few
// strips per thread are held at once, and the file is the one a single compressor with the same
// restart interval writes.
EncodeResult SaveJpeg(const Surface& source, int width, int height, int quality,
                      const FileTarget& path, const JpegSettings& settings = {});

}  // namespace vistrel
