#pragma once

#include <cstdint>

#include "base/surface.h"
#include "system/atomic_file.h"

namespace vistrel {

// Writes the rectangle (0, 0, width, height) of `surface` as a 24-bit bottom-up BMP at `path`,
// the file appearing only when complete. Larger pictures are converted and written in bands, a
// thread each.
//
// Throws AppError: 6 for a picture whose size a BMP header cannot describe (2 GiB), before
// anything is written; 7 when no rows fit in memory; 5 "Can not save BMP image.:0" with the file
// system's cause when the file cannot be written.
void WriteBmp(const FileTarget& path, const Surface& surface, std::int32_t width,
              std::int32_t height);

}  // namespace vistrel
