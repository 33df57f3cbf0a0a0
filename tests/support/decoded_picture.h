#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/surface.h"

namespace vistrel::testing {

// A picture file as gdk-pixbuf, a decoder independent of the project's writers, reads it.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::string format;             // gdk-pixbuf's name of the format: "bmp", "jpeg", "png"
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, top row first, no padding

    const std::uint8_t* Pixel(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Empty when gdk-pixbuf cannot read the file; `error` then says why.
std::optional<DecodedPicture> DecodePicture(const std::string& path, std::string* error = nullptr);

// Mean absolute difference per colour byte between the decoded picture and the rectangle
// (0, 0, width, height) of `source`; the sizes must agree.
double MeanAbsoluteError(const DecodedPicture& picture, const Surface& source);

// Number of pixels whose colour differs from the source at all.
std::int64_t DifferingPixels(const DecodedPicture& picture, const Surface& source);

// A deterministic picture with something of everything a page has: flat background, dark
// "text" strokes, coloured links, a gradient, and a band of noise. Alpha bytes vary on purpose:
// writers must ignore them.
Surface MakeTestSurface(int width, int height, std::uint32_t seed = 1);

// Bytes of a linear congruential generator from `seed`, alpha included: it compresses badly, so
// its files are about as large as the raw pixels.
Surface MakeNoiseSurface(int width, int height, std::uint32_t seed);

// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace vistrel::testing
