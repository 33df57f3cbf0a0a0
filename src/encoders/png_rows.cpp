/*
 * Turns B, G, R, A rows into PNG's filtered RGB rows, each led by its filter type byte. Filter
 * converts the row before its range, then converts each row, has FilterOne filter it against the
 * one above and swaps the two buffers. FilterOne uses a fixed filter, a quick look for runs of
 * colour, or a trial of all five. The row buffers are reused, so a RowFilter serves one thread at
 * a time.
 */
#include "encoders/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vistrel {

// Stops as soon as the answer is certain. With width 10, 3 pixels must equal their left neighbour;
// if none has by x = 7, the 2 left cannot be enough and the answer is false. A single pixel has no
// neighbour and counts as runs.
bool IsMostlyRuns(const std::uint8_t* bgra, int width) {
    if (width < 2) return true;
    const int needed = (width + 3) / 4;
    int same = 0;
    std::uint32_t left;
    // memcpy reads the pixel as one word without asking for an aligned address.
    std::memcpy(&left, bgra, 4);
    for (int x = 1; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, bgra + std::ptrdiff_t{4} * x, 4);
        same += ((pixel ^ left) & 0x00FFFFFFu) == 0;  // blue, green, red; not the fourth byte
        left = pixel;
        if (same >= needed) return true;
        if (same + (width - 1 - x) < needed) return false;
    }
    return same >= needed;
}

namespace {

// One row converted to R, G, B.
void ToRgb(const std::uint8_t* bgra, int width, std::uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        rgb[3 * x + 0] = bgra[4 * x + 2];
        rgb[3 * x + 1] = bgra[4 * x + 1];
        rgb[3 * x + 2] = bgra[4 * x + 0];
    }
}

// Picks whichever of left, above and upper left is nearest to a + b - c. For 10, 20 and 12 that is
// 18, so 20 is taken. Ties must go to a, then b, as the decoder repeats the same choice.
std::uint8_t PaethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Filters `row` (RGB, `n` bytes) against `above` (the row before, zeros for the first) with
// the PNG filter `type` into out[0] (the type byte) and out[1..n].
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
               std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(type);
    std::uint8_t* o = out + 1;
    switch (type) {
        case 0:
            std::memcpy(o, row, n);
            break;
        case 1:
            // The first pixel has no left neighbour, which PNG takes as zero.
            for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i) o[i] = row[i];
            // Differences wrap at 256: 5 - 250 is stored as 11, and the decoder's 250 + 11 wraps
            // back to 5.
            for (std::size_t i = 3; i < n; ++i) o[i] = row[i] - row[i - 3];
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) o[i] = row[i] - above[i];
            break;
        case 3:
            for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i) {
                o[i] = row[i] - (above[i] >> 1);
            }
            // The sum is an int and cannot overflow a byte: 200 and 100 average to 150.
            for (std::size_t i = 3; i < n; ++i) o[i] = row[i] - ((row[i - 3] + above[i]) >> 1);
            break;
        default:
            // With left and upper left zero, the Paeth predictor is the byte above.
            for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i) o[i] = row[i] - above[i];
            for (std::size_t i = 3; i < n; ++i) {
                o[i] = row[i] - PaethPredictor(row[i - 3], above[i], above[i - 3]);
            }
            break;
    }
}

// Byte 250 counts as 6 and byte 128 as 128; the type byte is left out by the caller.
std::uint64_t SumOfAbsolutes(const std::uint8_t* filtered, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A filtered byte counts as a signed difference.
        const int v = filtered[i] < 128 ? filtered[i] : filtered[i] - 256;
        sum += static_cast<std::uint64_t>(v < 0 ? -v : v);
    }
    return sum;
}

}  // namespace

namespace detail {

void RowFilter::Filter(int first, int last, std::uint8_t* out) {
    // The neighbour is the unfiltered row even when it belongs to another range, so the result
    // does not depend on where the picture is cut.
    if (first > 0) {
        ToRgb(source_.Row(first - 1), width_, above_.data());
    } else {
        std::fill(above_.begin(), above_.end(), std::uint8_t{0});
    }
    for (int y = first; y < last; ++y) {
        const std::uint8_t* bgra = source_.Row(y);
        ToRgb(bgra, width_, row_.data());
        FilterOne(bgra, out);
        out += RowBytes();
        // The row just converted becomes the one above without a copy; the other buffer is
        // overwritten next.
        std::swap(above_, row_);
    }
}

void RowFilter::FilterOne(const std::uint8_t* bgra, std::uint8_t* out) {
    switch (filter_) {
        case PngFilter::kNone:
        case PngFilter::kSub:
        case PngFilter::kUp:
        case PngFilter::kAverage:
        case PngFilter::kPaeth:
            // The cast needs kNone to kPaeth to stay in the order of PNG's filter types 0 to 4.
            FilterRow(static_cast<int>(filter_), row_.data(), above_.data(), rgb_bytes_, out);
            return;
        case PngFilter::kNoneOrSub:
            FilterRow(IsMostlyRuns(bgra, width_) ? 0 : 1, row_.data(), above_.data(), rgb_bytes_,
                      out);
            return;
        case PngFilter::kAdaptive: {
            std::uint64_t best = UINT64_MAX;
            for (int type = 0; type < 5; ++type) {
                FilterRow(type, row_.data(), above_.data(), rgb_bytes_, trial_.data());
                const std::uint64_t sum = SumOfAbsolutes(trial_.data() + 1, rgb_bytes_);
                // The first type always beats the starting maximum, so `out` is always filled; on
                // a tie the lower type stays.
                if (sum < best) {
                    best = sum;
                    std::memcpy(out, trial_.data(), RowBytes());
                }
            }
            return;
        }
    }
}

}  // namespace detail
}  // namespace vistrel
