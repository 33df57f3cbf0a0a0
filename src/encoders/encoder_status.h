#pragma once

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "base/app_error.h"
#include "system/atomic_file.h"

namespace vistrel {

// Status of a picture encoder. The numbers are part of the image writer's failure text
// ("Can not save image(GDI+ Error).:7"), so they stay as they are.
enum class EncoderStatus : int {
    kOk = 0,
    kEncoderFailed = 1,     // the encoder library failed for a reason of its own
    kInvalidParameter = 2,  // an empty picture, one beyond the surface, a setting out of range
    kOutOfMemory = 3,       // the encoder's working memory could not be had
    kFileSystemFailed = 7,  // the file system failed (no folder, no right to write, disk full,
                            // the file could not replace the old one)
    kTooLarge = 11,         // larger than the format can hold (a JPEG side over 65,500 pixels)
};

constexpr int StatusNumber(EncoderStatus status) { return static_cast<int>(status); }

// What an encoder gives back: its status and, when the file system failed, the system's words
// for it with the file's path.
struct EncodeResult {
    // Implicit: an encoder's steps answer with a bare status.
    EncodeResult(EncoderStatus s = EncoderStatus::kOk, std::string c = {})  // NOLINT
        : status(s), cause(std::move(c)) {}

    EncoderStatus status;
    std::string cause;

    friend bool operator==(const EncodeResult& result, EncoderStatus s) {
        return result.status == s;
    }
    friend std::ostream& operator<<(std::ostream& out, const EncodeResult& result) {
        out << "status " << StatusNumber(result.status);
        if (!result.cause.empty()) out << " (" << result.cause << ")";
        return out;
    }
};

// Runs `encode(AtomicFile&)` into a new file for `path` and puts the file in place when it
// answers kOk; any other answer, and any failure, leave the folder as it was. A failure of the
// file system comes back as kFileSystemFailed with its cause. A new-file target that gives up
// finding a free name throws what it throws.
template <typename Encode>
EncodeResult EncodeIntoFile(const FileTarget& path, Encode&& encode) {
    const auto file_failure = [&path](const std::error_code& error) {
        return EncodeResult(EncoderStatus::kFileSystemFailed, SystemCause(error, path.path));
    };
    try {
        std::optional<AtomicFile> file;
        try {
            file.emplace(path);
        } catch (const std::system_error& e) {
            return file_failure(e.code());
        }
        EncodeResult result = encode(*file);
        if (result.status == EncoderStatus::kFileSystemFailed && result.cause.empty() &&
            file->LastError()) {
            return file_failure(file->LastError());
        }
        if (result.status != EncoderStatus::kOk) return result;
        try {
            file->Commit();
        } catch (const std::system_error& e) {
            // The name it was last to be given, which may be a later one than the first tried.
            return EncodeResult(EncoderStatus::kFileSystemFailed,
                                SystemCause(e.code(), file->TargetPath()));
        }
        return {};
    } catch (const std::bad_alloc&) {
        return EncoderStatus::kOutOfMemory;
    }
}

}  // namespace vistrel
