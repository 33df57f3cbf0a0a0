#include "encoders/bmp_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/app_error.h"
#include "base/text.h"

namespace vistrel {
namespace {

constexpr char kBmpFailure[] = "Can not save BMP image.:";

constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kInfoHeaderBytes = 40;
constexpr std::int64_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

// Rows are produced from the surface and written in blocks of about this size, so the file is
// written in large pieces while only one block a band is held beside the caller's surface; a
// block that fits a core's cache is still there when it is written.
constexpr std::int64_t kBlockBytes = std::int64_t{1024} * 1024;
// Larger pictures are cut into bands of rows, each converted and written in blocks by a thread
// of its own at its place in the file: reading the engine's memory (its page faults) and the
// conversion then run on several cores while the file system takes the other bands' blocks.
// A band is at least this large, so small pictures start no threads.
constexpr std::int64_t kMinBandBytes = std::int64_t{4} * 1024 * 1024;
constexpr unsigned kMaxBands = 4;

// The BMP info header (BITMAPINFOHEADER) as the file carries it.
struct BmpInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// The BMP file header (BITMAPFILEHEADER).
struct FileHeader {
    std::uint16_t bfType = 0;
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;
};

// Little-endian, field after field, no padding: the layout of the file, whatever the machine.
class HeaderBytes {
public:
    template <typename T>
    void Put(T value) {
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes_[size_++] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return size_; }

private:
    std::array<std::uint8_t, kHeaderBytes> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace

void WriteBmp(const FileTarget& path, const Surface& surface, std::int32_t width,
              std::int32_t height) {
    const std::int64_t stride = Bgr24Stride(width);
    const std::int64_t image_size = stride * height;
    // The header's sizes are read as signed 32-bit numbers by many programs.
    if (image_size + kHeaderBytes > std::numeric_limits<std::int32_t>::max()) {
        throw AppError(error_number::kNumberTooLarge,
                       "Can not save a BMP image of " + PixelsText(width, height) + ": its " +
                           std::to_string(image_size + kHeaderBytes) +
                           " bytes are more than a BMP file can describe (2 GiB).");
    }

    BmpInfoHeader info;
    info.biSize = static_cast<std::uint32_t>(kInfoHeaderBytes);
    info.biWidth = width;
    info.biHeight = height;  // positive: bottom row first
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = 0;  // BI_RGB
    info.biSizeImage = static_cast<std::uint32_t>(image_size);

    FileHeader file_header;
    file_header.bfType = 0x4D42;  // "BM"
    file_header.bfSize = static_cast<std::uint32_t>(image_size + kHeaderBytes);
    file_header.bfOffBits = static_cast<std::uint32_t>(kHeaderBytes);

    HeaderBytes header;
    header.Put(file_header.bfType);
    header.Put(file_header.bfSize);
    header.Put(file_header.bfReserved1);
    header.Put(file_header.bfReserved2);
    header.Put(file_header.bfOffBits);
    header.Put(info.biSize);
    header.Put(info.biWidth);
    header.Put(info.biHeight);
    header.Put(info.biPlanes);
    header.Put(info.biBitCount);
    header.Put(info.biCompression);
    header.Put(info.biSizeImage);
    header.Put(info.biXPelsPerMeter);
    header.Put(info.biYPelsPerMeter);
    header.Put(info.biClrUsed);
    header.Put(info.biClrImportant);

    const int rows_per_block =
        static_cast<int>(std::clamp<std::int64_t>(kBlockBytes / stride, 1, height));
    const unsigned bands = static_cast<unsigned>(std::clamp<std::int64_t>(
        image_size / kMinBandBytes, 1,
        std::min<unsigned>(kMaxBands, std::max(2u, std::thread::hardware_concurrency()))));
    // One block a band, converted into and written again and again.
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks(bands);
    try {
        for (auto& block : blocks) {
            block = std::make_unique_for_overwrite<std::uint8_t[]>(
                static_cast<std::size_t>(stride * rows_per_block));
        }
    } catch (const std::bad_alloc&) {
        throw AppError(error_number::kOutOfMemory,
                       "Out of memory: no room for the rows of a BMP image of " +
                           PixelsText(width, height) + ".");
    }

    // The status of the encoders' steps, which a BMP never runs: always 0 here.
    constexpr int kStatus = 0;
    try {
        AtomicFile file(path);
        file.WriteAt(0, header.Data(), header.Size());
        // Whole blocks a band; the last band takes what is left.
        const int band_rows = (height / static_cast<int>(bands) + rows_per_block - 1) /
                              rows_per_block * rows_per_block;
        std::vector<std::exception_ptr> failures(bands);
        std::atomic<bool> failed{false};
        {
            std::vector<std::jthread> threads;
            threads.reserve(bands);
            for (unsigned band = 0; band < bands; ++band) {
                threads.emplace_back([&, band] {
                    const int begin = static_cast<int>(band) * band_rows;
                    const int end =
                        band + 1 == bands ? height : std::min(height, begin + band_rows);
                    std::uint8_t* block = blocks[band].get();
                    try {
                        for (int first = begin; first < end && !failed; first += rows_per_block) {
                            const int rows = std::min(rows_per_block, end - first);
                            ReadBottomUpBgr24(surface, width, height, first, rows, block);
                            file.WriteAt(static_cast<std::uint64_t>(kHeaderBytes + stride * first),
                                         block, static_cast<std::size_t>(stride * rows));
                        }
                    } catch (...) {
                        failures[band] = std::current_exception();
                        failed = true;
                    }
                });
            }
        }
        for (const auto& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        file.Commit();
    } catch (const std::system_error& error) {
        throw AppError(error_number::kImageNotSaved, kBmpFailure + std::to_string(kStatus),
                       SystemCause(error.code(), path.path));
    }
}

}  // namespace vistrel
