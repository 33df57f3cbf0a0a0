// The hidden files of runs that were killed while they wrote, on file systems without unnamed
// files: named after their writer, removed once it no longer runs, and nothing else removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/temp_dir.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

using testing::FolderEntries;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Files get hidden names, as on FAT or a network share, for as long as it lives.
class HiddenNames {
public:
    HiddenNames() { atomic_file_seams::SetMissingFeatures({.unnamed_files = true}); }
    ~HiddenNames() { atomic_file_seams::SetMissingFeatures({}); }
};

// The id of a process that has run and ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A run killed while it writes: `work` runs in a child process until it calls the `stop_here`
// it is given, where the child waits to be killed. The constructor returns once it waits there.
class KilledWriter {
public:
    using Work = std::function<void(const std::function<void()>& stop_here)>;

    explicit KilledWriter(const Work& work) {
        if (::pipe(ready_) != 0 || ::pipe(hold_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            work([this] {
                char byte = 1;
                if (::write(ready_[1], &byte, 1) != 1) ::_exit(1);
                while (::read(hold_[0], &byte, 1) != 0) {
                }
                ::_exit(0);
            });
            ::_exit(2);
        }
        char byte = 0;
        if (pid_ > 0 && ::read(ready_[0], &byte, 1) == 1) waiting_ = true;
    }
    ~KilledWriter() {
        if (pid_ > 0 && !killed_) Kill();
        for (const int fd : {ready_[0], ready_[1], hold_[0], hold_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    KilledWriter(const KilledWriter&) = delete;
    KilledWriter& operator=(const KilledWriter&) = delete;

    // The child reached its `stop_here`.
    bool Waiting() const { return waiting_; }
    pid_t Pid() const { return pid_; }
    // Kills it where it waits; true when SIGKILL ended it.
    bool Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        killed_ = true;
        return WIFSIGNALED(status);
    }

private:
    int ready_[2] = {-1, -1};
    int hold_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool waiting_ = false;
    bool killed_ = false;
};

TEST(LeftoverFilesTest, AKilledWritersFileIsKeptWhileItRunsAndRemovedOnceItHasEnded) {
    HiddenNames hidden;
    TempDir dir;
    KilledWriter writer([&](const std::function<void()>& stop_here) {
        // A run in the middle of writing a picture, until it is killed.
        AtomicFile file(dir.File("Example Domain.PNG"));
        file.Write(std::string(1 << 20, 'p').data(), 1 << 20);
        stop_here();
    });
    ASSERT_TRUE(writer.Waiting());

    const std::vector<std::string> written = FolderEntries(dir.Path().string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with(HiddenNamePrefix(writer.Pid()))) << written[0];

    // Its writer still runs: the file is being written, not left over.
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 0);
    EXPECT_EQ(FolderEntries(dir.Path().string()), written);

    ASSERT_TRUE(writer.Kill());
    EXPECT_EQ(FolderEntries(dir.Path().string()), written) << "SIGKILL leaves it behind";
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 1);
    EXPECT_TRUE(FolderEntries(dir.Path().string()).empty());
}

// Where rename refuses any name that is there (FAT through FUSE), the old file steps aside for
// its replacement: a run killed in that instant leaves the only copy of the old picture, which
// no later run may take for a leftover.
TEST(LeftoverFilesTest, AnOldFileKilledWhileAsideIsKeptForItsUser) {
    TempDir dir;
    const std::string path = dir.File("Example Domain.PNG");
    WriteFileBytes(path, "the old picture");
    KilledWriter writer([&](const std::function<void()>& stop_here) {
        atomic_file_seams::SetMissingFeatures({.unnamed_files = true, .replacing_rename = true});
        atomic_file_seams::SetWhileAside([&](const std::string&) { stop_here(); });
        AtomicFile file(path);
        file.Write("the new picture", 15);
        file.Commit();
    });
    ASSERT_TRUE(writer.Waiting());
    ASSERT_TRUE(writer.Kill());

    // The new picture's hidden file is a leftover; the old one's is not.
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 1);
    const std::vector<std::string> left = FolderEntries(dir.Path().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(HiddenNamePrefix(writer.Pid()))) << left[0];
    EXPECT_EQ(ReadFileBytes(dir.File(left[0])), "the old picture");
}

TEST(LeftoverFilesTest, OnlyPlainFilesUnderOurNamesOfEndedProcessesOfThisMachineGo) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string dead = HiddenNamePrefix(EndedProcess());
    const std::string other_machine =
        ".vistrel-" + std::string(dead == ".vistrel-00000000-" ? "11111111" : "00000000") +
        dead.substr(dead.find('-', 9));
    const std::string outside = dir.File("outside/kept.png");
    std::filesystem::create_directory(dir.File("outside"));
    WriteFileBytes(outside, "not ours to remove");

    struct Case {
        std::string name;
        enum { kFile, kLink, kFolder } kind;
        bool removed;
    };
    const std::vector<Case> cases = {
        {dead + "a1b2c3d4.tmp", Case::kFile, true},
        {dead + "zz.tmp", Case::kFile, true},
        // A link is not followed, nor removed: we never make one.
        {dead + "link0000.tmp", Case::kLink, false},
        {dead + "fold0000.tmp", Case::kFolder, false},
        // Another machine's process on a shared folder cannot be looked up from here.
        {other_machine + "a1b2c3d4.tmp", Case::kFile, false},
        // Names that are not ours, or do not say whose they are.
        {dead + "a1b2c3d4.tmp.png", Case::kFile, false},
        {dead.substr(1) + "a1b2c3d4.tmp", Case::kFile, false},
        {".vistrel-abcdefghij.tmp", Case::kFile, false},
        {".vistrel-" + dead.substr(9, 8) + "--a1b2c3d4.tmp", Case::kFile, false},
        {"Example Domain.PNG", Case::kFile, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.kind == Case::kFile) WriteFileBytes(path, "bytes");
        if (c.kind == Case::kLink) std::filesystem::create_symlink(outside, path);
        if (c.kind == Case::kFolder) std::filesystem::create_directory(path);
    }
    // Only the folder being written: a leftover in a folder below it stays.
    WriteFileBytes(dir.File("outside/" + dead + "a1b2c3d4.tmp"), "below");

    EXPECT_EQ(RemoveLeftoversOfEndedRuns(folder), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::symlink_status(dir.File(c.name)).type() ==
                      std::filesystem::file_type::not_found,
                  c.removed);
    }
    EXPECT_EQ(ReadFileBytes(outside), "not ours to remove");
    EXPECT_EQ(ReadFileBytes(dir.File("outside/" + dead + "a1b2c3d4.tmp")), "below");
    // A folder that cannot be read is no failure.
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.File("no such folder")), 0);
}

}  // namespace
}  // namespace vistrel
