#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vistrel {

// An off-screen picture in memory: width x height pixels of 4 bytes each, in the byte order
// blue, green, red, alpha (premultiplied), top row first. This is the form the browser engine
// delivers its drawings in, so a drawing lands here without conversion.
class Surface {
public:
    static constexpr std::size_t kBytesPerPixel = 4;

    // Throws AppError (out of memory) when the pixels cannot be had, and (invalid property
    // value) for a side below 1.
    Surface(int width, int height);

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    std::size_t Stride() const noexcept {
        return static_cast<std::size_t>(width_) * kBytesPerPixel;
    }
    std::size_t SizeBytes() const noexcept { return Stride() * static_cast<std::size_t>(height_); }

    std::uint8_t* Data() noexcept { return pixels_.get(); }
    const std::uint8_t* Data() const noexcept { return pixels_.get(); }
    std::uint8_t* Row(int y) noexcept {
        return pixels_.get() + Stride() * static_cast<std::size_t>(y);
    }
    const std::uint8_t* Row(int y) const noexcept {
        return pixels_.get() + Stride() * static_cast<std::size_t>(y);
    }

    // Sets every pixel to one colour given as 0xAARRGGBB.
    void Fill(std::uint32_t argb) noexcept;

    // Plain copy of the rectangle (0, 0, width, height) of `source` to (0, 0) of this surface,
    // clipped to both surfaces.
    void CopyFrom(const Surface& source, int width, int height) noexcept;

private:
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t[]> pixels_;
};

// Byte length of one row of 3-byte pixels brought up to the next multiple of 4.
constexpr std::int64_t Bgr24Stride(std::int64_t width) {
    return (width * 3 + 3) & ~std::int64_t{3};
}

// Reads rows of the rectangle (0, 0, width, ...) of `source` as 24-bit blue-green-red rows padded
// to Bgr24Stride(width) with zeros, in bottom-up order: output row 0 is the rectangle's bottom
// row (y = height - 1). `first_row` and `row_count` select a run of output rows, so a picture
// can be produced in blocks. `out` must hold row_count * Bgr24Stride(width) bytes.
void ReadBottomUpBgr24(const Surface& source, int width, int height, int first_row, int row_count,
                       std::uint8_t* out) noexcept;

}  // namespace vistrel
