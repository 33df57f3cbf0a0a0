#pragma once

#include <string>

#include "base/surface.h"
#include "platform/encoder_status.h"

namespace vistrel {

struct JpegSettings {
    // Full-resolution colour (4:4:4) keeps coloured text and thin coloured lines crisp; halving
    // the colour resolution both ways (4:2:0) makes smaller, blurrier-edged files.
    bool full_chroma = true;
    // The fast integer DCT is less exact and, with SIMD, hardly faster than the accurate one.
    bool fast_dct = false;
};

// Encodes the rectangle (0, 0, width, height) of `source` as a baseline JPEG of the given
// quality (passed to libjpeg as it stands: it takes 1 to 100 and brings other values to the
// nearer end) and writes it to `path` as a whole: a failure leaves no file and an existing file
// untouched. Reads the surface's rows as they are, holding no copy of the picture.
EncodeResult SaveJpeg(const Surface& source, int width, int height, int quality,
                      const std::string& path, const JpegSettings& settings = {});

}  // namespace vistrel
