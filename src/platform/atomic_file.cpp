#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace vistrel {
namespace {

// Large enough that encoders' small pieces (chunk headers, checksums) cost no system call each,
// small enough not to matter beside a picture.
constexpr std::size_t kBufferBytes = 256 * 1024;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

}  // namespace

void AtomicFile::Fail(int error, const std::string& what) {
    last_error_.assign(error, std::generic_category());
    throw std::system_error(last_error_, what);
}

AtomicFile::AtomicFile(std::string target_path) : target_(std::move(target_path)) {
    // Without O_CREAT's mode the file would get mkstemp's 0600; an existing file keeps its own.
    mode_t mode = 0666;
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    }

    // A hidden name of fixed length, so a long target name cannot push it over NAME_MAX.
    const std::string folder = FolderOf(target_);
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".vistrel-";
        for (int i = 0; i < 10; ++i) name += kDigits[random() % 36];
        name += ".tmp";
        const std::string candidate = folder + name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
            break;
        }
        if (errno != EEXIST) Fail(errno, "Can not create a file in the folder of " + target_);
    }
    if (fd_ < 0) Fail(EEXIST, "Can not create a file in the folder of " + target_);

    // The umask applied at creation; an existing file's mode is taken as it is.
    if (mode != 0666 && ::fchmod(fd_, mode) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
        Fail(error, "Can not set the permissions of " + temporary_);
    }
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffered_ + size <= kBufferBytes) {
        std::memcpy(buffer_.get() + buffered_, bytes, size);
        buffered_ += size;
        return;
    }
    Flush();
    if (size >= kBufferBytes) {
        WriteToDescriptor(bytes, size);
    } else {
        std::memcpy(buffer_.get(), bytes, size);
        buffered_ = size;
    }
}

void AtomicFile::Flush() {
    if (buffered_ == 0) return;
    WriteToDescriptor(buffer_.get(), buffered_);
    buffered_ = 0;
}

void AtomicFile::WriteToDescriptor(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0) Fail(EBADF, "The file " + temporary_ + " is closed");
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "Can not write " + temporary_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicFile::Commit() {
    Flush();
    const int fd = std::exchange(fd_, -1);
    // Some file systems (NFS, full disks with delayed allocation) report write errors only here.
    // No fsync: the fault this guards against is a failed write, not a power cut, and syncing
    // pictures of hundreds of megabytes would multiply the time of every save (ext4 and btrfs
    // already write a file's data before a rename that replaces another file).
    if (::close(fd) != 0) Fail(errno, "Can not write " + temporary_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(errno, "Can not replace " + target_);
    }
    committed_ = true;
}

}  // namespace vistrel
