#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace vistrel {

// Where a finished file goes. A plain path replaces a file already there (only ever by a whole
// one). With `next_when_taken` set nothing is ever replaced: when the path is taken at the very
// moment the file is put in place (another program may have made that file while this one was
// written), it is asked for the path to try next, given the one found taken; it throws to give
// up.
struct FileTarget {
    // A path is a target of its own: implicit, so callers that replace pass a path as before.
    FileTarget(std::string target_path) : path(std::move(target_path)) {}
    FileTarget(const char* target_path) : path(target_path) {}

    std::string path;
    std::function<std::string(const std::string& taken)> next_when_taken;
};

// Writes a file so that no name ever shows an incomplete file: the bytes go to a file without a
// name in the target's folder (O_TMPFILE), which gets its name only once complete, so a failed
// write, an exception or the process being killed leaves the folder as it was. File systems
// without unnamed files get a hidden named file instead, removed again on failure.
//
// Every failure of the file system throws std::system_error carrying the errno value.
class AtomicFile {
public:
    // Creates the file in the folder of `target.path`. The new file gets the permissions of the
    // file it will replace, or the ordinary ones (0666 less the umask) when there is none or the
    // target keeps nothing (a new-file target, a symbolic link, which is replaced, not followed).
    explicit AtomicFile(FileTarget target);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. Small writes are gathered in a buffer of its own; large ones go straight
    // to the file.
    void Write(const void* data, std::size_t size);

    // Writes bytes at `offset` of the file, unbuffered, for files written in pieces at once:
    // several threads may call it together for ranges that do not overlap. Not to be mixed with
    // Write. A failure throws std::system_error as the others do but leaves LastError alone,
    // so threads failing together do not race on it.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) const;

    // Flushes the file and gives it its name: the target's path, or for a new-file target the
    // first free one of the paths it offers. After a failure here nothing has been put in place
    // or replaced, and the file is discarded by the destructor.
    void Commit();

    // The error of the last failure, for callers that learn of it only afterwards (an encoder
    // library's write callback); clear while nothing has failed.
    const std::error_code& LastError() const noexcept { return last_error_; }

    // The path the file is to have; once committed, the path it has.
    const std::string& TargetPath() const noexcept { return target_.path; }
    // True while the file being written has no name in the folder at all.
    bool Unnamed() const noexcept { return temporary_.empty(); }

private:
    [[noreturn]] void Fail(int error, const std::string& what);
    void Flush();
    void WriteToDescriptor(const std::uint8_t* data, std::size_t size);
    void CreateNamed();
    int PublishNew(const std::string& path);
    void PublishReplacing();
    void CloseChecked();

    FileTarget target_;
    std::string folder_;
    std::string temporary_;  // the hidden name, when the file system has no unnamed files
    int fd_ = -1;
    bool committed_ = false;
    std::error_code last_error_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
};

// The start of the hidden names that process `pid` of this machine gives the files it writes
// where the file system has no unnamed files: ".vistrel-<machine>-<pid>-". A process killed
// while it wrote leaves such a file behind; the name tells whose it was.
std::string HiddenNamePrefix(pid_t pid);

// Removes from `folder` the hidden files that processes of this machine which no longer run
// left behind. Only regular files under our own names go; entries are not followed (a link or
// a folder of that name stays), files of other machines (a shared network folder) and of living
// processes stay. Returns how many went; failures to read the folder or remove a file are
// skipped, as the files would only cost space.
int RemoveLeftoversOfEndedRuns(const std::string& folder) noexcept;

// Seams for tests of what other programs and other file systems do.
namespace atomic_file_seams {

// Called just before each attempt to give a finished file its name, with that name.
void SetBeforePublish(std::function<void(const std::string& path)> hook);
// Called while a file being replaced stands aside (where rename refuses any name that is there),
// with its name then.
void SetWhileAside(std::function<void(const std::string& aside)> hook);
// What the file system is taken to lack, so the ways around it can be tried on any.
struct MissingFeatures {
    bool unnamed_files = false;             // O_TMPFILE: files get a hidden name instead
    bool rename_without_replacing = false;  // RENAME_NOREPLACE: a hard link is made instead
    bool hard_links = false;                // and without those, the name is claimed first
    bool replacing_rename = false;          // rename refuses any name that is there (EEXIST)
};
void SetMissingFeatures(MissingFeatures missing);

}  // namespace atomic_file_seams

}  // namespace vistrel
