#include "base/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "base/app_error.h"

namespace vistrel {

Surface::Surface(int width, int height) : width_(width), height_(height) {
    if (width < 1 || height < 1) {
        throw AppError(error_number::kInvalidValue,
                       "A picture needs a width and a height of at least 1 pixel (asked for " +
                           std::to_string(width) + " x " + std::to_string(height) + ").");
    }
    try {
        // Not zero-filled: every caller draws or fills the whole surface, and touching
        // gigabytes of pages twice would cost seconds.
        pixels_ = std::make_unique_for_overwrite<std::uint8_t[]>(SizeBytes());
    } catch (const std::bad_alloc&) {
        throw AppError(error_number::kOutOfMemory, "Out of memory: a picture of " +
                                                       std::to_string(width) + " x " +
                                                       std::to_string(height) + " pixels needs " +
                                                       std::to_string(SizeBytes() >> 20) + " MiB.");
    }
}

void Surface::Fill(std::uint32_t argb) noexcept {
    auto* first = reinterpret_cast<std::uint32_t*>(pixels_.get());
    // Little-endian 0xAARRGGBB is exactly the bytes B, G, R, A.
    std::fill(first, first + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              argb);
}

void Surface::CopyFrom(const Surface& source, int width, int height) noexcept {
    const int w = std::min({width, width_, source.width_});
    const int h = std::min({height, height_, source.height_});
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) {
        std::memcpy(Row(y), source.Row(y), static_cast<std::size_t>(w) * kBytesPerPixel);
    }
}

void ReadBottomUpBgr24(const Surface& source, int width, int height, int first_row, int row_count,
                       std::uint8_t* out) noexcept {
    const auto stride = static_cast<std::size_t>(Bgr24Stride(width));
    const std::size_t pixel_bytes = static_cast<std::size_t>(width) * 3;
    for (int r = 0; r < row_count; ++r) {
        const int y = height - 1 - (first_row + r);
        const std::uint8_t* in = source.Row(y);
        std::uint8_t* row = out + stride * static_cast<std::size_t>(r);
        // Four bytes a pixel go over at once; the fourth lands where the next pixel's first
        // byte goes, so only the last pixel of a row is copied byte by byte.
        int x = 0;
        for (; x + 1 < width; ++x)
            std::memcpy(row + std::ptrdiff_t{3} * x, in + std::ptrdiff_t{4} * x, 4);
        for (; x < width; ++x) {
            row[3 * x + 0] = in[4 * x + 0];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        std::memset(row + pixel_bytes, 0, stride - pixel_bytes);
    }
}

}  // namespace vistrel
