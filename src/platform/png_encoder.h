#pragma once

#include <string>

#include "platform/encoder_status.h"
#include "platform/surface.h"

namespace vistrel {

// How rows are prepared for compression (PNG's per-row filters).
enum class PngFilter { kNone, kSub, kUp, kAverage, kPaeth, kAdaptive };

// How zlib looks for repeats.
enum class PngStrategy { kDefault, kFiltered, kRle, kHuffmanOnly };

// The defaults are chosen for screenshots of web pages, which are mostly runs of one
// background colour broken by text: measured in bench/bench_encoders.cpp.
struct PngSettings {
    int zlib_level = 1;
    PngStrategy strategy = PngStrategy::kRle;
    PngFilter filter = PngFilter::kUp;
};

// Encodes the rectangle (0, 0, width, height) of `source` as an 8-bit RGB PNG (alpha dropped)
// and writes it to `path` as a whole: a failure leaves no file and an existing file untouched.
// Reads the surface's rows as they are, holding no copy of the picture.
EncoderStatus SavePng(const Surface& source, int width, int height, const std::string& path,
                      const PngSettings& settings = {});

}  // namespace vistrel
