// The hidden files of runs that were killed while they wrote, on file systems without unnamed
// files: named after their writer, removed once it no longer runs, and nothing else removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

TEST(LeftoverFilesTest, AKilledWritersFileIsKeptWhileItRunsAndRemovedOnceItHasEnded) {
    HiddenNames hidden;
    TempDir dir;
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // A run in the middle of writing a picture, until it is killed.
        AtomicFile file(dir.File("Example Domain.PNG"));
        file.Write(std::string(1 << 20, 'p').data(), 1 << 20);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        while (::read(hold[0], &byte, 1) != 0) {
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    const std::vector<std::string> written = FolderEntries(dir.Path().string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with(HiddenNamePrefix(writer))) << written[0];

    // Its writer still runs: the file is being written, not left over.
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 0);
    EXPECT_EQ(FolderEntries(dir.Path().string()), written);

    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FolderEntries(dir.Path().string()), written) << "SIGKILL leaves it behind";
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 1);
    EXPECT_TRUE(FolderEntries(dir.Path().string()).empty());
    for (const int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
}

// Where rename refuses any name that is there (FAT through FUSE), the old file steps aside for
// its replacement: a run killed in that instant leaves the only copy of the old picture, which
// no later run may take for a leftover.
TEST(LeftoverFilesTest, AnOldFileKilledWhileAsideIsKeptForItsUser) {
    TempDir dir;
    const std::string path = dir.File("Example Domain.PNG");
    WriteFileBytes(path, "the old picture");
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        atomic_file_seams::SetMissingFeatures({.unnamed_files = true, .replacing_rename = true});
        atomic_file_seams::SetWhileAside([&](const std::string&) {
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            while (::read(hold[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        });
        AtomicFile file(path);
        file.Write("the new picture", 15);
        file.Commit();
        ::_exit(2);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The new picture's hidden file is a leftover; the old one's is not.
    EXPECT_EQ(RemoveLeftoversOfEndedRuns(dir.Path().string()), 1);
    const std::vector<std::string> left = FolderEntries(dir.Path().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(HiddenNamePrefix(writer))) << left[0];
    EXPECT_EQ(ReadFileBytes(dir.File(left[0])), "the old picture");
    for (const int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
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
