#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace vistrel::testing {

// A folder on a FAT file system, which has neither unnamed files nor hard links: an image made by
// mkfs.vfat, mounted by the kernel on a loop device where it has FAT, else through FUSE by
// fusefat. The mount is made in a mount namespace that the calling thread enters for good, so
// that only it and the processes it starts from then on see it (a test process runs one test);
// it is unmounted when the object goes. Needs root.
class FatFolder {
    struct Key {};

public:
    // The image is made at `image`, the file system mounted at `folder` (made when missing).
    // Empty where it cannot be done here, `why_not` then saying why.
    static std::unique_ptr<FatFolder> Mount(const std::filesystem::path& image,
                                            const std::filesystem::path& folder,
                                            std::string* why_not);
    FatFolder(Key /*made by Mount*/, std::filesystem::path folder, std::string how, pid_t daemon)
        : folder_(std::move(folder)), how_(std::move(how)), daemon_(daemon) {}
    ~FatFolder();
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    std::string Path() const { return folder_.string(); }
    // "vfat on a loop device" or "fusefat".
    const std::string& How() const { return how_; }

private:
    std::filesystem::path folder_;
    std::string how_;
    pid_t daemon_;  // fusefat's process, or -1 for the kernel's own mount
};

}  // namespace vistrel::testing
