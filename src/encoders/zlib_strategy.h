#pragma once

#include <zlib.h>

#include "encoders/png_encoder.h"

namespace vistrel {

// zlib's constant for a strategy: libpng's writer and the piece compressors take the same.
inline int ZlibStrategy(PngStrategy strategy) {
    switch (strategy) {
        case PngStrategy::kDefault:
            return Z_DEFAULT_STRATEGY;
        case PngStrategy::kFiltered:
            return Z_FILTERED;
        case PngStrategy::kRle:
            return Z_RLE;
        case PngStrategy::kHuffmanOnly:
            return Z_HUFFMAN_ONLY;
    }
    return Z_DEFAULT_STRATEGY;
}

}  // namespace vistrel
