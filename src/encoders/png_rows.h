#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/surface.h"
#include "encoders/png_encoder.h"

namespace vistrel {

// A row of mostly runs (at least a quarter of its pixels the colour of their left neighbour)
// compresses best unfiltered; measured on engine-drawn pages, text and photographs.
bool IsMostlyRuns(const std::uint8_t* bgra, int width);

// The parallel PNG encoder's own parts, shared between its files.
namespace detail {

// Turns rows of the surface into PNG's filtered rows, reading each row once from the surface.
class RowFilter {
public:
    RowFilter(const Surface& source, int width, PngFilter filter)
        : source_(source),
          width_(width),
          filter_(filter),
          rgb_bytes_(static_cast<std::size_t>(width) * 3),
          above_(rgb_bytes_),
          row_(rgb_bytes_),
          trial_(filter == PngFilter::kAdaptive ? rgb_bytes_ + 1 : 0) {}

    std::size_t RowBytes() const { return rgb_bytes_ + 1; }

    // Filters rows [first, last) into `out`, RowBytes() each.
    void Filter(int first, int last, std::uint8_t* out);

private:
    void FilterOne(const std::uint8_t* bgra, std::uint8_t* out);

    const Surface& source_;
    int width_;
    PngFilter filter_;
    std::size_t rgb_bytes_;
    std::vector<std::uint8_t> above_;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> trial_;
};

}  // namespace detail
}  // namespace vistrel
