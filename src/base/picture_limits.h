#pragma once

#include <cstdint>

namespace vistrel {

// The most the browser engine draws at once: width x height x 4 bytes below 2 GiB. At 2 GiB and
// above its web process dies.
inline constexpr std::uint64_t kMaxDrawingBytes = std::uint64_t{1} << 31;

// Bytes a drawing needs in this process at its peak: the engine's drawing, used where it lies.
// Where it has to be downloaded, the download doubles that (see Browser::DrawingBytesPerPixel).
inline constexpr std::uint64_t kPeakBytesPerPixel = 4;

// Whether the engine can draw a picture of `width` x `height` pixels (both at least 1).
constexpr bool EngineCanDraw(std::int64_t width, std::int64_t height) {
    constexpr auto kLimit = static_cast<std::int64_t>(kMaxDrawingBytes);
    if (width < 1 || height < 1) return false;
    // Checked by division so that no product can overflow.
    return width <= kLimit / 4 / height && width * height * 4 < kLimit;
}

}  // namespace vistrel
