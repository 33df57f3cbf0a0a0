#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace vistrel {

// Writes a file so that its path only ever shows a complete file: the bytes go to a temporary
// file in the target's folder, and Commit() renames that over the target. Until then an
// existing target stays as it was; if the object goes without a commit (a failed write, an
// exception), the temporary file is removed, leaving the folder as it found it.
//
// Every failure of the file system throws std::system_error carrying the errno value.
class AtomicFile {
public:
    // Creates the temporary file beside `target_path`. The new file gets the permissions of the
    // file it will replace, or the ordinary ones (0666 less the umask) when there is none.
    explicit AtomicFile(std::string target_path);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. Small writes are gathered in a buffer of its own; large ones go straight
    // to the file.
    void Write(const void* data, std::size_t size);

    // Flushes, closes and renames the temporary file over the target. After a failure here the
    // target is still the old file and the temporary file is removed by the destructor.
    void Commit();

    // The error of the last failure, for callers that learn of it only afterwards (an encoder
    // library's write callback); clear while nothing has failed.
    const std::error_code& LastError() const noexcept { return last_error_; }

    const std::string& TargetPath() const noexcept { return target_; }
    const std::string& TemporaryPath() const noexcept { return temporary_; }

private:
    [[noreturn]] void Fail(int error, const std::string& what);
    void Flush();
    void WriteToDescriptor(const std::uint8_t* data, std::size_t size);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::error_code last_error_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
};

}  // namespace vistrel
