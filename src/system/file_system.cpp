#include "system/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vistrel {

namespace {

// The system calls would stop at a zero byte and look up a different, shorter path.
bool HoldsZeroByte(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

bool FolderExists(const std::string& path) noexcept {
    if (path.empty() || HoldsZeroByte(path)) return false;
    struct stat attributes = {};
    if (::stat(path.c_str(), &attributes) != 0) return false;
    return S_ISDIR(attributes.st_mode);
}

bool EntryExists(const std::string& path, std::error_code& error) noexcept {
    error.clear();
    if (HoldsZeroByte(path)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    struct stat attributes = {};
    if (::lstat(path.c_str(), &attributes) == 0) return true;
    const int failure = errno;
    // No entry, or a parent that is not a folder: nothing can be there.
    if (failure != ENOENT && failure != ENOTDIR) error.assign(failure, std::generic_category());
    return false;
}

std::size_t MaxNameBytes(const std::string& folder) noexcept {
    constexpr std::size_t kUsual = NAME_MAX;
    if (folder.empty() || HoldsZeroByte(folder)) return kUsual;
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kUsual;
}

std::size_t MaxPathBytes() noexcept { return PATH_MAX - 1; }

}  // namespace vistrel
