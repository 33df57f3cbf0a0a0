#include "system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "system/descendant_processes.h"

namespace vistrel {
namespace {

// Large enough that encoders' small pieces (chunk headers, checksums) cost no system call each,
// small enough not to matter beside a picture.
constexpr std::size_t kBufferBytes = std::size_t{256} * 1024;

std::function<void(const std::string&)>& WhileAsideHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(const std::string&)>& BeforePublishHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

atomic_file_seams::MissingFeatures& Missing() {
    static atomic_file_seams::MissingFeatures missing;
    return missing;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

constexpr char kHiddenStart[] = ".vistrel-";
constexpr char kHiddenEnd[] = ".tmp";
// The old file stepping aside for its replacement: never taken for a leftover, since a run killed
// in that instant leaves the only copy of the old picture under this name.
constexpr char kAsideEnd[] = ".old";

// Eight hex digits for this machine, from its host name: processes of another machine that
// writes the same network folder are not ours to judge.
const std::string& MachineTag() {
    static const std::string tag = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* c = host; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        char text[9];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return tag;
}

// A hidden name of bounded length, so a long target name cannot push it over NAME_MAX.
std::string HiddenName(const std::string& folder, const char* end = kHiddenEnd) {
    static thread_local std::mt19937 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder + HiddenNamePrefix(::getpid());
    for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
    return name + end;
}

// The process id in a hidden name of this machine's, or 0 for any other name.
pid_t WriterOfHiddenName(std::string_view name) {
    const std::string start = kHiddenStart + MachineTag() + "-";
    if (!name.starts_with(start) || !name.ends_with(kHiddenEnd)) return 0;
    name.remove_prefix(start.size());
    long long pid = 0;
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10) {
        pid = pid * 10 + (name[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
    return static_cast<pid_t>(pid);
}

// The answers of a file system that does not have the operation at all.
bool Unsupported(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EPERM;
}

// Gives the unnamed file open at `fd` the name `path`; 0 or the errno value. Fails with EEXIST
// when anything is there.
int LinkUnnamed(int fd, const std::string& path) {
    // Through /proc any process may do it; AT_EMPTY_PATH is for where /proc is not mounted (it
    // needs a privilege on older kernels).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int through_proc = errno;
    if (through_proc == EEXIST) return EEXIST;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const int direct = errno;
    if (direct == EEXIST) return EEXIST;
    return through_proc == ENOENT ? direct : through_proc;
}

// Moves the named file `from` to `to` unless something is at `to`; 0 or the errno value, EEXIST
// when `to` is taken. Each way is tried only where the file system lacks the one before.
// rename(2), or as a file system behaves whose rename refuses a name that is there.
int Rename(const std::string& from, const std::string& to) {
    struct stat st = {};
    if (Missing().replacing_rename && ::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
    int error = EINVAL;
    if (!Missing().rename_without_replacing) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        error = errno;
        if (!Unsupported(error)) return error;
    }

    if (!Missing().hard_links) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        error = errno;
        if (!Unsupported(error)) return error;
    }

    // Neither: claim the name with a file of our own, then replace only that claim.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    ::close(claim);
    error = Rename(from, to);
    if (error == 0) return 0;
    ::unlink(to.c_str());
    // A file system that refuses to rename over any name (FAT through FUSE) refused our claim
    // too; there a plain rename replaces nothing, which is all that is wanted.
    if (error == EEXIST) return Rename(from, to);
    return error;
}

}  // namespace

std::string HiddenNamePrefix(pid_t pid) {
    return kHiddenStart + MachineTag() + "-" + std::to_string(pid) + "-";
}

int RemoveLeftoversOfEndedRuns(const std::string& folder) noexcept {
    try {
        const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0) return 0;
        // The listing owns the folder's descriptor from here on.
        const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(folder_fd), &::closedir);
        if (!entries) {
            ::close(folder_fd);
            return 0;
        }
        int removed = 0;
        while (const dirent* entry = ::readdir(entries.get())) {
            const pid_t writer = WriterOfHiddenName(entry->d_name);
            if (writer == 0 || writer == ::getpid() || ProcessRuns(writer)) continue;
            // Looked at, not followed: only a plain file of that name is ours.
            struct stat st = {};
            if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode)) {
                continue;
            }
            if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
        }
        return removed;
    } catch (...) {
        // Out of memory for a name: the leftovers wait for the next time.
        return 0;
    }
}

namespace atomic_file_seams {

void SetBeforePublish(std::function<void(const std::string& path)> hook) {
    BeforePublishHook() = std::move(hook);
}

void SetWhileAside(std::function<void(const std::string& aside)> hook) {
    WhileAsideHook() = std::move(hook);
}

void SetMissingFeatures(MissingFeatures missing) { Missing() = missing; }

}  // namespace atomic_file_seams

void AtomicFile::Fail(int error, const std::string& what) {
    last_error_.assign(error, std::generic_category());
    throw std::system_error(last_error_, what);
}

AtomicFile::AtomicFile(FileTarget target)
    : target_(std::move(target)), folder_(FolderOf(target_.path)) {
    // The file to be replaced keeps its permissions; a symbolic link is replaced, so its target's
    // do not count.
    mode_t mode = 0666;
    struct stat existing = {};
    if (!target_.next_when_taken && ::lstat(target_.path.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    }

    if (!Missing().unnamed_files) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            // Old kernels read O_TMPFILE as a request to open the folder itself.
            if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
                Fail(error, "Can not create a file in the folder of " + target_.path);
            }
        }
    }
    if (fd_ < 0) CreateNamed();

    // The umask applied at creation; an existing file's mode is taken as it is.
    if (mode != 0666 && ::fchmod(fd_, mode) != 0) {
        const int error = errno;
        ::close(std::exchange(fd_, -1));
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        Fail(error, "Can not set the permissions of a new file in " + folder_);
    }
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
}

void AtomicFile::CreateNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = HiddenName(folder_);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST) {
            Fail(errno, "Can not create a file in the folder of " + target_.path);
        }
    }
    Fail(EEXIST, "Can not create a file in the folder of " + target_.path);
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
    if (fd_ < 0) Fail(EBADF, "The file for " + target_.path + " is closed");
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "Can not write the file for " + target_.path);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(),
                                    "Can not write the file for " + target_.path);
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicFile::CloseChecked() {
    // Some file systems (NFS, full disks with delayed allocation) report write errors only here.
    // No fsync: the fault this guards against is a failed write, not a power cut, and syncing
    // pictures of hundreds of megabytes would multiply the time of every save.
    if (::close(std::exchange(fd_, -1)) != 0) {
        Fail(errno, "Can not write the file for " + target_.path);
    }
}

int AtomicFile::PublishNew(const std::string& path) {
    if (BeforePublishHook()) BeforePublishHook()(path);
    return temporary_.empty() ? LinkUnnamed(fd_, path) : MoveWithoutReplacing(temporary_, path);
}

void AtomicFile::PublishReplacing() {
    if (BeforePublishHook()) BeforePublishHook()(target_.path);
    if (temporary_.empty()) {
        // Where nothing is in the way the unnamed file gets the target's name directly.
        const int error = LinkUnnamed(fd_, target_.path);
        if (error == 0) return;
        if (error != EEXIST) Fail(error, "Can not put the file in place as " + target_.path);
        // An unnamed file cannot be renamed over another: it gets a hidden name first, which it
        // has only once it is whole, and only for the moment before the rename.
        std::string hidden;
        for (int attempt = 0;; ++attempt) {
            hidden = HiddenName(folder_);
            const int link_error = LinkUnnamed(fd_, hidden);
            if (link_error == 0) break;
            if (link_error != EEXIST || attempt == 100) {
                Fail(link_error, "Can not give a name to the file for " + target_.path);
            }
        }
        temporary_ = hidden;
        // Closed before the old file goes: a late write error must leave the old file in place,
        // never take both.
        CloseChecked();
    }
    int error = Rename(temporary_, target_.path);
    struct stat in_the_way = {};
    if (error == EEXIST && ::lstat(target_.path.c_str(), &in_the_way) == 0 &&
        S_ISDIR(in_the_way.st_mode)) {
        error = EISDIR;  // as a rename that may replace says of a folder
    }
    if (error == EEXIST) {
        // A rename that refuses any name there: the old file steps aside under a hidden name of
        // ours and comes back should the new one not take its place.
        const std::string aside = HiddenName(folder_, kAsideEnd);
        error = Rename(target_.path, aside);
        if (error == 0) {
            if (WhileAsideHook()) WhileAsideHook()(aside);
            error = Rename(temporary_, target_.path);
            if (error == 0) {
                ::unlink(aside.c_str());
            } else {
                Rename(aside, target_.path);
            }
        }
    }
    if (error != 0) Fail(error, "Can not replace " + target_.path);
}

void AtomicFile::Commit() {
    Flush();
    // A named file is closed first, so a late write error keeps it from being put in place.
    if (!temporary_.empty()) CloseChecked();

    if (!target_.next_when_taken) {
        PublishReplacing();
    } else {
        while (true) {
            const int error = PublishNew(target_.path);
            if (error == 0) break;
            if (error != EEXIST) {
                Fail(error, "Can not put the file in place as " + target_.path);
            }
            std::string next = target_.next_when_taken(target_.path);
            // A name said to be taken that the chooser gives again would be tried for ever.
            if (next == target_.path) Fail(EEXIST, "Can not put the file in place as " + next);
            target_.path = std::move(next);
        }
    }
    committed_ = true;
    if (fd_ >= 0) {
        try {
            CloseChecked();
        } catch (...) {
            ::unlink(target_.path.c_str());
            throw;
        }
    }
}

}  // namespace vistrel
