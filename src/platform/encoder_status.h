#pragma once

#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace vistrel {

// Result of a picture encoder. The numbers are GDI+'s Status values, so that the image writer's
// error message ("Can not save image(GDI+ Error).:7") reads as it does in other tools.
enum class EncoderStatus : int {
    kOk = 0,
    kGenericError = 1,      // GDI+ GenericError: the encoder library failed for a reason of its own
    kInvalidParameter = 2,  // GDI+ InvalidParameter: an empty picture or one beyond the surface
    kOutOfMemory = 3,       // GDI+ OutOfMemory: the encoder's working memory could not be had
    kWin32Error = 7,        // GDI+ Win32Error: the file system failed (no folder, no right to
                            // write, disk full, the file could not replace the old one)
    kValueOverflow = 11,    // GDI+ ValueOverflow: larger than the format can hold (a JPEG side
                            // over 65,500 pixels)
};

constexpr int StatusNumber(EncoderStatus status) { return static_cast<int>(status); }

// Runs `encode(AtomicFile&)` into a new file at `path` and puts the file in place when it
// answers kOk; any other answer, and any failure, leave the folder as it was.
template <typename Encode>
EncoderStatus EncodeIntoFile(const std::string& path, Encode&& encode) {
    try {
        std::optional<AtomicFile> file;
        try {
            file.emplace(path);
        } catch (const std::system_error&) {
            return EncoderStatus::kWin32Error;
        }
        const EncoderStatus status = encode(*file);
        if (status != EncoderStatus::kOk) return status;
        try {
            file->Commit();
        } catch (const std::system_error&) {
            return EncoderStatus::kWin32Error;
        }
        return EncoderStatus::kOk;
    } catch (const std::bad_alloc&) {
        return EncoderStatus::kOutOfMemory;
    }
}

}  // namespace vistrel
