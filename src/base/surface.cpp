/*
 * Holds a picture's 4-byte pixels either in a block of its own (pixels_) or as a view of memory
 * that owner_ keeps alive; data_ points at the first row in both cases, and stride_ is the step in
 * bytes between rows. View and Part make views without copying a pixel, and OwnPixels turns a view
 * into a surface with a private block before it is written. Moves hand the pixels on and leave the
 * source empty.
 */
#include "base/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/app_error.h"

namespace vistrel {

namespace {

std::unique_ptr<std::uint8_t[]> NewPixels(int width, int height, std::size_t bytes) {
    try {
        // Not zero-filled: every caller draws or fills the whole surface, and touching
        // gigabytes of pages twice would cost seconds.
        return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    } catch (const std::bad_alloc&) {
        // The shift turns bytes into whole MiB, rounded down: 30000 x 20000 pixels take
        // 2,400,000,000 bytes, shown as 2288.
        throw AppError(error_number::kOutOfMemory, "Out of memory: a picture of " +
                                                       std::to_string(width) + " x " +
                                                       std::to_string(height) + " pixels needs " +
                                                       std::to_string(bytes >> 20) + " MiB.");
    }
}

}  // namespace

Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      stride_(static_cast<std::size_t>(width > 0 ? width : 0) * kBytesPerPixel),
      data_(nullptr) {
    // The stride was worked out before this test, which is why its initializer counts a negative
    // width as 0.
    if (width < 1 || height < 1) {
        throw AppError(error_number::kInvalidValue,
                       "A picture needs a width and a height of at least 1 pixel (asked for " +
                           std::to_string(width) + " x " + std::to_string(height) + ").");
    }
    pixels_ = NewPixels(width, height, SizeBytes());
    data_ = pixels_.get();
}

// Without `keep` the new block stays uninitialised, so the caller must write every pixel. The
// block is allocated first: if that throws, the surface still has its old pixels.
void Surface::OwnPixels(bool keep) {
    const std::size_t stride = static_cast<std::size_t>(width_) * kBytesPerPixel;
    auto pixels = NewPixels(width_, height_, stride * static_cast<std::size_t>(height_));
    for (int y = 0; keep && y < height_; ++y) {
        // Row by row, because a view's rows can lie further apart than its width: a part 100
        // pixels wide of a picture 1000 wide steps 4000 bytes in the source, 400 here.
        std::memcpy(pixels.get() + stride * static_cast<std::size_t>(y),
                    data_ + stride_ * static_cast<std::size_t>(y), stride);
    }
    pixels_ = std::move(pixels);
    // Only now, after the copy, may the memory that data_ pointed into go.
    owner_.reset();
    stride_ = stride;
    data_ = pixels_.get();
}

Surface::Surface(int width, int height, std::size_t stride, std::uint8_t* pixels,
                 std::shared_ptr<void> owner) noexcept
    : width_(width), height_(height), stride_(stride), owner_(std::move(owner)), data_(pixels) {}

Surface Surface::View(int width, int height, std::size_t stride, std::uint8_t* pixels,
                      std::shared_ptr<void> owner) {
    // The private constructor checks nothing, so the rules are kept here. A width of 10 needs a
    // stride of at least 40; 42 is refused, 44 passes.
    if (width < 1 || height < 1 || stride < static_cast<std::size_t>(width) * kBytesPerPixel ||
        stride % kBytesPerPixel != 0 || pixels == nullptr || owner == nullptr) {
        throw AppError(error_number::kInvalidValue,
                       "A view of a picture needs its pixels, their owner, sides of at least 1 "
                       "pixel and rows of whole pixels, 4 bytes each (asked for " +
                           std::to_string(width) + " x " + std::to_string(height) + ", " +
                           std::to_string(stride) + " bytes a row).");
    }
    return Surface(width, height, stride, pixels, std::move(owner));
}

Surface Surface::Part(Surface&& whole, int x, int y, int width, int height) {
    // Subtracting keeps x + width from overflowing. In a picture 100 wide, a part 30 wide may
    // start at 70 at most.
    if (x < 0 || y < 0 || width < 1 || height < 1 || x > whole.width_ - width ||
        y > whole.height_ - height) {
        throw AppError(error_number::kInvalidValue,
                       "The part " + std::to_string(width) + " x " + std::to_string(height) +
                           " at " + std::to_string(x) + ", " + std::to_string(y) +
                           " is not inside the picture of " + std::to_string(whole.width_) + " x " +
                           std::to_string(whole.height_) + ".");
    }
    // The whole picture becomes the view's owner, so all its memory stays allocated while the part
    // lives. A refused request throws before this and leaves `whole` untouched.
    auto owner = std::make_shared<Surface>(std::move(whole));
    const std::size_t stride = owner->stride_;
    // Only read through the view; a write takes a copy of its own first.
    auto* first = const_cast<std::uint8_t*>(std::as_const(*owner).Data()) +  // NOLINT
                  stride * static_cast<std::size_t>(y) +
                  static_cast<std::size_t>(x) * kBytesPerPixel;
    return Surface(width, height, stride, first, std::move(owner));
}

Surface::Surface(Surface&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      pixels_(std::move(other.pixels_)),
      owner_(std::move(other.owner_)),
      data_(std::exchange(other.data_, nullptr)) {}

Surface& Surface::operator=(Surface&& other) noexcept {
    // Assigning a surface to itself would otherwise free its pixels.
    if (this != &other) {
        // The old pixels go before the new ones are taken: a picture's memory is large.
        pixels_.reset();
        owner_.reset();
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
        pixels_ = std::move(other.pixels_);
        owner_ = std::move(other.owner_);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

Surface::~Surface() = default;

void Surface::Fill(std::uint32_t argb) {
    // The old pixels are about to be overwritten, so they are not copied.
    if (owner_) OwnPixels(false);
    // Little-endian 0xAARRGGBB is exactly the bytes B, G, R, A.
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(Row(y));
        std::fill(row, row + width_, argb);
    }
}

void Surface::CopyFrom(const Surface& source, int width, int height) {
    // Clipped to both surfaces; target pixels outside the copied area keep their values.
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
        // Output row 0 is the picture's row height - 1 - first_row: with height 100 and first_row
        // 10, that is row 89.
        const int y = height - 1 - (first_row + r);
        const std::uint8_t* in = source.Row(y);
        std::uint8_t* row = out + stride * static_cast<std::size_t>(r);
        // Four bytes a pixel go over at once; the fourth lands where the next pixel's first
        // byte goes, so only the last pixel of a row is copied byte by byte.
        int x = 0;
        // With width 4 the last copy here, at x = 2, writes bytes 6 to 9; one at x = 3 would reach
        // byte 12, beyond the row's 12 colour bytes.
        for (; x + 1 < width; ++x)
            std::memcpy(row + std::ptrdiff_t{3} * x, in + std::ptrdiff_t{4} * x, 4);
        for (; x < width; ++x) {
            row[3 * x + 0] = in[4 * x + 0];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        // Clears the padding after the colour bytes, which would otherwise keep whatever `out`
        // held.
        std::memset(row + pixel_bytes, 0, stride - pixel_bytes);
    }
}

}  // namespace vistrel
