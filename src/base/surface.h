#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vistrel {

// An off-screen picture in memory: width x height pixels of 4 bytes each, in the byte order
// blue, green, red, alpha (premultiplied), top row first, rows Stride() bytes apart. This is the
// form the browser engine delivers its drawings in, so a drawing lands here without conversion,
// or is looked at where it lies (a view).
class Surface {
public:
    static constexpr std::size_t kBytesPerPixel = 4;

    // Throws AppError (out of memory) when the pixels cannot be had, and (invalid property
    // value) for a side below 1.
    Surface(int width, int height);

    // A view of pixels that `owner` keeps: the surface holds `owner` for as long as it lives and
    // copies nothing while it is only read. The pixels may be read only memory (the engine's
    // drawings are): the first write access (the non-const Data, Row, Fill, CopyFrom) takes
    // a copy of its own first. `stride` is at least width x 4, and a multiple of 4.
    static Surface View(int width, int height, std::size_t stride, std::uint8_t* pixels,
                        std::shared_ptr<void> owner);

    // A view of the rectangle (x, y, width, height) of `whole`, which it takes and keeps: no
    // pixel is copied. Throws AppError (invalid property value) for a rectangle not inside it.
    static Surface Part(Surface&& whole, int x, int y, int width, int height);

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface();

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    std::size_t Stride() const noexcept { return stride_; }
    std::size_t SizeBytes() const noexcept { return stride_ * static_cast<std::size_t>(height_); }
    // Whether the pixels belong to another object (see View).
    bool IsView() const noexcept { return owner_ != nullptr; }

    // Write access; a view first becomes a copy of its own (AppError when there is no room).
    std::uint8_t* Data() {
        if (owner_) OwnPixels();
        return data_;
    }
    const std::uint8_t* Data() const noexcept { return data_; }
    std::uint8_t* Row(int y) { return Data() + stride_ * static_cast<std::size_t>(y); }
    const std::uint8_t* Row(int y) const noexcept {
        return data_ + stride_ * static_cast<std::size_t>(y);
    }

    // Sets every pixel to one colour given as 0xAARRGGBB.
    void Fill(std::uint32_t argb);

    // Plain copy of the rectangle (0, 0, width, height) of `source` to (0, 0) of this surface,
    // clipped to both surfaces.
    void CopyFrom(const Surface& source, int width, int height);

private:
    Surface(int width, int height, std::size_t stride, std::uint8_t* pixels,
            std::shared_ptr<void> owner) noexcept;
    // Turns a view into a surface with pixels of its own, rows width x 4 bytes long, holding the
    // view's pixels when `keep`.
    void OwnPixels(bool keep = true);

    int width_;
    int height_;
    std::size_t stride_;
    std::unique_ptr<std::uint8_t[]> pixels_;  // empty for a view
    std::shared_ptr<void> owner_;             // a view's owner
    std::uint8_t* data_;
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
