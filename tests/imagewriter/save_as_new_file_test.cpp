// The image writer against other programs and the system: a file made under the picture's name
// while it is written, the process killed in the middle, a file system that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "base/surface.h"
#include "capture/output_naming.h"
#include "imagewriter/save_as_image.h"
#include "support/decoded_picture.h"
#include "support/temp_dir.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

// The format a test's file is named for.
PictureFormat FormatNamed(const std::string& path) {
    return FormatOfExtension(path.substr(path.rfind('.'))).value();
}

namespace fs = std::filesystem;
using testing::DecodePicture;
using testing::FolderEntries;
using testing::MakeNoiseSurface;
using testing::MakeTestSurface;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Runs `hook` just before every attempt to name a finished file, for as long as it lives.
class BeforePublish {
public:
    explicit BeforePublish(std::function<void(const std::string&)> hook) {
        atomic_file_seams::SetBeforePublish(std::move(hook));
    }
    ~BeforePublish() { atomic_file_seams::SetBeforePublish({}); }
};

// Sends new files the way of file systems without unnamed files, for as long as it lives.
class WithoutUnnamedFiles {
public:
    explicit WithoutUnnamedFiles(bool on) {
        atomic_file_seams::SetMissingFeatures({.unnamed_files = on});
    }
    ~WithoutUnnamedFiles() { atomic_file_seams::SetMissingFeatures({}); }
};

void ExpectSamePicture(const std::string& path, const Surface& surface) {
    std::string error;
    const auto decoded = DecodePicture(path, &error);
    ASSERT_TRUE(decoded) << path << ": " << error;
    EXPECT_EQ(decoded->width, surface.Width());
    EXPECT_EQ(decoded->height, surface.Height());
    if (path.ends_with(".JPG")) {
        EXPECT_LT(testing::MeanAbsoluteError(*decoded, surface), 8.0);
    } else {
        EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
    }
}

struct RaceCase {
    const char* extension;
    bool unnamed_files;
    // Picture files already in the folder.
    std::vector<std::string> present;
    std::int16_t fcopy;
    // What the other program makes, under the name the picture is about to get.
    std::string made_meanwhile;
    std::string picture;
    std::int16_t next_fcopy;
};

// Another program (or a second window) makes a file under the chosen name while the picture is
// written: that file stays as it is and the picture lands whole under the next free numbered
// name, with FCopy following it.
TEST(SaveAsNewFileTest, NameTakenWhileThePictureIsWrittenGivesTheNextNumberedName) {
    const std::vector<RaceCase> cases = {
        {".BMP", true, {}, 4, "Page.BMP", "Page (4).BMP", 5},
        {".JPG", true, {}, 4, "Page.JPG", "Page (4).JPG", 5},
        {".PNG", true, {}, 4, "Page.PNG", "Page (4).PNG", 5},
        {".BMP", true, {"Page.BMP"}, 1, "Page (1).BMP", "Page (2).BMP", 3},
        {".PNG", true, {"Page.PNG", "Page (2).PNG"}, 1, "Page (1).PNG", "Page (3).PNG", 4},
        {".BMP", false, {}, 0, "Page.BMP", "Page (0).BMP", 1},
        {".JPG", false, {"Page.JPG"}, 7, "Page (7).JPG", "Page (8).JPG", 9},
        {".PNG", false, {}, 0, "Page.PNG", "Page (0).PNG", 1},
    };
    const Surface surface = MakeTestSurface(320, 2400, 3);
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.unnamed_files ? " unnamed" : " hidden name") +
                     " against " + c.made_meanwhile);
        TempDir dir;
        const std::string folder = dir.Path().string() + "/";
        for (const std::string& name : c.present) WriteFileBytes(dir.Path() / name, "earlier");
        WithoutUnnamedFiles route(!c.unnamed_files);
        std::vector<std::string> attempts;
        BeforePublish hook([&](const std::string& path) {
            attempts.push_back(fs::path(path).filename().string());
            if (attempts.size() == 1) WriteFileBytes(path, "the other program's file");
        });

        const OutputName name =
            SaveUnderFreeName(folder, "Page", c.extension, c.fcopy, [&](const FileTarget& target) {
                SaveAsImage(FormatNamed(target.path), target, surface, surface.Width(),
                            surface.Height(), 90);
            });

        EXPECT_EQ(attempts, (std::vector<std::string>{c.made_meanwhile, c.picture}));
        EXPECT_EQ(name.path, folder + c.picture);
        EXPECT_EQ(name.next_fcopy, c.next_fcopy);
        EXPECT_EQ(ReadFileBytes(dir.Path() / c.made_meanwhile), "the other program's file");
        for (const std::string& present : c.present) {
            EXPECT_EQ(ReadFileBytes(dir.Path() / present), "earlier") << present;
        }
        ExpectSamePicture(folder + c.picture, surface);
        std::vector<std::string> expected = c.present;
        expected.push_back(c.made_meanwhile);
        expected.push_back(c.picture);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(dir.Path()), expected);
    }
}

// SaveAsImage given a path that exists replaces that file, as it always has, and still only by
// a whole picture: the old file is there, unchanged, until the new one takes its place.
TEST(SaveAsNewFileTest, PathGivenToTheWriterIsStillReplacedWhole) {
    const Surface surface = MakeTestSurface(64, 48, 2);
    for (const bool unnamed_files : {true, false}) {
        for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
            SCOPED_TRACE(name + (unnamed_files ? " unnamed" : " hidden name"));
            TempDir dir;
            WithoutUnnamedFiles route(!unnamed_files);
            WriteFileBytes(dir.Path() / name, "old picture");
            std::optional<std::string> seen_before_replacing;
            BeforePublish hook(
                [&](const std::string& path) { seen_before_replacing = ReadFileBytes(path); });
            SaveAsImage(FormatNamed(name), dir.File(name), surface, 64, 48, 100);
            EXPECT_EQ(seen_before_replacing, "old picture");
            EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
            auto decoded = DecodePicture(dir.File(name));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->width, 64);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Killed while writing

// The size of the largest file of `pid` that has no name yet (an O_TMPFILE file shows in
// /proc as "<folder>/#<inode> (deleted)"); empty when it has none open in `folder`.
std::optional<std::uintmax_t> UnnamedFileSize(pid_t pid, const std::string& folder) {
    std::error_code error;
    std::optional<std::uintmax_t> size;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code link_error;
        const std::string target = fs::read_symlink(entry.path(), link_error).string();
        if (link_error || !target.starts_with(folder + "/#")) continue;
        const auto bytes = fs::file_size(entry.path(), link_error);
        if (!link_error) size = std::max(size.value_or(0), bytes);
    }
    return size;
}

// A child process, killed and reaped at the end whatever happens to the test.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Sends the signal and waits for the child's end; its status.
    int KillWith(int signal_number) {
        ::kill(pid_, signal_number);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

struct KillCase {
    int signal_number;
    const char* name;
    // Killed when the picture is whole but not yet named, or in the middle of writing it.
    bool when_whole;
};

// A picture that has not got its name yet has no name at all: killing the program at any
// moment of the write leaves nothing in the folder, not even a hidden file.
TEST(SaveAsNewFileTest, ProcessKilledDuringTheWriteLeavesNoFile) {
    const std::vector<KillCase> cases = {
        {SIGKILL, "page.bmp", true},  {SIGTERM, "page.jpg", true},  {SIGKILL, "page.png", true},
        {SIGKILL, "page.bmp", false}, {SIGTERM, "page.bmp", false}, {SIGHUP, "page.bmp", false},
    };
    // About 180 MB of BMP, written block by block: long enough to be caught in the middle. A
    // blank PNG of that size is encoded on all cores faster than the test can look at it.
    constexpr int kWidth = 3000;
    constexpr int kHeight = 20000;
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) + " " + c.name +
                     (c.when_whole ? " when whole" : " midway"));
        TempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const Surface surface =
                c.when_whole ? MakeTestSurface(400, 300) : Surface(kWidth, kHeight);
            if (c.when_whole) {
                atomic_file_seams::SetBeforePublish([&](const std::string&) {
                    const char byte = 'w';
                    (void)!::write(ready[1], &byte, 1);
                    ::pause();
                });
            }
            try {
                SaveAsImage(FormatNamed(c.name), dir.File(c.name), surface, surface.Width(),
                            surface.Height(), 80);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3);  // finished: the signal came too late
        }
        ::close(ready[1]);
        Child guard(child);
        if (c.when_whole) {
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            const auto size = UnnamedFileSize(child, dir.Path().string());
            ASSERT_TRUE(size);
            EXPECT_GT(*size, 0u);
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            std::optional<std::uintmax_t> size;
            while (!(size = UnnamedFileSize(child, dir.Path().string())) || *size == 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            EXPECT_LT(*size, std::uintmax_t{54} + std::uintmax_t{kWidth} * 3 * kHeight);
        }
        ::close(ready[0]);
        const int status = guard.KillWith(c.signal_number);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
        EXPECT_TRUE(FolderEntries(dir.Path()).empty());
    }
}

// ---------------------------------------------------------------------------------------------
// A full file system

// A small tmpfs of its own mounted on a folder, where this process may mount one (root).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& on) : path_(on) {
        mounted_ = ::mount("vistrel-test", on.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=256k,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    std::uint64_t FreeBytes() const {
        struct statvfs info = {};
        ::statvfs(path_.c_str(), &info);
        return std::uint64_t{info.f_bavail} * info.f_frsize;
    }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST(SaveAsNewFileTest, FullFileSystemIsReportedAndLeavesNoFile) {
    // Noise compresses badly: each format's file is far beyond the room there is.
    const Surface surface = MakeNoiseSurface(500, 500, 7);
    for (const bool unnamed_files : {true, false}) {
        for (const std::string extension : {".BMP", ".JPG", ".PNG"}) {
            SCOPED_TRACE(extension + (unnamed_files ? " unnamed" : " hidden name"));
            TempDir dir;
            SmallFileSystem small(dir.Path());
            if (!small.Mounted()) GTEST_SKIP() << "this process may not mount a file system";
            WithoutUnnamedFiles route(!unnamed_files);
            const std::uint64_t free_before = small.FreeBytes();
            const std::string folder = dir.Path().string() + "/";
            try {
                SaveUnderFreeName(folder, "Page", extension, 0, [&](const FileTarget& target) {
                    SaveAsImage(FormatNamed(target.path), target, surface, 500, 500, 100);
                });
                ADD_FAILURE() << "no failure reported";
            } catch (const AppError& error) {
                EXPECT_EQ(error.Number(), 5);
                EXPECT_EQ(error.Description(), extension == ".BMP"
                                                   ? "Can not save BMP image.:0"
                                                   : "Can not save image(GDI+ Error).:7");
                EXPECT_NE(error.Cause().find("No space left on device"), std::string::npos)
                    << error.Cause();
            }
            EXPECT_TRUE(FolderEntries(dir.Path()).empty());
            // The room the picture took is given back.
            EXPECT_EQ(small.FreeBytes(), free_before);
        }
    }
}

}  // namespace
}  // namespace vistrel
